#include "MainPage.h"
#include "Navigation.h"

#include "Async.h"
#include "BackgroundTaskLog.h"
#include "BackgroundTasks.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Company.h"
#include "ConfigPrinting.h"
#include "DialogHost.h"
#include "DraftReceipt.h"
#include "NotificationVM.h"
#include "ORCRealmConfig.h"
#include "Preferences.h"
#include "SalesPerson.h"
#include "SalesStatistics.h"
#include "ServiceSettings.h"
#include "SettingsPage.h"
#include "ToolsDialogs.h"
#include "UpdateCheck.h"

#include <QCoreApplication>
#include <QThread>

#include <stdexcept>

namespace {

const QString kWhite = QStringLiteral("#ffffff");
const QString kGrey = QStringLiteral("#aaaaaa");
const QString kSignIn = QStringLiteral("Se connecter");

// What the main page's statics keep for the context.
struct MainPageState {
    QString connectedPersonId;
    MainPage* singleton = nullptr;
    bool navigationVisible = true;
    bool topBarVisible = true;
    // Home, settings and the sign-in button are always enabled; the others start disabled.
    std::array<bool, MainPage::MenuCount> enabled{true, false, false, false, false, true, true, false};
    std::array<bool, MainPage::MenuCount> highlighted{true, false, false, false, false, false, false, false};
    QString currentUser = kSignIn;
    bool quoteVisible = false;
};

MainPageState& State()
{
    return Services::Current().Own<MainPageState>();
}

template <class Signal>
void Notify(Signal signal)
{
    if (MainPage* page = State().singleton) Q_EMIT(page->*signal)();
}

void SetEnabled(std::initializer_list<MainPage::Menu> buttons, bool enabled)
{
    auto& state = State();
    for (const auto button : buttons) state.enabled[button] = enabled;
    Notify(&MainPage::navigationChanged);
}

bool IsBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

std::shared_ptr<SalesPerson> FindPerson(const std::shared_ptr<Store::Database>& db, const QString& id)
{
    using Store::Field;
    return db->All<SalesPerson>().Where(Field(&SalesPerson::Id) == id).First();
}

} // namespace

MainPage::MainPage(QObject* parent) : QObject(parent)
{
    State().singleton = this;
    Async::Start(LoadSettings());
    DisableNavigation();
    Config::RegisterAllUnregisteredTasks();
    BackgroundTaskLog::DeleteHistory();
    Highlight(Home);
}

MainPage::~MainPage()
{
    unloaded();
    if (State().singleton == this) State().singleton = nullptr;
}

MainPage* MainPage::Singleton()
{
    return State().singleton;
}

ContentFrame& MainPage::ContentPage0()
{
    return Services::Get<ContentFrame>();
}

// ---- the signed-in salesperson ----

QString MainPage::ConnectedPersonId()
{
    return State().connectedPersonId;
}

void MainPage::SetConnectedPersonId(const QString& id)
{
    State().connectedPersonId = id;
    Notify(&MainPage::userChanged);
}

std::shared_ptr<SalesPerson> MainPage::ConnectedPerson()
{
    const QString id = ConnectedPersonId().trimmed();
    if (id.isEmpty()) return nullptr;
    // The shared handle belongs to the UI thread: another thread asks through a handle of its own.
    const auto* app = QCoreApplication::instance();
    const bool uiThread = !app || QThread::currentThread() == app->thread();
    const auto person = uiThread ? FindPerson(ORCRealmConfig::realm(), id)
                                 : FindPerson(Store::Database::Open(ORCRealmConfig::GetConfig()), id);
    if (!person) throw std::runtime_error("The signed-in salesperson is no longer in the database");
    return person;
}

void MainPage::SignOutUnknownPerson()
{
    const QString id = ConnectedPersonId().trimmed();
    if (id.isEmpty()) return;
    if (FindPerson(ORCRealmConfig::realm(), id)) return;
    Disconect();
}

// ---- navigation ----

void MainPage::NavigateTo(const QString& pageName, const std::any& parameter)
{
    ContentPage0().Navigate(pageName, parameter);
}

void MainPage::GoToHomePage()
{
    Highlight(Home);
    NavigateTo(Pages::HomePage);
}

void MainPage::GoToItemListPage()
{
    Highlight(Items);
    NavigateTo(Pages::ArticleStockPage);
}

void MainPage::GoToContactListPage()
{
    Highlight(Customers);
    NavigateTo(Pages::CustomersList);
}

void MainPage::DisplayReceiptsList()
{
    NavigateTo(Pages::TicketListPage);
    HideTopBar();
}

void MainPage::DisplayDraftReceiptsList()
{
    NavigateTo(Pages::DraftListPage);
    HideTopBar();
}

void MainPage::DisplaySettingsPage()
{
    NavigateTo(Pages::SettingsPage);
}

void MainPage::OpenOrderWithTicket(std::shared_ptr<IReceipt> document)
{
    if (!document) return;
    NavigationParams params;
    params.TicketId = document->Id();
    params.Document = document;
    if (auto quote = std::dynamic_pointer_cast<DraftReceipt>(document)) {
        params.IsQuote = true;
        CashRegisterReceiptHeader::SetCurrentTicket(nullptr);
        DraftReceipt::SetCurrentTicket(quote);
        Highlight(Quotes);
    } else {
        CashRegisterReceiptHeader::SetCurrentTicket(std::dynamic_pointer_cast<CashRegisterReceiptHeader>(document));
        DraftReceipt::SetCurrentTicket(nullptr);
        Highlight(Tickets);
    }
    // The order screen's view model takes the document from the parameter when it is made.
    NavigateTo(Pages::OrderPage, params);
}

void MainPage::ShowOpening()
{
    NavigateTo(Pages::CashRegisterSession, SessionParams{true});
}

void MainPage::ShowClose()
{
    using Store::Field;
    using H = CashRegisterReceiptHeader;
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    const QString code = cashRegister ? cashRegister->Code : QString();
    const auto open = ORCRealmConfig::realm()->All<H>().Where(Field(&H::CashRegisterCode) == code
                                                              && Field(&H::Validated) == false);
    if (open.Count() > 0) {
        Highlight(Home);
        NavigateTo(Pages::HomePage);
        Tools::SimpleError(QStringLiteral("Il reste des tickets non validés dans la caisse."));
        return;
    }
    NavigateTo(Pages::CashRegisterSession, SessionParams{false});
}

void MainPage::Disconect()
{
    SalesPerson::SignOutSalesPersons();
    auto& state = State();
    state.connectedPersonId.clear();
    state.quoteVisible = false;
    state.currentUser = kSignIn;
    Notify(&MainPage::userChanged);
    Notify(&MainPage::menuForegroundChanged); // the sign-in button's colour follows the sign-in
    DisableNavigation();
    GoToHomePage();
}

// ---- the bars ----

void MainPage::EnableNavigation()
{
    const bool closingRequired = CashRegisterEntries::ClosingRequired();
    auto& state = State();
    state.enabled[Tickets] = true;
    for (const auto button : {Items, Customers, Register, Quotes}) state.enabled[button] = !closingRequired;
    Notify(&MainPage::navigationChanged);
}

void MainPage::DisableNavigation()
{
    SetEnabled({Tickets, Items, Customers, Register, Quotes}, false);
}

void MainPage::HideNavigation()
{
    State().navigationVisible = false;
    Notify(&MainPage::barsChanged);
}

void MainPage::ShowNavigation()
{
    State().navigationVisible = true;
    Notify(&MainPage::barsChanged);
}

void MainPage::HideTopBar()
{
    State().topBarVisible = false;
    Notify(&MainPage::barsChanged);
}

void MainPage::ShowTopBar()
{
    State().topBarVisible = true;
    Notify(&MainPage::barsChanged);
}

void MainPage::FocusScanSink()
{
    Notify(&MainPage::scanSinkFocusRequested);
}

void MainPage::UpdateMenuForeground(bool home, bool tickets, bool items, bool customers, bool cashRegister,
                                    bool settings, bool signIn, bool quotes)
{
    State().highlighted = {home, tickets, items, customers, cashRegister, settings, signIn, quotes};
    Notify(&MainPage::menuForegroundChanged);
}

void MainPage::Highlight(Menu button)
{
    std::array<bool, MenuCount> flags{};
    flags[button] = true;
    UpdateMenuForeground(flags[Home], flags[Tickets], flags[Items], flags[Customers], flags[Register], flags[Settings],
                         flags[SignIn], flags[Quotes]);
}

bool MainPage::IsEnabled(Menu button)
{
    return State().enabled[button];
}

bool MainPage::IsHighlighted(Menu button)
{
    return State().highlighted[button];
}

QString MainPage::ForegroundOf(Menu button)
{
    const auto& state = State();
    if (state.highlighted[button]) return kWhite;
    if (button == SignIn && !IsBlank(state.connectedPersonId)) return kWhite;
    return kGrey;
}

// ---- after a sign-in ----

void MainPage::SetUserName()
{
    const auto person = ConnectedPerson();
    if (!person) return;
    auto& state = State();
    state.currentUser = QString(person->Name).replace(QLatin1Char(' '), QLatin1Char('\n'));
    state.quoteVisible = person->HasPermission(PermissionTypes::CreateQuote);
    Notify(&MainPage::userChanged);
    Notify(&MainPage::menuForegroundChanged);
}

void MainPage::CheckLastSession()
{
    const auto person = ConnectedPerson();
    if (!person) return;
    using Store::Field;
    const auto db = ORCRealmConfig::realm();
    if (db->All<MonthlyStatistic>().Count() == 0) MonthlyStatistic::CreateStats();
    const QDate today = Time::Clock().Now().toLocalTime().date();
    const QDateTime month(QDate(today.year(), today.month(), 1), QTime(0, 0), Qt::UTC);
    const QString salesperson = person->Code;
    const auto revenue = db->All<MonthlyCAStatistic>().Where(
        Field(&MonthlyCAStatistic::Date) == month && Field(&MonthlyCAStatistic::SalespersonCode) == salesperson);
    if (revenue.Count() == 0) MonthlyCAStatistic::CreateStats();

    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    const auto last = cashRegister ? CashRegisterEntries::NewestSessionEntry(cashRegister->Code) : nullptr;
    const QString closing = GetEnumName(EntryTypeCodes::Closing);
    if (!last || last->EntryType == closing) {
        if (person->HasPermission(PermissionTypes::OpenCashRegister)) ShowOpening();
        else NavigateTo(Pages::HomePage);
        return;
    }
    if (last->Posting_Date != today.toString(QStringLiteral("yyyy-MM-dd"))) {
        EnableNavigation();
        if (person->HasPermission(PermissionTypes::CloseCashRegister)) ShowClose();
        else NavigateTo(Pages::HomePage);
        return;
    }
    EnableNavigation();
    GoToHomePage();
}

QCoro::Task<void> MainPage::LoadSettings()
{
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings || !Company::GetCompanyName(settings->Companyid)) {
        NavigateTo(Pages::ServiceSetupPage);
        HideNavigation();
    } else {
        bool allowed = true;
        if (CashRegister::GetCashRegisterSelected()) allowed = co_await SettingsPage::VerifyBCServerVersion();
        if (allowed) {
            // The receipt printer is checked meanwhile: a slow or absent printer does not hold the
            // first page back, and a stored address that is none is reported, not fatal.
            Async::Start(ConfigPrinting::LoadPrintSettings());
            if (CashRegister::GetCashRegisterSelected()) {
                NavigateTo(Pages::HomePage);
            } else {
                NavigateTo(Pages::SettingsPage);
                HideNavigation();
            }
        }
    }
    settingsLoaded_ = true;
    Q_EMIT settingsLoadedChanged();
}

// ---- the page's QML ----

ContentFrame* MainPage::Frame() const
{
    return &ContentPage0();
}

bool MainPage::NavigationVisible() const
{
    return State().navigationVisible;
}

bool MainPage::TopBarVisible() const
{
    return State().topBarVisible;
}

bool MainPage::QuoteVisible() const
{
    return State().quoteVisible;
}

QString MainPage::CurrentUser() const
{
    return State().currentUser;
}

bool MainPage::SignedIn() const
{
    return !IsBlank(State().connectedPersonId);
}

QString MainPage::DateText() const
{
    return Time::Clock().Now().toString(QStringLiteral("dd MM")).replace(QLatin1Char(' '), QLatin1Char('\n'));
}

QString MainPage::RegisterName() const
{
    const auto cashRegister = CashRegister::GetCashRegisterSelectedNoRefresh(*ORCRealmConfig::realm());
    return cashRegister ? cashRegister->Name : QString();
}

QVariantList MainPage::MenuForeground() const
{
    QVariantList colours;
    for (int button = 0; button < MenuCount; ++button) colours.append(ForegroundOf(Menu(button)));
    return colours;
}

void MainPage::loaded()
{
    if (!navigating_) {
        ContentFrame& frame = ContentPage0();
        navigating_ = connect(&frame, &ContentFrame::navigating, this, &MainPage::ContentPage_Navigating);
        navigated_ = connect(&frame, &ContentFrame::navigated, this, &MainPage::ContentPage_Navigated);
    }
    Guarded([this] {
        if (OtherSettings::GetOtherSettings()->UpdateNotificationPreference
            == int(UpdateNotificationPreferences::AlwaysNotify))
            Async::Start([]() -> QCoro::Task<void> { co_await Config::CheckForUpdates(false, true); }());
        if (const auto customerScreen = Services::Find<OpenCustomerScreen>()) (*customerScreen)();
        if (ConnectedPerson()) {
            SetUserName();
            CheckLastSession();
        }
    });
}

void MainPage::unloaded()
{
    disconnect(navigating_);
    disconnect(navigated_);
    navigating_ = {};
    navigated_ = {};
}

void MainPage::ContentPage_Navigating()
{
    const auto host = Services::Find<IDialogHost>();
    if (!host) return;
    // A navigation dismisses the message the salesperson has had in view. One that the flow
    // causing this navigation has just shown (a closing's lasting error before the session
    // events change the page, a notice of the page being made) has not been drawn yet: it stays,
    // until its button, its duration or the next navigation.
    const auto shown = host->ShownNotification(NotificationBanner::Main);
    if (shown && shown->NotYetSeen()) return;
    host->DismissNotification(NotificationBanner::Main);
}

void MainPage::ContentPage_Navigated()
{
    Q_EMIT dateChanged();
    ShowTopBar();
}

// ---- the buttons ----

template <class F>
void MainPage::Guarded(F&& handler)
{
    try {
        handler();
    } catch (...) {
        Async::ReportFailure(std::current_exception());
    }
}

bool MainPage::RequireSignedIn()
{
    if (ConnectedPerson()) return true;
    Async::Start(IdentifyPerson_Click());
    return false;
}

void MainPage::homeClicked()
{
    Guarded([] { GoToHomePage(); });
}

void MainPage::orderClicked()
{
    Guarded([this] {
        if (!RequireSignedIn()) return;
        Highlight(Tickets);
        CashRegisterReceiptHeader::SetCurrentTicket(nullptr);
        DraftReceipt::SetCurrentTicket(nullptr);
        NavigateTo(Pages::TicketListPage);
        HideTopBar();
    });
}

void MainPage::quoteClicked()
{
    Guarded([this] {
        if (!RequireSignedIn()) return;
        Highlight(Quotes);
        CashRegisterReceiptHeader::SetCurrentTicket(nullptr);
        DraftReceipt::SetCurrentTicket(nullptr);
        NavigateTo(Pages::DraftListPage);
        HideTopBar();
    });
}

void MainPage::customersClicked()
{
    Guarded([this] {
        if (RequireSignedIn()) GoToContactListPage();
    });
}

void MainPage::articleClicked()
{
    Guarded([this] {
        if (RequireSignedIn()) GoToItemListPage();
    });
}

void MainPage::cashRegisterClicked()
{
    Guarded([] {
        Highlight(Register);
        NavigateTo(Pages::CashRegisterPage);
    });
}

void MainPage::settingsClicked()
{
    Guarded([] {
        Highlight(Settings);
        DisplaySettingsPage();
    });
}

void MainPage::identifyPersonClicked()
{
    Async::Start(IdentifyPerson_Click());
}

QCoro::Task<void> MainPage::IdentifyPerson_Click()
{
    if (!CashRegister::GetCashRegisterSelected()) co_return;
    if (ConnectedPerson()) {
        const QString question = QStringLiteral("Voulez-vous vraiment vous déconnecter ?");
        const QString title = QStringLiteral("Confirmation");
        if (!co_await Tools::CheckYesNo(question, title)) co_return;
        Services::Get<StopAutoLogout>()();
        Disconect();
        co_return;
    }
    Highlight(SignIn);
    NavigateTo(Pages::AuthenticationPage, this);
}

// ---- the register session ----

void MainPage::OnSessionOpened()
{
    Guarded([] {
        EnableNavigation();
        GoToHomePage();
    });
}

void MainPage::OnSessionClosed()
{
    Guarded([] {
        // The register is closed now: the home page, whose button opens it again.
        DisableNavigation();
        Highlight(Home);
        NavigateTo(Pages::HomePage);
    });
}

void MainPageNavigation::NavigateTo(const QString& pageName, const std::any& parameter)
{
    MainPage::NavigateTo(pageName, parameter);
}
void MainPageNavigation::GoToHomePage() { MainPage::GoToHomePage(); }
void MainPageNavigation::GoToItemListPage() { MainPage::GoToItemListPage(); }
void MainPageNavigation::GoToContactListPage() { MainPage::GoToContactListPage(); }
void MainPageNavigation::DisplayReceiptsList() { MainPage::DisplayReceiptsList(); }
void MainPageNavigation::DisplayDraftReceiptsList() { MainPage::DisplayDraftReceiptsList(); }
void MainPageNavigation::DisplaySettingsPage() { MainPage::DisplaySettingsPage(); }
void MainPageNavigation::OpenOrderWithTicket(std::shared_ptr<IReceipt> document)
{
    MainPage::OpenOrderWithTicket(std::move(document));
}
void MainPageNavigation::ShowOpening() { MainPage::ShowOpening(); }
void MainPageNavigation::ShowClose() { MainPage::ShowClose(); }
void MainPageNavigation::Disconect() { MainPage::Disconect(); }
