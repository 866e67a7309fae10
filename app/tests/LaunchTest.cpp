/*
 * Runs App::Launch in a test context and checks what it leaves behind: the root page, the number
 * of window activations, the telemetry events and the failures handed to its handler. The fixture
 * assembles the till first; each test then launches once or twice and reads the frame back out of
 * the context. Counters and failures are fixture members, and gtest builds a new fixture for each
 * test, so the counts start from zero.
 */
#include "App.h"
#include "AssembledTill.h"
#include "CashRegister.h"
#include "ContentFrame.h"
#include "MainPage.h"
#include "ORCRealmConfig.h"
#include "RecordingTaskRegistry.h"
#include "RootFrame.h"
#include "SalesPerson.h"
#include "StoreTestFixture.h"
#include "UpdateCheck.h"

#include <vector>

namespace {

class LaunchTest : public StoreTest {
protected:
    // The till as main() assembles it: the main page the launch makes shows its first screen in
    // the composition root's content frame.
    LaunchTest() { AssembleTill(ctx, std::make_shared<RecordingTaskRegistry>()); }
    // Runs the launch task to its end before returning, so a test can check the results on the
    // next line. The two callbacks write into the fixture: failures as message text, activations
    // as a count.
    void Launch(bool prelaunch = false)
    {
        RunTask(App::Launch(
            *ctx, {QStringLiteral("Terminated"), prelaunch},
            [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); },
            [this] { ++activations; }));
    }
    std::shared_ptr<RootFrame> Frame() const { return ctx->Find<RootFrame>(); }
    int Events(const QString& name) const
    {
        int count = 0;
        // The comparison adds 1 for an event of that name and 0 for another.
        for (const auto& e : ctx.telemetry->events) count += e.name == name;
        return count;
    }

    int activations = 0;
    std::vector<QString> failures;
};

} // namespace

TEST_F(LaunchTest, ALaunchSignsEveryoneOutAndShowsTheMainPage)
{
    auto db = ORCRealmConfig::realm();
    auto cashRegister = std::make_shared<CashRegister>();
    cashRegister->Id = "00000000-0000-4000-8000-000000000001";
    cashRegister->Code = "CAISSE1";
    cashRegister->IsSelect = true;
    auto person = std::make_shared<SalesPerson>();
    person->Id = "00000000-0000-4000-8000-000000000002";
    person->CashRegisterCode = "CAISSE1";
    // Starts as true, so the false expected after the launch has to come from the launch.
    person->IsSelected = true;
    db->Write([&] {
        db->Add(cashRegister);
        // The pointer is replaced by the one Add returns, so the later check reads the database's
        // object and not the one built above.
        person = db->Add(person);
    });

    Launch();
    EXPECT_FALSE(person->IsSelected);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_EQ(Frame()->PageName(), RootFrame::MainPage);
    EXPECT_EQ(Frame()->PageUrl().toString(), "qrc:/Till/Shell/MainPage.qml");
    // The main page's view model came with it and chose its first screen: no service yet.
    ASSERT_NE(qobject_cast<MainPage*>(Frame()->PageViewModel()), nullptr);
    EXPECT_EQ(MainPage::Singleton(), Frame()->PageViewModel());
    EXPECT_EQ(ctx->Get<ContentFrame>().PageName(), Pages::ServiceSetupPage);
    EXPECT_EQ(activations, 1);
    ASSERT_EQ(Events("ApplicationLaunched"), 1);
    // The launch event has to be the last one recorded, and its property carries the state passed
    // in by Launch.
    EXPECT_EQ(ctx.telemetry->events.back().Property("previousState"), "Terminated");

    // A later launch of the running till keeps its page and only brings the window forward.
    int navigations = 0;
    // Connected after the first launch, so that launch's own page change is not counted.
    QObject::connect(Frame().get(), &RootFrame::pageChanged, [&] { ++navigations; });
    Launch();
    EXPECT_EQ(navigations, 0);
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(Events("ApplicationLaunched"), 2);
    EXPECT_TRUE(failures.empty());
}

TEST_F(LaunchTest, AnUnreadableMinimumShowsTheRefusalPage)
{
    // Has to be provided before the launch, which decides on the page from it. The refusal is
    // recorded as one Exception event, and the window is still activated.
    ctx->Provide(std::make_shared<EmbeddedServerConfig>([] { return QByteArray("{\"minServerVersion\":\"\"}"); }));
    Launch();
    EXPECT_EQ(Frame()->PageName(), RootFrame::ConnectionNotAllowed);
    EXPECT_NE(qobject_cast<ConnectionNotAllowedVM*>(Frame()->PageViewModel()), nullptr);
    EXPECT_EQ(Events("Exception"), 1);
    EXPECT_EQ(activations, 1);
}

TEST_F(LaunchTest, APrelaunchPreparesTheFrameWithoutAPageUntilTheRealLaunch)
{
    Launch(/*prelaunch*/ true);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_FALSE(Frame()->HasPage());
    EXPECT_EQ(activations, 0);
    // The second launch fills the frame the first one prepared; only this one activates the
    // window, hence a count of 1.
    Launch();
    EXPECT_EQ(Frame()->PageName(), RootFrame::MainPage);
    EXPECT_EQ(activations, 1);
}

TEST_F(LaunchTest, AFailedNavigationReachesTheLastChanceHandler)
{
    Launch();
    Frame()->Navigate("NoSuchPage");
    // ASSERT, since the next line reads the first element.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "Failed to load Page NoSuchPage");
    Frame()->navigationFailed(); // what the window reports for a page that does not load
    EXPECT_EQ(failures.size(), 2u);
}
