#pragma once
// Fakes of the services that the sales actions and the screens ask the context for: a numeric
// keypad answering from a queue, a receipt printing that records what it laid out and printed,
// and the do-nothing part of a receipt pane.

#include "ActionServices.h"
#include "CashRegisterReceiptHeader.h"
#include "OrderAction.h"
#include "TicketServices.h"

#include <deque>
#include <memory>
#include <optional>
#include <vector>

// A receipt pane with no lines, no selection and no customer commands: a fake order screen or
// pane gives only its document and its order screen.
class StubReceiptPage : public IReceiptPage {
public:
    int SelectedIndex() const override { return -1; }
    void SetSelectedIndex(int) override {}
    std::shared_ptr<IReceiptLine> SelectedLine() const override { return nullptr; }
    int LineCount() const override { return 0; }
    void UpdateTicket(int, const QString&, const QString&) override {}
    void OpenContactList() override {}
    void OpenContactCard() override {}
};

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
