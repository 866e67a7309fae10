/*
 * Puts dialogs and notifications in the window's dialog host after HideSync has closed what may be
 * closed. The progress dialog sits in a slot of the installed context, through which DisplaySync
 * and HideSync share it between calls. DisplaySync, Message and the confirmations stop when
 * HideSync answers false; the error operations ignore that answer and still hand over what they
 * show.
 */
#include "ToolsDialogs.h"

#include "Async.h"
#include "Config.h"
#include "DetailedErrorDialogVM.h"
#include "NotificationVM.h"

#include <QCoreApplication>

namespace {
// The progress dialog that DisplaySync opened, kept by the installed context.
struct DownloadPopupState {
    std::shared_ptr<IProgressDialog> popup;
};
std::shared_ptr<IProgressDialog>& DownloadPopupSlot()
{
    // Returned by reference, so callers can assign or exchange the stored pointer itself.
    return Services::Current().Own<DownloadPopupState>().popup;
}

// A waiting dialog holds its host only while the dialog starts: a host that goes ends its open
// dialogs as closed, and a dialog that nobody answers must not keep its host, and so the wait,
// alive for ever.
QCoro::Task<void> ShowDetailedErrorDialog(std::shared_ptr<IDialogHost> host, std::shared_ptr<DetailedErrorDialogVM> vm)
{
    if (!host) co_return;
    auto shown = host->ShowDetailedError(std::move(vm));
    host.reset();
    co_await shown;
}
} // namespace

namespace Tools {

std::shared_ptr<IDialogHost> DialogHost()
{
    return Services::Find<IDialogHost>();
}

void ExitApplication()
{
    if (const auto exit = Services::Find<ApplicationExit>()) (*exit)();
    else QCoreApplication::exit(0);
}

std::shared_ptr<IProgressDialog> DownloadPopup()
{
    return DownloadPopupSlot();
}

bool HideSync()
{
    // The slot is emptied before Hide runs, so code reached from Hide already finds no progress
    // dialog and a nested HideSync does not hide it twice.
    if (auto popup = std::exchange(DownloadPopupSlot(), nullptr)) popup->Hide();
    const auto host = DialogHost();
    if (!host) return true;
    // With a check dialog, an error and a second check open in that order, the first is hidden,
    // the error ends the loop with false and the last stays open. A dialog without a kind is
    // hidden too.
    for (const auto& dialog : host->OpenDialogs()) {
        const auto kind = dialog->Kind();
        if (kind && (*kind == ContentDialogTypes::error || *kind == ContentDialogTypes::synchronization)) return false;
        dialog->Hide();
    }
    return true;
}

void DisplaySync(const QString& title, const QString& message)
{
    if (!HideSync()) return;
    // HideSync has emptied the slot, so without a host DownloadPopup goes on answering nullptr.
    if (const auto host = DialogHost()) DownloadPopupSlot() = host->OpenProgress(title, message);
}

void SimpleError(const QString& simpleMessage)
{
    HideSync();
    auto notification = std::make_shared<NotificationVM>(simpleMessage, NotificationTypes::error, QString(),
                                                         Config::BtnCloseTitle, 5000, DialogHost());
    notification->Show();
}

void DetailedError(const QString& simpleMessage, const QString& detailedMessage, const QString& title,
                   const QString& link, const QString& linkText)
{
    HideSync();
    auto vm = std::make_shared<DetailedErrorDialogVM>(title, simpleMessage, detailedMessage, link, linkText);
    // The coroutine's by-value parameters keep the view model in its own frame, so it outlives
    // this function, which returns without waiting for an answer.
    Async::Start(ShowDetailedErrorDialog(DialogHost(), std::move(vm)));
}

QCoro::Task<void> ErrorMsgDial(QString message, QString title)
{
    HideSync();
    auto vm = std::make_shared<DetailedErrorDialogVM>(title, QStringLiteral("Erreur"), message, QString(), QString());
    auto host = DialogHost();
    co_await ShowDetailedErrorDialog(std::move(host), std::move(vm));
}

QCoro::Task<ContentDialogResult> Message(QString simpleMessage, QString title)
{
    if (!HideSync()) co_return ContentDialogResult::None;
    auto host = DialogHost();
    if (!host) co_return ContentDialogResult::None;
    auto vm = std::make_shared<DetailedErrorDialogVM>(title, simpleMessage, QString(), QString(), QString());
    auto shown = host->ShowDetailedError(std::move(vm));
    host.reset(); // as in ShowDetailedErrorDialog
    const auto result = co_await shown;
    co_return result;
}

namespace {
QCoro::Task<bool> Confirm(ConfirmationDialogSpec spec)
{
    // False covers both a declined question and one that could not be asked, so callers must treat
    // it as "do nothing".
    if (!HideSync()) co_return false;
    auto host = DialogHost();
    if (!host) co_return false;
    auto shown = host->ShowConfirmation(std::move(spec));
    host.reset(); // as in ShowDetailedErrorDialog
    const auto result = co_await shown;
    co_return result == ContentDialogResult::Primary;
}
} // namespace

QCoro::Task<bool> Check(QString message, QString primaryText, QString closeText)
{
    return Confirm({QStringLiteral("Confirmation"), message, primaryText, closeText, 5, ContentDialogTypes::check});
}

QCoro::Task<bool> CheckYesNo(QString message, QString title)
{
    return Confirm({title, message, QStringLiteral("Oui"), QStringLiteral("Non"), 10, ContentDialogTypes::check});
}

void CommandInvokedHandler()
{
    ExitApplication();
}

} // namespace Tools
