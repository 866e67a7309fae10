#pragma once
// What the synchronisation runs ask of the document owners (tickets, cash entries, quotes,
// loyalty data): the waiting bodies, the existence reads of the push run, the repair of the
// entries, the quotes' posting and download, the loyalty reads. One place, so that the runs do
// not depend on how each owner spells its calls.

#include "BatchRecords.h"
#include "DataSync.h"
#include "ServiceSettings.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace DocumentSteps {

// Tickets waiting to be sent, in ticket-number order; cash entries posted on their own that
// wait, by posting date then time. None when nothing waits.
std::optional<WaitingBodies> WaitingTickets();
std::optional<WaitingBodies> WaitingEntries();

// Whether the local ticket or entry of that key still waits to be sent.
bool TicketWaits(const QString& key);
bool EntryWaits(const QString& key);

// Whether Business Central has the document that `request` posts; one found takes the place of
// the local record. Failures are thrown.
QCoro::Task<bool> TicketExists(ServiceSettings settings, BatchRequest request);
QCoro::Task<bool> EntryExists(ServiceSettings settings, BatchRequest request);

// The repair of the local entries of tickets already posted.
void RepairEntries();
// Posts the quotes waiting to be sent (silent, 600 s); its result is not the run's.
QCoro::Task<void> PostQuotes();
// Downloads the register's quotes (silent, `timeout` s); false when it failed.
QCoro::Task<bool> DownloadQuotes(int timeout);

// The loyalty reads of the full download (set-up, customers, items payable in points), started,
// each with the run's stamp; and the copy of the items' payability in points.
std::vector<QCoro::Task<bool>> LoyaltyReads(ServiceSettings settings, QString stamp);
std::vector<QCoro::Task<bool>> UpdateItemsPayableInPoints();

} // namespace DocumentSteps
