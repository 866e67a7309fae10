#pragma once
// What travels of tickets: the tickets waiting to be posted with their bodies, the answers of
// Business Central to a posted ticket (the local ticket takes the server's key and number with
// its lines, entries, activity log and dimension values), the downloads of tickets, the existence
// check of a ticket whose answer was lost, and the e-mail request sent at once.

#include "BatchRecords.h"
#include "CashRegisterReceiptHeader.h"
#include "DocumentBodies.h"
#include "SyncSupport.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CancellationSource;
struct ServiceSettings;

namespace CashRegisterReceiptHeaderSync {

// ---- posting ----
// The tickets waiting to be sent (toPost), in ascending No: each body with the ticket's Id; none
// when nothing waits. Building the bodies relinks lines, entries and the activity log to the
// tickets' numbers in transactions of their own: called outside any.
std::optional<std::vector<std::pair<BCCashRegisterReceiptHeader, QString>>> GetTicketsToPost();
// The POST sub-requests to "receipts" of company `companyid` of the tickets waiting, in the
// same order, each keyed by the ticket's Id; empty when nothing waits.
BatchRequests GetTicketsToPostBatchRequests(const QString& companyid);

// ---- answers ----
// One answer of "receipts": "GET" a page of tickets (each built by createTicketFromBC), "PATCH"
// the update of a posted ticket (its activity log stored), "POST" the answer to a posted
// ticket: the local ticket of key `id` (the sub-request's), else of that number, is no longer
// sent and takes the server's key; its contact, dimension values, activity log and payment
// entries are replaced by the server's copies (a side payload that cannot be read is reported
// to telemetry and skipped). An answer whose "id" is not a GUID takes the ticket off the
// posting list under its own key, then throws. The register's LastReceiptNo only moves
// forward, to the highest number answered. Throws "TreatResponse:Body cannot be null" for a
// missing body and "Not implemented parameter requestMethod: {0}" for another method. Called
// outside any write transaction, or inside the one of the posting run's reply (its writes are
// then savepoints of it, and the re-keyed ticket is followed once it commits).
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& id = {});
// The key that the ticket once keyed `key` has now: the server's key when an answer to its
// posting re-keyed it while the program runs, else `key` itself. Screens that held the ticket
// before a posting find it again through this, not by its number, which the posting may change.
QString KeyAfterPosting(const QString& key);

// ---- downloads ----
// Paged GET of "receipts" with `filter` (the query after the set, such as "$filter=..."): each
// ticket of each page goes to createTicketFromBC with `performingSyncCheck` (a ticket without
// "id" is reported and skipped). False when a page is empty or holds no ticket, when a page
// owed (the first, or one a next link announced) is missing or unreadable, and on a failure
// (after its telemetry event; thrown instead when `cts` is given).
QCoro::Task<BaseResult> Read(ServiceSettings serviceSettings, QString lastsync, QString filter,
                             std::shared_ptr<CancellationSource> cts = nullptr, bool performingSyncCheck = false);
// A local ticket from a ticket body. When tickets of that number are stored: with
// `performingSyncCheck` the body is the answer to the posting of the first (the server has it),
// otherwise only its missing contact is completed. Else a new validated ticket keyed and
// numbered by the server; a body without "id" throws TreatResponseError.
void createTicketFromBC(const BCCashRegisterReceiptHeader& obj, bool performingSyncCheck);

// ---- existence check ----
// The filter that finds the server's ticket numbered `ticketNo`.
QString ExistenceFilter(const QString& ticketNo);
// Asks Business Central for the ticket numbered `ticketNo`; when it has it, the local ticket is
// treated as answered (it takes the server's key and is no longer sent). success: the server
// has it; failed: nothing is known (no service settings, a failed, empty or cut answer;
// reported to telemetry); neither: the server has none.
QCoro::Task<ExistenceReadResult> CheckTicketPosted(QString ticketNo);

// ---- e-mail request ----
// Asks Business Central at once to e-mail the ticket `ticketId` (a "receipt" or an "invoice"):
// one $batch PATCH of receipts(<ticketId>) with the request and this device's identifier, sent
// interactively. Returns before the answer; the batch engine reports a failure (error dialog,
// synchronisation log). The ticket is not changed. A key that is not a GUID is refused
// without a request.
void PATCHSendByEmail(const QString& ticketId, SendByEmailCodes sendByEmail);

// The request itself, awaited: true when the batch succeeded; false for a refused key or
// without service settings (both reported as the batch engine reports its failures).
QCoro::Task<bool> SendByEmailRequest(QString ticketId, SendByEmailCodes sendByEmail);

} // namespace CashRegisterReceiptHeaderSync
