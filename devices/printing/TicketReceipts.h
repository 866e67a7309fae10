#pragma once
// The receipt printing of tickets, as the records ask for it: the printable form of a ticket from
// the selected register's print layout, and the printing of those lines by the provider that the
// till's printer preference chooses (the receipt printer or the system's print dialog).

#include "TicketServices.h"

class TicketReceipts : public ITicketReceipts {
public:
    // The ticket laid out by the selected register's layout (RcptLayoutError for a layout that
    // cannot be applied: nothing is printed partly).
    QCoro::Task<ReceiptPrintLines> CreateReceipt(std::shared_ptr<CashRegisterReceiptHeader> ticket) override;
    // Starts printing without waiting; the provider reports its own failures.
    void PrintReceipt(ReceiptPrintLines receiptLines) override;
};
