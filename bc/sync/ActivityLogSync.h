#pragma once
// What travels of the tickets' activity log: the updates of tickets that Business Central
// already has, one per waiting entry, appended to the posting run's envelope.

#include "ActivityLog.h"
#include "BatchRecords.h"
#include "ServiceSettings.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace ActivityLogSync {
// Appends to `batchrequests` one "PATCH" of `receipts(<ticket Id>)` of company `companyid` per
// waiting entry, in store order, whose ticket Business Central has (posted, numbered); the body
// carries that entry alone and this till's device id. An entry whose ticket is missing, still
// waits to be posted or has no GUID for its Id is left waiting, and so is one SendUpdate is
// sending (its answer confirms it).
void GetActivityLogPatchRequests(BatchRequests& batchrequests, const QString& companyid);
// The update of the posted ticket `ticketId` that carries `body`; throws std::invalid_argument
// for a key that is not a GUID (it goes into the address).
// `entryId`, when given, is the local key of the request (the entry it sends).
BatchRequest UpdateRequest(const QString& ticketId, const ActivityLogs& body, const QString& companyid,
                           const QString& entryId = {});
// The entries whose update went without a conclusive answer (PostingJournal) looked up on the
// server: each ticket's log is read and stored as the answer of an update would be, which ends
// the wait of the entries Business Central has. A failed read throws (the run ends with it).
QCoro::Task<void> ConfirmInDoubt(ServiceSettings settings);
// Removes from the journal the entries that no longer wait.
void PruneJournal(const QString& serviceId);
// Sends the update `body` of the posted ticket `ticketId` at once, in an envelope of its own
// (interactive, no progress dialog, 600 s), written in the journal first; the answer carries the ticket's log, which replaces
// the local entries. Awaited: false for a key that is no GUID, without service settings, or when
// the batch failed (the engine reports it; the entry stays waiting for the next posting run).
QCoro::Task<bool> SendUpdate(QString ticketId, ActivityLogs body);
// The same, started and not awaited (what ActivityLogSendNow does in the program).
void SendNow(const QString& ticketId, const ActivityLogs& body);
} // namespace ActivityLogSync
