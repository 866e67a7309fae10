/*
 * Carries the till's cash movements to Business Central and takes the server's copies back.
 * Movements outside a ticket, and those flagged postPaid, are posted one by one from
 * GetEntryToPost through EntryBatchRequest; the others of a ticket go inside its body, built by
 * GetTicketEntriesToPost. Answers end in TreatResponse, which for a post swaps the local entry for
 * the server copy. EntryNo 0 marks an entry still waiting, and amounts change sign whenever they
 * cross between till and server. CheckEntriesBlocked clears waiting ticket entries whose synced
 * counterpart is already in the store.
 */
#include "CashEntrySync.h"

#include "BcJson.h"
#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Config.h"
#include "DataProvider.h"
#include "DocumentSupport.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "Rounding.h"
#include "ServiceSettings.h"

#include <QRegularExpression>

#include <set>
#include <stdexcept>

namespace {

using E = CashRegisterEntries;
using Store::Field;

// Amounts are compared and sent at two decimals: 0.125 becomes 0.13 and -0.125 becomes -0.13.
double R2(double value)
{
    return RoundHalfAwayFromZero(value, 2);
}

// Keeps null and empty apart: a null text becomes no value, which Put leaves out of the JSON,
// while an empty one is sent as "".
std::optional<QString> Opt(const QString& text)
{
    if (text.isNull()) return std::nullopt;
    return text;
}

void Put(nlohmann::ordered_json& j, const char* name, const std::optional<QString>& value)
{
    if (value) j[name] = value->toStdString();
}

// Business Central may write a key in braces or in upper case; the till keeps it bare, lower case.
QString BareKey(QString id)
{
    id.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return id.toLower();
}

QDateTime PostingInstant(const E& entry)
{
    // Read as local time; a date or time text that does not fit the format gives an invalid
    // QDateTime, not an exception.
    return QDateTime::fromString(entry.Posting_Date + QLatin1Char(' ') + entry.Posting_Time,
                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The key of a server entry, bare; empty when it has none that is a GUID (missing, null, other).
QString ServerKey(const nlohmann::json& value)
{
    // For anything but an object the iterator is end() from the start, so the next line answers
    // with an empty key.
    const auto it = value.is_object() ? value.find("id") : value.end();
    if (it == value.end() || !it->is_string()) return {};
    const QString key = BareKey(QString::fromStdString(it->get<std::string>()));
    return OData::IsGuid(key) ? key : QString();
}

// One entry under its JSON names as the till keeps it: the amount negated back. An entry without
// a GUID key is refused: stored, it would take the place of another under an empty key.
std::shared_ptr<E> FromServer(const nlohmann::json& value)
{
    const QString key = ServerKey(value);
    if (key.isEmpty()) throw TreatResponseError("TreatResponse: the cash entry of the answer has no valid id");
    auto entry = std::make_shared<E>();
    Store::FromJson(value, *entry, E::Class());
    entry->Id = key;
    // An amount of 25.00 on the server is kept as -25.00 here, the reverse of what FromEntry does.
    entry->Amount = -entry->Amount;
    return entry;
}

void StoreDownloadedPage(const nlohmann::json& Body, const QString& lastsync)
{
    const nlohmann::json* values = CollectionValues(Body);
    if (!values) return;
    std::vector<std::shared_ptr<E>> entries;
    entries.reserve(values->size());
    for (const auto& value : *values) {
        // Checked before FromServer, which would throw and lose the rest of the page over one bad
        // entry.
        if (ServerKey(value).isEmpty()) {
            ReportUnreadable(QStringLiteral("cash entry without id"), QStringLiteral("CashRegisterEntries"),
                             QStringLiteral("skipped"));
            continue;
        }
        auto entry = FromServer(value);
        entry->lastsync = lastsync;
        entry->Posting_DateDTO = PostingInstant(*entry);
        entries.push_back(std::move(entry));
    }
    // The entries are built first and stored in a single write, so a throw while reading one
    // leaves the store untouched.
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        for (auto& entry : entries) db->AddOrUpdate(entry);
    });
}

// Whether the server copy `copy` was taken: never when it already stands for another local
// entry (one server entry is the copy of one local entry only).
bool ReplaceByServerCopy(const nlohmann::json& Body, const QString& localentityid)
{
    if (!Body.is_object()) return false;
    auto copy = FromServer(Body);
    auto db = ORCRealmConfig::realm();
    bool taken = false;
    db->Write([&] {
        // The look-up is made inside the write, so the checks and the replacement see the same
        // state of the store.
        const auto local = localentityid.isEmpty() ? nullptr : db->Find<E>(localentityid);
        if (!local) return;
        // Under its own key the copy simply updates the local entry; under a key held by a
        // different entry it would overwrite that one, so nothing is changed.
        if (copy->Id != local->Id && db->Find<E>(copy->Id)) return;
        taken = true;
        // The till's own values win over the answer for these fields. Amount is not among them: it
        // stays as the server answered it, with the sign turned back by FromServer.
        copy->receiptNo = local->receiptNo;
        copy->SalesPerson_Code = local->SalesPerson_Code;
        copy->PostingGroup = local->PostingGroup;
        copy->Payment_Method_Code = local->Payment_Method_Code;
        copy->Posting_Date = local->Posting_Date;
        copy->Posting_Time = local->Posting_Time;
        copy->Posting_DateDTO = local->Posting_DateDTO;
        copy->Cash_Register_Code = local->Cash_Register_Code;
        copy->Description = local->Description;
        copy->EntryType = local->EntryType;
        copy->deviceId = local->deviceId;
        copy->lastsync = QString();
        copy->validated = false;
        copy->postPaid = false;
        const bool rekeyed = copy->Id != local->Id;
        // With a new key AddOrUpdate would add a second entry, so the local one goes first, in the
        // same write. Its fields have all been copied by now.
        if (rekeyed) db->Remove(local);
        db->AddOrUpdate(copy);
    });
    return taken;
}

// The text of member `key`, empty when absent or not a text.
QString Text(const nlohmann::json& object, const char* key)
{
    // Absent, null and non-text members all read as empty, so an answer without a payment method
    // matches a local entry whose method is empty, such as the balancing line.
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The answered entries of a ticket: an array, or a JSON text holding one.
nlohmann::json EntryArray(const nlohmann::json& replyEntries)
{
    if (replyEntries.is_array()) return replyEntries;
    if (replyEntries.is_string()) {
        // Parsing without exceptions: malformed text gives a discarded value, which is no array
        // and falls through to the empty one.
        auto parsed = nlohmann::json::parse(replyEntries.get<std::string>(), nullptr, false);
        if (parsed.is_array()) return parsed;
    }
    return nlohmann::json::array();
}

} // namespace

// Members keep the order written here. Texts without a value are left out, the amount is always
// present, and localId is not part of the body.
nlohmann::ordered_json BCCashRegisterEntries::ToJson() const
{
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    Put(j, "postingGroup", postingGroup);
    Put(j, "postingDate", postingDate);
    Put(j, "postingTime", postingTime);
    Put(j, "cashRegisterCode", cashRegisterCode);
    j["amount"] = amount;
    Put(j, "salespersonCode", salespersonCode);
    Put(j, "entryType", entryType);
    Put(j, "paymentMethodCode", paymentMethodCode);
    Put(j, "description", description);
    Put(j, "clientAppVersion", clientAppVersion);
    Put(j, "receiptNo", receiptNo);
    Put(j, "deviceId", deviceId);
    return j;
}

BCCashRegisterEntries BCCashRegisterEntries::FromEntry(const CashRegisterEntries& entry, const QString& appVersion)
{
    BCCashRegisterEntries body;
    body.localId = entry.Id;
    body.postingGroup = Opt(entry.PostingGroup);
    body.postingDate = Opt(entry.Posting_Date);
    body.postingTime = Opt(entry.Posting_Time);
    body.cashRegisterCode = Opt(entry.Cash_Register_Code);
    // A local amount of -25.00 is sent as 25.00.
    body.amount = -R2(entry.Amount);
    body.salespersonCode = Opt(entry.SalesPerson_Code);
    body.entryType = Opt(entry.EntryType);
    body.paymentMethodCode = Opt(entry.Payment_Method_Code);
    // The server gets at most 100 characters; CheckEntriesBlocked cuts both descriptions to the
    // same length before comparing them.
    body.description = Opt(entry.Description.left(100));
    body.clientAppVersion = appVersion;
    // An entry that belongs to a ticket but is not postPaid goes out without the receipt number.
    if (entry.postPaid) body.receiptNo = Opt(entry.receiptNo);
    body.deviceId = Opt(Config::UniqueDeviceId);
    return body;
}

// Picks unnumbered entries that have no receipt number or are flagged postPaid; the remaining
// ticket entries wait for their ticket's body. Each body comes paired with the key of its local
// entry, and nullopt, not an empty list, means that nothing waits.
std::optional<std::vector<std::pair<BCCashRegisterEntries, QString>>> CashRegisterEntriesSync::GetEntryToPost()
{
    const auto waiting = ORCRealmConfig::realm()
                             ->All<E>()
                             .Where(Field(&E::EntryNo) == 0
                                    && (Field(&E::receiptNo).IsNull() || Field(&E::receiptNo) == QStringLiteral("")
                                        || Field(&E::postPaid) == true))
                             .OrderBy(&E::Posting_Date)
                             .OrderBy(&E::Posting_Time)
                             .ToList();
    if (waiting.empty()) return std::nullopt;
    const QString version = Config::GetAppVersion();
    std::vector<std::pair<BCCashRegisterEntries, QString>> bodies;
    bodies.reserve(waiting.size());
    for (const auto& entry : waiting) bodies.emplace_back(BCCashRegisterEntries::FromEntry(*entry, version), entry->Id);
    return bodies;
}

BatchRequest CashRegisterEntriesSync::EntryBatchRequest(const BCCashRegisterEntries& body, const QString& companyid)
{
    // The local key goes along with the request and not in its body; TreatResponse needs such a
    // key to find the entry that the answer replaces.
    return BatchRequest::CreateBatchRequest(QStringLiteral("POST"), OrvaneAPIs::cashRegisterEntries, QString(),
                                            companyid, body.ToJson(), body.localId);
}

// A GET body is a page of entries and stamps them with lastsync; a POST or PATCH body is a single
// entry meant for localentityid, and lastsync is not used for it.
void CashRegisterEntriesSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body,
                                            const QString& lastsync, const QString& localentityid)
{
    RequireBody(Body);
    if (requestMethod == QStringLiteral("GET")) StoreDownloadedPage(Body, lastsync);
    else if (requestMethod == QStringLiteral("POST") || requestMethod == QStringLiteral("PATCH")) {
        // With an object as body and the local entry still present, the one reason left for a
        // refusal is that the answered key already belongs to another entry. A local entry that is
        // gone is passed over without a report.
        if (!ReplaceByServerCopy(Body, localentityid) && Body.is_object() && !localentityid.isEmpty()
            && ORCRealmConfig::realm()->Find<E>(localentityid))
            ReportUnreadable(QStringLiteral("cash entry answered for another local entry"),
                             QStringLiteral("CashRegisterEntries"), QStringLiteral("skipped"));
    }
    else NotImplementedMethod(requestMethod);
}

// Pairs the answered entries with the ticket's waiting ones by payment method, entry type and
// amount. The result has one element per answered entry, in the same order, empty where nothing
// fits; the store is only read.
std::vector<QString> CashRegisterEntriesSync::MatchTicketReplyEntries(const QString& ticketNo,
                                                                      const nlohmann::json& replyEntries)
{
    const nlohmann::json answered = EntryArray(replyEntries);
    std::vector<QString> matches(answered.size());
    if (ticketNo.isEmpty() || answered.empty()) return matches;
    auto waiting = ORCRealmConfig::realm()
                       ->All<E>()
                       .Where(Field(&E::receiptNo) == ticketNo && Field(&E::EntryNo) == 0
                              && Field(&E::postPaid) == false)
                       .ToList();
    // Each local entry is given out once: of two equal payments of 10.00 the first answer takes
    // one and the second answer the other.
    std::vector<bool> taken(waiting.size(), false);
    for (std::size_t i = 0; i < answered.size(); ++i) {
        const auto& reply = answered[i];
        // An answer entry without a usable key can replace nothing: it takes no local entry.
        if (!reply.is_object() || ServerKey(reply).isEmpty()) continue;
        const auto amount = reply.find("amount");
        if (amount == reply.end() || !amount->is_number()) continue;
        // Back to the till's sign, to compare with the local amount.
        const double expected = -amount->get<double>();
        const QString method = Text(reply, "paymentMethodCode");
        const QString type = Text(reply, "entryType");
        for (std::size_t k = 0; k < waiting.size(); ++k) {
            const auto& local = *waiting[k];
            // Both sides are rounded before the exact comparison, so binary remainders beyond the
            // cents do not prevent a match.
            if (taken[k] || local.Payment_Method_Code != method || local.EntryType != type
                || R2(local.Amount) != R2(expected))
                continue;
            taken[k] = true;
            matches[i] = local.Id;
            break;
        }
    }
    return matches;
}

void CashRegisterEntriesSync::TreatTicketReplyEntries(const QString& ticketNo, const nlohmann::json& replyEntries)
{
    const nlohmann::json answered = EntryArray(replyEntries);
    // All pairs are settled before anything is stored, because TreatResponse replaces the very
    // entries that the matching reads. Passing the unpacked array keeps the indexes of both lists
    // in step.
    const auto matches = MatchTicketReplyEntries(ticketNo, answered);
    for (std::size_t i = 0; i < answered.size(); ++i) {
        // An entry with a valid key but no match is left out silently; only one without a key is
        // reported.
        if (!matches[i].isEmpty()) TreatResponse(QStringLiteral("POST"), answered[i], QString(), matches[i]);
        else if (ServerKey(answered[i]).isEmpty())
            ReportUnreadable(QStringLiteral("cash entry without id"), QStringLiteral("CashRegisterEntries"),
                             QStringLiteral("skipped"));
    }
}

QString CashRegisterEntriesSync::ExistenceFilter(const BCCashRegisterEntries& body)
{
    const auto text = [](const std::optional<QString>& value) { return OData::Literal(value.value_or(QString())); };
    // The date goes into the filter as a bare literal: only a real "yyyy-MM-dd" date is taken.
    const QString date = body.postingDate.value_or(QString());
    // The shape check fixes the digits and dashes, the calendar check refuses a day such as the
    // 30th of February.
    static const QRegularExpression dateShape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!dateShape.match(date).hasMatch() || !QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
        throw std::invalid_argument("ExistenceFilter: the posting date of the entry is not a yyyy-MM-dd date");
    // The amount comes from the body, so it already has the server's sign: a local -12.5 is
    // searched as 12.50.
    QString filter = QStringLiteral("?$filter=postingDate eq ") + date + QStringLiteral(" and postingTime eq ")
        + text(body.postingTime) + QStringLiteral(" and salespersonCode eq ") + text(body.salespersonCode)
        + QStringLiteral(" and cashRegisterCode eq ") + text(body.cashRegisterCode)
        + QStringLiteral(" and entryType eq ") + text(body.entryType) + QStringLiteral(" and amount eq ")
        + QString::number(body.amount, 'f', 2);
    const auto add = [&](const char* member, const std::optional<QString>& value) {
        // A blank value adds no condition, so the filter then matches entries with whatever that
        // member holds.
        if (!value || value->trimmed().isEmpty()) return;
        filter += QStringLiteral(" and ") + QString::fromLatin1(member) + QStringLiteral(" eq ") + text(value);
    };
    add("paymentMethodCode", body.paymentMethodCode);
    add("postingGroup", body.postingGroup);
    add("receiptNo", body.receiptNo);
    // Two movements of one second may differ only by their text.
    add("description", body.description);
    return filter;
}

// Reads the entries that `filter` selects, page by page. For a sync check the result replaces
// `localentity`, as the answer to its post would have; otherwise the pages are stored as
// downloads.
QCoro::Task<BaseResult> CashRegisterEntriesSync::Read(ServiceSettings serviceSettings, QString, QString filter,
                                                      std::shared_ptr<CancellationSource> cts,
                                                      std::optional<BCCashRegisterEntries> localentity,
                                                      bool performingSyncCheck)
{
    // The page handler refers to this local, which lives in the coroutine frame and so outlasts
    // the awaited read.
    OwedPages pages;
    const QString localId = localentity ? localentity->localId : QString();
    const auto onPage = [&pages, localId, performingSyncCheck](const nlohmann::json& page) {
        const nlohmann::json* values = pages.Open(page);
        if (!values) return false;
        if (performingSyncCheck) {
            // The first copy that stands for no other local entry replaces the local one.
            auto db = ORCRealmConfig::realm();
            for (const auto& value : *values) {
                // Once a copy with a key of its own has replaced the entry, localId finds nothing
                // and the remaining copies are left alone, on later pages too.
                if (!db->Find<E>(localId)) break;
                const QString key = ServerKey(value);
                // Skipped here, since TreatResponse would refuse such a copy and report it. An
                // object without a valid key is not skipped: FromServer throws for it.
                if (!key.isEmpty() && key != localId && db->Find<E>(key)) continue;
                TreatResponse(QStringLiteral("POST"), value, QString(), localId);
            }
        } else {
            TreatResponse(QStringLiteral("GET"), page, QString(), QString());
        }
        // Reached only when the page was stored without a throw.
        pages.Close(page);
        return true;
    };
    // Holds whatever the connection, the read or the storing of a page throws, so that all of it
    // goes through ReadFailed together with cts.
    std::exception_ptr failure;
    try {
        const std::optional<ServiceConnection> connection = ToConnection(serviceSettings);
        const DataProvider::PageHandler handler = onPage;
        co_await DataProvider::ReadPages(OrvaneAPIs::cashRegisterEntries, connection, filter, 10000, cts, handler);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return ReadFailed(failure, QStringLiteral("CashRegisterEntries"), cts);
    // A read that ended without an exception can still lack pages; it is treated as a failure and
    // not as a short result.
    if (pages.Incomplete())
        co_return ReadFailed(OwedPages::IncompleteFailure(), QStringLiteral("CashRegisterEntries"), cts);
    co_return BaseResult{pages.Complete(), QString()};
}

// Removes waiting ticket entries that the store also holds as synced ones. Without this the same
// movement would stand twice in the store.
void CashRegisterEntriesSync::CheckEntriesBlocked()
{
    auto db = ORCRealmConfig::realm();
    const auto pending = db->All<E>()
                             .Where(Field(&E::EntryNo) == 0 && Field(&E::receiptNo).IsNotNull()
                                    && Field(&E::receiptNo) != QStringLiteral("") && Field(&E::postPaid) == false)
                             .ToList();
    // A synced entry stands for one waiting entry only.
    std::set<QString> used;
    for (const auto& entry : pending) {
        const auto ticket = db->All<CashRegisterReceiptHeader>()
                                .Where(Field(&CashRegisterReceiptHeader::No) == entry->receiptNo)
                                .First();
        // While the ticket itself still waits or is not validated, its entries are kept: its body
        // may yet have to carry them.
        if (!ticket || !ticket->Validated || ticket->toPost) continue;
        const auto entries = CashRegisterEntries::GetTicketEntries(entry->receiptNo);
        if (!entries) continue;
        for (const auto& synced : *entries) {
            // Unnumbered entries, the waiting one itself among them, are no proof that the server
            // has the movement.
            if (synced->EntryNo == 0 || used.count(synced->Id)) continue;
            // What the ticket body carried of the entry: Business Central gives the entries of
            // a ticket the ticket's own register, salesperson and posting moment.
            if (synced->Payment_Method_Code != entry->Payment_Method_Code || synced->EntryType != entry->EntryType
                || synced->Description.left(100) != entry->Description.left(100)
                || R2(entry->Amount) != synced->Amount)
                continue;
            // With two equal waiting entries and one synced counterpart, only the first is
            // removed; the second needs a counterpart of its own.
            used.insert(synced->Id);
            db->Write([&] { db->Remove(entry); });
            break;
        }
    }
}

// Builds the JSON text of the entries that travel in the ticket's body. It also changes the store:
// entries are moved to the ticket's number and the balancing line is created or refreshed, so a
// repeated call works on the same line.
QString CashRegisterEntriesSync::GetTicketEntriesToPost(const CashRegisterReceiptHeader& ticket)
{
    auto db = ORCRealmConfig::realm();
    // The steps below open writes of their own, so the caller must not hold one.
    DocumentSupport::RequireOutsideTransaction(*db, "GetTicketEntriesToPost");

    // Entries recorded under the ticket's Id are moved to its number; the queries below look for
    // the number only and would miss them.
    if (ticket.Id != ticket.No) {
        for (const auto& entry : db->All<E>().Where(Field(&E::receiptNo) == ticket.Id).ToList())
            db->Write([&] { entry->receiptNo = ticket.No; });
    }
    // Queried anew at each call: the second use, for the payload, has to see the balancing line
    // written in between.
    const auto ticketEntries = [&] {
        return db->All<E>().Where(Field(&E::receiptNo) == ticket.No && Field(&E::postPaid) == false).ToList();
    };

    // The balancing line: a sale, or a return for a negative total (or a zero total of returned
    // quantities).
    bool isReturn = ticket.TotalAmountInclVAT < 0;
    if (ticket.TotalAmountInclVAT == 0) {
        // With a zero total the sign says nothing, so the quantities decide: -2 and 1 sum to -1
        // and make a return, while a sum of zero stays a sale.
        double quantity = 0;
        for (const auto& line : ticket.OrderedLines(false)) quantity += line->Quantity;
        isReturn = quantity < 0;
    }
    const QString type = GetEnumName(isReturn ? EntryTypeCodes::Return : EntryTypeCodes::Sales);
    // A total of 25.00 gives a line of -25.00, which the payload sends as 25.00; a return of
    // -25.00 gives 25.00.
    const double balance = -R2(ticket.TotalAmountInclVAT);

    std::shared_ptr<E> balancing;
    // A line left by an earlier call is reused, whichever of the two types it has, and fill sets
    // the type anew.
    for (const auto& entry : ticketEntries()) {
        if (entry->EntryType == GetEnumName(EntryTypeCodes::Sales)
            || entry->EntryType == GetEnumName(EntryTypeCodes::Return)) {
            balancing = entry;
            break;
        }
    }
    // Sets what follows from the ticket. Posting date, time and register are not touched, so a
    // reused line keeps those of its creation.
    const auto fill = [&](E& entry) {
        entry.Description = QStringLiteral("");
        entry.PostingGroup = QStringLiteral("");
        entry.Amount = balance;
        entry.SalesPerson_Code = ticket.SalespersonCode;
        entry.Payment_Method_Code = QStringLiteral("");
        entry.receiptNo = ticket.No;
        entry.EntryType = type;
    };
    if (balancing) {
        db->Write([&] { fill(*balancing); });
    } else {
        auto entry = std::make_shared<E>();
        // One reading of the clock serves all three fields, so the texts and the instant cannot
        // fall on different seconds.
        const QDateTime now = Time::Clock().Now();
        entry->Posting_Date = now.toString(QStringLiteral("yyyy-MM-dd"));
        entry->Posting_Time = now.toString(QStringLiteral("HH:mm:ss"));
        entry->Posting_DateDTO = now;
        entry->Cash_Register_Code = ticket.CashRegisterCode;
        // Filled before it is handed over, so the line is never stored without its amount, type
        // and receipt number.
        fill(*entry);
        CashRegisterEntries::AddOperationToCashRegister(entry);
    }

    const std::string version = Config::GetAppVersion().toStdString();
    nlohmann::ordered_json payload = nlohmann::ordered_json::array();
    for (const auto& entry : ticketEntries()) {
        // Register, salesperson and posting moment are not sent: the server takes them from the
        // ticket.
        nlohmann::ordered_json copy = nlohmann::ordered_json::object();
        Put(copy, "description", Opt(entry->Description));
        // Rounded and negated as in FromEntry, which MatchTicketReplyEntries undoes when the
        // answer comes.
        copy["amount"] = -R2(entry->Amount);
        Put(copy, "entryType", Opt(entry->EntryType));
        Put(copy, "paymentMethodCode", Opt(entry->Payment_Method_Code));
        copy["clientAppVersion"] = version;
        Put(copy, "deviceId", Opt(Config::UniqueDeviceId));
        payload.push_back(std::move(copy));
    }
    return QString::fromStdString(payload.dump());
}
