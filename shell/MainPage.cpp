/*
 * Runs the till's main page: its menu and bars, the signed-in salesperson, and the page changes
 * that follow start-up, sign-in and the register session. What is shown lives in MainPageState,
 * owned by the context, so the static functions and MainPageNavigation can change it with or
 * without a page. Each change writes the state first and then signals the page, if there is one,
 * to read it again. Button clicks go through Guarded to the navigation, which highlights a menu
 * entry where needed and asks the content frame for the page. ProvideMainPageNavigation must run
 * before a MainPage is built, since its constructor takes the navigation and the frame from the
 * context.
 */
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
} // namespace

// What the main page shows, kept for the context (also without a page): the bars, the buttons,
// the signed-in salesperson and the one main page while it exists.
struct MainPageState {
    QString connectedPersonId;
    // Not owned: the page enters itself in its constructor and takes itself out in its destructor.
    MainPage* singleton = nullptr;
    bool navigationVisible = true;
    bool topBarVisible = true;
    // Home, settings and the sign-in button are always enabled; the others start disabled.
    std::array<bool, MainPage::MenuCount> enabled{true, false, false, false, false, true, true, false};
    // Indexed by MainPage::Menu, in the order of UpdateMenuForeground's arguments: home, tickets,
    // items, customers, register, settings, sign-in, quotes.
    std::array<bool, MainPage::MenuCount> highlighted{true, false, false, false, false, false, false, false};
    QString currentUser = kSignIn;
    bool quoteVisible = false;
};

namespace {

MainPageState& State()
{
    return Services::Current().Own<MainPageState>();
}

// Emits one of the page's signals, or nothing when no page exists. The state is already written by
// then, so a page made later still reads the right values.
template <class Signal>
void Notify(const MainPageState& state, Signal signal)
{
    if (MainPage* page = state.singleton) Q_EMIT(page->*signal)();
}

void SetEnabled(MainPageState& state, std::initializer_list<MainPage::Menu> buttons, bool enabled)
{
    for (const auto button : buttons) state.enabled[button] = enabled;
    Notify(state, &MainPage::navigationChanged);
}

// Applies the closing rule to the menu: while a closing is required only the tickets are opened
// up, and items, customers, register and quotes are switched off. Home, settings and sign-in are
// left as they are. The rule is read at the call, so a later change of the session needs another
// call.
void EnableButtons(MainPageState& state)
{
    const bool closingRequired = CashRegisterEntries::ClosingRequired();
    state.enabled[MainPage::Tickets] = true;
    for (const auto button : {MainPage::Items, MainPage::Customers, MainPage::Register, MainPage::Quotes})
        state.enabled[button] = !closingRequired;
    Notify(state, &MainPage::navigationChanged);
}

void DisableButtons(MainPageState& state)
{
    SetEnabled(state, {MainPage::Tickets, MainPage::Items, MainPage::Customers, MainPage::Register, MainPage::Quotes},
               false);
}

void SetNavigationVisible(MainPageState& state, bool visible)
{
    state.navigationVisible = visible;
    Notify(state, &MainPage::barsChanged);
}

void SetTopBarVisible(MainPageState& state, bool visible)
{
    state.topBarVisible = visible;
    Notify(state, &MainPage::barsChanged);
}

void SetHighlighted(MainPageState& state, const std::array<bool, MainPage::MenuCount>& flags)
{
    state.highlighted = flags;
    Notify(state, &MainPage::menuForegroundChanged);
}

void HighlightOnly(MainPageState& state, MainPage::Menu button)
{
    // The empty braces set every flag to false, so exactly one button ends up highlighted.
    std::array<bool, MainPage::MenuCount> flags{};
    flags[button] = true;
    SetHighlighted(state, flags);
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

MainPage::MainPage(Context& context, QObject* parent)
    : QObject(parent),
      navigation_(context.Shared<INavigation>()),
      frame_(context.Shared<ContentFrame>()),
      stopAutoLogout_(context.Find<StopAutoLogout>()),
      openCustomerScreen_(context.Find<OpenCustomerScreen>())
{
    // Comes first because the calls below signal the page through this pointer.
    State().singleton = this;
    // A QCoro task starts running at once, so the part of LoadSettings before its first real wait,
    // possibly including a navigation, is done before the next line.
    Async::Start(LoadSettings());
    DisableNavigation();
    Config::RegisterAllUnregisteredTasks();
    BackgroundTaskLog::DeleteHistory();
    Highlight(Home);
}

MainPage::~MainPage()
{
    // Stops the frame's signals before the page is taken out of the state.
    unloaded();
    // A newer page may have taken the place already; its entry must not be cleared by the older
    // one going away.
    if (State().singleton == this) State().singleton = nullptr;
}

MainPage* MainPage::Singleton()
{
    return State().singleton;
}

// ---- the signed-in salesperson ----

QString MainPage::ConnectedPersonId()
{
    return State().connectedPersonId;
}

void MainPage::SetConnectedPersonId(const QString& id)
{
    auto& state = State();
    state.connectedPersonId = id;
    Notify(state, &MainPage::userChanged);
}

// Looks the salesperson up afresh at each call. Null means that nobody is signed in; an id without
// a record throws instead, so callers can treat null as the plain signed-out case.
std::shared_ptr<SalesPerson> MainPage::ConnectedPerson()
{
    const QString id = ConnectedPersonId().trimmed();
    if (id.isEmpty()) return nullptr;
    // The shared handle belongs to the UI thread: another thread asks through a handle of its own.
    const auto* app = QCoreApplication::instance();
    // Without an application object the calling thread counts as the UI thread and the shared
    // handle is used.
    const bool uiThread = !app || QThread::currentThread() == app->thread();
    const auto person = uiThread ? FindPerson(ORCRealmConfig::realm(), id)
                                 : FindPerson(Store::Database::Open(ORCRealmConfig::GetConfig()), id);
    if (!person) throw std::runtime_error("The signed-in salesperson is no longer in the database");
    return person;
}

// Signs out an id whose record has gone, the case in which ConnectedPerson would throw. It
// searches through the shared handle, so it belongs on the UI thread.
void MainPage::SignOutUnknownPerson(INavigation& navigation)
{
    const QString id = ConnectedPersonId().trimmed();
    if (id.isEmpty()) return;
    if (FindPerson(ORCRealmConfig::realm(), id)) return;
    navigation.Disconect();
}

// ---- navigation: the context's ----

namespace {

// Looked up at each call rather than kept, so the static functions below need no page and use the
// navigation of the context that is current at that time.
INavigation& ContextNavigation()
{
    return Services::Get<INavigation>();
}

} // namespace

void MainPage::NavigateTo(const QString& pageName, const std::any& parameter)
{
    ContextNavigation().NavigateTo(pageName, parameter);
}

void MainPage::GoToHomePage()
{
    ContextNavigation().GoToHomePage();
}

void MainPage::GoToItemListPage()
{
    ContextNavigation().GoToItemListPage();
}

void MainPage::GoToContactListPage()
{
    ContextNavigation().GoToContactListPage();
}

void MainPage::DisplayReceiptsList()
{
    ContextNavigation().DisplayReceiptsList();
}

void MainPage::DisplayDraftReceiptsList()
{
    ContextNavigation().DisplayDraftReceiptsList();
}

void MainPage::DisplaySettingsPage()
{
    ContextNavigation().DisplaySettingsPage();
}

void MainPage::OpenOrderWithTicket(std::shared_ptr<IReceipt> document)
{
    ContextNavigation().OpenOrderWithTicket(std::move(document));
}

void MainPage::ShowOpening()
{
    ContextNavigation().ShowOpening();
}

void MainPage::ShowClose()
{
    ContextNavigation().ShowClose();
}

void MainPage::Disconect()
{
    ContextNavigation().Disconect();
}

// ---- the bars ----

void MainPage::EnableNavigation()
{
    EnableButtons(State());
}

void MainPage::DisableNavigation()
{
    DisableButtons(State());
}

void MainPage::HideNavigation()
{
    SetNavigationVisible(State(), false);
}

void MainPage::ShowNavigation()
{
    SetNavigationVisible(State(), true);
}

void MainPage::HideTopBar()
{
    SetTopBarVisible(State(), false);
}

void MainPage::ShowTopBar()
{
    SetTopBarVisible(State(), true);
}

void MainPage::FocusScanSink()
{
    Notify(State(), &MainPage::scanSinkFocusRequested);
}

void MainPage::UpdateMenuForeground(bool home, bool tickets, bool items, bool customers, bool cashRegister,
                                    bool settings, bool signIn, bool quotes)
{
    SetHighlighted(State(), {home, tickets, items, customers, cashRegister, settings, signIn, quotes});
}

void MainPage::Highlight(Menu button)
{
    HighlightOnly(State(), button);
}

// The button is used as an array index without a check, so it must be a real entry below
// MenuCount; the same holds for IsHighlighted and ForegroundOf.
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
    // The sign-in button stays white as long as someone is signed in, even while another entry is
    // the highlighted one.
    if (button == SignIn && !IsBlank(state.connectedPersonId)) return kWhite;
    return kGrey;
}

// ---- after a sign-in ----

void MainPage::SetUserName()
{
    const auto person = ConnectedPerson();
    if (!person) return;
    auto& state = State();
    // The space becomes a line break, so a first and a last name stand on two lines. The
    // replacement works on a copy; the record's own name stays as it is.
    state.currentUser = QString(person->Name).replace(QLatin1Char(' '), QLatin1Char('\n'));
    state.quoteVisible = person->HasPermission(PermissionTypes::CreateQuote);
    Notify(state, &MainPage::userChanged);
    // The sign-in button's colour depends on the signed-in person, so the colours are read again
    // along with the name.
    Notify(state, &MainPage::menuForegroundChanged);
}

// Chooses the first page after a sign-in from the newest session entry of the selected register.
// No entry or a closing leads to the opening, an entry of another day to the closing, and one of
// today to the home page. Where the salesperson lacks the permission to open or close, the home
// page is shown instead.
void MainPage::CheckLastSession()
{
    const auto person = ConnectedPerson();
    if (!person) return;
    using Store::Field;
    const auto db = ORCRealmConfig::realm();
    if (db->All<MonthlyStatistic>().Count() == 0) MonthlyStatistic::CreateStats();
    const QDate today = Time::Clock().Now().toLocalTime().date();
    // The month's key is its first day at midnight UTC, built from the local date: on 17 March
    // 2024 it is 2024-03-01T00:00Z. Converting local midnight to UTC could give the last day of
    // the previous month instead, and the query would miss the row.
    const QDateTime month(QDate(today.year(), today.month(), 1), QTime(0, 0), Qt::UTC);
    const QString salesperson = person->Code;
    const auto revenue = db->All<MonthlyCAStatistic>().Where(
        Field(&MonthlyCAStatistic::Date) == month && Field(&MonthlyCAStatistic::SalespersonCode) == salesperson);
    // Created only when this salesperson has no row for the month, so a repeated sign-in does not
    // start it again.
    if (revenue.Count() == 0) MonthlyCAStatistic::CreateStats();

    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    const auto last = cashRegister ? CashRegisterEntries::NewestSessionEntry(cashRegister->Code) : nullptr;
    const QString closing = GetEnumName(EntryTypeCodes::Closing);
    // Tested before the date, so a register closed earlier today is offered for opening again. The
    // menu is not enabled on this path; OnSessionOpened does that later.
    if (!last || last->EntryType == closing) {
        if (person->HasPermission(PermissionTypes::OpenCashRegister)) navigation_->ShowOpening();
        else navigation_->NavigateTo(Pages::HomePage);
        return;
    }
    // Posting dates are compared as text, so both sides need the form yyyy-MM-dd. With today at
    // 2024-03-17, a last entry of 2024-03-16 means that a session was left open.
    if (last->Posting_Date != today.toString(QStringLiteral("yyyy-MM-dd"))) {
        // EnableNavigation applies the closing rule itself, so enabling here does not open the
        // screens that a required closing holds back.
        navigation_->EnableNavigation();
        if (person->HasPermission(PermissionTypes::CloseCashRegister)) navigation_->ShowClose();
        else navigation_->NavigateTo(Pages::HomePage);
        return;
    }
    navigation_->EnableNavigation();
    navigation_->GoToHomePage();
}

// Chooses the first page at start-up. Without settings or a known company it is the service setup;
// with both but no register, the settings page. The navigation is hidden in these two cases, so
// the user cannot leave the setup through the menu. With a register, the server version must be
// accepted before the home page is shown.
QCoro::Task<void> MainPage::LoadSettings()
{
    // Held across the version check's wait.
    const std::shared_ptr<INavigation> navigation = navigation_;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings || !Company::GetCompanyName(settings->Companyid)) {
        navigation->NavigateTo(Pages::ServiceSetupPage);
        navigation->HideNavigation();
    } else {
        bool allowed = true;
        // Only a till with a register waits for the version check; without one, allowed stays true
        // and the settings can be reached.
        if (CashRegister::GetCashRegisterSelected()) allowed = co_await SettingsPage::VerifyBCServerVersion(*navigation);
        if (allowed) {
            // The receipt printer is checked meanwhile: a slow or absent printer does not hold the
            // first page back, and a stored address that is none is reported, not fatal.
            Async::Start(ConfigPrinting::LoadPrintSettings());
            // Read again rather than remembered, because the wait above lets other code run in
            // between.
            if (CashRegister::GetCashRegisterSelected()) {
                navigation->NavigateTo(Pages::HomePage);
            } else {
                navigation->NavigateTo(Pages::SettingsPage);
                navigation->HideNavigation();
            }
        }
    }
    // Set on every path that gets here, also after a refused version, where this function opens no
    // page.
    settingsLoaded_ = true;
    Q_EMIT settingsLoadedChanged();
}

// ---- the page's QML ----

ContentFrame* MainPage::Frame() const
{
    return frame_.get();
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
    // On 5 March the format gives "05 03", shown with the day above the month.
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
    // The list follows the numeric order of Menu, so the page must read it by the same indexes.
    for (int button = 0; button < MenuCount; ++button) colours.append(ForegroundOf(Menu(button)));
    return colours;
}

void MainPage::loaded()
{
    // The connection handle is tested so that a second loaded() without unloaded() between does
    // not connect twice, which would run each handler twice per navigation.
    if (!navigating_) {
        navigating_ = connect(frame_.get(), &ContentFrame::navigating, this, &MainPage::ContentPage_Navigating);
        navigated_ = connect(frame_.get(), &ContentFrame::navigated, this, &MainPage::ContentPage_Navigated);
    }
    // One guard surrounds the whole sequence: an exception in an early step is reported and the
    // later ones are skipped. If the customer screen fails to open, for example, the session check
    // does not run.
    Guarded([this] {
        if (OtherSettings::GetOtherSettings()->UpdateNotificationPreference
            == int(UpdateNotificationPreferences::AlwaysNotify))
            Async::Start([]() -> QCoro::Task<void> { co_await Config::CheckForUpdates(false, true); }());
        if (openCustomerScreen_) (*openCustomerScreen_)();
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
    // The emptied handles let the next loaded() connect again.
    navigating_ = {};
    navigated_ = {};
}

void MainPage::ContentPage_Navigating()
{
    // The window's dialog host comes after the page (the window is loaded over it).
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
    // The date has no timer here; it is read again after each navigation.
    Q_EMIT dateChanged();
    // Every finished navigation brings the top bar back, so a screen that wants it hidden must
    // hide it after navigating, as the ticket and quote lists do.
    ShowTopBar();
}

// ---- the buttons ----

template <class F>
void MainPage::Guarded(F&& handler)
{
    // Qt does not support exceptions that leave a slot or an event handler, so they are caught
    // here and reported. Only what the handler throws itself is caught, not the later failure of a
    // coroutine it has started.
    try {
        handler();
    } catch (...) {
        Async::ReportFailure(std::current_exception());
    }
}

// Checks the sign-in for a click handler. When nobody is signed in it starts the sign-in and
// returns false; the click is dropped, so the user has to press the button again afterwards.
bool MainPage::RequireSignedIn()
{
    if (ConnectedPerson()) return true;
    Async::Start(IdentifyPerson_Click());
    return false;
}

void MainPage::homeClicked()
{
    Guarded([this] { navigation_->GoToHomePage(); });
}

void MainPage::orderClicked()
{
    Guarded([this] {
        if (!RequireSignedIn()) return;
        Highlight(Tickets);
        // Both current tickets are cleared before the list opens, so neither a receipt nor a quote
        // from before is still current there.
        CashRegisterReceiptHeader::SetCurrentTicket(nullptr);
        DraftReceipt::SetCurrentTicket(nullptr);
        navigation_->NavigateTo(Pages::TicketListPage);
        // After NavigateTo, because the navigated handler shows the bar again.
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
        navigation_->NavigateTo(Pages::DraftListPage);
        HideTopBar();
    });
}

void MainPage::customersClicked()
{
    Guarded([this] {
        // No highlight here, unlike for tickets and quotes: GoToContactListPage sets it itself, as
        // GoToItemListPage does for the items.
        if (RequireSignedIn()) navigation_->GoToContactListPage();
    });
}

void MainPage::articleClicked()
{
    Guarded([this] {
        if (RequireSignedIn()) navigation_->GoToItemListPage();
    });
}

void MainPage::cashRegisterClicked()
{
    Guarded([this] {
        Highlight(Register);
        navigation_->NavigateTo(Pages::CashRegisterPage);
    });
}

void MainPage::settingsClicked()
{
    Guarded([this] {
        Highlight(Settings);
        navigation_->DisplaySettingsPage();
    });
}

void MainPage::identifyPersonClicked()
{
    Async::Start(IdentifyPerson_Click());
}

// Signs in or out, depending on who is there. Without a selected register it does nothing at all.
// A signed-in person is asked first, and a "no" leaves everything as it was; otherwise the
// authentication page opens.
QCoro::Task<void> MainPage::IdentifyPerson_Click()
{
    if (!CashRegister::GetCashRegisterSelected()) co_return;
    if (ConnectedPerson()) {
        const QString question = QStringLiteral("Voulez-vous vraiment vous déconnecter ?");
        const QString title = QStringLiteral("Confirmation");
        if (!co_await Tools::CheckYesNo(question, title)) co_return;
        // Thrown before anything is changed, so the person is still signed in when the service is
        // missing.
        if (!stopAutoLogout_) throw MissingServiceError("StopAutoLogout was not provided to the main page");
        (*stopAutoLogout_)();
        navigation_->Disconect();
        co_return;
    }
    Highlight(SignIn);
    // The page passes itself as the parameter, which therefore holds a MainPage pointer; a
    // receiver must ask the std::any for exactly that type.
    navigation_->NavigateTo(Pages::AuthenticationPage, this);
}

// ---- the register session ----

void MainPage::OnSessionOpened()
{
    Guarded([this] {
        navigation_->EnableNavigation();
        navigation_->GoToHomePage();
    });
}

void MainPage::OnSessionClosed()
{
    Guarded([this] {
        // The register is closed now: the home page, whose button opens it again.
        DisableNavigation();
        // The highlight is set here because a plain NavigateTo does not touch it; GoToHomePage
        // would.
        Highlight(Home);
        navigation_->NavigateTo(Pages::HomePage);
    });
}

// ---- the window's navigation ----

MainPageNavigation::MainPageNavigation(std::shared_ptr<ContentFrame> frame, std::shared_ptr<MainPageState> state)
    : frame_(frame), state_(std::move(state))
{
    // The state is tested through the member, since its argument has been moved from; the frame
    // was copied, so its argument still tells whether one was given.
    if (!frame || !state_)
        throw MissingServiceError("The navigation needs the content frame and the main page's state");
}

void MainPageNavigation::NavigateTo(const QString& pageName, const std::any& parameter)
{
    // The frame is held weakly, so the navigation does not prolong its life. The locked pointer
    // keeps it alive until Navigate returns.
    const auto frame = frame_.lock();
    if (!frame) throw MissingServiceError("The content frame of the navigation is gone");
    frame->Navigate(pageName, parameter);
}

void MainPageNavigation::GoToHomePage()
{
    HighlightOnly(*state_, MainPage::Home);
    NavigateTo(Pages::HomePage);
}

void MainPageNavigation::GoToItemListPage()
{
    HighlightOnly(*state_, MainPage::Items);
    NavigateTo(Pages::ArticleStockPage);
}

void MainPageNavigation::GoToContactListPage()
{
    HighlightOnly(*state_, MainPage::Customers);
    NavigateTo(Pages::CustomersList);
}

void MainPageNavigation::DisplayReceiptsList()
{
    NavigateTo(Pages::TicketListPage);
    // Hidden after the navigation for the same reason as in orderClicked: a finished navigation
    // shows the bar.
    SetTopBarVisible(*state_, false);
}

void MainPageNavigation::DisplayDraftReceiptsList()
{
    NavigateTo(Pages::DraftListPage);
    SetTopBarVisible(*state_, false);
}

void MainPageNavigation::DisplaySettingsPage()
{
    NavigateTo(Pages::SettingsPage);
}

// Opens the order screen on a receipt or a quote; a null document is ignored. The matching current
// ticket is set and the other one cleared, so the two are not current together, and the menu entry
// follows the kind. All this happens before the navigation, so the new screen finds it in place.
void MainPageNavigation::OpenOrderWithTicket(std::shared_ptr<IReceipt> document)
{
    if (!document) return;
    NavigationParams params;
    params.TicketId = document->Id();
    params.Document = document;
    if (auto quote = std::dynamic_pointer_cast<DraftReceipt>(document)) {
        params.IsQuote = true;
        CashRegisterReceiptHeader::SetCurrentTicket(nullptr);
        DraftReceipt::SetCurrentTicket(quote);
        HighlightOnly(*state_, MainPage::Quotes);
    } else {
        // A document of a third kind makes the cast null: no receipt is current then, but the
        // screen still opens with the document in its parameters.
        CashRegisterReceiptHeader::SetCurrentTicket(std::dynamic_pointer_cast<CashRegisterReceiptHeader>(document));
        DraftReceipt::SetCurrentTicket(nullptr);
        HighlightOnly(*state_, MainPage::Tickets);
    }
    // The order screen's view model takes the document from the parameter when it is made.
    NavigateTo(Pages::OrderPage, params);
}

void MainPageNavigation::ShowOpening()
{
    // The opening and the closing share one page; the flag selects the opening when true and the
    // closing when false.
    NavigateTo(Pages::CashRegisterSession, SessionParams{true});
}

// A session can be closed only when its register has no receipt left that is not validated. A
// single one is enough to lead to the home page with an error in place of the closing page.
void MainPageNavigation::ShowClose()
{
    using Store::Field;
    using H = CashRegisterReceiptHeader;
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    const QString code = cashRegister ? cashRegister->Code : QString();
    const auto open = ORCRealmConfig::realm()->All<H>().Where(Field(&H::CashRegisterCode) == code
                                                              && Field(&H::Validated) == false);
    if (open.Count() > 0) {
        HighlightOnly(*state_, MainPage::Home);
        NavigateTo(Pages::HomePage);
        Tools::SimpleError(QStringLiteral("Il reste des tickets non validés dans la caisse."));
        return;
    }
    NavigateTo(Pages::CashRegisterSession, SessionParams{false});
}

void MainPageNavigation::Disconect()
{
    SalesPerson::SignOutSalesPersons();
    auto& state = *state_;
    // All three fields are reset before the first signal, so that the page does not read a mix of
    // the signed-in and signed-out state.
    state.connectedPersonId.clear();
    state.quoteVisible = false;
    state.currentUser = kSignIn;
    Notify(state, &MainPage::userChanged);
    Notify(state, &MainPage::menuForegroundChanged); // the sign-in button's colour follows the sign-in
    // Home, settings and sign-in stay enabled, so the next person can still sign in from the home
    // page.
    DisableButtons(state);
    GoToHomePage();
}

void MainPageNavigation::EnableNavigation()
{
    EnableButtons(*state_);
}

void MainPageNavigation::HideNavigation()
{
    SetNavigationVisible(*state_, false);
}

void MainPageNavigation::ShowNavigation()
{
    SetNavigationVisible(*state_, true);
}

// The result tells whether a page was there to receive the request, not whether the focus has
// moved.
bool MainPageNavigation::FocusScanSink()
{
    if (!state_->singleton) return false;
    Notify(*state_, &MainPage::scanSinkFocusRequested);
    return true;
}

// Expects the new person's id to be set already, as both calls look it up. There is no guard here,
// unlike in the two session events below: an exception goes to the caller.
void MainPageNavigation::SignedIn()
{
    if (MainPage* page = state_->singleton) {
        page->SetUserName();
        page->CheckLastSession();
    }
}

void MainPageNavigation::SessionOpened()
{
    if (MainPage* page = state_->singleton) page->OnSessionOpened();
}

void MainPageNavigation::SessionClosed()
{
    if (MainPage* page = state_->singleton) page->OnSessionClosed();
}

void ProvideMainPageNavigation(Context& context, std::shared_ptr<ContentFrame> frame)
{
    // The state must be in the context before the last statement asks for it to share it with the
    // navigation.
    context.Own<MainPageState>();
    // The frame is copied here and moved only in the next statement; in the reverse order an empty
    // pointer would be provided.
    context.Provide(frame);
    context.Provide<INavigation>(
        std::make_shared<MainPageNavigation>(std::move(frame), context.Shared<MainPageState>()));
}
