#pragma once
// What the ticket operations need of libraries above the records, as services of the context.
// The composition root provides them; each says whether it is required.

#include "Context.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct CashRegisterReceiptHeader;

// The error notification of the till (a short message the salesperson must see), for the
// operations on documents that refuse a change. Required when an operation has to show one.
using DocumentErrorNotifier = ServiceFunction<struct DocumentErrorNotifierTag, void(const QString& message)>;

// Starts, without awaiting it, the download of the loyalty record of the customer `customerNo`
// when the till has loyalty set up; the contact change of tickets and quotes calls it. Optional:
// without it no loyalty download is started.
using LoyaltyDownloadStarter = ServiceFunction<struct LoyaltyDownloadStarterTag, void(const QString& customerNo)>;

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
