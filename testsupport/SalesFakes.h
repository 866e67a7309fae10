#pragma once
// Fakes of the services that the sales actions and the screens ask the context for: a numeric
// keypad answering from a queue, and a receipt printing that records what it laid out and
// printed.

#include "ActionServices.h"
#include "CashRegisterReceiptHeader.h"
#include "TicketServices.h"

#include <deque>
#include <memory>
#include <optional>
#include <vector>

// The keypad: answers from `answers` in order (none once they run out), recording the requests.
class ScriptedKeypad : public INumericKeypad {
public:
    QCoro::Task<std::optional<QString>> AskNumber(KeypadRequest request) override
    {
        requests.push_back(request);
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    std::deque<std::optional<QString>> answers;
    std::vector<KeypadRequest> requests;
};

// The receipt printing: the numbers of the tickets laid out, and how many prints were asked.
class RecordingTicketReceipts : public ITicketReceipts {
public:
    QCoro::Task<ReceiptPrintLines> CreateReceipt(std::shared_ptr<CashRegisterReceiptHeader> ticket) override
    {
        laidOut.push_back(ticket->No);
        co_return ReceiptPrintLines{};
    }
    void PrintReceipt(ReceiptPrintLines) override { ++printed; }
    std::vector<QString> laidOut;
    int printed = 0;
};
