#include "ActivityLogSync.h"

#include "Async.h"
#include "BatchEngine.h"
#include "BcJson.h"
#include "Cancellation.h"
#include "CashRegisterReceiptHeader.h"
#include "Context.h"
#include "DataProvider.h"
#include "ORCRealmConfig.h"
#include "PostingJournal.h"
#include "Query.h"
#include "RecordHandlers.h"
#include "RecordSupport.h"
#include "ServiceSettings.h"
#include "SyncSupport.h"
#include "TicketSync.h"

#include <set>
#include <stdexcept>
#include <utility>

namespace {

// The updates sent at once whose answer has not come yet, by ticket key and payload: a posting
// run meanwhile leaves their entries out, or they would reach the server twice.
struct UpdatesInFlight {
    std::multiset<std::pair<QString, QString>> sent;
};

UpdatesInFlight& InFlight()
{
    return Services::Current().Own<UpdatesInFlight>();
}

using PostingJournal::UpdateKind;

bool EntryWaits(const QString& id)
{
    const auto entry = ORCRealmConfig::realm()->Find<ActivityLog>(id);
    return entry && entry->toPost;
}

// The waiting entries of the posted ticket `ticketId` that the one-entry payload of `body` carries.
std::set<PostingJournal::Update> EntriesOfBody(const QString& ticketId, const ActivityLogs& body)
{
    std::set<PostingJournal::Update> entries;
    auto db = ORCRealmConfig::realm();
    const auto ticket = db->Find<CashRegisterReceiptHeader>(ticketId);
    if (!ticket) return entries;
    const auto sent = nlohmann::json::parse(body.activityLogPayload.toStdString(), nullptr, false);
    if (!sent.is_array()) return entries;
    const auto waiting = db->All<ActivityLog>()
                             .Where(Store::Field(&ActivityLog::ReceiptNo) == ticket->No
                                    && Store::Field(&ActivityLog::toPost) == true)
                             .ToList();
    for (const auto& e : sent) {
        if (!e.is_object()) continue;
        const QString time = BcJson::Text(e, "timestamp");
        const QString type = BcJson::Text(e, "activityType");
        const QString description = BcJson::Text(e, "description");
        for (const auto& local : waiting)
            if (local->Timestamp == time && local->ActivityType == type
                && local->Description.isEmpty() == description.isEmpty()
                && (description.isEmpty() || local->Description == description))
                entries.emplace(UpdateKind::ActivityLog, local->Id);
    }
    return entries;
}

// A cancellation source nobody cancels: the read then throws its failure instead of answering
// "not found", so that a failed look-up ends the run.
std::shared_ptr<CancellationSource> Throwing()
{
    return std::make_shared<CancellationSource>();
}

} // namespace

void ActivityLogSync::PruneJournal(const QString& serviceId)
{
    auto updates = PostingJournal::LoadUpdates(serviceId);
    std::set<PostingJournal::Update> done;
    for (const auto& update : updates)
        if (update.first == UpdateKind::ActivityLog && !EntryWaits(update.second)) done.insert(update);
    PostingJournal::RemoveUpdates(serviceId, done);
}

QCoro::Task<void> ActivityLogSync::ConfirmInDoubt(ServiceSettings settings)
{
    PruneJournal(settings.Id);
    std::set<QString> tickets;
    auto db = ORCRealmConfig::realm();
    for (const auto& [kind, id] : PostingJournal::LoadUpdates(settings.Id)) {
        if (kind != UpdateKind::ActivityLog) continue;
        if (const auto entry = db->Find<ActivityLog>(id)) tickets.insert(entry->ReceiptNo);
    }
    for (const QString& no : tickets) {
        // The ticket's log as Business Central holds it: what it has of the entries in doubt
        // confirms them, as the answer of their update would have.
        const auto onPage = [no](const nlohmann::json& page) {
            const nlohmann::json* values = CollectionValues(page);
            if (!values) return true;
            for (const auto& value : *values)
                if (value.is_object() && BcJson::Text(value, "no") == no)
                    ActivityLog::TreatBCPayload(BcJson::Text(value, "activityLogPayload"), no);
            return true;
        };
        const std::optional<ServiceConnection> connection = ToConnection(settings);
        const QString filter = CashRegisterReceiptHeaderSync::ExistenceFilter(no);
        const auto cts = Throwing();
        const DataProvider::PageHandler handler = onPage;
        co_await DataProvider::ReadPages(OrvaneAPIs::receipts, connection, filter, 5000, cts, handler);
    }
    PruneJournal(settings.Id);
}

BatchRequest ActivityLogSync::UpdateRequest(const QString& ticketId, const ActivityLogs& body, const QString& companyid,
                                            const QString& entryId)
{
    // The key goes into the address of the request: only a GUID is accepted.
    if (!OData::IsGuid(ticketId)) throw std::invalid_argument("UpdateRequest: the key of the ticket is not a GUID");
    return BatchRequest::CreateBatchRequest(QStringLiteral("PATCH"), OrvaneAPIs::receipts,
                                            QStringLiteral("(") + ticketId + QStringLiteral(")"), companyid,
                                            body.ToJson(), entryId);
}

void ActivityLogSync::GetActivityLogPatchRequests(BatchRequests& batchrequests, const QString& companyid)
{
    const auto waiting = ORCRealmConfig::realm()
                             ->All<ActivityLog>()
                             .Where(Store::Field(&ActivityLog::toPost) == true)
                             .ToList();
    for (const auto& entry : waiting) {
        const auto ticket = ActivityLog::FindTicket(entry->ReceiptNo);
        // A ticket still waiting carries its entries in its own body; an open one is unknown to
        // Business Central. A key that is no GUID cannot be addressed.
        if (!ticket || !ticket->IsPosted() || !OData::IsGuid(ticket->Id)) continue;
        const ActivityLogs body = ActivityLog::UpdateBody(entry);
        // Being sent at once: its answer confirms it.
        if (InFlight().sent.count({ticket->Id, body.activityLogPayload})) continue;
        batchrequests.Add(UpdateRequest(ticket->Id, body, companyid, entry->Id));
    }
}

QCoro::Task<bool> ActivityLogSync::SendUpdate(QString ticketId, ActivityLogs body)
{
    // The key goes into the address of the request: only a GUID is accepted.
    if (!OData::IsGuid(ticketId)) co_return false;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return false;
    const QString serviceId = settings->Id;
    BatchRequests batch;
    batch.Add(UpdateRequest(ticketId, body, settings->Companyid));
    const BatchHandlers handlers = RecordHandlers();
    const std::shared_ptr<IProgressPopup> noPopup;
    // Written down before the send: if the answer is lost, the next posting run looks the
    // entries up on the server before it sends them again.
    const auto entries = EntriesOfBody(ticketId, body);
    PostingJournal::AddUpdates(serviceId, entries);
    auto& inFlight = InFlight().sent;
    const auto sending = inFlight.insert({ticketId, body.activityLogPayload});
    bool ok = false;
    bool refused = false;
    const SubRequestObserver onResult = [&refused](const BatchRequest&, const BatchResponse* response) {
        refused = response && (response->Status < 200 || response->Status > 299);
    };
    try {
        ok = co_await BatchEngine::CutRequestsAndSend(std::move(batch), handlers, true, noPopup, 600, onResult);
    } catch (...) {
        inFlight.erase(sending);
        throw;
    }
    inFlight.erase(sending);
    // A refusal stored nothing: the entry is sent again without a look-up.
    if (refused) PostingJournal::RemoveUpdates(serviceId, entries);
    PruneJournal(serviceId);
    co_return ok;
}

namespace {

QCoro::Task<void> SendNotAwaited(QString ticketId, ActivityLogs body)
{
    co_await ActivityLogSync::SendUpdate(ticketId, body);
}

} // namespace

void ActivityLogSync::SendNow(const QString& ticketId, const ActivityLogs& body)
{
    Async::Start(SendNotAwaited(ticketId, body));
}
