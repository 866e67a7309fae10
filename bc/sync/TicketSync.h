#pragma once
// What travels of tickets from the till at once, outside the posting runs: the e-mail request.

#include "CashRegisterReceiptHeader.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace CashRegisterReceiptHeaderSync {

// Asks Business Central at once to e-mail the ticket `ticketId` (a "receipt" or an "invoice"):
// one $batch PATCH of receipts(<ticketId>) with the request and this device's identifier, sent
// interactively. Returns before the answer; the batch engine reports a failure (error dialog,
// synchronisation log). The ticket is not changed. A key that is not a GUID is refused
// without a request.
void PATCHSendByEmail(const QString& ticketId, SendByEmailCodes sendByEmail);

// The request itself, awaited: true when the batch succeeded, false for a refused key or
// without service settings.
QCoro::Task<bool> SendByEmailRequest(QString ticketId, SendByEmailCodes sendByEmail);

} // namespace CashRegisterReceiptHeaderSync
