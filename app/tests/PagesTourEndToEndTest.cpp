// Every page a salesperson reaches, walked through the real main window and the composition root
// (AssembleTill) against the stand-in Business Central server with its sample company: the
// set-up, the settings page's four tabs, the sign-in, the register's session page, the home
// dashboard, the register page's tabs, the ticket list, the order and payment screens, the item
// browser, the quote list and the customers' page. At 1024 × 768, 1366 × 768 and 1920 × 1080
// every visible button and text box of the page lies inside the window, and every button of the
// navigation bar leads to a page; pictures of each page go into the build folder.
#include "App.h"
#include "AssembledTill.h"
#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterSession.h"
#include "Config.h"
#include "ContactSets.h"
#include "ContentFrame.h"
#include "CustomActions.h"
#include "DialogHost.h"
#include "DocumentSets.h"
#include "FakeBc.h"
#include "ItemSets.h"
#include "LoyaltySets.h"
#include "MainPage.h"
#include "MainWindow.h"
#include "PriceSets.h"
#include "QmlTestHelper.h"
#include "RecordingTaskRegistry.h"
#include "RegisterSets.h"
#include "SalesPerson.h"
#include "TestContext.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr const char* kSampleCode = "482913"; // every right at both registers

// Brings up the whole till for one walk: services, server with its data, launch, then the window.
// The constructor's order matters, because the window shows what the launch put into the context,
// and the destructor takes the window down before it stops the server.
class PagesTourEndToEnd : public ::testing::Test {
protected:
    PagesTourEndToEnd()
    {
        AssembleTill(ctx, tasks);
        // Failures reported through this service land in the same list as those of the launch
        // below. State() prints the list, and the test requires it to be empty at the end.
        ctx->Provide(std::make_shared<Async::FailureHandler>(
            [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); }));
        // The sample data is gathered in one JSON document and loaded in one go. The entity sets
        // and actions are registered before Start, so no request can reach a server that is only
        // half set up.
        nlohmann::json fixture = fakebc::FakeBc::SampleFixture();
        fakebc::AddSampleContacts(fixture);
        fakebc::AddSampleItems(fixture);
        fakebc::AddSamplePrices(fixture);
        fakebc::AddSampleDocuments(fixture);
        fakebc::AddSampleLoyalty(fixture);
        server.LoadFixture(fixture);
        fakebc::RegisterContactSets(server);
        fakebc::RegisterCashRegisterSets(server);
        fakebc::RegisterDocumentSets(server);
        fakebc::RegisterLoyaltySets(server);
        fakebc::RegisterCustomActions(server);
        server.Start();

        // No activation callback is given, since the window is loaded only afterwards.
        RunTask(App::Launch(
            *ctx, {QStringLiteral("NotRunning"), false},
            [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); }, nullptr));
        RunTask(SalesPerson::LoadSignInSecret());
        window = LoadMainWindow(qml.Engine(), QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx,
                                WindowMode::Windowed);
        // A window that failed to load is let through here, because gtest's fatal assertions
        // cannot be used in a constructor; the test body checks the pointer first.
        if (window) {
            ConnectMainWindow(*ctx, *window);
            window->resize(1366, 768);
        }
        qml.Settle(300);
    }
    // Order matters: the window goes while the context and server still exist, then the dialog
    // host is withdrawn. Deletions put off with deleteLater are sent explicitly, since ordinary
    // event processing can leave them waiting, and only then is the server stopped.
    ~PagesTourEndToEnd() override
    {
        delete window;
        qml.Settle(50);
        ctx->Provide<IDialogHost>(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.Stop();
    }

    // Goes one level above the content item when it has a parent, so that items lying beside the
    // content are searched as well.
    QQuickItem* Root() const
    {
        return window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    }
    QQuickItem* Find(const QString& name) { return FindVisibleItem(Root(), name); }
    // Polls until the item is visible or the time is up. The wait's own result is dropped because
    // the pointer says the same: after a timeout the last search has left it null.
    QQuickItem* WaitFor(const QString& name, int ms = 10000)
    {
        QQuickItem* found = nullptr;
        WaitUntil([&] { return (found = Find(name)) != nullptr; }, ms);
        return found;
    }
    bool Click(QQuickItem* item)
    {
        // The global function has to be qualified, as the member functions of the same name hide
        // it.
        const bool clicked = ::Click(item, ClickWhen::Enabled);
        qml.Settle(100);
        return clicked;
    }
    bool Click(const QString& name) { return Click(WaitFor(name)); }
    // The click comes first to give the box the focus, since the key events are sent to the window
    // and go to whichever item has it. Characters are converted to Latin-1, so the text has to
    // stay within that set.
    bool TypeInto(const QString& box, const QString& text)
    {
        if (!Click(box)) return false;
        for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
        return true;
    }
    QString Page() const { return Services::Get<ContentFrame>().PageName(); }
    bool NoDialog() const { return ctx->Get<IDialogHost>().OpenDialogs().empty(); }
    // Text for a failed assertion; it also saves a picture of the window as it stands. gtest
    // evaluates the streamed message only on failure, so a passing step costs nothing. The window
    // may be null here, because the test's first assertion uses this too.
    std::string State() const
    {
        QString text = QStringLiteral("page: ") + Page() + QStringLiteral("\nwarnings:\n") + qml.Warnings().join('\n')
            + QStringLiteral("\nfailures:\n");
        for (const QString& f : failures) text += f + '\n';
        if (window) window->grabWindow().save(QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/tour-failure.png"));
        return text.toStdString();
    }
    // A question of the dialog layer answered "Oui" until `done`.
    bool ConfirmUntil(const std::function<bool()>& done)
    {
        // At most three questions are answered, for an action that asks several in a row; the loop
        // ends early once the goal is reached.
        for (int i = 0; i < 3 && !done(); ++i) {
            QQuickItem* yes = nullptr;
            WaitUntil(
                [&] {
                    // Tested inside the wait as well, so that an action which asks nothing more
                    // does not sit out the 30 seconds.
                    if (done()) return true;
                    yes = Find(QStringLiteral("primaryButton"));
                    return yes != nullptr;
                },
                30000);
            // The goal is tested again because it may have been reached since the button was
            // found; a click would then hit a button no longer needed.
            if (yes && !done() && !Click(yes)) return false;
        }
        // The last answer may start work that takes time, so the goal gets another wait of its
        // own.
        return WaitUntil(done, 30000);
    }

    // The visible controls (buttons, text boxes) that do not lie wholly inside the window, each
    // as "name (x,y w×h)"; those inside a scrolling view are left out (the view scrolls to them).
    QStringList OutsideTheWindow() const
    {
        QStringList outside;
        const QRectF bounds(0, 0, window->width(), window->height());
        // Items still to visit, each with a flag telling whether a scrolling view lies above it.
        // An explicit stack takes the place of recursion.
        std::vector<std::pair<QQuickItem*, bool>> pending{{Root(), false}};
        while (!pending.empty()) {
            auto [item, scrolled] = pending.back();
            pending.pop_back();
            // Skipping an item here also skips its children, so nothing beneath a hidden or fully
            // transparent item is reported.
            if (!item->isVisible() || item->opacity() == 0) continue;
            // Tested by class name, which covers derived controls without including Qt's private
            // headers.
            const bool control = item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput")
                || item->inherits("QQuickTextEdit");
            if (control && !scrolled && item->width() > 0 && item->height() > 0) {
                const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                // Half a pixel of tolerance absorbs rounding in the layout. In a window 1024 wide,
                // a button at x 1000 with width 24.5 ends at 1024.5 and passes; with width 25 it
                // ends at 1025 and is reported.
                if (!bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect))
                    outside << QStringLiteral("%1 [%2] (%3,%4 %5x%6)")
                                   .arg(item->objectName(), QString::fromLatin1(item->metaObject()->className()))
                                   .arg(rect.x())
                                   .arg(rect.y())
                                   .arg(rect.width())
                                   .arg(rect.height());
            }
            // The flag is handed down to the children and stays set for all levels below, so a
            // button deep inside a list is left out too.
            const bool inScroll = scrolled || item->inherits("QQuickFlickable");
            for (QQuickItem* child : item->childItems()) pending.emplace_back(child, inScroll);
        }
        return outside;
    }
    // The page as it stands, at the three screen sizes: its controls inside the window, a picture.
    void Look(const QString& name)
    {
        // Remembered and restored at the end, so that the walk goes on at the size it had before
        // the pictures.
        const QSize before = window->size();
        for (const QSize& size : kScreenSizes) {
            window->resize(size);
            qml.Settle(300);
            // The name "setup" at 1366 × 768 gives tour-setup-1366x768.png.
            const QString file = QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/tour-%1-%2x%3.png")
                                     .arg(name)
                                     .arg(size.width())
                                     .arg(size.height());
            // EXPECT rather than ASSERT, so that one bad size does not hide the results of the
            // others.
            EXPECT_TRUE(window->grabWindow().save(file)) << file.toStdString();
            const QStringList outside = OutsideTheWindow();
            EXPECT_TRUE(outside.isEmpty())
                << name.toStdString() << " at " << size.width() << "x" << size.height() << ":\n"
                << outside.join('\n').toStdString();
        }
        window->resize(before);
        qml.Settle(150);
    }

    TestContext ctx; // first: installed before, and removed after, the rest
    std::shared_ptr<RecordingTaskRegistry> tasks = std::make_shared<RecordingTaskRegistry>();
    fakebc::FakeBc server;
    std::vector<QString> failures;
    QmlTestHelper qml;
    // Owned by the fixture and deleted in its destructor, ahead of the members.
    QQuickWindow* window = nullptr;
};

} // namespace

// One long test, because each step needs the state the earlier ones left: company, then register,
// then sign-in, then an open session. The steps use ASSERT, so the walk stops at the first one
// that fails instead of reporting the failures that follow from it.
TEST_F(PagesTourEndToEnd, EveryPageIsReachedAndFitsTheWindow)
{
    ASSERT_NE(window, nullptr) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::ServiceSetupPage; })) << State();
    Look("setup");
    ASSERT_TRUE(Click(QStringLiteral("lnkOnPremises"))) << State();
    // The address comes from the running server, so the set-up form connects to the one this
    // fixture started.
    ASSERT_TRUE(TypeInto(QStringLiteral("tbUrlBasic"), QString::fromStdString(server.OnPremBaseUrl()) + "/"));
    ASSERT_TRUE(Click(QStringLiteral("chkMultitenant")));
    ASSERT_TRUE(TypeInto(QStringLiteral("tbTenant"), QStringLiteral("default")));
    ASSERT_TRUE(TypeInto(QStringLiteral("tbUsername"), QStringLiteral("DEMO")));
    ASSERT_TRUE(TypeInto(QStringLiteral("tbPassword"), QString::fromStdString(server.GetCredentials().password)));
    Look("setup-onpremises");
    ASSERT_TRUE(Click(QStringLiteral("btnValidate")));
    // The rows appear only after the server has answered, hence the longer wait.
    ASSERT_NE(WaitFor(QStringLiteral("lvCompaniesRow0"), 20000), nullptr) << State();
    Look("setup-company");
    ASSERT_TRUE(Click(QStringLiteral("lvCompaniesRow0"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::SettingsPage; }, 60000)) << State();
    // An open dialog would lie over the page and take the clicks meant for the tabs, so the walk
    // waits until it is gone. The same wait returns after later steps that may open one.
    ASSERT_TRUE(WaitUntil([this] { return NoDialog(); }, 30000)) << State();

    // The settings page's four tabs, before a register is chosen.
    for (const char* tab : {"tabConnection", "tabData", "tabPrinter", "tabPreferences"}) {
        ASSERT_TRUE(Click(QString::fromLatin1(tab))) << tab << State();
        Look(QStringLiteral("settings-") + QString::fromLatin1(tab));
    }
    ASSERT_TRUE(Click(QStringLiteral("tabData"))) << State();
    ASSERT_TRUE(Click(QStringLiteral("btnChooseCashRegister"))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("cashRegisterRow0"), 20000), nullptr) << State();
    Look("settings-register-choice");
    ASSERT_TRUE(Click(QStringLiteral("cashRegisterRow0"))) << State();
    // Checks the stored choice and not the page, since this is what the later steps depend on.
    ASSERT_TRUE(WaitUntil([] { return CashRegister::GetCashRegisterSelected() != nullptr; }, 20000)) << State();
    ASSERT_TRUE(WaitUntil([this] { return NoDialog(); }, 30000)) << State();
    Look("home-register-chosen");

    // Signed out: the dashboard's welcome, the sign-in.
    ASSERT_TRUE(Click(QStringLiteral("btnHome"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::HomePage; })) << State();
    Look("home-signed-out");
    ASSERT_TRUE(Click(QStringLiteral("btnIdentifiedPerson"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::AuthenticationPage; })) << State();
    ASSERT_NE(WaitFor(QStringLiteral("digit4")), nullptr) << State();
    Look("signin");
    // A wrong code is refused with a message, and the page stays.
    for (const char c : std::string("111111")) ASSERT_TRUE(Click(QStringLiteral("digit") + QChar(c))) << State();
    ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("notificationContent")), nullptr) << State();
    Look("signin-wrong");
    ASSERT_EQ(Page(), Pages::AuthenticationPage);
    for (const char c : std::string(kSampleCode)) ASSERT_TRUE(Click(QStringLiteral("digit") + QChar(c))) << State();
    ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
    // The sign-in is complete once a connected person is known; the change to the session page is
    // waited for separately.
    ASSERT_TRUE(WaitUntil([] { return !MainPage::ConnectedPersonId().isEmpty(); }, 20000)) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::CashRegisterSession; }, 20000)) << State();
    // Looked up again at each call, because the page object changes with navigation. It is null
    // while another kind of page is shown, so callers test it first.
    const auto session = [] { return Services::Get<ContentFrame>().CurrentPage<CashRegisterSession>(); };
    // If the page comes up for closing, the session is closed first and the opening page is
    // reached from the home page. Both ways meet at the opening page below.
    if (session() && !session()->Opening()) {
        Look("session-closing");
        ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
        ASSERT_TRUE(ConfirmUntil([this] { return Page() == Pages::HomePage; })) << State();
        ASSERT_TRUE(WaitUntil([this] { return NoDialog(); }, 30000)) << State();
        Look("home-closed");
        ASSERT_TRUE(Click(QStringLiteral("btnOpening"))) << State();
        ASSERT_TRUE(WaitUntil([&] { return session() && session()->Opening(); })) << State();
    }
    Look("session-opening");
    // Enters 150 on the pad before confirming.
    for (const char* key : {"digit1", "digit5", "digit0"}) ASSERT_TRUE(Click(QString::fromLatin1(key)));
    ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
    // Any page other than the session page will do, since the walk goes to the home page itself
    // afterwards.
    ASSERT_TRUE(ConfirmUntil([this] { return Page() != Pages::CashRegisterSession; })) << State();
    // The ticket function becoming available shows that the opening has taken effect; leaving the
    // page alone would not prove it.
    ASSERT_TRUE(WaitUntil([] { return MainPage::IsEnabled(MainPage::Tickets); })) << State();
    ASSERT_TRUE(WaitUntil([this] { return NoDialog(); }, 30000)) << State();

    ASSERT_TRUE(Click(QStringLiteral("btnHome"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::HomePage; })) << State();
    Look("home-open");

    // The register page's tabs.
    ASSERT_TRUE(Click(QStringLiteral("btnCashRegister"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::CashRegisterPage; })) << State();
    for (const char* tab : {"tabWithdrawal", "tabDeposit", "tabCount", "tabLog"}) {
        ASSERT_TRUE(Click(QString::fromLatin1(tab))) << tab << State();
        Look(QStringLiteral("register-") + QString::fromLatin1(tab));
    }

    // The ticket list with its filters, a new ticket on the order screen.
    ASSERT_TRUE(Click(QStringLiteral("btnOrder"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::TicketListPage; })) << State();
    Look("tickets");
    ASSERT_TRUE(Click(QStringLiteral("btnDisplayFilters"))) << State();
    ASSERT_TRUE(Click(QStringLiteral("ToggleValidated"))) << State();
    Look("tickets-validated");
    // Switches the filter back and then closes the filter panel, so that the new ticket starts
    // from the list as it was.
    ASSERT_TRUE(Click(QStringLiteral("ToggleValidated"))) << State();
    ASSERT_TRUE(Click(QStringLiteral("btnDisplayFilters"))) << State();
    ASSERT_TRUE(Click(QStringLiteral("btnNewTicket"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::OrderPage; })) << State();
    // The page name can change before its controls are there, so the picture waits for the
    // buttons.
    ASSERT_NE(WaitFor(QStringLiteral("OrderButtons")), nullptr) << State();
    Look("order");

    // The item browser, the quote list, the customers, the settings signed in.
    ASSERT_TRUE(Click(QStringLiteral("btnArticle"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::ArticleStockPage; })) << State();
    // The tiles need time to fill; without this wait the picture could show an empty browser.
    ASSERT_NE(WaitFor(QStringLiteral("tile0"), 10000), nullptr) << State();
    Look("items");
    ASSERT_TRUE(Click(QStringLiteral("btnQuote"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::DraftListPage; })) << State();
    Look("quotes");
    ASSERT_TRUE(Click(QStringLiteral("btnCustomers"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::CustomersList; })) << State();
    Look("customers");
    ASSERT_TRUE(Click(QStringLiteral("btnSettings"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::SettingsPage; })) << State();
    Look("settings-signed-in");
    ASSERT_TRUE(Click(QStringLiteral("tabData"))) << State();
    Look("settings-data-signed-in");
    // The synchronisation log, where the posting's failure message sends the salesperson.
    ASSERT_TRUE(Click(QStringLiteral("btnSyncLog"))) << State();
    qml.Settle(500);
    Look("settings-sync-log");
    // Looked for once without waiting, as the settling above gave the dialog time to open. When
    // there is no such button, the check below still requires that no dialog is open.
    if (QQuickItem* close = Find(QStringLiteral("primaryButton"))) {
        ASSERT_TRUE(Click(close));
    }
    ASSERT_TRUE(WaitUntil([this] { return NoDialog(); }, 10000)) << State();

    EXPECT_TRUE(WaitUntil([this] { return NoDialog(); }, 20000)) << State();
    // Covers the whole walk, including failures reported while the fixture was being built.
    EXPECT_TRUE(failures.empty()) << State();
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
