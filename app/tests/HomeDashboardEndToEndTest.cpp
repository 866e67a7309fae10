// The register opened and closed from the home dashboard, through the real main window and the
// composition root (AssembleTill), against the stand-in Business Central server with its sample
// company: the set-up, the register chosen, the sample code signed in; then, on the same day and
// without signing out, the dashboard's button opens the register, its other button closes it and
// the first opens it again. Pictures of the dashboard go into the build folder at the three screen
// sizes.
#include "App.h"
#include "AssembledTill.h"
#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterSession.h"
#include "Config.h"
#include "ContactSets.h"
#include "ContentFrame.h"
#include "CustomActions.h"
#include "DialogHost.h"
#include "DocumentSets.h"
#include "FakeBc.h"
#include "HomePageVM.h"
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

class HomeDashboardEndToEnd : public ::testing::Test {
protected:
    HomeDashboardEndToEnd()
    {
        AssembleTill(ctx, tasks);
        ctx->Provide(std::make_shared<Async::FailureHandler>(
            [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); }));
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

        RunTask(App::Launch(
            *ctx, {QStringLiteral("NotRunning"), false},
            [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); }, nullptr));
        RunTask(SalesPerson::LoadSignInSecret());
        window = LoadMainWindow(qml.Engine(), QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx,
                                WindowMode::Windowed);
        if (window) {
            ConnectMainWindow(*ctx, *window);
            window->resize(1366, 768);
        }
        qml.Settle(300);
    }
    ~HomeDashboardEndToEnd() override
    {
        delete window;
        qml.Settle(50);
        ctx->Provide<IDialogHost>(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.Stop();
    }

    QQuickItem* Find(const QString& name)
    {
        QQuickItem* root = window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                               : window->contentItem();
        return FindVisibleItem(root, name);
    }
    QQuickItem* WaitFor(const QString& name, int ms = 10000)
    {
        QQuickItem* found = nullptr;
        WaitUntil([&] { return (found = Find(name)) != nullptr; }, ms);
        return found;
    }
    bool Click(QQuickItem* item)
    {
        const bool clicked = ::Click(item, ClickWhen::Enabled);
        qml.Settle(100);
        return clicked;
    }
    bool Click(const QString& name) { return Click(WaitFor(name)); }
    bool TypeInto(const QString& box, const QString& text)
    {
        if (!Click(box)) return false;
        for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
        return true;
    }
    QString Page() const { return Services::Get<ContentFrame>().PageName(); }
    HomePageVM* Home() const { return Services::Get<ContentFrame>().CurrentPage<HomePageVM>(); }
    CashRegisterSession* Session() const { return Services::Get<ContentFrame>().CurrentPage<CashRegisterSession>(); }
    bool NoDialog() const { return ctx->Get<IDialogHost>().OpenDialogs().empty(); }
    std::string State() const
    {
        QString text = QStringLiteral("page: ") + Page() + QStringLiteral("\nwarnings:\n") + qml.Warnings().join('\n')
            + QStringLiteral("\nfailures:\n");
        for (const QString& f : failures) text += f + '\n';
        if (window) window->grabWindow().save(QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/home-failure.png"));
        return text.toStdString();
    }
    void Picture(const QString& step)
    {
        qml.Settle(300);
        const QString file = QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/home-%1-%2x%3.png")
                                 .arg(step)
                                 .arg(window->width())
                                 .arg(window->height());
        EXPECT_TRUE(window->grabWindow().save(file)) << file.toStdString();
    }
    // The item named `name` in the window's dialogs (not in its notification banners).
    QQuickItem* InDialogs(const QString& name) const
    {
        for (QQuickItem* child : window->contentItem()->childItems())
            if (child->inherits("QQuickOverlay"))
                if (QQuickItem* found = FindVisibleItem(child, name)) return found;
        return nullptr;
    }
    // A question of the dialog layer (a count outside the recommended fund) answered "Oui" until
    // `done`.
    bool ConfirmUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 3 && !done(); ++i) {
            QQuickItem* yes = nullptr;
            WaitUntil(
                [&] {
                    if (done()) return true;
                    yes = InDialogs(QStringLiteral("primaryButton"));
                    return yes != nullptr;
                },
                30000);
            if (yes && !done() && !Click(yes)) return false;
        }
        return WaitUntil(done, 30000);
    }

    // The set-up against the stand-in server, the register CAISSE01 chosen on the settings page.
    void SetUpTheTill()
    {
        ASSERT_NE(window, nullptr) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::ServiceSetupPage; })) << State();
        ASSERT_TRUE(Click(QStringLiteral("lnkOnPremises"))) << State();
        ASSERT_TRUE(TypeInto(QStringLiteral("tbUrlBasic"), QString::fromStdString(server.OnPremBaseUrl()) + "/"));
        ASSERT_TRUE(Click(QStringLiteral("chkMultitenant")));
        ASSERT_TRUE(TypeInto(QStringLiteral("tbTenant"), QStringLiteral("default")));
        ASSERT_TRUE(TypeInto(QStringLiteral("tbUsername"), QStringLiteral("DEMO")));
        ASSERT_TRUE(TypeInto(QStringLiteral("tbPassword"), QString::fromStdString(server.GetCredentials().password)));
        ASSERT_TRUE(Click(QStringLiteral("btnValidate")));
        ASSERT_TRUE(Click(WaitFor(QStringLiteral("lvCompaniesRow0"), 20000))) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::SettingsPage; }, 60000)) << State();
        ASSERT_TRUE(Click(QStringLiteral("btnChooseCashRegister"))) << State();
        ASSERT_TRUE(Click(WaitFor(QStringLiteral("cashRegisterRow0"), 20000))) << State();
        ASSERT_TRUE(WaitUntil([] { return CashRegister::GetCashRegisterSelected() != nullptr; }, 20000)) << State();
        ASSERT_TRUE(WaitUntil([this] { return NoDialog(); }, 20000)) << State();
    }
    void SignIn()
    {
        ASSERT_TRUE(Click(QStringLiteral("btnIdentifiedPerson"))) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::AuthenticationPage; })) << State();
        for (const char c : std::string(kSampleCode)) ASSERT_TRUE(Click(QStringLiteral("digit") + QChar(c))) << State();
        ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
        ASSERT_TRUE(WaitUntil([] { return !MainPage::ConnectedPersonId().isEmpty(); }, 20000)) << State();
    }
    // From the dashboard: its button, the session page, the count confirmed, the dashboard again.
    void OpenFromTheDashboard(const char* amount)
    {
        ASSERT_TRUE(WaitUntil([this] { return Home() && Home()->OpeningVisible(); }, 20000)) << State();
        EXPECT_EQ(Find(QStringLiteral("btnClosing")), nullptr);
        ASSERT_TRUE(Click(QStringLiteral("btnOpening"))) << State();
        ASSERT_TRUE(WaitUntil([this] { return Session() && Session()->Opening(); })) << State();
        for (const char c : std::string(amount)) ASSERT_TRUE(Click(QStringLiteral("digit") + QChar(c))) << State();
        ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
        ASSERT_TRUE(ConfirmUntil([this] { return Page() == Pages::HomePage; })) << State();
        ASSERT_TRUE(WaitUntil([] { return CashRegister::IsOpened(); })) << State();
        EXPECT_TRUE(WaitUntil([] { return MainPage::IsEnabled(MainPage::Tickets); })) << State();
    }
    void CloseFromTheDashboard()
    {
        ASSERT_TRUE(WaitUntil([this] { return Home() && Home()->ClosingVisible(); }, 20000)) << State();
        EXPECT_EQ(Find(QStringLiteral("btnOpening")), nullptr);
        ASSERT_TRUE(Click(QStringLiteral("btnClosing"))) << State();
        ASSERT_TRUE(WaitUntil([this] { return Session() && !Session()->Opening(); })) << State();
        ASSERT_TRUE(Click(QStringLiteral("V"))) << State(); // the expected amount counted
        ASSERT_TRUE(ConfirmUntil([this] { return Page() == Pages::HomePage; })) << State();
        ASSERT_TRUE(WaitUntil([] { return !CashRegister::IsOpened(); })) << State();
        EXPECT_FALSE(MainPage::IsEnabled(MainPage::Tickets));
    }

    TestContext ctx; // first: installed before, and removed after, the rest
    std::shared_ptr<RecordingTaskRegistry> tasks = std::make_shared<RecordingTaskRegistry>();
    fakebc::FakeBc server;
    std::vector<QString> failures;
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(HomeDashboardEndToEnd, TheRegisterIsOpenedClosedAndOpenedAgainFromTheDashboardWithoutASignOut)
{
    SetUpTheTill();
    SignIn();
    // The sign-in offers the register's session page; the salesperson goes to the dashboard.
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::CashRegisterSession; }, 20000)) << State();
    ASSERT_TRUE(Click(QStringLiteral("btnHome"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::HomePage; })) << State();
    // A session left open on an earlier day is closed first.
    if (CashRegister::IsOpened()) CloseFromTheDashboard();
    const QString person = MainPage::ConnectedPersonId();
    const auto sessions = [] {
        const auto code = CashRegister::GetCashRegisterSelected()->Code;
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QStringList kinds;
        for (const auto& entry : ORCRealmConfig::realm()
                                     ->All<CashRegisterEntries>()
                                     .Where(Store::Field(&CashRegisterEntries::Cash_Register_Code) == code
                                            && Store::Field(&CashRegisterEntries::Posting_Date) == today)
                                     .OrderBy(&CashRegisterEntries::Posting_Time)
                                     .ToList())
            if (entry->EntryType == "Opening" || entry->EntryType == "Closing") kinds << entry->EntryType;
        return kinds;
    };
    const QStringList before = sessions();
    Picture("closed");

    OpenFromTheDashboard("150");
    Picture("opened");
    // The dashboard of an open register at every screen size.
    for (const QSize& size : kScreenSizes) {
        window->resize(size);
        Picture("dashboard");
    }
    window->resize(1366, 768);
    CloseFromTheDashboard();
    Picture("closed-again");
    OpenFromTheDashboard("120");

    // Three sessions of today, by the same salesperson, who never signed out.
    const QStringList expected = before + QStringList{"Opening", "Closing", "Opening"};
    EXPECT_EQ(sessions(), expected);
    EXPECT_EQ(MainPage::ConnectedPersonId(), person);
    EXPECT_TRUE(WaitUntil([this] { return NoDialog(); }, 20000)) << State();
    EXPECT_TRUE(failures.empty()) << State();
}
