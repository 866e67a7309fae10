#pragma once
// The store side of validating a ticket at the payment screen, each step one write transaction
// of the shared handle: a crash leaves the ticket either open or validated with its entries,
// never half of it.

#include "CashRegisterReceiptHeader.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace TicketValidation {

// Validates `ticket` in one write transaction: the statistics of a ticket not validated yet,
// then, for a ticket never numbered, the selected register's code, `salespersonCode`, the
// validated and waiting flags, the next number (its lines follow it) and the posting moment;
// then fullyPaid (nothing left to pay or to give back) and the validated flag of every entry
// linked to the ticket by its number or its key. Answers whether the statistics were counted.
bool Commit(CashRegisterReceiptHeader& ticket, const QString& salespersonCode);

// Undoes a validation that Business Central did not receive, in one write transaction: the
// ticket open again (No = Id, not validated, not waiting, not fully paid), its lines and entries
// linked by its key again, the entries no longer validated (the
// posting's balancing line removed: the next posting makes it again) and, when `statisticsCounted`, the
// statistics of the validation taken back, so that a ticket is counted once however often it
// is validated.
void Undo(CashRegisterReceiptHeader& ticket, bool statisticsCounted);

// Whether Business Central holds the validated ticket of key `ticketId` after a push that
// failed: the ticket no longer waits (its own reply came back), or the existence check finds it
// by number. When nothing can be known (the check failed), the ticket counts as stored when the
// posting journal shows that its request went out without an answer: undoing it then could
// make a second sale of it.
QCoro::Task<bool> StoredByServer(QString ticketId);

// Asks for the ticket to be e-mailed as `code`: a ticket still waiting carries the request in
// its posting; a posted one has Business Central asked at once (its posting went before).
void RequestEmail(CashRegisterReceiptHeader& ticket, SendByEmailCodes code);

// The stored ticket of key `id`, or the one that took its place when an answer to its posting
// gave it the server's key. Null when there is neither.
std::shared_ptr<CashRegisterReceiptHeader> FindTicket(const QString& id);

} // namespace TicketValidation
