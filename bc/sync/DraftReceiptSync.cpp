/*
 * Keeps the till's quotes in step with Business Central: it sends waiting quotes, stores
 * downloaded ones with their lines, applies the server's answers and turns a quote into a ticket.
 * The toPost flag steers most of it: a quote that carries it is sent by the posting run and is
 * left alone by downloads and by the purge. A quote whose No equals its Id has no server number
 * yet, so it is created by POST and needs no deletion on the server. Quotes and lines are tied by
 * the quote's number, which lets either arrive first. Sending goes through the batch engine, and
 * the TreatResponse methods store what comes back.
 */
#include "DraftReceiptSync.h"

#include "Async.h"
#include "BatchEngine.h"
#include "BcJson.h"
#include "BcLog.h"
#include "Cancellation.h"
#include "CashRegister.h"
#include "Clock.h"
#include "Config.h"
#include "Contact.h"
#include "ContactSync.h"
#include "DataProvider.h"
#include "Dimension.h"
#include "DraftReceipt.h"
#include "Item.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "RecordHandlers.h"
#include "SyncSupport.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

const QString DraftReceiptSync::QuoteNotDownloaded = QStringLiteral(
    "L'application n'a pas pu télécharger le devis depuis Business Central.");
const QString DraftReceiptSync::QuoteAlreadyConverted = QStringLiteral("Ce devis a déjà été transformé en ticket.");

namespace {

using Store::Field;
using Json = nlohmann::json;

const QString kSyncing = QStringLiteral("Synchronisation en cours...");

std::shared_ptr<Store::Database> Db()
{
    return ORCRealmConfig::realm();
}

QString Text(const std::optional<QString>& value)
{
    // Absent and empty become the same value, so callers need a single isEmpty() test for both.
    return value ? *value : QString();
}

// "$filter=<member> eq '<value>'", the value as one OData literal.
QString EqFilter(const QString& member, const QString& value)
{
    return QStringLiteral("$filter=") + member + QStringLiteral(" eq ") + OData::Literal(value);
}

std::shared_ptr<Contact> ContactWithNo(Store::Database& db, const std::optional<QString>& no)
{
    if (!no || no->isEmpty()) return nullptr;
    return db.All<Contact>().Where(Field(&Contact::No) == *no).First();
}

std::shared_ptr<Item> ItemOfLine(Store::Database& db, const BCReceiptLine& line)
{
    // Null for a line that is not an item line, and also for an item the till does not hold; the
    // line is stored either way, without its item.
    if (line.type != ReceiptLineTypeTexts::Item || !line.no) return nullptr;
    return db.All<Item>().Where(Field(&Item::No) == *line.no).First();
}

// Writes quotes as a download or a server answer does: without marking them waiting to be
// sent. Joins an open transaction (whose owner decides the marking) or opens an unmarked one.
void WriteQuotes(Store::Database& db, const std::function<void()>& body)
{
    if (db.IsInTransaction()) db.Write(body);
    else DraftReceipt::WriteUnmarked(db, body);
}

// Sets the dimension values of a "dimensionsPayload" ([{"code","value"}, ...]) for `receiptId`.
void StoreDimensions(const std::optional<QString>& payload, const QString& receiptId)
{
    if (!payload || payload->trimmed().isEmpty()) return;
    // Parsing with exceptions off gives a discarded value for malformed text. That value is not an
    // array, so a bad payload is ignored and the quote's other data are still stored.
    const Json values = Json::parse(payload->toStdString(), nullptr, false);
    if (!values.is_array()) return;
    for (const auto& value : values)
        if (value.is_object()) Dimension::CreateDimension(JsonText(value, "code"), JsonText(value, "value"), receiptId);
}

std::shared_ptr<IProgressPopup> NoPopup()
{
    return nullptr;
}

// Sends `batch` with every record type's handler.
QCoro::Task<bool> Send(BatchRequests batch, bool throwexception, std::shared_ptr<IProgressPopup> popup, int timeout)
{
    const BatchHandlers handlers = RecordHandlers();
    const bool ok = co_await BatchEngine::CutRequestsAndSend(std::move(batch), handlers, throwexception, popup,
                                                             timeout);
    co_return ok;
}

// A failure outside the batch engine (the existence check, the line read), recorded and shown as
// the engine does its own.
void ReportFailure(const QString& message, bool throwexception, const std::shared_ptr<IProgressPopup>& popup)
{
    // The message is wrapped in an exception because the engine's error routine takes its failure
    // in that form.
    const auto failure = std::make_exception_ptr(std::runtime_error(message.toStdString()));
    BatchEngine::ErrorAPIDial(std::nullopt, nullptr, throwexception, popup, failure);
}

// Marks the quote `receiptId` waiting to be sent again (after a failed send).
void MarkWaiting(const QString& receiptId)
{
    auto db = Db();
    // The key may no longer exist, for example when a creation gave the quote the server's key
    // before a later failure; then there is nothing to mark. The write is unmarked, so the flag is
    // set by this line itself.
    if (auto quote = db->Find<DraftReceipt>(receiptId); quote && !quote->toPost)
        WriteQuotes(*db, [&] { quote->toPost = true; });
}

// ---- the server's answer to a creation ----

void TreatCreation(const Json& Body, const QString& lastsync, QString* newReceiptId, const QString& localId)
{
    auto db = Db();
    const auto old = db->Find<DraftReceipt>(localId);
    // The local quote may have been deleted while the request was under way; the answer then has
    // nothing to complete.
    if (!old) return;
    const BCDraftReceipt server = BCDraftReceipt::FromJson(Body);
    const QString id = Text(server.id);
    // An answer without the server's key cannot take the local quote's place.
    if (id.isEmpty()) throw TreatResponseError("TreatResponse: the quote of the answer has no id");

    std::shared_ptr<Contact> contact;
    // The server may have created the customer along with the quote. The payload is handled as the
    // answer to a contact creation, with the old contact's key as the local one, and the contact
    // is then looked up under the server's key. When this yields nothing, the quote keeps the
    // contact it had.
    if (server.sellToContactPayload && !server.sellToContactPayload->isEmpty() && old->Contact.get()) {
        const Json payload = Json::parse(server.sellToContactPayload->toStdString(), nullptr, false);
        if (payload.is_object()) {
            ContactSync::TreatResponse(QStringLiteral("POST"), payload, lastsync, old->Contact.get()->Id, false);
            contact = db->Find<Contact>(JsonText(payload, "id"));
        }
    }
    // The dimension values are stored under the server's key, which is the key the quote has once
    // this function is done.
    StoreDimensions(server.dimensionsPayload, id);

    const bool sameKey = id == old->Id;
    // Compared before the write, because the local record is deleted further down and could not be
    // compared after that.
    const bool wasCurrent = DraftReceipt::CurrentTicket() == old;
    std::shared_ptr<DraftReceipt> created;
    WriteQuotes(*db, [&] {
        // The lines must be fetched before the number changes, since they are found by the old
        // one. A quote made here with Id and No both "K1" has lines with ReceiptNo "K1"; once the
        // server answers "Q7", each of them gets ReceiptNo "Q7" below.
        const auto lines = db->All<DraftReceiptLine>().Where(Field(&DraftReceiptLine::ReceiptNo) == old->No).ToList();
        std::shared_ptr<DraftReceipt> quote = old;
        if (!sameKey) {
            // The new record takes the local one's values; the local one goes below.
            auto fresh = std::make_shared<DraftReceipt>();
            fresh->Id = id;
            fresh->DocumentDateTime = old->DocumentDateTime;
            fresh->SetDiscount(old->Discount());
            fresh->TotalAmount = old->TotalAmount;
            fresh->TotalAmountInclVAT = old->TotalAmountInclVAT;
            fresh->TotalQuantity = old->TotalQuantity;
            fresh->TotalVATAmount = old->TotalVATAmount;
            fresh->TotalWeight = old->TotalWeight;
            fresh->PriceBeforeInvoiceDiscount = old->PriceBeforeInvoiceDiscount;
            fresh->VatBusinessPostingGroup = old->VatBusinessPostingGroup;
            fresh->GenBusinessPostingGroup = old->GenBusinessPostingGroup;
            fresh->CustomerDiscountGroup = old->CustomerDiscountGroup;
            fresh->CustomerPriceGroup = old->CustomerPriceGroup;
            fresh->CashRegisterCode = old->CashRegisterCode;
            fresh->SalespersonCode = old->SalespersonCode;
            fresh->InvoiceDiscountAmount = old->InvoiceDiscountAmount;
            fresh->InvoiceDiscountAmountIncludingVat = old->InvoiceDiscountAmountIncludingVat;
            fresh->SendByEmail = old->SendByEmail;
            fresh->TotalDRMItems = old->TotalDRMItems;
            fresh->ReceiptType = old->ReceiptType;
            fresh->Contact = contact ? contact : old->Contact.Shared();
            // The lines move from the local record to the new one.
            old->Lines.clear();
            quote = db->AddOrUpdate(fresh);
            // The links are emptied so that the loop below rebuilds them from the fetched lines.
            quote->Lines.clear();
        } else if (contact) {
            quote->Contact = contact;
        }
        quote->No = Text(server.no);
        for (const auto& line : lines) {
            line->ReceiptNo = quote->No;
            const bool present = std::any_of(quote->Lines.begin(), quote->Lines.end(),
                                             [&](const auto& link) { return link.get() == line.get(); });
            // With an unchanged key the quote still has its links, so a line is linked only when
            // it is missing; a second link would count it twice in the totals.
            if (!present) quote->Lines.emplace_back(line);
        }
        quote->toPost = false;
        // The answer to a creation carries no download stamp. PurgeNotSynced therefore treats this
        // quote as stale until a download has stored it again with the current stamp.
        quote->lastsync = QString();
        // Runs after the lines are linked, because the totals copied from the old record are to be
        // worked out again from them.
        quote->UpdateAmounts();
        created = quote;
    });
    if (!sameKey) {
        // The server never had the local record under its number (a quote made here, or one
        // created again because the server no longer had it): it goes from here only.
        DraftReceipt::DeleteDraftReceiptLocally(old->Id);
        // The current quote is moved to the new record, otherwise the till would go on pointing at
        // the one just deleted.
        if (wasCurrent) DraftReceipt::SetCurrentTicket(created);
    }
    if (newReceiptId) *newReceiptId = id;
}

// ---- sending one quote ----

QCoro::Task<bool> SendDeletion(QString receiptId, bool throwexception, std::shared_ptr<IProgressPopup> popup,
                               int timeout)
{
    // The key goes into the address of the request: only a GUID is accepted.
    if (!OData::IsGuid(receiptId)) co_return false;
    // Without service settings nothing is sent and the answer is false, so callers keep the quote
    // as not yet deleted.
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return false;
    BatchRequests batch;
    batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("DELETE"), OrvaneAPIs::draftReceipts,
                                               QStringLiteral("(") + receiptId + QStringLiteral(")"),
                                               settings->Companyid, std::nullopt, receiptId));
    const bool ok = co_await Send(std::move(batch), throwexception, popup, timeout);
    co_return ok;
}

// The deletion on the server of a quote turned into a ticket, retried by the posting run: the
// server is asked first whether it still has the quote (a deletion whose answer was lost, or a
// quote deleted elsewhere, needs no second DELETE). True once the quote is gone here.
QCoro::Task<bool> FinishConversion(std::shared_ptr<DraftReceipt> quote, bool throwexception,
                                   std::shared_ptr<IProgressPopup> popup, int timeout)
{
    const QString id = quote->Id;
    const QString no = quote->No;
    // A quote that never got a server number exists only here, so the server is not asked and the
    // local deletion is enough.
    if (no != id) {
        const auto settings = ServiceSettings::GetServiceSettings();
        if (!settings) co_return false;
        const ServiceSettings service = *settings;
        const QString filter = EqFilter(QStringLiteral("no"), no);
        const QString noStamp;
        // Read also stores what it finds, but the local quote is not overwritten: it still has
        // toPost set, and downloads skip such quotes.
        const DraftReceiptReadResult found = co_await DraftReceiptSync::Read(service, noStamp, filter);
        if (found.failed) {
            ReportFailure(found.error, throwexception, popup);
            co_return false;
        }
        // Not found is as good as deleted: the DELETE is left out and the local copy goes. A
        // failed DELETE returns earlier and keeps the local quote waiting for the next run.
        if (found.success) {
            const bool deleted = co_await SendDeletion(id, throwexception, popup, timeout);
            if (!deleted) co_return false;
        }
    }
    DraftReceipt::DeleteDraftReceiptLocally(id);
    co_return true;
}

} // namespace

// ---- sending ----

QCoro::Task<bool> DraftReceiptSync::PostDraftReceipts(std::shared_ptr<IProgressPopup> DownloadPopup,
                                                      bool throwexception, int timeout)
{
    // Only the keys are collected first, because sending changes the very flag this query selects
    // on and can replace or delete records. Each quote is looked up again just before its turn.
    std::vector<QString> keys;
    for (const auto& quote : Db()->All<DraftReceipt>().Where(Field(&DraftReceipt::toPost) == true).ToList())
        keys.push_back(quote->Id);
    for (const QString& key : keys) {
        const auto quote = Db()->Find<DraftReceipt>(key);
        // A quote can be deleted, or sent by another path, while an earlier one is awaited; it is
        // then skipped.
        if (!quote || !quote->toPost) continue;
        bool ok = false;
        if (quote->IsConverted()) ok = co_await FinishConversion(quote, throwexception, DownloadPopup, timeout);
        else ok = co_await UpdateBCDraftReceipt(key, false, DownloadPopup, throwexception, timeout);
        // The first failure ends the run. The quotes after it keep their flag and are picked up by
        // the next run.
        if (!ok) co_return false;
    }
    co_return true;
}

QCoro::Task<bool> DraftReceiptSync::UpdateBCDraftReceipt(QString receiptId, bool delete_,
                                                         std::shared_ptr<IProgressPopup> DownloadPopup,
                                                         bool throwexception, int timeout)
{
    auto db = Db();
    const auto quote = db->Find<DraftReceipt>(receiptId);
    if (!quote) co_return false;
    if (delete_) {
        // A deletion needs neither the body nor the server's copy. The local record is left in
        // place; removing it is up to the caller.
        const bool ok = co_await SendDeletion(receiptId, throwexception, DownloadPopup, timeout);
        co_return ok;
    }
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return false;
    const ServiceSettings service = *settings;
    // The body is built before the server is read, because Read writes the server's version into a
    // local quote that is not waiting. Built afterwards, it could carry the server's values
    // instead of the till's.
    auto body = BCDraftReceipt::GetBCDraftReceiptFromDraftReceipt(quote, true);
    if (!body) co_return false;

    // Stays empty for a quote that is to be created and for a server quote without lines; in both
    // cases there are no server lines to delete.
    std::optional<std::vector<BCDraftReceiptLine>> serverLines;
    if (quote->No != quote->Id) {
        const QString no = quote->No;
        const QString filter = EqFilter(QStringLiteral("no"), no);
        const QString noStamp;
        const DraftReceiptReadResult found = co_await Read(service, noStamp, filter);
        // Failed and not found must be kept apart. Creating the quote again after a mere network
        // failure would leave two of them on the server.
        if (found.failed) {
            // Nothing is known of the server's copy: neither created again nor changed.
            ReportFailure(found.error, throwexception, DownloadPopup);
            co_return false;
        }
        if (!found.success) {
            // The server no longer has the quote: it is created again, under a new number.
            body->no = QStringLiteral("");
        } else {
            const QString lineFilter = EqFilter(QStringLiteral("receiptNo"), no);
            // With a cancellation source the read throws its failure instead of answering none.
            const auto cts = std::make_shared<CancellationSource>();
            std::exception_ptr failure;
            try {
                serverLines = co_await DraftReceiptLineSync::ReadBCDraftReceiptLines(service, lineFilter, cts);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                ReportFailure(Config::MessageOf(failure, Config::UnknownError), throwexception, DownloadPopup);
                co_return false;
            }
        }
    }

    // A numbered quote gets one PATCH for its header, a DELETE for each line the server has and a
    // POST for each line of the till. With 2 server lines and 3 local ones that makes 1 + 2 + 3 =
    // 6 requests. The lines are replaced as a whole, so none has to be matched with its
    // counterpart. Nothing goes out until the batch is complete, so an early return here leaves
    // the server as it was.
    BatchRequests batch;
    const QString company = service.Companyid;
    // The number in the body decides between change and creation; it was emptied above when the
    // server no longer had the quote.
    if (!Text(body->no).isEmpty()) {
        if (!OData::IsGuid(receiptId)) co_return false;
        batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("PATCH"), OrvaneAPIs::draftReceipts,
                                                   QStringLiteral("(") + receiptId + QStringLiteral(")"), company,
                                                   body->ToJson(), receiptId));
        for (const auto& line : serverLines.value_or(std::vector<BCDraftReceiptLine>{})) {
            const QString lineId = Text(line.id);
            // A server line that cannot be named in an address: the lines cannot be replaced.
            if (!OData::IsGuid(lineId)) co_return false;
            batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("DELETE"), OrvaneAPIs::draftReceiptLines,
                                                       QStringLiteral("(") + lineId + QStringLiteral(")"), company,
                                                       std::nullopt, lineId));
        }
        for (const auto& link : quote->Lines) {
            const auto line = link.Shared();
            if (!line) continue;
            const auto lineBody = BCDraftReceiptLine::GetBCDraftReceiptLine(line, nullptr, false);
            if (!lineBody) continue;
            batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("POST"), OrvaneAPIs::draftReceiptLines, QString(),
                                                       company, lineBody->ToJson(), line->Id));
        }
    } else {
        // A creation is a single request. Its answer goes through TreatCreation, which finds the
        // local quote by the receiptId given here.
        batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("POST"), OrvaneAPIs::draftReceipts, QString(),
                                                   company, body->ToJson(), receiptId));
    }
    const bool ok = co_await Send(std::move(batch), throwexception, DownloadPopup, timeout);
    // A quote whose sending failed (in part) is sent again by the next run.
    if (!ok) MarkWaiting(receiptId);
    co_return ok;
}

QCoro::Task<DraftReceiptReadResult> DraftReceiptSync::Read(ServiceSettings serviceSettings, QString lastsync,
                                                           QString filter)
{
    // Callers get three outcomes: success when quotes were found, neither flag when the server
    // answered that it has none, and failed with a message when nothing is known. They create a
    // quote again or skip a deletion only on the second.
    DraftReceiptReadResult result;
    bool found = true;
    const auto onPage = [&found, lastsync](const Json& page) {
        const Json* values = page.is_object() ? CollectionValues(page) : nullptr;
        if (!values || values->empty()) {
            found = false;
            return false;
        }
        // Reading has a side effect: each quote found is stored locally, unless the local one
        // waits to be sent.
        for (const auto& value : *values)
            if (value.is_object()) CreateDraftReceiptFromBC(BCDraftReceipt::FromJson(value), lastsync);
        return true;
    };
    std::exception_ptr failure;
    int pages = 0;
    try {
        const std::optional<ServiceConnection> connection = ToConnection(serviceSettings);
        const DataProvider::PageHandler handler = onPage;
        const std::shared_ptr<CancellationSource> noCancel;
        pages = co_await DataProvider::ReadPages(OrvaneAPIs::draftReceipts, connection, filter, 5000, noCancel,
                                                 handler);
        // An empty answer says nothing of the quote.
        if (pages == 0) throw std::runtime_error("DraftReceipt.Read: the server gave an empty answer");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const BaseResult failed = ReadFailed(failure, QStringLiteral("DraftReceipt"), nullptr);
        // The message is never left empty on failure, since callers show it as it is.
        result.error = failed.error.isEmpty() ? QStringLiteral("DraftReceipt.Read failed") : failed.error;
        result.failed = true;
        co_return result;
    }
    result.success = found;
    co_return result;
}

// ---- downloads and answers ----

QCoro::Task<bool> DraftReceiptSync::GetDraftReceipts(std::shared_ptr<IProgressPopup> DownloadPopup, bool throwexception,
                                                     int timeout)
{
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return false;
    BatchRequests batch;
    // The lines are requested before the quotes. A line whose quote is not here yet is stored
    // without a link, and CreateDraftReceiptFromBC links it by number when the quote arrives.
    batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("GET"), OrvaneAPIs::draftReceiptLines, QString(),
                                               settings->Companyid));
    batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("GET"), OrvaneAPIs::draftReceipts, QString(),
                                               settings->Companyid));
    const bool ok = co_await Send(std::move(batch), throwexception, DownloadPopup, timeout);
    co_return ok;
}

QCoro::Task<bool> DraftReceiptSync::UpdateDraftReceipts(std::shared_ptr<IProgressPopup> DownloadPopup,
                                                        bool throwexception, int timeout)
{
    // Posting comes first so that the till's own changes reach the server before its quotes are
    // read back. If posting fails, the download is not started.
    const bool posted = co_await PostDraftReceipts(DownloadPopup, throwexception, timeout);
    if (!posted) co_return false;
    const bool downloaded = co_await GetDraftReceipts(DownloadPopup, throwexception, timeout);
    co_return downloaded;
}

void DraftReceiptSync::CreateDraftReceiptFromBC(const BCDraftReceipt& obj, const QString& lastsync)
{
    const QString id = Text(obj.id);
    if (id.isEmpty()) return;
    auto db = Db();
    auto quote = db->Find<DraftReceipt>(id);
    // The till's pending changes (or pending deletion) win until they are sent.
    if (quote && quote->toPost) return;
    WriteQuotes(*db, [&] {
        if (!quote) {
            auto fresh = std::make_shared<DraftReceipt>();
            fresh->Id = id;
            quote = db->Add(fresh);
        }
        quote->Contact = ContactWithNo(*db, obj.sellToContactNo);
        // The server gives a day without a time. It is stored as midnight with the till's present
        // UTC offset, so an offset of 3600 s gives 00:00+01:00 of that day. A missing or
        // unreadable date gives an invalid date and time.
        const QDate date = QDate::fromString(Text(obj.documentDate), QStringLiteral("yyyy-MM-dd"));
        const int offset = Time::Clock().Now().toLocalTime().offsetFromUtc();
        quote->DocumentDateTime = date.isValid() ? QDateTime(date, QTime(0, 0), Qt::OffsetFromUTC, offset)
                                                 : QDateTime();
        // The document discount always comes back as an amount including VAT, even if it was
        // entered as a percentage on the till.
        quote->SetDiscount(::Discount{int(DiscountTypes::amount), obj.invoiceDiscountAmountIncludingVat});
        quote->TotalAmount = obj.amount;
        quote->TotalAmountInclVAT = obj.amountIncludingVat;
        quote->TotalVATAmount = obj.vatAmount;
        quote->TotalQuantity = 0;
        quote->TotalDRMItems = 0;
        quote->ReceiptType = Text(obj.receiptType);
        quote->CashRegisterCode = Text(obj.cashRegisterCode);
        quote->SalespersonCode = Text(obj.salespersonCode);
        quote->CustomerDiscountGroup = Text(obj.customerDiscountGroup);
        quote->CustomerPriceGroup = Text(obj.customerPriceGroup);
        quote->VatBusinessPostingGroup = Text(obj.vatBusinessPostingGroup);
        quote->GenBusinessPostingGroup = Text(obj.genBusinessPostingGroup);
        quote->InvoiceDiscountAmount = obj.invoiceDiscountAmount;
        quote->InvoiceDiscountAmountIncludingVat = obj.invoiceDiscountAmountIncludingVat;
        quote->No = Text(obj.no);
        quote->toPost = false;
        quote->lastsync = lastsync;
        // Links the lines that arrived before this quote. When none is stored under its number,
        // the existing links are left as they are.
        const auto lines = db->All<DraftReceiptLine>().Where(Field(&DraftReceiptLine::ReceiptNo) == quote->No).ToList();
        if (!lines.empty()) {
            quote->Lines.clear();
            for (const auto& line : lines) quote->Lines.emplace_back(line);
        }
        quote->UpdateAmounts();
    });
}

void DraftReceiptSync::TreatResponse(const QString& requestMethod, const Json& Body, const QString& lastsync,
                                     QString* newReceiptId, const QString& localId)
{
    // Emptied before anything can return or throw, so a caller never mistakes an old value for a
    // new key. It is filled only after a creation has been fully stored.
    if (newReceiptId) *newReceiptId = QString();
    RequireBody(Body);
    // Nothing is stored for a deletion; the local record is removed by the method that asked for
    // it.
    if (requestMethod == QStringLiteral("DELETE")) return;
    if (requestMethod == QStringLiteral("GET")) {
        // A reply that is not a page of quotes stores nothing and is refused, so that the
        // download counts as incomplete and purges nothing.
        const Json* values = CollectionValues(Body);
        if (!values) throw TreatResponseError("TreatResponse: the answer is not a collection of quotes");
        for (const auto& value : *values)
            if (value.is_object()) CreateDraftReceiptFromBC(BCDraftReceipt::FromJson(value), lastsync);
        return;
    }
    if (requestMethod == QStringLiteral("PATCH")) {
        if (!Body.is_object() || localId.isEmpty()) return;
        auto db = Db();
        // A quote turned into a ticket keeps waiting for its deletion.
        if (auto quote = db->Find<DraftReceipt>(localId); quote && quote->toPost && !quote->IsConverted())
            WriteQuotes(*db, [&] { quote->toPost = false; });
        return;
    }
    if (requestMethod == QStringLiteral("POST")) {
        if (!Body.is_object() || localId.isEmpty()) return;
        TreatCreation(Body, lastsync, newReceiptId, localId);
        return;
    }
    NotImplementedMethod(requestMethod);
}

void DraftReceiptSync::PurgeNotSynced(const QString& lastsync)
{
    auto db = Db();
    // Meant to run after a complete download, with that download's stamp. With stamp "B", a quote
    // stamped "A" is removed, while one stamped "A" that still waits to be sent is kept. After a
    // partial download it would also remove quotes that the server still has.
    const auto stale = db->All<DraftReceipt>()
                           .Where(Field(&DraftReceipt::toPost) == false && Field(&DraftReceipt::lastsync) != lastsync)
                           .ToList();
    if (stale.empty()) return;
    WriteQuotes(*db, [&] {
        for (const auto& quote : stale) {
            // Lines are tied to the quote's number and dimension values to its key, hence the two
            // different conditions. Both go before the quote itself, from which those values are
            // read.
            db->All<DraftReceiptLine>().Where(Field(&DraftReceiptLine::ReceiptNo) == quote->No).Remove();
            db->All<Dimension>().Where(Field(&Dimension::ReceiptId) == quote->Id).Remove();
            db->Remove(quote);
        }
    });
}

// ---- e-mail request ----

namespace {

QCoro::Task<void> SendByEmailNotAwaited(QString ticketId, SendByEmailCodes sendByEmail)
{
    // The result is dropped here, because nobody waits for this task. The key is held by value,
    // since the caller's string may be gone when the task resumes.
    co_await DraftReceiptSync::SendByEmailRequest(ticketId, sendByEmail);
}

} // namespace

void DraftReceiptSync::PATCHSendByEmail(const QString& ticketId, SendByEmailCodes sendByEmail)
{
    Async::Start(SendByEmailNotAwaited(ticketId, sendByEmail));
}

QCoro::Task<bool> DraftReceiptSync::SendByEmailRequest(QString ticketId, SendByEmailCodes sendByEmail)
{
    // The key goes into the address of the request: only a GUID is accepted.
    if (!OData::IsGuid(ticketId)) co_return false;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return false;
    BatchRequests batch;
    // Only these two members are sent, so the PATCH leaves the other fields of the server's quote
    // alone.
    const nlohmann::ordered_json body = {{"sendByEmail", SendByEmailCodeText(sendByEmail).toStdString()},
                                         {"deviceId", Config::UniqueDeviceId.toStdString()}};
    batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("PATCH"), OrvaneAPIs::draftReceipts,
                                               QStringLiteral("(") + ticketId + QStringLiteral(")"),
                                               settings->Companyid, body, ticketId));
    const std::shared_ptr<IProgressPopup> noPopup = NoPopup();
    const bool ok = co_await Send(std::move(batch), true, noPopup, 600);
    co_return ok;
}

// ---- deletion ----

QCoro::Task<void> DraftReceiptSync::DeleteDraftReceipt(QString receiptId)
{
    const auto quote = Db()->Find<DraftReceipt>(receiptId);
    if (!quote) co_return;
    // A number equal to the key means the server never numbered the quote, so the local deletion
    // below is all there is to do.
    if (quote->No != receiptId) {
        // A failure is reported by the batch engine; a quote still on the server comes back
        // with the next download.
        const std::shared_ptr<IProgressPopup> noPopup = NoPopup();
        const bool deleted = co_await UpdateBCDraftReceipt(receiptId, true, noPopup, true, 600);
        static_cast<void>(deleted);
    }
    DraftReceipt::DeleteDraftReceiptLocally(receiptId);
}

// ---- turning a quote into a ticket ----

namespace {

// The ticket of a quote's body read as a ticket body `body`: a new open ticket under a new key,
// stored with its lines and dimension values, in the transaction that marks `quote` as turned
// into it; its document discount is the quote's. None when a local ticket has the body's
// number (that ticket only takes the body's contact when it has none).
std::optional<QString> TicketFromQuote(const BCCashRegisterReceiptHeader& body,
                                       const std::shared_ptr<DraftReceipt>& quote)
{
    auto db = Db();
    const QString no = Text(body.no);
    if (!no.isEmpty()) {
        if (const auto existing = db->All<CashRegisterReceiptHeader>()
                                      .Where(Field(&CashRegisterReceiptHeader::No) == no)
                                      .First()) {
            if (!existing->Contact.get())
                db->Write([&] { existing->Contact = ContactWithNo(*db, body.sellToContactNo); });
            // Returning none makes ConvertToTicket stop: no ticket is opened, and the quote is
            // neither marked nor deleted.
            return std::nullopt;
        }
    }

    // The ticket is stored under this key. Its dimension values and the quote's
    // ConvertedToTicketId use the same one, so all three lead to the same ticket.
    const QString key = NewGuid();
    TicketFromBody built = TicketFromBody::Build(*db, body, key, key);
    auto& ticket = built.ticket;
    const auto& lines = built.lines;
    // A quote whose customer Business Central does not know yet keeps its own customer; a ticket
    // always has one.
    std::shared_ptr<Contact> contact = ContactWithNo(*db, body.sellToContactNo);
    // The customer is looked for in this order: the local contact with the body's number, the
    // quote's own contact, then the default contact.
    if (!contact) contact = quote->Contact.Shared();
    if (!contact) contact = Contact::GetDefault(db);
    ticket->Contact = contact;
    ticket->Validated = false;
    const QDateTime now = Time::Clock().Now();
    // The moment is kept but written with the till's own offset: 10:00 UTC on a till two hours
    // ahead is stored as 12:00+02:00.
    ticket->CreationDateTime = now.toOffsetFromUtc(now.toLocalTime().offsetFromUtc());
    // The quote's own discount (kind and value), not the amount its body carried.
    ticket->SetDiscount(quote->Discount());

    StoreDimensions(body.dimensionsPayload, key);
    // The ticket and the quote's mark are written in one transaction. An interruption can
    // therefore not leave a ticket beside a quote that could be converted a second time.
    DraftReceipt::WriteUnmarked(*db, [&] {
        // The stored record replaces the one built in memory, so the lines and totals below are
        // set on the record the store holds.
        ticket = db->AddOrUpdate(ticket);
        for (const auto& line : lines) ticket->AddReceiptLine(line);
        ticket->UpdateAmounts();
        // Until its deletion is done the quote waits, refused by a second conversion.
        quote->ConvertedToTicketId = key;
        // Set by hand because the write is unmarked. Together with ConvertedToTicketId it sends
        // the quote to FinishConversion in the next posting run, and it keeps downloads from
        // overwriting it until then.
        quote->toPost = true;
    });
    return key;
}

QCoro::Task<void> MakeReceiptStarted(QString quoteKey)
{
    const auto key = co_await DraftReceiptSync::ConvertToTicket(quoteKey);
    static_cast<void>(key);
}

} // namespace

void DraftReceiptSync::MakeReceipt(const QString& quoteKey)
{
    Async::Start(MakeReceiptStarted(quoteKey));
}

QCoro::Task<std::optional<QString>> DraftReceiptSync::ConvertToTicket(QString quoteKey)
{
    IQuoteScreens& screens = Services::Get<IQuoteScreens>();
    screens.DisplaySync(kSyncing);
    std::optional<QString> result;
    std::exception_ptr failure;
    try {
        auto db = Db();
        const auto quote = db->Find<DraftReceipt>(quoteKey);
        if (quote && quote->IsConverted()) {
            // This path returns before the common HideSync below, so it closes the progress dialog
            // itself, ahead of the error message.
            screens.HideSync();
            screens.SimpleError(QuoteAlreadyConverted);
            co_return std::nullopt;
        }
        if (quote) {
            const auto quoteBody = BCDraftReceipt::GetBCDraftReceiptFromDraftReceipt(quote, false);
            // The quote body read back as a ticket body, member by member.
            const nlohmann::ordered_json json = quoteBody->ToJson();
            const Json plain = Json::parse(json.dump());
            BCCashRegisterReceiptHeader body = BCCashRegisterReceiptHeader::FromJson(plain);
            // Quote lines stand under another member name than ticket lines, so they are read
            // separately with the ticket line's reader. The list is emptied first so that it holds
            // just these.
            body.receiptLines.clear();
            for (const auto& line : plain["draftReceiptLines"])
                body.receiptLines.push_back(BCCashRegisterReceiptLine::FromJson(line));
            const auto selected = CashRegister::GetCashRegisterSelected(db);
            // The ticket belongs to the register selected on this till, whichever register made
            // the quote. Without a selection the code is left out.
            body.cashRegisterCode = selected ? std::optional<QString>(selected->Code) : std::nullopt;
            result = TicketFromQuote(body, quote);
        }
        if (result) {
            const bool numbered = quote->No != quote->Id;
            // Starts as true because a quote without a server number has nothing to delete there
            // and can go from the till at once.
            bool deleted = true;
            const std::shared_ptr<IProgressPopup> noPopup = NoPopup();
            if (numbered) deleted = co_await UpdateBCDraftReceipt(quoteKey, true, noPopup, true, 600);
            // A failed deletion was reported by the batch engine; the marked quote waits for the
            // posting run.
            if (deleted) DraftReceipt::DeleteDraftReceiptLocally(quoteKey);
            // The ticket is opened whether or not the server deletion worked; a failed one is
            // finished later and does not hold up the sale.
            const auto ticket = db->Find<CashRegisterReceiptHeader>(*result);
            CashRegisterReceiptHeader::SetCurrentTicket(ticket);
            // The quote may just have been deleted, so it must not remain the current one.
            DraftReceipt::SetCurrentTicket(nullptr);
            screens.OpenOrderWithTicket(ticket);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after success, after failure and when no quote has that key, so the progress dialog
    // is closed before the exception goes on to the caller.
    screens.HideSync();
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

// ---- quote lines ----

void DraftReceiptLineSync::TreatResponse(const QString& requestMethod, const Json& Body, const QString&,
                                         const QString& lastsync, std::shared_ptr<LinesDownload> download)
{
    RequireBody(Body);
    // The till's own lines are already stored as they were sent, so the answers to these requests
    // change nothing here.
    if (requestMethod == QStringLiteral("DELETE") || requestMethod == QStringLiteral("PATCH")
        || requestMethod == QStringLiteral("POST"))
        return;
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    const Json* values = CollectionValues(Body);
    if (!values) return;
    std::vector<BCDraftReceiptLine> lines;
    for (const auto& value : *values)
        if (value.is_object()) lines.push_back(BCDraftReceiptLine::FromJson(value));
    // The pages of one download share its stamp: a quote's lines go once, before its first page.
    if (download && download->stamp != lastsync) {
        // A new stamp means a new download, so the numbers cleared during the previous one are
        // forgotten and each quote's lines can be replaced again.
        download->stamp = lastsync;
        download->cleared.clear();
    }
    CreateDraftReceiptLineFromBC(lines, download ? &download->cleared : nullptr);
}

void DraftReceiptLineSync::CreateDraftReceiptLineFromBC(const std::vector<BCDraftReceiptLine>& data,
                                                        std::set<QString>* cleared)
{
    if (data.empty()) return;
    auto db = Db();
    WriteQuotes(*db, [&] {
        // The lines of a quote waiting to be sent stay as the till has them.
        std::map<QString, std::shared_ptr<DraftReceipt>> quotes;
        std::vector<const BCDraftReceiptLine*> kept;
        std::vector<QString> numbers;
        for (const auto& line : data) {
            const QString no = Text(line.receiptNo);
            // Each number is looked up once per call, however many lines share it. A quote not
            // stored yet is remembered as null, and its lines are still kept.
            auto [at, added] = quotes.try_emplace(no);
            if (added) {
                at->second = db->All<DraftReceipt>().Where(Field(&DraftReceipt::No) == no).First();
                if (!(at->second && at->second->toPost)) numbers.push_back(no);
            }
            if (at->second && at->second->toPost) continue;
            kept.push_back(&line);
        }
        for (const QString& no : numbers) {
            // Suppose page 1 brings two lines of quote "Q7" and page 2 a third. Page 1 inserts
            // "Q7" and removes the old lines; on page 2 the insert reports it as present, so the
            // two lines just stored survive and the third joins them. Without a set, the removal
            // happens on every call.
            if (cleared && !cleared->insert(no).second) continue;
            db->All<DraftReceiptLine>().Where(Field(&DraftReceiptLine::ReceiptNo) == no).Remove();
        }

        std::vector<std::shared_ptr<DraftReceipt>> touched;
        for (const BCDraftReceiptLine* received : kept) {
            const QString id = Text(received->id);
            // A line without the server's key cannot be stored.
            if (id.isEmpty()) continue;
            auto line = std::make_shared<DraftReceiptLine>();
            line->Id = id;
            line->Amount = received->amount;
            line->Item = ItemOfLine(*db, *received);
            line->Description = Text(received->description);
            // A line's discount is kept as a percentage, whereas the document discount of a
            // downloaded quote is kept as an amount.
            line->SetDiscount(::Discount{int(DiscountTypes::percent), received->discountPercent});
            line->InvoiceDiscount = received->invoiceDiscountAmount;
            line->InvoiceDiscountInclVat = received->invoiceDiscountAmountIncludingVat;
            line->LineNo = received->lineNo;
            line->Quantity = received->quantity;
            line->ReceiptNo = Text(received->receiptNo);
            line->Type = Text(received->type);
            line->Unit_of_Measure_Code = Text(received->unitOfMeasureCode);
            line->VATPourcentage = received->vatPercent;
            line->UnitPrice = received->grossUnitPriceIncludingVat;
            line->UpdateAmountHistory();
            line = db->AddOrUpdate(line);
            const auto& quote = quotes[line->ReceiptNo];
            // The quote has not arrived yet. The line stays in the store under its receipt number,
            // by which the quote will find it.
            if (!quote) continue;
            const bool present = std::any_of(quote->Lines.begin(), quote->Lines.end(),
                                             [&](const auto& link) { return link.get() == line.get(); });
            if (!present) quote->Lines.emplace_back(line);
            // Each quote is noted once, so its totals are worked out a single time after all of
            // its lines are in place.
            if (std::find(touched.begin(), touched.end(), quote) == touched.end()) touched.push_back(quote);
        }
        for (const auto& quote : touched) {
            quote->UpdateAmounts();
            // Quotes that were waiting had their lines skipped above, so no pending change of the
            // till is lost by clearing the flag.
            quote->toPost = false;
        }
    });
}

QCoro::Task<std::optional<std::vector<BCDraftReceiptLine>>> DraftReceiptLineSync::ReadBCDraftReceiptLines(
    ServiceSettings serviceSettings, QString filter, std::shared_ptr<CancellationSource> cts)
{
    std::vector<BCDraftReceiptLine> lines;
    const auto onPage = [&lines](const Json& page) {
        const Json* values = page.is_object() ? CollectionValues(page) : nullptr;
        // A page without a collection adds nothing and does not stop the reading.
        if (values)
            for (const auto& value : *values)
                if (value.is_object()) lines.push_back(BCDraftReceiptLine::FromJson(value));
        return true;
    };
    std::exception_ptr failure;
    try {
        const std::optional<ServiceConnection> connection = ToConnection(serviceSettings);
        const DataProvider::PageHandler handler = onPage;
        co_await DataProvider::ReadPages(OrvaneAPIs::draftReceiptLines, connection, filter, 5000, cts, handler);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // With a cancellation source this call throws, as UpdateBCDraftReceipt relies on; without
        // one the failure ends in the empty answer below.
        ReadFailed(failure, QStringLiteral("DraftReceiptLines"), cts);
        co_return std::nullopt;
    }
    // No lines and no answer look the same to the caller, so one that must tell them apart has to
    // pass a cancellation source.
    if (lines.empty()) co_return std::nullopt;
    co_return lines;
}
