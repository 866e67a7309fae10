#pragma once
// Business Central's invoices as the till reads them: the invoice PDF of one posted ticket
// ("receiptInvoices", kept as a ReceiptInvoices record) and a customer's posted sales invoices
// ("invoices", read live). What is shown of them is the screens' (screens/InvoicePrinting.h).

#include "TicketInvoiceForList.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace ReceiptInvoicesSync {
// Downloads the invoice of the posted ticket `ticketId` in one $batch GET of
// receiptInvoices(<ticketId>) (interactive, no progress dialog, 600 s); the answer is stored by
// TreatResponse. Nothing for a key that is not a GUID (it goes into the address) or without
// service settings.
QCoro::Task<void> GetReceiptInvoice(QString ticketId);
// The answer handler of "receiptInvoices": GET adds or replaces the record with `lastsync`.
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync);
} // namespace ReceiptInvoicesSync

namespace InvoiceSync {

// The posted sales invoices of the customer `customerNo` (one $batch GET of "invoices" filtered
// on sellToCustomerNo, 600 s); none for an empty number (nothing is sent), an empty reply or
// a failed sub-response; an empty list when the answer holds none.
QCoro::Task<std::optional<std::vector<Invoice>>> ReadInvoices(QString customerNo);

// The answer to the read of one invoice by its number.
struct InvoicePdfReply {
    bool answered = false; // a sub-response came back
    int status = 0;        // its status
    bool found = false;    // it held an invoice
    QString base64Pdf;     // that invoice's PDF
    QString details;       // the failed sub-response's body text, or what went wrong
};
// Reads the invoice numbered `invoiceNo` (one $batch GET of "invoices" filtered on no, 600 s).
QCoro::Task<InvoicePdfReply> ReadInvoicePdf(QString invoiceNo);

// An invoice as it comes in an "invoices" list.
Invoice FromJson(const nlohmann::json& body);

} // namespace InvoiceSync
