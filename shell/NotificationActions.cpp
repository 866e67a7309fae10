/*
 * Builds the handlers that notifications run when their primary button is pressed. Each factory at
 * the end returns a plain lambda that calls a coroutine from the unnamed namespace. The coroutines
 * take their callables, link and entry type by value, so a running task keeps its own copies even
 * if the notification and its lambda go. The navigation is held only by reference and must outlive
 * the handler.
 */
#include "NotificationActions.h"

#include "CashRegister.h"
#include "Config.h"
#include "MainPage.h"
#include "Navigation.h"
#include "Platform.h"
#include "SalesPerson.h"
#include "ToolsDialogs.h"
#include "UpdateCheck.h"

#include <QUrl>

namespace {

// The posting of the waiting records; its failures are its own to report, so the caller goes on.
QCoro::Task<void> PostWaitingRecords(NotificationActions::Step post)
{
    // The exception is carried out of the handler because C++ forbids co_await inside a catch
    // block. Logging it here lets the caller's next step run even when posting failed.
    std::exception_ptr failure;
    try {
        co_await post();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_await Config::LogDebug(QStringLiteral("NotificationVM.OnPrimary"), QString(), failure);
}

QCoro::Task<void> Download(QString link, std::function<void()> unregisterAllTasks)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!Config::IsTrustedDownloadLink(link)) {
        co_await Config::LogDebug(QStringLiteral("NotificationVM.OnPrimary"),
                                  QStringLiteral("Lien de téléchargement refusé : ") + link);
        // A refused link ends here: no browser, no task unregistered, and the till keeps running.
        co_return;
    }
    Platform::Launcher().OpenUrl(url);
    // The callback is optional; an empty std::function would throw when called.
    if (unregisterAllTasks) unregisterAllTasks();
    Tools::ExitApplication();
}

QCoro::Task<void> QuotesSaved(NotificationActions::Step post, NotificationActions::Step refreshList)
{
    Tools::DisplaySync(Tools::Syncing, QString());
    co_await PostWaitingRecords(std::move(post));
    co_await refreshList();
    Tools::HideSync();
}

QCoro::Task<void> ContactSaved(NotificationActions::Step post, NotificationActions::Step goBack)
{
    Tools::DisplaySync(Tools::Syncing, QString());
    co_await PostWaitingRecords(std::move(post));
    // Unlike QuotesSaved, which keeps the sync display up through the list refresh, this hides it
    // before navigating back.
    Tools::HideSync();
    co_await goBack();
}

// Whether the salesperson signed in now holds `right`; with nobody signed in the sign-in page
// shows, without the right the refusal.
bool SignedInWithRight(INavigation& navigation, PermissionTypes right)
{
    // Looked up at the press, not when the handler was built, so a change of salesperson in
    // between counts.
    const auto person = MainPage::ConnectedPerson();
    if (!person) {
        if (CashRegister::IsSelected()) navigation.NavigateTo(Pages::AuthenticationPage);
        return false;
    }
    if (!person->HasPermission(right)) {
        Tools::DetailedError(Config::noPermissionAction, QString(), Config::noPermissionActionTitle);
        return false;
    }
    return true;
}

QCoro::Task<void> OpenRegister(INavigation& navigation)
{
    if (SignedInWithRight(navigation, PermissionTypes::OpenCashRegister)) navigation.ShowOpening();
    // Makes this a coroutine, so an exception from the permission check ends up in the returned
    // task.
    co_return;
}

QCoro::Task<void> RegisterEntry(INavigation& navigation, EntryTypeCodes entryType)
{
    // Only Withdrawal asks for the withdrawal right; every other entry type is checked against
    // Deposit.
    const PermissionTypes right = entryType == EntryTypeCodes::Withdrawal ? PermissionTypes::Withdrawal
                                                                          : PermissionTypes::Deposit;
    if (SignedInWithRight(navigation, right)) navigation.NavigateTo(Pages::CashRegisterPage, entryType);
    co_return;
}

} // namespace

namespace NotificationActions {

NotificationVM::PrimaryActionType OpenCashRegister(INavigation& navigation)
{
    return [&navigation] { return OpenRegister(navigation); };
}

NotificationVM::PrimaryActionType GoToCashRegisterPage(INavigation& navigation, EntryTypeCodes entryType)
{
    return [&navigation, entryType] { return RegisterEntry(navigation, entryType); };
}

NotificationVM::PrimaryActionType DownloadLastVersion(QString link, std::function<void()> unregisterAllTasks)
{
    return [link, unregisterAllTasks]() { return Download(link, unregisterAllTasks); };
}

NotificationVM::PrimaryActionType SyncSavedQuotes(Step postWaitingRecords, Step refreshList)
{
    return [postWaitingRecords, refreshList]() { return QuotesSaved(postWaitingRecords, refreshList); };
}

NotificationVM::PrimaryActionType SyncSavedContact(Step postWaitingRecords, Step goBack)
{
    return [postWaitingRecords, goBack]() { return ContactSaved(postWaitingRecords, goBack); };
}

} // namespace NotificationActions
