#pragma once
// The dialog operations of Tools: errors, messages, confirmations, the report of a failed
// $batch exchange and the progress dialog, with the rule that decides which open dialogs a new
// request may close. Everything here runs on the UI thread.

#include "Context.h"
#include "DialogHost.h"
#include "SyncLogSink.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Showing the synchronisation log's newest record: a service of the context that ErrorAPIDial
// requires beside the log itself (ISyncLog) when it runs interactively.
class ISyncLogDisplay {
public:
    virtual ~ISyncLogDisplay() = default;
    // Shows the newest record in the detailed error dialog, hiding `downloadPopup` when given.
    // The caller does not wait.
    virtual void DisplayLastError(std::shared_ptr<IProgressDialog> downloadPopup) = 0;
};

// One sub-response of a $batch reply, already written as JSON by its record class.
struct BatchSubResponse {
    nlohmann::ordered_json json; // null members left out, dates as "yyyy-MM-dd"
    QString id;                  // empty when it has none
    int status = 0;
};

namespace Tools {

inline const QString Syncing = QStringLiteral("Synchronisation en cours...");
inline const QString Downloading = QStringLiteral("Téléchargement en cours...");

// The window's dialog layer: the context's IDialogHost, which the main window provides once it
// exists. Before that (and in a program without a window) there is none: the operations then
// show nothing, answer as if the user had declined, and ErrorAPIDial still records.
std::shared_ptr<IDialogHost> DialogHost();

// How the application ends (CommandInvokedHandler, the download notification): the context's
// ApplicationExit when there is one, otherwise the Qt event loop is left with code 0.
using ApplicationExit = ServiceFunction<struct ApplicationExitTag, void()>;
void ExitApplication();

// The progress dialog shown by DisplaySync; nullptr when none is up.
std::shared_ptr<IProgressDialog> DownloadPopup();

// Closes the progress dialog and every open dialog that is not of kind error or
// synchronization, in the window's order; answers false, leaving the rest open, at the first
// dialog of one of those two kinds.
bool HideSync();
// Opens the progress dialog with `title` and `message`, replacing the one that was up; shows
// nothing while an error dialog is open.
void DisplaySync(const QString& title, const QString& message);

// An error notification with the button "Fermer" for 5 seconds.
void SimpleError(const QString& simpleMessage);
// The detailed error dialog; the caller does not wait. While an error dialog is open the
// request is dropped (one dialog at a time).
void DetailedError(const QString& simpleMessage, const QString& detailedMessage, const QString& title,
                   const QString& link = {}, const QString& linkText = {});
// The detailed error dialog with the short text "Erreur" and `message` as details.
QCoro::Task<void> ErrorMsgDial(QString message, QString title);
// A plain message in the detailed error dialog; None without showing while an error dialog is open.
QCoro::Task<ContentDialogResult> Message(QString simpleMessage, QString title);
// Confirmation "Confirmation" with two buttons; true only when the primary button closed it.
QCoro::Task<bool> Check(QString message, QString primaryText, QString closeText);
// Confirmation with "Oui" and "Non"; true only for "Oui".
QCoro::Task<bool> CheckYesNo(QString message, QString title);

// Records a failed $batch exchange in the synchronisation log and, when `throwexception`
// (an interactive run), shows the newest record. `batchrequests` is the envelope as JSON
// (null when there is none). Never throws on account of its inputs.
void ErrorAPIDial(const std::optional<BatchSubResponse>& batchresponse,
                  const nlohmann::ordered_json& batchrequests, bool throwexception,
                  std::shared_ptr<IProgressDialog> DownloadPopup, std::exception_ptr ex);
// The text ErrorAPIDial records as the exception of the record.
QString ApiErrorText(const std::optional<BatchSubResponse>& batchresponse, std::exception_ptr ex);

// The handler of the platform dialog command that ends the application.
void CommandInvokedHandler();

} // namespace Tools
