#pragma once
// What travels of quotes: for now their deletion, which removes a quote Business Central
// numbered on the server before removing it here.

#include <QCoro/QCoroTask>
#include <QString>

namespace DraftReceiptSync {

// Deletes the quote of key `receiptId`. When Business Central has numbered it (its No differs
// from its key), one $batch DELETE of draftReceipts(receiptId) goes first (errors reported by the
// batch engine, time-out 600), whatever its outcome; then the quote, its lines and its dimension
// values are removed here (DraftReceipt::DeleteDraftReceiptLocally). A key that names no quote
// removes nothing and sends nothing; a key that is not a GUID is never put into an address (the
// quote is removed here only).
QCoro::Task<void> DeleteDraftReceipt(QString receiptId);

} // namespace DraftReceiptSync
