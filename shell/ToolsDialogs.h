#pragma once
// The dialog operations of Tools: errors, messages, confirmations and the progress dialog,
// with the rule that decides which open dialogs a new request may close. Everything here runs
// on the UI thread. A failed $batch exchange is reported by the engine (BatchEngine::ErrorAPIDial).

#include "Context.h"
#include "DialogHost.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace Tools {

inline const QString Syncing = QStringLiteral("Synchronisation en cours...");
inline const QString Downloading = QStringLiteral("Téléchargement en cours...");

// The window's dialog layer: the context's IDialogHost, which the main window provides once it
// exists. Before that (and in a program without a window) there is none: the operations then
// show nothing, answer as if the user had declined.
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

// The handler of the platform dialog command that ends the application.
void CommandInvokedHandler();

} // namespace Tools
