#include "TicketSync.h"

#include "ActivityLog.h"
#include "Async.h"
#include "BatchEngine.h"
#include "BcJson.h"
#include "Cancellation.h"
#include "CashEntrySync.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Clock.h"
#include "Config.h"
#include "Context.h"
#include "Contact.h"
#include "ContactSync.h"
#include "DataProvider.h"
#include "Dimension.h"
#include "Item.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "RecordHandlers.h"
#include "ServiceSettings.h"
#include "TicketNumbering.h"

#include <QHash>

#include <tuple>

namespace CashRegisterReceiptHeaderSync {

namespace {

using Store::Field;
using H = CashRegisterReceiptHeader;
using Json = nlohmann::json;

// The keys that answers to postings replaced, old key to new, for this program's run.
struct PostingRekeys {
    QHash<QString, QString> next;
};

PostingRekeys& Rekeys()
{
    return Services::Current().Own<PostingRekeys>();
}

QString Text(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

std::vector<std::shared_ptr<H>> TicketsNumbered(Store::Database& db, const QString& no)
{
    if (no.isEmpty()) return {};
    return db.All<H>().Where(Field(&H::No) == no).ToList();
}

// The first stored contact numbered `no`; none for an empty number (contacts not yet sent to
// Business Central have none).
std::shared_ptr<Contact> ContactNumbered(Store::Database& db, const QString& no)
{
    if (no.isEmpty()) return nullptr;
    return db.All<Contact>().Where(Field(&Contact::No) == no).First();
}

const QString kClass = QStringLiteral("CashRegisterReceiptHeader");

// The JSON held in the payload member `member`; none when it is absent or blank, and none (the
// member reported) when it is not JSON: a side payload never stops the answer.
std::optional<Json> PayloadJson(const std::optional<QString>& payload, const char* member)
{
    if (!payload || BcJson::IsBlank(*payload)) return std::nullopt;
    Json parsed = Json::parse(payload->toStdString(), nullptr, false);
    if (parsed.is_discarded()) {
        ReportUnreadable(QString::fromLatin1(member), kClass, QStringLiteral("not JSON"));
        return std::nullopt;
    }
    return parsed;
}

// The activity log of an answer stored for the ticket numbered `no`; a log that cannot be read is
// reported and skipped.
void TreatActivityLog(const std::optional<QString>& payload, const QString& no)
{
    try {
        ActivityLog::TreatBCPayload(Text(payload), no);
    } catch (const std::exception& e) {
        ReportUnreadable(QStringLiteral("activityLogPayload"), kClass, QString::fromUtf8(e.what()));
    }
}

// Sets the dimension values of a "dimensionsPayload" ({"code","value"} each) for `ticketId`.
void CreateDimensions(const std::optional<QString>& payload, const QString& ticketId)
{
    const auto values = PayloadJson(payload, "dimensionsPayload");
    if (!values || !values->is_array()) return;
    for (const auto& value : *values) {
        if (!value.is_object()) continue;
        Dimension::CreateDimension(JsonText(value, "code"), JsonText(value, "value"), ticketId);
    }
}

// The selected register's LastReceiptNo moves forward only: to the highest of `numbers` under
// the register's pattern (its digits after the literal part), when that is higher than the one
// it holds. Numbers of other registers' tickets (a customer's history) are not this register's.
void AdvanceLastReceiptNo(const std::vector<std::pair<QString, QString>>& numbersAndRegisters)
{
    const auto selected = CashRegister::GetCashRegisterSelected();
    if (!selected) return;
    QString literal = selected->receiptNoPrefix;
    literal.remove(QLatin1Char('#'));
    // Value under the pattern, then length and text for numbers that have none (0).
    const auto rank = [&](const QString& no) {
        qint64 value = 0;
        try {
            value = TicketNumbering::NumberValue(no, literal);
        } catch (const TicketError&) {
            value = -1; // past the range of receipt numbers: never taken
        }
        return std::make_tuple(value, no.size(), no);
    };
    QString best = selected->LastReceiptNo;
    for (const auto& [no, registerCode] : numbersAndRegisters) {
        if (no.isEmpty()) continue;
        if (!registerCode.isEmpty() && registerCode != selected->Code) continue;
        if (std::get<0>(rank(no)) < 0) continue;
        if (best.isEmpty() || rank(no) > rank(best)) best = no;
    }
    if (best != selected->LastReceiptNo) CashRegister::SetLastReceiptNo(best);
}

// "yyyy-MM-dd" and "HH:mm:ss" read as a local date and time, with the local offset of now.
QDateTime LocalMoment(const std::optional<QString>& date, const std::optional<QString>& time)
{
    const int offset = Time::Clock().Now().toLocalTime().offsetFromUtc();
    const QDate d = QDate::fromString(Text(date), Qt::ISODate);
    QTime t = QTime::fromString(Text(time), Qt::ISODateWithMs);
    if (!t.isValid()) t = QTime(0, 0);
    return QDateTime(d, t, Qt::OffsetFromUTC, offset);
}

// The local ticket an answer stands for: the one of the sub-request's key `localKey`, else the
// first one numbered `no`.
std::shared_ptr<H> AnsweredTicket(Store::Database& db, const QString& localKey, const QString& no)
{
    if (!localKey.isEmpty())
        if (auto ticket = db.Find<H>(localKey)) return ticket;
    const auto locals = TicketsNumbered(db, no);
    return locals.empty() ? nullptr : locals.front();
}

// The answer to the posting of the ticket of key `localKey` (else numbered b.no): the server has
// stored it, so it leaves the posting list whatever the side payloads hold. It takes the server's
// key and number with its lines, entries and activity log, and the server's contact, dimension
// values, log and entries replace the local ones; a side payload that cannot be read is
// reported and skipped.
void TreatPostAnswer(const BCCashRegisterReceiptHeader& b, const QString& lastsync, const QString& localKey)
{
    auto db = ORCRealmConfig::realm();
    const QString no = Text(b.no);
    if (const auto ticket = AnsweredTicket(*db, localKey, no)) {
        const QString serverId = Text(b.id);
        const QString oldId = ticket->Id;
        const QString oldNo = ticket->No;
        if (!OData::IsGuid(serverId)) {
            // A keyless answer cannot take the ticket's place: it stays under its own key, sent.
            db->Write([&] { ticket->toPost = false; });
            throw TreatResponseError("TreatResponse: the ticket of the answer has no id");
        }
        const bool sameKey = serverId == oldId;

        // Read before the contact answer, which may remove the local contact.
        QString localContactNo;
        QString localContactId;
        if (const auto local = Contact::GetTicketContact(oldNo)) {
            localContactNo = local->No;
            localContactId = local->Id;
        }
        std::shared_ptr<Contact> serverContact;
        if (const auto contact = PayloadJson(b.sellToContactPayload, "sellToContactPayload");
            contact && contact->is_object()) {
            try {
                ContactSync::TreatResponse(QStringLiteral("POST"), *contact, lastsync, localContactId, false);
                serverContact = db->Find<Contact>(JsonText(*contact, "id"));
            } catch (const std::exception& e) {
                ReportUnreadable(QStringLiteral("sellToContactPayload"), kClass, QString::fromUtf8(e.what()));
            }
        }
        CreateDimensions(b.dimensionsPayload, serverId);

        std::shared_ptr<H> answered = ticket;
        const auto hooks = ContactLinks::Get();
        db->Write([&] {
            if (hooks->RemoveProfileAnswers && !(localContactNo.isEmpty() && localContactId.isEmpty()))
                hooks->RemoveProfileAnswers(*db, localContactNo, localContactId);
            // What was recorded under the old key before the ticket had its number follows it.
            // So does what was recorded under its local number when the server numbered it otherwise.
            for (const QString& old : {oldId, oldNo}) {
                if (old.isEmpty() || old == no) continue;
                for (const auto& entry :
                     db->All<CashRegisterEntries>().Where(Field(&CashRegisterEntries::receiptNo) == old).ToList())
                    entry->receiptNo = no;
                for (const auto& entry : db->All<ActivityLog>().Where(Field(&ActivityLog::ReceiptNo) == old).ToList())
                    entry->ReceiptNo = no;
            }
            if (sameKey) {
                // The server kept the till's key: the ticket stays in place, answered.
                if (serverContact) ticket->Contact = serverContact;
                if (!no.isEmpty()) ticket->No = no;
                ticket->toPost = false;
                ticket->fullyPaid = false;
                ticket->RelinkLines();
                AmountEngine::UpdateAmountsTreatment(*ticket);
                return;
            }
            auto n = std::make_shared<H>();
            n->Id = serverId;
            n->No = no;
            n->Contact = serverContact ? serverContact : ticket->Contact.Shared();
            n->Validated = ticket->Validated;
            n->CreationDateTime = ticket->CreationDateTime;
            n->PostingDateTime = ticket->PostingDateTime;
            n->TotalAmount = ticket->TotalAmount;
            n->TotalAmountInclVAT = ticket->TotalAmountInclVAT;
            n->TotalQuantity = ticket->TotalQuantity;
            n->TotalVATAmount = ticket->TotalVATAmount;
            n->TotalWeight = ticket->TotalWeight;
            n->PriceBeforeInvoiceDiscount = ticket->PriceBeforeInvoiceDiscount;
            n->VatBusinessPostingGroup = ticket->VatBusinessPostingGroup;
            n->GenBusinessPostingGroup = ticket->GenBusinessPostingGroup;
            n->CustomerDiscountGroup = ticket->CustomerDiscountGroup;
            n->CustomerPriceGroup = ticket->CustomerPriceGroup;
            n->CashRegisterCode = ticket->CashRegisterCode;
            n->SalespersonCode = ticket->SalespersonCode;
            n->InvoiceDiscountAmount = ticket->InvoiceDiscountAmount;
            n->InvoiceDiscountAmountIncludingVat = ticket->InvoiceDiscountAmountIncludingVat;
            n->SendByEmail = ticket->SendByEmail;
            n->TotalDRMItems = ticket->TotalDRMItems;
            n->DiscountType = ticket->DiscountType;
            n->DiscountValue = ticket->DiscountValue;
            n->toPost = false;
            n->fullyPaid = false;

            // The lines move to the new ticket in their order (a line is in one list only).
            db->Load(ticket->Lines);
            std::vector<std::shared_ptr<CashRegisterReceiptLine>> lines;
            for (const auto& link : ticket->Lines)
                if (auto line = link.Shared()) lines.push_back(std::move(line));
            ticket->Lines.clear();
            for (const auto& line : lines) {
                line->ReceiptNo = no;
                n->Lines.emplace_back(line);
            }
            AmountEngine::UpdateAmountsTreatment(*n);
            answered = db->AddOrUpdate(n);

            db->All<Dimension>().Where(Field(&Dimension::ReceiptId) == oldId).Remove();
            db->Remove(ticket);
        });
        // The till goes on with the answered ticket where it held the old one, once the answer
        // is committed (the posting run handles a reply's answers in one transaction).
        const auto follow = [sameKey, oldId, serverId, ticket, answered] {
            if (!sameKey) Rekeys().next.insert(oldId, serverId);
            if (H::CurrentTicket() == ticket) H::SetCurrentTicket(answered);
        };
        db->AfterCommit(follow);

        TreatActivityLog(b.activityLogPayload, no);
        if (const auto entries = PayloadJson(b.relatedEntriesPayload, "relatedEntriesPayload");
            entries && entries->is_array() && !entries->empty())
            CashRegisterEntriesSync::TreatTicketReplyEntries(no, *entries);
    }
    AdvanceLastReceiptNo({{no, Text(b.cashRegisterCode)}});
}

// A new local ticket from the body of a ticket that no local ticket has the number of.
void NewTicketFromBody(const BCCashRegisterReceiptHeader& obj)
{
    auto db = ORCRealmConfig::realm();
    if (Text(obj.id).isEmpty()) throw TreatResponseError("TreatResponse: the ticket of the answer has no id");
    const QDateTime moment = LocalMoment(obj.postingDate, obj.postingTime);

    TicketFromBody built = TicketFromBody::Build(*db, obj, Text(obj.id), Text(obj.no));
    auto& ticket = built.ticket;
    const auto& lines = built.lines;

    TreatActivityLog(obj.activityLogPayload, Text(obj.no));

    ticket->Contact = ContactNumbered(*db, Text(obj.sellToContactNo));
    ticket->Validated = true;
    ticket->CreationDateTime = moment;
    ticket->PostingDateTime = moment;
    ticket->DiscountType = int(DiscountTypes::amount);
    ticket->DiscountValue = obj.invoiceDiscountAmountIncludingVat;

    CreateDimensions(obj.dimensionsPayload, ticket->Id);

    db->Write([&] {
        for (const auto& line : lines) ticket->AddReceiptLine(line);
        AmountEngine::UpdateAmountsTreatment(*ticket);
        ticket = db->AddOrUpdate(ticket);
    });
}

// The tickets of one downloaded page, each built in order; a ticket that cannot be taken (no
// key) is reported and skipped, the rest of the page goes on.
void TreatTicketPage(const Json& values, bool performingSyncCheck)
{
    for (const auto& value : values) {
        if (!value.is_object()) continue;
        try {
            createTicketFromBC(BCCashRegisterReceiptHeader::FromJson(value), performingSyncCheck);
        } catch (const TreatResponseError& e) {
            ReportUnreadable(QStringLiteral("ticket"), kClass, QString::fromUtf8(e.what()));
        }
    }
}

struct PagedRead {
    OwedPages pages;
    std::exception_ptr failure;
};

QCoro::Task<PagedRead> ReadTickets(ServiceSettings serviceSettings, QString filter,
                                   std::shared_ptr<CancellationSource> cts, bool performingSyncCheck)
{
    PagedRead read;
    const auto onPage = [&read, performingSyncCheck](const Json& page) {
        const Json* values = read.pages.Open(page);
        if (!values) return false;
        TreatTicketPage(*values, performingSyncCheck);
        read.pages.Close(page);
        return true;
    };
    try {
        const std::optional<ServiceConnection> connection = ToConnection(serviceSettings);
        const DataProvider::PageHandler handler = onPage;
        co_await DataProvider::ReadPages(OrvaneAPIs::receipts, connection, filter, 5000, cts, handler);
    } catch (...) {
        read.failure = std::current_exception();
    }
    co_return read;
}

} // namespace

// ---- posting ----

std::optional<std::vector<std::pair<BCCashRegisterReceiptHeader, QString>>> GetTicketsToPost()
{
    // The waiting tickets' rows, each ticket loaded in its turn and let go after its body: the
    // builder's transactions then go over the records of one ticket, not over every waiting one.
    const auto rows =
        ORCRealmConfig::realm()->All<H>().Where(Field(&H::toPost) == true).OrderBy(&H::No).Rows(&H::Id);
    if (rows.Size() == 0) return std::nullopt;
    std::vector<std::pair<BCCashRegisterReceiptHeader, QString>> bodies;
    bodies.reserve(rows.Size());
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        const std::shared_ptr<H> ticket = rows.LinkAt(i).Shared();
        if (!ticket) continue;
        // Read before the builder, which relinks in transactions of its own.
        const QString id = ticket->Id;
        if (auto body = BCCashRegisterReceiptHeader::GetBCReceiptFromReceipt(ticket))
            bodies.emplace_back(std::move(*body), id);
    }
    return bodies;
}

BatchRequests GetTicketsToPostBatchRequests(const QString& companyid)
{
    BatchRequests batch;
    const auto tickets = GetTicketsToPost();
    if (!tickets) return batch;
    for (const auto& [body, id] : *tickets)
        batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("POST"), OrvaneAPIs::receipts, QString(), companyid,
                                                   body.ToJson(), id));
    return batch;
}

// ---- answers ----

QString KeyAfterPosting(const QString& key)
{
    const auto& next = Rekeys().next;
    QString current = key;
    // A ticket is re-keyed once; the bound only guards against a loop of keys.
    for (int step = 0; step < 8; ++step) {
        const auto found = next.constFind(current);
        if (found == next.constEnd()) break;
        current = *found;
    }
    return current;
}

void TreatResponse(const QString& requestMethod, const Json& Body, const QString& lastsync, const QString& id)
{
    RequireBody(Body);
    if (requestMethod == QStringLiteral("GET")) {
        if (!Body.is_object()) return;
        const auto values = Body.find("value");
        if (values == Body.end() || !values->is_array()) return;
        TreatTicketPage(*values, false);
        std::vector<std::pair<QString, QString>> numbers;
        for (const auto& value : *values)
            if (value.is_object()) numbers.emplace_back(JsonText(value, "no"), JsonText(value, "cashRegisterCode"));
        AdvanceLastReceiptNo(numbers);
        return;
    }
    if (requestMethod == QStringLiteral("PATCH")) {
        if (!Body.is_object()) return;
        const auto b = BCCashRegisterReceiptHeader::FromJson(Body);
        const QString no = Text(b.no);
        if (TicketsNumbered(*ORCRealmConfig::realm(), no).size() == 1)
            ActivityLog::TreatBCPayload(Text(b.activityLogPayload), no);
        return;
    }
    if (requestMethod == QStringLiteral("POST")) {
        if (!Body.is_object()) return;
        TreatPostAnswer(BCCashRegisterReceiptHeader::FromJson(Body), lastsync, id);
        return;
    }
    NotImplementedMethod(requestMethod);
}

// ---- downloads ----

QCoro::Task<BaseResult> Read(ServiceSettings serviceSettings, QString, QString filter,
                             std::shared_ptr<CancellationSource> cts, bool performingSyncCheck)
{
    const PagedRead read = co_await ReadTickets(serviceSettings, filter, cts, performingSyncCheck);
    if (read.failure) co_return ReadFailed(read.failure, kClass, cts);
    if (read.pages.Incomplete()) co_return ReadFailed(OwedPages::IncompleteFailure(), kClass, cts);
    co_return BaseResult{read.pages.Complete(), QString()};
}

void createTicketFromBC(const BCCashRegisterReceiptHeader& obj, bool performingSyncCheck)
{
    auto db = ORCRealmConfig::realm();
    const auto locals = TicketsNumbered(*db, Text(obj.no));
    if (!locals.empty()) {
        if (performingSyncCheck) {
            // The server already holds the ticket: its copy is the answer to the posting.
            TreatPostAnswer(obj, QString(), QString());
        } else if (!locals.front()->Contact.get()) {
            const auto contact = ContactNumbered(*db, Text(obj.sellToContactNo));
            db->Write([&] { locals.front()->Contact = contact; });
        }
        return;
    }
    NewTicketFromBody(obj);
}

// ---- existence check ----

QString ExistenceFilter(const QString& ticketNo)
{
    return QStringLiteral("$filter=no eq ") + OData::Literal(ticketNo);
}

QCoro::Task<ExistenceReadResult> CheckTicketPosted(QString ticketNo)
{
    ExistenceReadResult result;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) {
        result.failed = true;
        result.error = QStringLiteral("No service settings");
        co_return result;
    }
    const ServiceSettings service = *settings;
    const QString filter = ExistenceFilter(ticketNo);
    const std::shared_ptr<CancellationSource> noCancel;
    const PagedRead read = co_await ReadTickets(service, filter, noCancel, true);
    if (read.failure) {
        result.error = ReadFailed(read.failure, kClass, nullptr).error;
        result.failed = true;
    } else if (read.pages.Incomplete()) {
        // No readable answer: nothing is known of the server.
        result.error = ReadFailed(OwedPages::IncompleteFailure(), kClass, nullptr).error;
        result.failed = true;
    } else {
        result.success = read.pages.Complete();
    }
    co_return result;
}

// ---- e-mail request ----

namespace {

QCoro::Task<void> SendNotAwaited(QString ticketId, SendByEmailCodes sendByEmail)
{
    co_await SendByEmailRequest(ticketId, sendByEmail);
}

} // namespace

void PATCHSendByEmail(const QString& ticketId, SendByEmailCodes sendByEmail)
{
    Async::Start(SendNotAwaited(ticketId, sendByEmail));
}

namespace {

// A request refused before it is sent, reported as the batch engine reports its own failures.
bool RefuseEmailRequest(const char* reason)
{
    const std::shared_ptr<IProgressPopup> noPopup;
    BatchEngine::ErrorAPIDial(std::nullopt, nullptr, true, noPopup,
                              std::make_exception_ptr(std::runtime_error(reason)));
    return false;
}

} // namespace

QCoro::Task<bool> SendByEmailRequest(QString ticketId, SendByEmailCodes sendByEmail)
{
    // The key goes into the address of the request: only a GUID is accepted.
    if (!OData::IsGuid(ticketId)) co_return RefuseEmailRequest("The key of the ticket to e-mail is not a GUID");
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return RefuseEmailRequest("No service settings to send the e-mail request");
    BatchRequests batch;
    const nlohmann::ordered_json body = {{"sendByEmail", SendByEmailCodeText(sendByEmail).toStdString()},
                                         {"deviceId", Config::UniqueDeviceId.toStdString()}};
    batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("PATCH"), OrvaneAPIs::receipts,
                                               QStringLiteral("(%1)").arg(ticketId), settings->Companyid, body,
                                               ticketId));
    const BatchHandlers handlers = RecordHandlers();
    const std::shared_ptr<IProgressPopup> noPopup;
    const bool ok = co_await BatchEngine::CutRequestsAndSend(std::move(batch), handlers, true, noPopup, 600);
    co_return ok;
}

} // namespace CashRegisterReceiptHeaderSync
