#pragma once
// What travels of quotes: the sending of the quotes waiting to be sent (creation, change,
// deletion), the server's answers, the downloads of quotes and of their lines with the purge
// of the quotes the server no longer has, the e-mail request, the deletion of a quote, the
// turning of a quote into a ticket, and the prints of a quote (its PDF rendered by the server).

#include "BatchUi.h"
#include "CashRegisterReceiptHeader.h"
#include "DocumentBodies.h"
#include "RecordSupport.h"
#include "ServiceSettings.h"
#include "SyncSupport.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class CancellationSource;

// What the quote flows need of the screens, a service of the context (required by MakeReceipt
// and the print flow): the progress dialog, the error dialog and the main window's navigation.
class IQuoteScreens {
public:
    virtual ~IQuoteScreens() = default;
    virtual void DisplaySync(const QString& title) = 0;
    virtual void HideSync() = 0;
    virtual void SimpleError(const QString& message) = 0;
    // Opens the order screen on `ticket`, which the ticket pane recomputes when it takes it.
    virtual void OpenOrderWithTicket(std::shared_ptr<CashRegisterReceiptHeader> ticket) = 0;
    // Shows the quote list page.
    virtual void ShowDraftList() = 0;
};

// What the print dialog offers in quote mode.
enum class QuotePrintOption {
    PrintInvoice,       // "Imprimer le devis"
    SendByEmailInvoice, // "Envoyer le devis par e-mail"
};

// The print dialog in quote mode, a service of the context (required by the print flow).
class IQuotePrintDialog {
public:
    virtual ~IQuotePrintDialog() = default;
    // Shows the dialog for the quote numbered `no` and completes when it closes: the options
    // chosen, in the order they are to be carried out (none when it was closed without them).
    virtual QCoro::Task<std::vector<QuotePrintOption>> Show(QString no) = 0;
};

// The outcome of the existence check of a quote (ExistenceReadResult, SyncSupport.h).
using DraftReceiptReadResult = ExistenceReadResult;

namespace DraftReceiptSync {

// "L'application n'a pas pu télécharger le devis depuis Business Central."
extern const QString QuoteNotDownloaded;
// The refusal to turn into a ticket a quote that already was.
extern const QString QuoteAlreadyConverted;

// ---- sending ----

// Sends the quotes waiting to be sent, one after the other in store order, each awaited; a
// quote turned into a ticket is deleted on the server instead. Stops at the first failure and
// answers false (the quotes after it wait for the next run); true otherwise, none waiting
// included.
QCoro::Task<bool> PostDraftReceipts(std::shared_ptr<IProgressPopup> DownloadPopup, bool throwexception = true,
                                    int timeout = 600);
// Sends the quote of key `receiptId` in one $batch request: a creation (POST with its lines)
// when the server has not numbered it or no longer has it, a change (PATCH, DELETE of the
// server's lines, POST of the local lines) when the server has it, or with `delete` only the
// DELETE. A failed existence check or line read sends nothing and answers false: a quote is
// never created again because the network failed. After a failed send the quote waits to be
// sent again. False for a key no quote has, and for a key that is not a GUID where it would go
// into an address.
QCoro::Task<bool> UpdateBCDraftReceipt(QString receiptId, bool delete_ = false,
                                       std::shared_ptr<IProgressPopup> DownloadPopup = nullptr,
                                       bool throwexception = true, int timeout = 600);
// The existence check: the quotes matching `filter` ("$filter=no eq '…'"), every page, each
// stored as a downloaded quote with `lastsync`. success: the server answered with at least one
// quote; failed: the read failed (reported to telemetry, class "DraftReceipt", function "Read").
QCoro::Task<DraftReceiptReadResult> Read(ServiceSettings serviceSettings, QString lastsync, QString filter);

// ---- downloads and answers ----

// Every line and every quote of the company, lines first, in one $batch request; the purge of
// the quotes the server no longer has follows a complete download. The engine's result.
QCoro::Task<bool> GetDraftReceipts(std::shared_ptr<IProgressPopup> DownloadPopup, bool throwexception = true,
                                   int timeout = 600);
// PostDraftReceipts, then, when it succeeded, GetDraftReceipts.
QCoro::Task<bool> UpdateDraftReceipts(std::shared_ptr<IProgressPopup> DownloadPopup, bool throwexception = true,
                                      int timeout = 600);
// Stores a downloaded quote with the stamp `lastsync`, not waiting to be sent, with the stored
// lines of its number; a stored quote waiting to be sent is left as it is.
void CreateDraftReceiptFromBC(const BCDraftReceipt& obj, const QString& lastsync);
// The answer handler of "draftReceipts": GET a page of quotes, PATCH clears toPost, POST replaces
// the local quote `localId` by the server's (its key into `newReceiptId`), DELETE nothing.
// TreatResponseError for a missing body, an unknown method, and a GET answer that is not a
// page of quotes (so that it counts as an incomplete download and purges nothing).
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   QString* newReceiptId, const QString& localId);
// The purge after a complete download: the quotes not waiting to be sent whose stamp is not
// `lastsync`, with their lines and dimension values. Joins the open write transaction or opens
// one.
void PurgeNotSynced(const QString& lastsync);

// ---- e-mail request ----

// Asks Business Central at once to e-mail the quote `ticketId`: one $batch PATCH of
// draftReceipts(<ticketId>) with {"sendByEmail", "deviceId"}, sent interactively. Not awaited;
// the batch engine reports a failure, and an unexpected one goes to the application's failure
// handler.
void PATCHSendByEmail(const QString& ticketId, SendByEmailCodes sendByEmail);
// The request itself, awaited: the engine's result; false for a key that is not a GUID.
QCoro::Task<bool> SendByEmailRequest(QString ticketId, SendByEmailCodes sendByEmail);

// ---- deletion ----

// Deletes the quote of key `receiptId`. When Business Central has numbered it (its No differs
// from its key), one $batch DELETE of draftReceipts(receiptId) goes first (errors reported by the
// batch engine, time-out 600), whatever its outcome; then the quote, its lines and its dimension
// values are removed here (DraftReceipt::DeleteDraftReceiptLocally). A key that names no quote
// removes nothing and sends nothing; a key that is not a GUID is never put into an address (the
// quote is removed here only).
QCoro::Task<void> DeleteDraftReceipt(QString receiptId);

// ---- turning a quote into a ticket ----

// Turns the quote of key `quoteKey` into an open ticket, started and not awaited: a failure
// goes to the application's failure handler (Async::Start).
void MakeReceipt(const QString& quoteKey);
// The same, awaited: the new ticket's key, none when no ticket was made (no such quote, a quote
// already turned into a ticket, a local ticket with the quote's number). The ticket is built
// from the quote's body, gets the quote's document discount, becomes the current ticket and is
// opened on the order screen; the current quote is cleared. In the transaction that stores the
// ticket the quote is marked as turned into it; the quote is then deleted (on the server first
// when it is numbered). When the server's deletion fails (reported by the batch engine), the
// marked quote stays here, refused by a second conversion and left out of downloads, until the
// posting run deletes it on the server.
QCoro::Task<std::optional<QString>> ConvertToTicket(QString quoteKey);

} // namespace DraftReceiptSync

namespace DraftReceiptLineSync {

// What one download of the lines has done so far: the quotes whose local lines it removed,
// under the download's stamp (a handler table of a run holds one).
struct LinesDownload {
    QString stamp;
    std::set<QString> cleared;
};
// The answer handler of "draftReceiptLines": GET replaces the local lines of the quotes of the
// page (with `download`, the lines of a quote go only before the first page of the download
// `lastsync` that brings it, so that a quote spread over pages keeps every page's lines);
// DELETE, PATCH and POST change nothing.
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& localId,
                   const QString& lastsync = {}, std::shared_ptr<LinesDownload> download = nullptr);
// Replaces the local lines of the quotes named in `data` by the server's, in one write
// transaction; the lines of a quote waiting to be sent are left out. With `cleared`, the quotes
// it names keep their lines (an earlier page of the same download stored them) and the quotes
// whose lines it removes are added to it.
void CreateDraftReceiptLineFromBC(const std::vector<BCDraftReceiptLine>& data, std::set<QString>* cleared = nullptr);
// The server's quote lines matching `filter`, every page; none when none matched. A failure is
// reported to telemetry (class "DraftReceiptLines", function "Read") and thrown again when `cts`
// is given, otherwise none.
QCoro::Task<std::optional<std::vector<BCDraftReceiptLine>>> ReadBCDraftReceiptLines(
    ServiceSettings serviceSettings, QString filter, std::shared_ptr<CancellationSource> cts);

} // namespace DraftReceiptLineSync

namespace DraftReceiptPrintsSync {

// Prints or e-mails the local quote `receiptId` through Business Central: sends it first (a
// change when the server has it, else a creation, whose failure is thrown to the caller),
// shows the print dialog for its number, then carries out the options chosen and shows the
// quote list. Nothing for an empty key.
QCoro::Task<void> PrintDraftReceipt(QString receiptId);
// Downloads the print record (PDF) of the quote `ticketId` in one $batch GET of
// draftReceiptPrint(<ticketId>).
QCoro::Task<void> GetReceiptInvoice(QString ticketId);
// The answer handler of "draftReceiptPrint": GET stores the print record with `lastsync`.
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync);

// "Devis_" + the number with only its letters, digits, "_" and "-" kept + ".pdf".
QString PdfFileName(const QString& no);
// Writes the PDF `base64Pdf` of the quote numbered `no` into the application's folder (owner
// only) under PdfFileName, after removing the earlier quote PDFs the till wrote there, and
// answers its path. std::runtime_error when the text is not base64 or the file cannot be
// written.
QString WritePdf(const QString& base64Pdf, const QString& no);

} // namespace DraftReceiptPrintsSync
