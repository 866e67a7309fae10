#pragma once
// What the ticket operations need of libraries above the records, as services of the context.
// The composition root provides them; each says whether it is required.

#include "Context.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Store {
class Database;
}
struct CashRegisterReceiptHeader;

// The error notification of the till (a short message the salesperson must see), for the
// operations on documents that refuse a change. Required when an operation has to show one.
using DocumentErrorNotifier = ServiceFunction<struct DocumentErrorNotifierTag, void(const QString& message)>;

// Starts, without awaiting it, the download of the loyalty record of the customer `customerNo`
// when the till has loyalty set up. Optional: without it no loyalty download is started.
using LoyaltyDownloadStarter = ServiceFunction<struct LoyaltyDownloadStarterTag, void(const QString& customerNo)>;

// What a validated copy of a ticket adds to the sales statistics (every quantity and amount
// already signed): one increment per item line, and the day's and the month's increments.
struct TicketStatisticsIncrement {
    struct ItemLine {
        QString itemNo;
        QString itemDescription;
        double quantity = 0;
        double amountInclVAT = 0;
    };
    std::vector<ItemLine> items;
    double soldItems = 0; // the sum of the item quantities
    int newOrders = 0;
    double amount = 0; // the sum of the item amounts including VAT
};

// Adds an increment to the sales statistics, inside the write transaction open on the shared
// handle (the statistics library provides it). Required by the copies that take the payments.
using TicketStatisticsCounter = ServiceFunction<struct TicketStatisticsCounterTag,
                                                void(const TicketStatisticsIncrement& increment)>;

// A line of a printed ticket, as the receipt printing lays it out; the store only hands it on.
struct ReceiptPrintLine;
using ReceiptPrintLines = std::vector<std::shared_ptr<const ReceiptPrintLine>>;

// The receipt printing: the printable form of a ticket from the register's print layout, and the
// printing of such lines by the provider that the till's settings choose. Required by
// CashRegisterReceiptHeader::CreateReceipt and PrintReceipt.
class ITicketReceipts {
public:
    virtual ~ITicketReceipts() = default;
    virtual QCoro::Task<ReceiptPrintLines> CreateReceipt(std::shared_ptr<CashRegisterReceiptHeader> ticket) = 0;
    virtual void PrintReceipt(ReceiptPrintLines receiptLines) = 0;
};
