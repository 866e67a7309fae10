#include "QuitGuard.h"

#include "FakeDialogHost.h"
#include "TestContext.h"

#include <QCloseEvent>
#include <QObject>
#include <gtest/gtest.h>

TEST(QuitGuard, AWindowCloseDuringASynchronisationWaitsForItsEndThenCloses)
{
    TestContext ctx;
    auto timers = ctx.UseManualTime(QDateTime(QDate(2026, 3, 12), QTime(10, 0)));
    auto dialogs = std::make_shared<FakeDialogHost>();
    ctx->Provide<IDialogHost>(dialogs);
    bool busy = false;
    int closes = 0;
    QuitGuard guard([&] { return busy; }, [&] { ++closes; }, *timers, 500);
    QObject window;
    window.installEventFilter(&guard);

    // Nothing runs: the window closes at once.
    QCloseEvent idle;
    EXPECT_FALSE(guard.eventFilter(&window, &idle));
    EXPECT_TRUE(guard.RequestClose());

    // A run is under way: the close is refused and the salesperson told, once.
    busy = true;
    QCloseEvent during;
    EXPECT_TRUE(guard.eventFilter(&window, &during));
    EXPECT_FALSE(during.isAccepted());
    EXPECT_FALSE(guard.RequestClose());
    ASSERT_EQ(dialogs->notifications.size(), 1u);
    EXPECT_EQ(dialogs->notifications[0].notification->Content(), QuitGuard::ClosingAfterSync);
    timers->Advance(2000);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(guard.Waiting());

    // The run ended: the window closes by itself, once.
    busy = false;
    timers->Advance(500);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(guard.Waiting());
    timers->Advance(5000);
    EXPECT_EQ(closes, 1);

    // The application's own exit: at once when idle, after the run otherwise.
    guard.Exit();
    EXPECT_EQ(closes, 2);
    busy = true;
    guard.Exit();
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(dialogs->notifications.size(), 2u);
    busy = false;
    timers->Advance(500);
    EXPECT_EQ(closes, 3);
}
