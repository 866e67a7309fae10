/*
 * Turns a ticket into shared, read-only print lines, and hands such lines to a provider created
 * for each print from the till's current printer type.
 */
#include "TicketReceipts.h"

#include "CashRegisterReceiptHeader.h"
#include "Preferences.h"
#include "PrintReceiptFactory.h"
#include "RcptLayoutTransform.h"

QCoro::Task<ReceiptPrintLines> TicketReceipts::CreateReceipt(std::shared_ptr<CashRegisterReceiptHeader> ticket)
{
    // Nothing is awaited, so this runs during the call; a layout error surfaces when the task is
    // awaited.
    const auto printed = RcptLayoutTransform().Transform(*ticket);
    ReceiptPrintLines lines;
    lines.reserve(printed.size());
    for (const auto& line : printed) lines.push_back(std::make_shared<const ReceiptPrintLine>(line));
    co_return lines;
}

void TicketReceipts::PrintReceipt(ReceiptPrintLines receiptLines)
{
    const auto type = OtherSettings::GetOtherSettings()->PrintOnPOSAsPrinterType();
    PrintReceiptFactory::Create(type)->Print(std::move(receiptLines));
}
