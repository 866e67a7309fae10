#include "ActivityLogSync.h"

#include "Async.h"
#include "BatchEngine.h"
#include "BcJson.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "RecordHandlers.h"
#include "ServiceSettings.h"

BatchRequest ActivityLogSync::UpdateRequest(const QString& ticketId, const ActivityLogs& body, const QString& companyid)
{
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
        batchrequests.Add(UpdateRequest(ticket->Id, ActivityLog::UpdateBody(entry), companyid));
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
    const bool ok = co_await BatchEngine::CutRequestsAndSend(std::move(batch), handlers, true, noPopup, 600);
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
