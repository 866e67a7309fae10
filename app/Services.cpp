#include "Services.h"
#include "SyncSupport.h"

#include "ActionServices.h"
#include "ActivityLog.h"
#include "ActivityLogSync.h"
#include "AmountEngine.h"
#include "Async.h"
#include "App.h"
#include "AuthenticationPage.h"
#include "AutoLogoutTimer.h"
#include "BackgroundTaskLog.h"
#include "BackgroundTasks.h"
#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "CashRegisterSelection.h"
#include "CashRegisterSession.h"
#include "Clock.h"
#include "Config.h"
#include "ContactNotes.h"
#include "ContentFrame.h"
#include "CredentialStore.h"
#include "CustomerScreen.h"
#include "DataProvider.h"
#include "DialogPrinting.h"
#include "DraftReceiptSync.h"
#include "Item.h"
#include "ListDialogVM.h"
#include "LoyaltySync.h"
#include "MainPage.h"
#include "NetworkState.h"
#include "NotificationActions.h"
#include "NotificationVM.h"
#include "NumericKeypad.h"
#include "OrderPageVM.h"
#include "PaymentMethodLookup.h"
#include "PaymentPageVM.h"
#include "Platform.h"
#include "Preferences.h"
#include "PrintReceiptFactory.h"
#include "Questionnaires.h"
#include "QuitGuard.h"
#include "QuotePrintDialog.h"
#include "ReasonCode.h"
#include "ReceiptPageVM.h"
#include "RegisterSessionPages.h"
#include "SalesPerson.h"
#include "ScreenServices.h"
#include "ServiceSettings.h"
#include "ServiceSetupPage.h"
#include "SettingsPage.h"
#include "ShellPages.h"
#include "Telemetry.h"
#include "TicketListPages.h"
#include "TicketReceipts.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"
#include "UpdateCheck.h"

#include <QPointer>
#include <QQuickWindow>

#include <nlohmann/json.hpp>

void BackgroundTaskLogSink::Write(const QString& request, const std::optional<QString>& response,
                                  const QString& exception)
{
    BackgroundTaskLog::CreateLog(request, response, exception);
}

void DialogBatchUi::HideSync()
{
    Tools::HideSync();
}

void DialogBatchUi::DisplayLastError(std::shared_ptr<IProgressPopup> DownloadPopup)
{
    if (DownloadPopup) DownloadPopup->Hide();
    // Nothing is shown, and nothing reported, when the log is empty or cannot be read back.
    const auto display = BackgroundTaskLog::LastRecordDisplay();
    if (!display) return;
    Tools::DetailedError(display->message, display->details, display->title);
}

namespace {

// What the receipt printers show: the window's error notification and its "Oui"/"Non" question.
class WindowPrintingUi : public IPrintingUi {
public:
    void ShowError(const QString& message) override { Tools::SimpleError(message); }
    QCoro::Task<bool> CheckYesNo(QString message, QString title) override
    {
        return Tools::CheckYesNo(std::move(message), std::move(title));
    }
};

// The signed-in salesperson as the main page keeps it; its sign-out is the main page's.
class MainPageSignedInSession : public ISignedInSession {
public:
    bool SomeoneSignedIn() const override { return !MainPage::ConnectedPersonId().trimmed().isEmpty(); }
    void Disconect() override { MainPage::Disconect(); }
};

// The till actions' navigation: the main page's statics.
class MainPageNavigation : public IMainNavigation {
public:
    void GoToHomePage() override { MainPage::GoToHomePage(); }
    void GoToContactListPage() override { MainPage::GoToContactListPage(); }
    void GoToItemListPage() override { MainPage::GoToItemListPage(); }
    void DisplayReceiptsList() override { MainPage::DisplayReceiptsList(); }
    void DisplayDraftReceiptsList() override { MainPage::DisplayDraftReceiptsList(); }
    void OpenOrderWithTicket(std::shared_ptr<IReceipt> document) override
    {
        MainPage::OpenOrderWithTicket(std::move(document));
    }
};

// What the quotes' exchanges show: the shell's progress dialog and error, the main page's screens.
class MainPageQuoteScreens : public IQuoteScreens {
public:
    void DisplaySync(const QString& title) override { Tools::DisplaySync(title, QString()); }
    void HideSync() override { Tools::HideSync(); }
    void SimpleError(const QString& message) override { Tools::SimpleError(message); }
    void OpenOrderWithTicket(std::shared_ptr<CashRegisterReceiptHeader> ticket) override
    {
        MainPage::OpenOrderWithTicket(std::move(ticket));
    }
    void ShowDraftList() override { MainPage::DisplayDraftReceiptsList(); }
};

// The timers of the context being assembled (the system's until a test gives others).
ITimerFactory& TimersOf(Context& context)
{
    const auto timers = context.Find<ITimerFactory>();
    return timers ? *timers : *Time::SystemTimers();
}

int SelectedAutoLogoutDelay()
{
    // Asked on every key and pointer move: the register as it stands, without a refresh.
    const auto db = ORCRealmConfig::realm();
    const auto cashRegister = CashRegister::GetCashRegisterSelectedNoRefresh(*db);
    return cashRegister ? cashRegister->autoLogoutDelay : 0;
}

// What the demo start (scripts/run --demo) hands to the set-up page: the stand-in server's
// on-premises address, tenant, user and password (its set-up line, TILL_DEMO_SETUP) and the
// stand-in printer (TILL_DEMO_PRINTER). Only typed into the page's boxes and the empty printer
// preference; the page checks them like anything typed.
std::shared_ptr<ServiceSetupPrefill> DemoSetupPrefill()
{
    const QByteArray setup = qgetenv("TILL_DEMO_SETUP");
    const QString printer = qEnvironmentVariable("TILL_DEMO_PRINTER");
    if (setup.isEmpty() && printer.isEmpty()) return nullptr;
    auto prefill = std::make_shared<ServiceSetupPrefill>();
    const nlohmann::json line = nlohmann::json::parse(setup.toStdString(), nullptr, false);
    const auto text = [&line](const char* name) {
        return line.is_object() && line.contains(name) && line[name].is_string()
            ? QString::fromStdString(line[name].get<std::string>())
            : QString();
    };
    prefill->BaseUrl = text("onPremBaseUrl");
    prefill->Tenant = text("onPremTenant");
    prefill->Username = text("user");
    prefill->Password = text("password");
    prefill->EnvironmentName = text("environment");
    prefill->PrinterUri = printer;
    return prefill;
}

} // namespace

void DialogSyncProgress::DisplaySync(const QString& title, const QString& message)
{
    Tools::DisplaySync(title, message);
}

void DialogSyncProgress::HideSync()
{
    Tools::HideSync();
}

bool SynchronisationRunning()
{
    return Config::taskRunning.IsHeldBy(LockHolder::Background) || DataSync::PushLock().IsLocked()
        || Tools::DownloadPopup() != nullptr;
}

void ProvideSystemServices(Context& context)
{
    context.Provide(Time::SystemClock());
    context.Provide(Time::SystemTimers());
    context.Provide(Platform::DesktopLauncher());
    context.Provide(Platform::SystemClipboard());
    context.Provide(Credentials::DesktopStore());
    context.Provide<INetworkState>(Platform::SystemNetworkState());
}

void ConnectServices(Context& context)
{
    context.Provide(std::make_shared<BcServiceSettingsSource>([]() -> std::optional<ServiceConnection> {
        const auto settings = ServiceSettings::GetServiceSettings();
        if (!settings) return std::nullopt;
        return ToConnection(*settings);
    }));
    context.Provide(std::make_shared<BcPasswordSource>([](QString id) -> QCoro::Task<std::optional<QString>> {
        co_return co_await ServiceSettings::GetPassword(id);
    }));
    context.Provide(CreateOAuthInteractiveSignIn());
    context.Provide(std::make_shared<AppInsightsHelper::TelemetryIdentity>([]() -> std::optional<TelemetryServiceIds> {
        const auto settings = ServiceSettings::GetServiceSettings();
        if (!settings) return std::nullopt;
        return TelemetryServiceIds{settings->MicrosoftAzureID, settings->EnvironmentName, settings->Companyid};
    }));
    context.Provide<ISyncLog>(std::make_shared<BackgroundTaskLogSink>());
    context.Provide<IBatchUi>(std::make_shared<DialogBatchUi>());
    context.Provide<ISyncProgress>(std::make_shared<DialogSyncProgress>());
    // The push run behind the "post what waits" step of the notifications' follow-ups.
    context.Provide(
        std::make_shared<PostWaitingRecords>([]() -> QCoro::Task<void> { co_await DataSync::UpdateOnlyDataToPost(); }));
    // The two steps of the background run that the task scheduler starts.
    context.Provide(std::make_shared<BackgroundPosting>(DataSync::UpdateOnlyDataToPost));
    context.Provide(std::make_shared<BackgroundDownload>(DataSync::BackgroundUpdateLocalData));
    // The background tasks run inside the process; a firing goes to the application object
    // (which raises its end signal), or straight to the run where there is none.
    const auto network = context.Find<INetworkState>();
    context.Provide<IBackgroundTaskRegistry>(std::make_shared<BackgroundTaskScheduler>(
        TimersOf(context), network ? network : Platform::SystemNetworkState(),
        [](QString taskName, std::shared_ptr<CancellationSource> cancel) -> QCoro::Task<void> {
            if (auto* app = qobject_cast<App*>(QCoreApplication::instance()))
                return app->OnBackgroundActivated(std::move(taskName), std::move(cancel));
            return App::BackgroundRun(std::move(taskName), std::move(cancel), nullptr);
        }));

    context.Provide(
        std::make_shared<CashRegisterHooks::CashFundNotifier>([](const CashRegisterHooks::CashFundNotification& n) {
            // The button "Faire un retrait" / "Faire un dépôt" leads to the register page's entry of
            // that kind, for a salesperson who holds that right when it is pressed.
            auto notification = std::make_shared<NotificationVM>(n.content, NotificationTypes::information,
                                                                 n.primaryButtonTitle, Config::BtnCloseTitle, 0,
                                                                 Tools::DialogHost());
            if (n.primaryButtonTitle == Config::GoToWithdraw)
                notification->PrimaryAction = NotificationActions::GoToCashRegisterPage(EntryTypeCodes::Withdrawal);
            else if (n.primaryButtonTitle == Config::GoToDeposit)
                notification->PrimaryAction = NotificationActions::GoToCashRegisterPage(EntryTypeCodes::Deposit);
            notification->Show();
        }));
    context.Provide(
        std::make_shared<ContactNotes::ErrorSink>([](const QString& message) { Tools::SimpleError(message); }));
    PaymentMethodGlue::ProvideServices(context);
    context.Provide(std::make_shared<Tools::CurrencySymbolSource>(CashRegister::GetSelectedCurrencySymbol));

    // The reason a line discount or unit price needs, picked in the list dialog.
    context.Provide(std::make_shared<ReasonCode::ListPicker>(
        [](QString title, std::vector<ReasonCode::Choice> rows,
           std::optional<ReasonCode::Choice> preselected) -> QCoro::Task<std::optional<ReasonCode::Choice>> {
            std::vector<CodeDesc> data;
            data.reserve(rows.size());
            for (const auto& row : rows) data.push_back({row.code, row.description});
            std::optional<CodeDesc> selected;
            if (preselected) selected = CodeDesc{preselected->code, preselected->description};
            const auto picked = co_await Tools::ShowListDialog(std::move(title), std::move(data), std::move(selected));
            if (!picked) co_return std::nullopt;
            co_return ReasonCode::Choice{picked->code, picked->description};
        }));
    // The activity log of a ticket that Business Central already has goes at once.
    context.Provide(std::make_shared<ActivityLogSendNow>(ActivityLogSync::SendNow));

    // The documents: the error notification of a refused change, and the information banner of
    // a repricing ("Les prix et remises ont été recalculées.").
    context.Provide(
        std::make_shared<DocumentErrorNotifier>([](const QString& message) { Tools::SimpleError(message); }));
    context.Provide(std::make_shared<DocumentNotifier>([](const DocumentNotification& n) {
        auto notification = std::make_shared<NotificationVM>(n.content, NotificationTypes::information, QString(),
                                                             n.buttonText, n.durationMs, Tools::DialogHost());
        notification->Show();
    }));
    // A change of customer refreshes that customer's loyalty account, without waiting for it.
    context.Provide(std::make_shared<LoyaltyDownloadStarter>(LoyaltyCustomerSync::StartCustomerRead));

    // The receipt printers: their notifications and question, and the system's print dialog.
    context.Provide<IPrintingUi>(std::make_shared<WindowPrintingUi>());
    context.Provide(DialogPrinting::SystemPrintDialog());
    // The receipts of tickets, laid out by the register's layout and printed where the
    // preferences say.
    context.Provide<ITicketReceipts>(std::make_shared<TicketReceipts>());
    // The quote print flow's options: the print and send options dialog in quote mode.
    context.Provide<IQuotePrintDialog>(std::make_shared<QuotePrintDialog>());
    // The set-up page's pre-filled boxes of a demo start.
    if (auto prefill = DemoSetupPrefill()) context.Provide(std::move(prefill));
    // The key grid's preference: back to the root key category after an action key.
    context.Provide(std::make_shared<KeyLayoutPreferences>(
        [] { return LayoutPreferences{.GoHome = OtherSettings::GetOtherSettings()->GoHome}; }));
    // Whether the network is there, for the custom action.
    context.Provide(
        std::make_shared<NetworkAvailability>([] { return Services::Get<INetworkState>().InternetAvailable(); }));
    // The numeric keypad of the till actions, in a dialog.
    context.Provide<INumericKeypad>(std::make_shared<DialogNumericKeypad>());
    // The automatic sign-out; main() reports the windows' activity to it.
    context.Provide<ISignedInSession>(std::make_shared<MainPageSignedInSession>());
    context.Provide(std::make_shared<AutoLogoutTimer>(context.Shared<ISignedInSession>(), SelectedAutoLogoutDelay));

    // The main page's content frame with the shell's pages, and the navigation over its statics.
    auto contentFrame = std::make_shared<ContentFrame>();
    RegisterShellPages(*contentFrame);
    RegisterSignInPages(*contentFrame);
    RegisterTicketListPages(*contentFrame);
    // The customer screen on the second display, opened when the main page is shown.
    context.Provide(std::make_shared<OpenCustomerScreen>(CustomerScreen::TryOpenSecondPage));
    context.Provide(contentFrame);
    context.Provide<IMainNavigation>(std::make_shared<MainPageNavigation>());
    context.Provide<IQuoteScreens>(std::make_shared<MainPageQuoteScreens>());
    // The sign-out button stops the automatic sign-out first.
    context.Provide(std::make_shared<StopAutoLogout>(
        [timer = context.Shared<AutoLogoutTimer>()] { timer->StopTimerAutoLogout(); }));
    // A download that no longer holds the signed-in salesperson signs the person out.
    context.Provide(std::make_shared<DownloadEnded>(MainPage::SignOutUnknownPerson));
    // The order screen's receipt pane of a ticket or quote.
    ProvideReceiptPanes(context);

    // The register's opening and closing page; its session events reach the main page once it
    // exists.
    RegisterSessionPages(context.Get<ContentFrame>());
    auto& sessionEvents = context.Own<CashRegisterSessionEvents>();
    QObject::connect(&sessionEvents, &CashRegisterSessionEvents::OnSessionOpened, [] {
        if (auto* main = MainPage::Singleton()) main->OnSessionOpened();
    });
    QObject::connect(&sessionEvents, &CashRegisterSessionEvents::OnSessionClosed, [] {
        if (auto* main = MainPage::Singleton()) main->OnSessionClosed();
    });
    // The settings page's "Choisir la caisse": the register's choice and binding.
    context.Provide(std::make_shared<ChooseCashRegister>(RegisterSelection::ChooseCashRegister));
    // The code of the salesperson signed in on the sign-in page, written on journal entries,
    // tickets and statistics.
    context.Provide(std::make_shared<SignedInSalesperson>([]() -> std::optional<QString> {
        const auto person = MainPage::ConnectedPerson();
        if (!person) return std::nullopt;
        return person->Code;
    }));
    // The order screen among the content frame's pages (once the frame is provided).
    if (const auto frame = context.Find<ContentFrame>()) RegisterOrderPages(*frame);
    // The payment screen that the order screen shows for its ticket.
    ProvidePaymentPage(context);
    // The questionnaires: the answers that travel with the contacts, and the validation's
    // questionnaire step.
    context.Provide(Questionnaires::ContactAnswerHooks());
    context.Provide(std::make_shared<ProfileQuestionnaireStep>(Questionnaires::CheckProfileQuestionnaire));
}

void ConnectMainWindow(Context& context, QQuickWindow& window)
{
    // Closing the window waits for a synchronisation under way; the till's own exit goes
    // through the same guard.
    QPointer<QQuickWindow> guarded(&window);
    auto quitGuard = std::make_shared<QuitGuard>(
        SynchronisationRunning,
        [guarded] {
            if (guarded) guarded->close();
        },
        TimersOf(context));
    window.installEventFilter(quitGuard.get());
    context.Provide(quitGuard);
    context.Provide(std::make_shared<Tools::ApplicationExit>([guard = std::weak_ptr<QuitGuard>(quitGuard)] {
        if (const auto g = guard.lock()) g->Exit();
    }));
    // Any key or pointer move in a window of the till restarts the automatic sign-out.
    auto activity = std::make_shared<ActivityFilter>(context.Shared<AutoLogoutTimer>());
    QCoreApplication::instance()->installEventFilter(activity.get());
    context.Provide(activity);
}

const std::vector<OptionalService>& OptionalServices()
{
    static const std::vector<OptionalService> table{
        {typeid(LocalDataLocation), "the desktop's application data folder; tests give a folder of their own"},
        {typeid(BcTiming), "the client's standard time-outs and token retry pauses; tests shorten them"},
        {typeid(BcPageBounds), "the client's standard bounds of the page loops; tests lower them"},
        {typeid(EmbeddedServerConfig), "the server configuration embedded in the program's resources"},
        {typeid(RunningAppVersion), "the program's own version"},
        {typeid(ItemRebuildObserver), "nothing is called during the items' relation rebuild; tests observe it"},
        {typeid(ServiceSetupPrefill), "empty set-up boxes; only the demo start fills them"},
        {typeid(ContactCardOpener), "no customer card in the order screen yet: the contact gate runs, no card opens"},
        {typeid(Async::FailureHandler),
         "the application object's (App's constructor), which shows the failure; without one it is logged"},
    };
    return table;
}
