#include "ActivityLogSync.h"

#include "BcJson.h"
#include "ORCRealmConfig.h"
#include "Query.h"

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
