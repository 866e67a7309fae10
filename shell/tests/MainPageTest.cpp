// The main page's state: the first screen, the sign-in state table against the enabled buttons,
// the register-session check after a sign-in, the closing gate, the highlights and the bars.
#include "MainPageFixture.h"

#include "Async.h"
#include "CashRegisterReceiptHeader.h"
#include "DraftReceipt.h"
#include "Preferences.h"
#include "SalesStatistics.h"

#include <QUuid>

#include <functional>

#include <set>

namespace {

using Menu = MainPage::Menu;
// Nobody signed in, or a register that is not open: these three stay usable in every state the
// tests check.
const std::set<Menu> kAlwaysEnabled{Menu::Home, Menu::Settings, Menu::SignIn};
// A register opened on an earlier day and not closed since: its tickets can still be reached, but
// not the items, customers, register or quotes.
const std::set<Menu> kTicketsOnly{Menu::Home, Menu::Settings, Menu::SignIn, Menu::Tickets};
const std::set<Menu> kAll{Menu::Home,     Menu::Tickets,  Menu::Items,  Menu::Customers,
                          Menu::Register, Menu::Settings, Menu::SignIn, Menu::Quotes};

// Asks MainPage for every index below MenuCount and gathers the answers in a set, so one
// comparison catches a button wrongly enabled as well as one wrongly disabled. IsEnabled is
// static, so no page has to be made first.
std::set<Menu> Enabled()
{
    std::set<Menu> enabled;
    for (int button = 0; button < MainPage::MenuCount; ++button)
        if (MainPage::IsEnabled(Menu(button))) enabled.insert(Menu(button));
    return enabled;
}

// The same walk for the highlight: comparing with a one-element set also proves that no second
// button is lit.
std::set<Menu> Highlighted()
{
    std::set<Menu> lit;
    for (int button = 0; button < MainPage::MenuCount; ++button)
        if (MainPage::IsHighlighted(Menu(button))) lit.insert(Menu(button));
    return lit;
}

} // namespace

// ---- the first screen ----

struct FirstScreenCase {
    const char* name;
    bool service;
    bool company;
    std::optional<QString> selectedRegisterVersion; // none: no register selected
    QString page;
    bool barVisible;
    // False both when no register was selected and when the gate deselected one;
    // selectedRegisterVersion tells the two apart.
    bool registerStaysSelected;
};

class MainPageFirstScreen : public MainPageTest, public ::testing::WithParamInterface<FirstScreenCase> {};

// The rows are stored before MakePage because the page reads them while it loads, and the checks
// wait for SettingsLoaded because the loading may still run when the constructor has returned.
TEST_P(MainPageFirstScreen, ChoosesTheFirstScreenAndTheBar)
{
    const auto& c = GetParam();
    if (c.service) StoreService(c.company);
    if (c.selectedRegisterVersion) AddRegister(*c.selectedRegisterVersion);
    MakePage();
    ASSERT_TRUE(WaitUntil([this] { return page->SettingsLoaded(); }));
    EXPECT_EQ(frame->PageName(), c.page);
    EXPECT_EQ(page->NavigationVisible(), c.barVisible);
    EXPECT_EQ(Enabled(), kAlwaysEnabled);
    EXPECT_EQ(Highlighted(), std::set<Menu>{Menu::Home});
    EXPECT_EQ(CashRegister::GetCashRegisterSelected() != nullptr, c.registerStaysSelected);
    // The refused gate names both versions in its error.
    const bool refused = c.selectedRegisterVersion && !c.registerStaysSelected;
    // ServerTooOld has a version and loses its register, so one dialog is expected;
    // NoRegisterSelected ends on the same settings page without a version, so none is.
    ASSERT_EQ(fake->shown.size(), refused ? 1u : 0u);
    if (refused) {
        ASSERT_NE(fake->shown[0]->error, nullptr);
        EXPECT_TRUE(fake->shown[0]->error->SimpleMessage().contains(*c.selectedRegisterVersion));
    }
}

// A missing service or company leads to the service setup page, a missing or refused register to
// the settings page, and only a complete setup shows the home page and the bar.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainPageFirstScreen,
    ::testing::Values(
        FirstScreenCase{"NoService", false, false, std::nullopt, Pages::ServiceSetupPage, false, false},
        FirstScreenCase{"CompanyUnknown", true, false, std::nullopt, Pages::ServiceSetupPage, false, false},
        FirstScreenCase{"NoRegisterSelected", true, true, std::nullopt, Pages::SettingsPage, false, false},
        FirstScreenCase{"RegisterAccepted", true, true, QString("99.0.0.0"), Pages::HomePage, true, true},
        FirstScreenCase{"ServerTooOld", true, true, QString("1.0.0.0"), Pages::SettingsPage, false, false}),
    [](const ::testing::TestParamInfo<FirstScreenCase>& info) { return std::string(info.param.name); });

// A printer address the shell cannot use must not block the start: the error goes to the
// Async::FailureHandler while the page finishes loading and shows home. The handler is provided
// and the address stored before MakePage, so both are in place when loading begins.
TEST_F(MainPageTest, AStoredPrinterAddressThatIsNoneIsReportedAndTheFirstPageStillShows)
{
    StoreService(true);
    AddRegister(QString("99.0.0.0"));
    std::exception_ptr reported;
    ctx->Provide(std::make_shared<Async::FailureHandler>([&](std::exception_ptr ex) { reported = ex; }));
    const auto settings = OtherSettings::GetOtherSettings();
    ORCRealmConfig::realm()->Write([&] { settings->POSTicketPrinterId = QStringLiteral("lpt:/dev/printer"); });
    MakePage();
    ASSERT_TRUE(WaitUntil([this] { return page->SettingsLoaded(); }));
    EXPECT_EQ(frame->PageName(), Pages::HomePage);
    ASSERT_TRUE(WaitUntil([&] { return reported != nullptr; }));
}

// ---- after a sign-in: the register session ----

struct SessionCase {
    const char* name;
    std::optional<EntryTypeCodes> lastEntry;
    int daysAgo;
    std::vector<PermissionTypes> rights;
    bool openTicket;
    QString page;
    std::optional<bool> sessionOpening; // the session page's parameter when it is shown
    std::set<Menu> enabled;
    bool errorShown;
};

class MainPageSession : public MainPageTest, public ::testing::WithParamInterface<SessionCase> {};

// For OpenedYesterdayMayClose the entries are a closing on 10 March and an opening on 11 March,
// with today 12 March: the newest is an opening of an earlier day, so only the tickets are added
// to the basic buttons, and the right to close brings up the session page with Opening false.
TEST_P(MainPageSession, ShowsTheSessionPageTheRightsAllowAndEnablesWhatTheRegisterAllows)
{
    const auto& c = GetParam();
    AddRegister();
    SignIn("Jean Dupont", c.rights);
    if (c.lastEntry) {
        // An older entry of the other kind first: only the newest counts.
        AddSession(*c.lastEntry == EntryTypeCodes::Opening ? EntryTypeCodes::Closing : EntryTypeCodes::Opening,
                   c.daysAgo + 1);
        AddSession(*c.lastEntry, c.daysAgo);
    }
    if (c.openTicket) AddTicket(false);
    AddTicket(true); // a validated ticket never holds the closing back
    page->CheckLastSession();
    EXPECT_EQ(frame->PageName(), c.page);
    EXPECT_EQ(sessionOpening, c.sessionOpening);
    EXPECT_EQ(Enabled(), c.enabled);
    EXPECT_EQ(ErrorShown("Il reste des tickets non validés dans la caisse."), c.errorShown);
}

// The newest entry decides the enabled buttons: all after an opening today, tickets and the basic
// three after an older one, the basic three alone after a closing or none. The rights and the open
// tickets decide the page: the session page needs the matching right, and for a closing no
// unvalidated ticket; otherwise home is shown, with the error only when a ticket is what held the
// closing back.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainPageSession,
    ::testing::Values(
        SessionCase{"NeverOpenedMayOpen",
                    std::nullopt,
                    0,
                    {PermissionTypes::OpenCashRegister},
                    false,
                    Pages::CashRegisterSession,
                    true,
                    kAlwaysEnabled,
                    false},
        SessionCase{"ClosedMayNotOpen", EntryTypeCodes::Closing, 0, {}, false, Pages::HomePage, std::nullopt,
                    kAlwaysEnabled, false},
        SessionCase{"OpenedYesterdayMayClose",
                    EntryTypeCodes::Opening,
                    1,
                    {PermissionTypes::CloseCashRegister},
                    false,
                    Pages::CashRegisterSession,
                    false,
                    kTicketsOnly,
                    false},
        SessionCase{"OpenedYesterdayWithAnOpenTicket",
                    EntryTypeCodes::Opening,
                    1,
                    {PermissionTypes::CloseCashRegister},
                    true,
                    Pages::HomePage,
                    std::nullopt,
                    kTicketsOnly,
                    true},
        SessionCase{"OpenedYesterdayMayNotClose", EntryTypeCodes::Opening, 1, {PermissionTypes::OpenCashRegister},
                    false, Pages::HomePage, std::nullopt, kTicketsOnly, false},
        SessionCase{"OpenedToday", EntryTypeCodes::Opening, 0, {}, false, Pages::HomePage, std::nullopt, kAll, false}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

// No closing entry is stored before OnSessionClosed, so the buttons follow the event and not the
// newest row. The session is opened again before Disconect so that the sign-out has enabled
// buttons to take away.
TEST_F(MainPageTest, TheRecordedSessionsAndTheSignOutMoveThroughTheStateTable)
{
    AddRegister();
    SignIn("Jean Dupont", {});
    AddSession(EntryTypeCodes::Opening, 0);
    page->OnSessionOpened();
    EXPECT_EQ(Enabled(), kAll);
    EXPECT_EQ(frame->PageName(), Pages::HomePage);
    page->OnSessionClosed();
    EXPECT_EQ(Enabled(), kAlwaysEnabled);
    page->OnSessionOpened();
    MainPage::Disconect();
    EXPECT_EQ(Enabled(), kAlwaysEnabled);
    EXPECT_TRUE(MainPage::ConnectedPersonId().isEmpty());
    EXPECT_EQ(page->CurrentUser(), "Se connecter");
    EXPECT_FALSE(page->QuoteVisible());
    EXPECT_EQ(frame->PageName(), Pages::HomePage);
}

// After a closing the home page follows, whose button opens the register again: no opening page
// is forced on who may open it.
TEST_F(MainPageTest, AfterAClosingTheHomePageFollowsWithTheNavigationDisabled)
{
    AddRegister();
    struct Case {
        const char* name;
        std::vector<PermissionTypes> rights;
    };
    for (const auto& c : {Case{"may open", {PermissionTypes::OpenCashRegister}},
                          Case{"may not open", {PermissionTypes::CloseCashRegister}}}) {
        SCOPED_TRACE(c.name);
        // Both passes share one realm and one page. The fresh id and the case name as code give
        // the second person none of the first one's rights.
        SignIn("Jean Dupont", c.rights, QUuid::createUuid().toString(QUuid::WithoutBraces), c.name);
        AddSession(EntryTypeCodes::Opening, 0);
        page->OnSessionOpened();
        MainPage::ShowClose();
        // Cleared after ShowClose, so a value found below can only come from a session page that
        // OnSessionClosed opened.
        sessionOpening.reset();
        AddSession(EntryTypeCodes::Closing, 0); // what the closing page records before its event
        page->OnSessionClosed();
        EXPECT_EQ(frame->PageName(), Pages::HomePage);
        EXPECT_EQ(sessionOpening, std::nullopt);
        EXPECT_EQ(Enabled(), kAlwaysEnabled);
        EXPECT_EQ(Highlighted(), std::set<Menu>{Menu::Home});
    }
}

// A message shown by the flow that navigates (a lasting error just before the navigation it
// causes, a notice of the page being made) is still shown after that navigation; once the
// window has drawn it, the next navigation dismisses it.
TEST_F(MainPageTest, AMessageOfTheFlowThatNavigatesOutlivesThatNavigationButNotTheNext)
{
    AddRegister();
    SignIn("Jean Dupont", {});
    AddSession(EntryTypeCodes::Opening, 0);
    // The loading and its own navigation are over before the cases start, so they cannot dismiss
    // the messages under test.
    page->loaded();
    Settle();
    const auto make = [this](const QString& text, int duration) {
        return std::make_shared<NotificationVM>(text, NotificationTypes::error, QString(), "Fermer", duration, fake);
    };
    const auto notice = make("Le fond de caisse est en dehors des valeurs recommandées.", 5000);
    // The maker runs in the middle of the navigation, so this notice is shown after the navigation
    // has begun, unlike the lasting error, which comes before it.
    frame->RegisterPage("NoticePage", TitledPageUrl(), [notice](const std::any&) -> std::shared_ptr<QObject> {
        notice->Show();
        return std::make_shared<TitledPageVM>("Avis");
    });
    struct Case {
        const char* name;
        std::function<std::shared_ptr<NotificationVM>()> flow;
    };
    const std::vector<Case> cases{
        {"lasting error, then the navigation",
         [&] {
             auto lasting = make("La clôture de caisse est enregistrée sur la caisse.", 0);
             lasting->Show();
             MainPage::GoToItemListPage();
             return lasting;
         }},
        {"notice of the page being made",
         [&] {
             MainPage::NavigateTo("NoticePage");
             return notice;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first check comes before any event is handled and the second after Settle, which
        // lets the message count as drawn. Without that Settle the navigation home would still
        // belong to the flow and leave the message in place.
        const auto shown = c.flow();
        EXPECT_EQ(fake->Current(NotificationBanner::Main), shown);
        Settle();
        EXPECT_EQ(fake->Current(NotificationBanner::Main), shown);
        MainPage::GoToHomePage();
        EXPECT_EQ(fake->Current(NotificationBanner::Main), nullptr);
    }
}

// Two tables are watched. The item row stays only if its table is left alone, and the revenue row
// shows by its amount whether the journal was counted again.
TEST_F(MainPageTest, TheStatisticsAreRebuiltOnlyWhenTheMonthIsMissing)
{
    AddRegister();
    SignIn("Jean Dupont", {});
    AddSession(EntryTypeCodes::Opening, 0);
    auto db = ORCRealmConfig::realm();
    // An item row of an earlier month: the table is not empty, so it is not rebuilt (a rebuild
    // would drop that row).
    auto itemRow = std::make_shared<MonthlyStatistic>();
    itemRow->Date = "2020-01";
    itemRow->CashRegisterCode = "CAISSE1";
    // A sale in the journal, which a rebuild of the revenue counts.
    auto sale = std::make_shared<CashRegisterEntries>();
    sale->Id = "00000000-0000-4000-8000-0000000000e1";
    sale->Cash_Register_Code = "CAISSE1";
    sale->SalesPerson_Code = "JD";
    sale->EntryType = "Sales";
    // A sale is negative in the journal and positive in the revenue: -40 here becomes a
    // TotalAmount of 40.
    sale->Amount = -40;
    sale->Posting_Date = Today().toString("yyyy-MM-dd");
    sale->Posting_Time = "09:00:00";
    sale->Posting_DateDTO = QDateTime(Today(), QTime(9, 0));
    db->Write([&] {
        db->Add(itemRow);
        db->Add(sale);
    });

    page->CheckLastSession(); // no revenue row of this month for JD: rebuilt from the journal
    auto revenue = db->All<MonthlyCAStatistic>().ToList();
    ASSERT_EQ(revenue.size(), 1u);
    EXPECT_DOUBLE_EQ(revenue[0]->TotalAmount, 40);
    EXPECT_EQ(db->All<MonthlyStatistic>().Count(), 1u);

    // The month is there now: a later sign-in rebuilds nothing.
    db->Write([&] { revenue[0]->TotalAmount = 123; });
    // 123 is an amount the journal cannot give, so finding it again proves that no rebuild ran,
    // which would have put 40 back.
    page->CheckLastSession();
    EXPECT_DOUBLE_EQ(db->All<MonthlyCAStatistic>().First()->TotalAmount, 123);
}

// ---- the buttons, the highlights and the bars ----

TEST_F(MainPageTest, AButtonThatNeedsASalespersonShowsTheSignInPageWithNobodySignedIn)
{
    AddRegister();
    MakePage();
    for (auto click :
         {&MainPage::orderClicked, &MainPage::quoteClicked, &MainPage::customersClicked, &MainPage::articleClicked}) {
        // Each click starts from home, so the sign-in page and its highlight come from that click
        // and not from the one before.
        MainPage::GoToHomePage();
        (page.get()->*click)();
        Settle();
        EXPECT_EQ(frame->PageName(), Pages::AuthenticationPage);
        EXPECT_EQ(Highlighted(), std::set<Menu>{Menu::SignIn});
        EXPECT_EQ(MainPage::ForegroundOf(Menu::Tickets), "#aaaaaa");
        EXPECT_EQ(MainPage::ForegroundOf(Menu::SignIn), "#ffffff");
    }
    // Without a selected register the sign-in button does nothing.
    CashRegister::Unselect();
    MainPage::GoToHomePage();
    page->identifyPersonClicked();
    Settle();
    EXPECT_EQ(frame->PageName(), Pages::HomePage);
}

// The answer is set before each click because RunTask runs the handler to its end, dialog
// included. A result of None must leave the person signed in and the automatic sign-out running;
// Primary stops it once and signs out.
TEST_F(MainPageTest, TheSignOutButtonAsksThenStopsTheAutomaticSignOutAndSignsOut)
{
    AddRegister();
    SignIn("Jean Dupont", {});
    EXPECT_EQ(MainPage::ForegroundOf(Menu::SignIn), "#ffffff"); // signed in, not highlighted
    fake->Answer(ContentDialogResult::None);
    RunTask(page->IdentifyPerson_Click());
    ASSERT_EQ(fake->shown.size(), 1u);
    EXPECT_EQ(fake->shown[0]->confirmation.content, "Voulez-vous vraiment vous déconnecter ?");
    EXPECT_EQ(fake->shown[0]->confirmation.title, "Confirmation");
    EXPECT_FALSE(MainPage::ConnectedPersonId().isEmpty());
    EXPECT_EQ(autoLogoutStops, 0);

    fake->Answer(ContentDialogResult::Primary);
    RunTask(page->IdentifyPerson_Click());
    EXPECT_EQ(autoLogoutStops, 1);
    EXPECT_TRUE(MainPage::ConnectedPersonId().isEmpty());
    EXPECT_EQ(person->IsSelected, false);
    EXPECT_EQ(MainPage::ForegroundOf(Menu::SignIn), "#aaaaaa");
    EXPECT_EQ(frame->PageName(), Pages::HomePage);
}

// Works on MainPage's static functions alone, with no page made. Opening the ticket second must
// empty the quote's CurrentTicket and move the highlight, so that one document at a time is
// current.
TEST_F(MainPageTest, OpeningADocumentHighlightsItsListAndClearsTheOtherKind)
{
    AddRegister();
    auto quote = std::make_shared<DraftReceipt>();
    auto ticket = std::make_shared<CashRegisterReceiptHeader>();
    MainPage::OpenOrderWithTicket(quote);
    EXPECT_EQ(frame->PageName(), Pages::OrderPage);
    EXPECT_EQ(Highlighted(), std::set<Menu>{Menu::Quotes});
    EXPECT_EQ(DraftReceipt::CurrentTicket(), quote);
    EXPECT_EQ(CashRegisterReceiptHeader::CurrentTicket(), nullptr);
    ASSERT_TRUE(orderParams);
    EXPECT_TRUE(orderParams->IsQuote);
    EXPECT_EQ(orderParams->TicketId, quote->Id);

    MainPage::OpenOrderWithTicket(ticket);
    EXPECT_EQ(Highlighted(), std::set<Menu>{Menu::Tickets});
    EXPECT_EQ(CashRegisterReceiptHeader::CurrentTicket(), ticket);
    EXPECT_EQ(DraftReceipt::CurrentTicket(), nullptr);
    EXPECT_FALSE(orderParams->IsQuote);
    EXPECT_EQ(orderParams->Document, ticket);
}

TEST_F(MainPageTest, NavigationDismissesTheBannerRefreshesTheDateAndShowsTheTopBarButTheListsHideIt)
{
    AddRegister();
    SignIn("Jean Dupont", {});
    AddSession(EntryTypeCodes::Opening, 0);
    page->loaded(); // signed in: the register session checked, the home page shown
    fake->dismissed.clear();
    int dateChanges = 0;
    QObject::connect(page.get(), &MainPage::dateChanged, [&] { ++dateChanges; });

    page->orderClicked();
    EXPECT_EQ(frame->PageName(), Pages::TicketListPage);
    EXPECT_FALSE(page->TopBarVisible());
    page->homeClicked();
    EXPECT_TRUE(page->TopBarVisible());
    page->quoteClicked();
    EXPECT_FALSE(page->TopBarVisible());
    MainPage::GoToContactListPage();
    EXPECT_TRUE(page->TopBarVisible());
    MainPage::DisplayReceiptsList();
    EXPECT_FALSE(page->TopBarVisible());
    MainPage::GoToItemListPage();
    MainPage::DisplayDraftReceiptsList();
    EXPECT_FALSE(page->TopBarVisible());
    EXPECT_EQ(frame->PageName(), Pages::DraftListPage);

    // Each navigation dismissed the general banner (never the sign-out warning) and refreshed
    // the date: past midnight the next navigation shows the new day.
    EXPECT_EQ(fake->dismissed.size(), 7u);
    for (const auto banner : fake->dismissed) EXPECT_EQ(banner, NotificationBanner::Main);
    // Seven navigations since the signal was connected: orderClicked, homeClicked, quoteClicked,
    // then the contact list, the receipts list, the item list and the draft list.
    EXPECT_EQ(dateChanges, 7);
    EXPECT_EQ(page->DateText(), "12\n03");
    // 14 * 3600 * 1000 is 50,400,000 ms, which takes the clock from 10:30 on the 12th to 00:30 on
    // the 13th. The count then goes from 7 to 8 through the navigation alone: passing midnight
    // emits no dateChanged.
    timers->Advance(14 * 3600 * 1000);
    MainPage::GoToHomePage();
    EXPECT_EQ(dateChanges, 8);
    EXPECT_EQ(page->DateText(), "13\n03");
}

TEST_F(MainPageTest, TheNameShowsOneWordALineAndTheQuoteButtonFollowsTheRight)
{
    AddRegister();
    SignIn("Marie Claire Martin", {PermissionTypes::CreateQuote});
    EXPECT_EQ(page->CurrentUser(), "Marie\nClaire\nMartin");
    EXPECT_TRUE(page->QuoteVisible());
    // The second person signs in on the same page. The code LB has no permission row, while JD
    // still has CreateQuote, so the button must follow the person now connected.
    SignIn("Luc Bernard", {}, "00000000-0000-4000-8000-0000000000b2", "LB");
    EXPECT_EQ(page->CurrentUser(), "Luc\nBernard");
    EXPECT_FALSE(page->QuoteVisible());
}

TEST_F(MainPageTest, ADownloadThatDropsTheSignedInSalespersonSignsTheSalespersonOut)
{
    AddRegister();
    SignIn("Jean Dupont", {});
    MainPage::SignOutUnknownPerson(ctx->Get<INavigation>()); // still there: nothing changes
    EXPECT_FALSE(MainPage::ConnectedPersonId().isEmpty());

    auto db = ORCRealmConfig::realm();
    // The row goes but the connected id stays, a state in which ConnectedPerson throws instead of
    // returning null; null is kept for nobody signed in. SignOutUnknownPerson has to clear the id
    // to get out of it.
    db->Write([&] { db->Remove(person); });
    EXPECT_THROW(MainPage::ConnectedPerson(), std::runtime_error);
    MainPage::SignOutUnknownPerson(ctx->Get<INavigation>());
    EXPECT_TRUE(MainPage::ConnectedPersonId().isEmpty());
    EXPECT_EQ(MainPage::ConnectedPerson(), nullptr);
    EXPECT_EQ(frame->PageName(), Pages::HomePage);
    EXPECT_EQ(Enabled(), kAlwaysEnabled);
}

// The window's navigation keeps the content frame weakly: a page maker that holds the navigation
// does not keep the frame, its pages and their view models alive once the context lets it go.
TEST(MainPageNavigation, APageMakerHoldingTheNavigationDoesNotKeepTheFrameAlive)
{
    // A context of its own instead of the fixture, whose frame member would be one more owner and
    // keep the weak pointer from expiring.
    TestContext ctx;
    auto frame = std::make_shared<ContentFrame>();
    ProvideMainPageNavigation(*ctx, frame);
    // The frame owns this maker and the maker owns the navigation; a navigation that owned the
    // frame would close a circle that no reset could free.
    frame->RegisterPage(Pages::HomePage, TitledPageUrl(),
                        [navigation = ctx->Shared<INavigation>()](const std::any&) -> std::shared_ptr<QObject> {
                            return std::make_shared<TitledPageVM>("Accueil");
                        });
    ctx->Get<INavigation>().GoToHomePage();
    EXPECT_EQ(frame->PageName(), Pages::HomePage);

    const std::weak_ptr<ContentFrame> watched = frame;
    frame.reset();
    ctx->Provide<ContentFrame>(nullptr);
    EXPECT_TRUE(watched.expired());
    // The navigation outlives the frame, and using it then gives an error that can be caught, not
    // a call on a dead object.
    EXPECT_THROW(ctx->Get<INavigation>().GoToHomePage(), MissingServiceError);
}
