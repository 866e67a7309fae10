/*
 * Reads invoices from Business Central and stores the print record fetched for a ticket. The two
 * invoice reads share one path: a filter on "invoices" goes out as a single batched GET, the first
 * sub-response is taken from the reply, and its "value" array is turned into Invoice objects,
 * which are handed back without being written to the local store. The ticket's print record takes
 * another route: the request is made by key, and the answer handler writes the record to the local
 * database.
 */
#include "InvoiceSync.h"

#include "BatchEngine.h"
#include "BatchRecords.h"
#include "BcJson.h"
#include "Config.h"
#include "DataProvider.h"
#include "ORCRealmConfig.h"
#include "ReceiptInvoices.h"
#include "RecordHandlers.h"
#include "RecordJson.h"
#include "RecordSupport.h"
#include "ServiceSettings.h"

namespace {

using Json = nlohmann::json;

// A missing key, a null or a number sent as text all give 0.0, so a caller cannot tell an absent
// amount from a real zero: 12 gives 12.0, "12" gives 0.0.
double Number(const Json& body, const char* key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_number() ? it->get<double>() : 0.0;
}

// One GET of "invoices" with `options`, sent directly; the reply text ("" when none came).
QCoro::Task<QString> SendInvoicesGet(QString options)
{
    const auto settings = ServiceSettings::GetServiceSettings();
    // Without settings nothing is sent, and the callers handle the empty text just as they do a
    // server that did not reply.
    if (!settings) co_return QString();
    BatchRequests batch;
    batch.Add(
        BatchRequest::CreateBatchRequest(QStringLiteral("GET"), OrvaneAPIs::invoices, options, settings->Companyid));
    BatchEngine::UpdateDependsOn(batch); // numbers the sub-request
    const QString reply = co_await DataProvider::SendBatchRequests(batch, 600);
    co_return reply;
}

// The first sub-response of a reply; none when the reply has none.
std::optional<BatchResponse> FirstResponse(const QString& reply)
{
    const auto responses = BatchResponses::Parse(reply);
    // The entry itself may be null, so it is tested before being dereferenced; the response is
    // returned as a copy because `responses` ends with this function.
    if (!responses.Responses || responses.Responses->empty() || !responses.Responses->front()) return std::nullopt;
    return *responses.Responses->front();
}

} // namespace

QCoro::Task<void> ReceiptInvoicesSync::GetReceiptInvoice(QString ticketId)
{
    co_await GetRecordByKey(OrvaneAPIs::receiptInvoices, std::move(ticketId));
}

void ReceiptInvoicesSync::TreatResponse(const QString& requestMethod, const Json& Body, const QString& lastsync)
{
    RequireBody(Body);
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    // An answer without an id is dropped silently: nothing is stored and no error is raised.
    if (!Body.is_object() || BcJson::Text(Body, "id").isEmpty()) return;
    auto invoice = Store::FromJson<ReceiptInvoices>(Body);
    // The stamp comes from the run, not from the body, and is set before the write so that it is
    // stored with the record.
    invoice->lastsync = lastsync;
    auto db = ORCRealmConfig::realm();
    db->Write([&] { db->AddOrUpdate(invoice); });
}

Invoice InvoiceSync::FromJson(const Json& body)
{
    using BcJson::Text;
    Invoice invoice;
    invoice.Odataetag = Text(body, "@odata.etag");
    invoice.Id = Text(body, "id");
    invoice.No = Text(body, "no");
    invoice.PostingDate = Text(body, "postingDate");
    invoice.SalespersonCode = Text(body, "salespersonCode");
    invoice.SellToCustomerNo = Text(body, "sellToCustomerNo");
    invoice.SellToCustomerName = Text(body, "sellToCustomerName");
    invoice.SellToContactNo = Text(body, "sellToContactNo");
    invoice.SellToContactName = Text(body, "sellToContactName");
    invoice.GenBusinessPostingGroup = Text(body, "genBusinessPostingGroup");
    invoice.VatBusinessPostingGroup = Text(body, "vatBusinessPostingGroup");
    invoice.CustomerPriceGroup = Text(body, "customerPriceGroup");
    invoice.Amount = Number(body, "amount");
    invoice.VatAmount = Number(body, "vatAmount");
    invoice.AmountIncludingVat = Number(body, "amountIncludingVat");
    invoice.InvoiceDiscountAmount = Number(body, "invoiceDiscountAmount");
    invoice.Base64Pdf = Text(body, "base64Pdf");
    invoice.Url = Text(body, "url");
    return invoice;
}

QCoro::Task<std::optional<std::vector<Invoice>>> InvoiceSync::ReadInvoices(QString customerNo)
{
    using Result = std::optional<std::vector<Invoice>>;
    // A number made only of spaces counts as empty and sends no request; any other number goes
    // into the filter untrimmed.
    if (customerNo.trimmed().isEmpty()) co_return Result();
    QString options = QStringLiteral("?$filter=sellToCustomerNo eq ") + OData::Literal(customerNo);
    const QString reply = co_await SendInvoicesGet(std::move(options));
    if (reply.isEmpty()) co_return Result();
    const auto response = FirstResponse(reply);
    // None means the read failed, whereas a 200 with no invoices gives an empty list, so callers
    // must keep the two apart.
    if (!response || response->Status != 200) co_return Result();
    std::vector<Invoice> invoices;
    if (response->Body && response->Body->is_object()) {
        const auto value = response->Body->find("value");
        if (value != response->Body->end() && value->is_array())
            for (const Json& body : *value)
                if (body.is_object()) invoices.push_back(FromJson(body));
    }
    co_return invoices;
}

// Fills the result in stages: `answered` once a sub-response could be read, `status` with its
// code, `found` when an invoice matched. A 404, for instance, gives answered, status 404 and the
// body's text as details.
QCoro::Task<InvoiceSync::InvoicePdfReply> InvoiceSync::ReadInvoicePdf(QString invoiceNo)
{
    InvoicePdfReply result;
    QString options = QStringLiteral("?$filter=no eq ") + OData::Literal(invoiceNo);
    const QString reply = co_await SendInvoicesGet(std::move(options));
    if (reply.isEmpty()) {
        result.details = Config::NoServerReply;
        co_return result;
    }
    std::optional<BatchResponse> response;
    try {
        // An exception raised while reading the reply ends up in `details`, before `answered` is
        // set.
        response = FirstResponse(reply);
    } catch (const std::exception& e) {
        result.details = QString::fromUtf8(e.what());
        co_return result;
    }
    if (!response) {
        result.details = Config::NoServerReply;
        co_return result;
    }
    result.answered = true;
    result.status = response->Status;
    if (response->Status != 200) {
        result.details = response->Body ? QString::fromStdString(response->Body->dump()) : QString();
        co_return result;
    }
    if (response->Body && response->Body->is_object()) {
        const auto value = response->Body->find("value");
        // The emptiness test must come before front(). Only the first match is used, and `found`
        // is set even when its PDF text is empty.
        if (value != response->Body->end() && value->is_array() && !value->empty() && value->front().is_object()) {
            result.found = true;
            result.base64Pdf = FromJson(value->front()).Base64Pdf;
        }
    }
    co_return result;
}
