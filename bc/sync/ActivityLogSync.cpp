#include "ActivityLogSync.h"

#include "Async.h"
#include "BatchEngine.h"
#include "BcJson.h"
#include "Context.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "RecordHandlers.h"
#include "ServiceSettings.h"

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

} // namespace

BatchRequest ActivityLogSync::UpdateRequest(const QString& ticketId, const ActivityLogs& body, const QString& companyid)
{
    // The key goes into the address of the request: only a GUID is accepted.
    if (!OData::IsGuid(ticketId)) throw std::invalid_argument("UpdateRequest: the key of the ticket is not a GUID");
    return BatchRequest::CreateBatchRequest(QStringLiteral("PATCH"), OrvaneAPIs::receipts,
                                            QStringLiteral("(") + ticketId + QStringLiteral(")"), companyid,
                                            body.ToJson());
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
        batchrequests.Add(UpdateRequest(ticket->Id, body, companyid));
    }
}

QCoro::Task<bool> ActivityLogSync::SendUpdate(QString ticketId, ActivityLogs body)
{
    // The key goes into the address of the request: only a GUID is accepted.
    if (!OData::IsGuid(ticketId)) co_return false;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return false;
    BatchRequests batch;
    batch.Add(UpdateRequest(ticketId, body, settings->Companyid));
    const BatchHandlers handlers = RecordHandlers();
    const std::shared_ptr<IProgressPopup> noPopup;
    auto& inFlight = InFlight().sent;
    const auto sending = inFlight.insert({ticketId, body.activityLogPayload});
    bool ok = false;
    try {
        ok = co_await BatchEngine::CutRequestsAndSend(std::move(batch), handlers, true, noPopup, 600);
    } catch (...) {
        inFlight.erase(sending);
        throw;
    }
    inFlight.erase(sending);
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
