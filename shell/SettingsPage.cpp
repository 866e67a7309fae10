/*
 * Builds the settings page's view model out of four sections, ties them to the running window, and
 * holds the check that turns the till away from a server it may not use. RegisterSettingsPage
 * gives the frame a factory; when that runs, WindowSettingsCollaborators gathers the dialogs,
 * stores and callbacks, and SettingsPageVM hands them to its sections and loads them. Two sections
 * reach a sibling through a callback, so the order of construction matters. VerifyBCServerVersion
 * needs no page object: it acts through the INavigation it is given.
 */
#include "SettingsPage.h"

#include "Async.h"
#include "BatchUi.h"
#include "CashRegister.h"
#include "ContentFrame.h"
#include "DataSync.h"
#include "MainPage.h"
#include "Navigation.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "ServiceSettings.h"
#include "ToolsDialogs.h"
#include "UpdateCheck.h"

#include <QUrl>

QCoro::Task<bool> SettingsPage::VerifyBCServerVersion(INavigation& navigation)
{
    Tools::DisplaySync(QStringLiteral("Vérification en cours..."), QString());
    const bool allowed = co_await Config::AllowBCConnect();
    Tools::HideSync();
    if (allowed) co_return true;

    CashRegister::Unselect();
    navigation.HideNavigation();
    navigation.DisplaySettingsPage();
    // The store may hold no register at all; the message then shows X.Y.Z as the installed
    // version.
    const auto first = ORCRealmConfig::realm()->All<CashRegister>().First();
    const QString installed = first ? first->serverAppVersion : QStringLiteral("X.Y.Z");
    const AppVersion minimum = co_await Config::GetMinServerVersion();
    const QString message = QString(Config::minServerVersionRequired)
                                .replace("{0}", minimum.ToString())
                                .replace("{1}", installed);
    const auto settings = ServiceSettings::GetServiceSettings();
    QString link = Config::environmentsListUrl();
    // The tenant id goes into the path percent-encoded.
    const QString tenant = settings ? QString::fromLatin1(QUrl::toPercentEncoding(settings->MicrosoftAzureID))
                                    : QString();
    link.replace(QStringLiteral("TENANTID"), tenant);
    Tools::DetailedError(message, QString(), Config::minServerVersionRequiredTitle, link,
                         QStringLiteral("Accéder à l'Admin Center Business Central"));
    co_return false;
}

SettingsPageVM::SettingsPageVM(SettingsCollaborators with, QObject* parent) : QObject(parent)
{
    preferences_ = std::make_unique<SettingsPreferencesVM>(with);
    // The callback keeps a raw pointer to the preferences, which must therefore exist first. It
    // reads the version at each call, so it gives an empty text until LoadAppAbout has finished.
    connection_ = std::make_unique<SettingsConnectionVM>(
        with, [prefs = preferences_.get()] { return prefs->CurrentVersion(); });
    // The data section can have the connection section loaded again through this callback, so
    // connection_ must be set before this line.
    data_ = std::make_unique<SettingsDataVM>(with, [connection = connection_.get()] { connection->Load(); });
    printer_ = std::make_unique<SettingsPrinterVM>(with);
    connection_->Load();
    data_->LoadLastSync();
    data_->LoadCashRegister();
    preferences_->LoadSecondScreenSettings();
    preferences_->LoadOtherSettings();
    // These two can suspend, on the printer or on the update check, so the constructor may return
    // before they end. Their results reach the page later through change signals.
    Async::Start(printer_->LoadPrintSettings());
    Async::Start(preferences_->LoadAppAbout());
}

SettingsPageVM::~SettingsPageVM() = default;

namespace {

// Forwards the sections' dialog requests to the Tools functions, so that the sections know only
// the ISettingsDialogs interface.
class WindowDialogs : public ISettingsDialogs {
public:
    void SimpleError(const QString& message) override { Tools::SimpleError(message); }
    void DetailedError(const QString& message, const QString& details, const QString& title) override
    {
        Tools::DetailedError(message, details, title);
    }
    QCoro::Task<bool> CheckYesNo(QString message, QString title) override
    {
        return Tools::CheckYesNo(std::move(message), std::move(title));
    }
    void Message(const QString& message, const QString& title) override
    {
        // The lambda captures nothing and takes both texts by value: they live in the coroutine's
        // frame and outlast this call, which returns without waiting for the message to be closed.
        Async::Start([](QString message, QString title) -> QCoro::Task<void> {
            auto shown = Tools::Message(std::move(message), std::move(title));
            co_await std::move(shown);
        }(message, title));
    }
    void DisplaySync(const QString& title) override { Tools::DisplaySync(title, QString()); }
    void HideSync() override { Tools::HideSync(); }
    void DisplayLastSyncError() override
    {
        // Without a registered batch UI the request does nothing.
        if (const auto ui = Services::Find<IBatchUi>()) ui->DisplayLastError(nullptr);
    }
};

} // namespace

std::shared_ptr<ISettingsDialogs> WindowSettingsDialogs()
{
    return std::make_shared<WindowDialogs>();
}

// Navigation is fetched with Get, the optional services with Find. A service that isn't found
// leaves its function empty, and the sections test for that before calling, as openSecondPage and
// openLink do.
SettingsCollaborators WindowSettingsCollaborators(Context& context)
{
    SettingsCollaborators with;
    // The window's navigation.
    with.navigation = &context.Get<INavigation>();
    with.dialogs = WindowSettingsDialogs();
    with.launcher = &Platform::Launcher();
    with.clipboard = &Platform::Clipboard();
    with.store = ORCRealmConfig::realm();
    with.master = ORCRealmConfig::MasterRealm();
    with.updateAll = []() -> QCoro::Task<bool> { return DataSync::UpdateAll(); };
    if (const auto choose = context.Find<ChooseCashRegister>())
        with.chooseCashRegister = [choose]() -> QCoro::Task<void> { return (*choose)(); };
    if (const auto stop = context.Find<StopAutoLogout>()) with.stopAutoLogout = [stop] { (*stop)(); };
    if (const auto restart = context.Find<RestartAutoLogout>()) with.restartAutoLogout = [restart] { (*restart)(); };
    // An identifier made only of spaces counts as nobody signed in.
    with.someoneSignedIn = [] { return !MainPage::ConnectedPersonId().trimmed().isEmpty(); };
    with.checkForUpdates = [](bool noUpdateNotice, bool updateNotice) {
        return Config::CheckForUpdates(noUpdateNotice, updateNotice);
    };
    if (const auto open = context.Find<OpenCustomerScreenNow>()) with.openCustomerScreen = [open] { (*open)(); };
    with.printerPicker = std::make_shared<DialogPrinterPicker>();
    return with;
}

void RegisterSettingsPage(ContentFrame& frame)
{
    frame.RegisterPage(Pages::SettingsPage, QUrl(QStringLiteral("qrc:/Till/Shell/SettingsPage.qml")),
                       [](const std::any&) -> std::shared_ptr<QObject> {
                           // The context is read when the factory runs, not at registration, so
                           // the page gets the services installed at that moment. The navigation
                           // argument is ignored.
                           return std::make_shared<SettingsPageVM>(WindowSettingsCollaborators(Services::Current()));
                       });
}
