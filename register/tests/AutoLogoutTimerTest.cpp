// The automatic sign-out on manual timers: the warning and its countdown for the register's
// delay, the sign-out at its end, and activity (through the application's filter) restarting it.
#include "AutoLogoutTimer.h"

#include "FakeDialogHost.h"
#include "NotificationVM.h"
#include "TestContext.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

class FakeSession : public ISignedInSession {
public:
    bool SomeoneSignedIn() const override { return signedIn; }
    void Disconect() override
    {
        signedIn = false;
        ++signOuts;
    }
    bool signedIn = true;
    int signOuts = 0;
};

class AutoLogout : public ::testing::Test {
protected:
    AutoLogout() { ctx->Provide<IDialogHost>(host); }

    NotificationVM* Warning() const { return host->Current(NotificationBanner::AutoLogout).get(); }
    QString WarningText() const { return Warning() ? Warning()->Content() : QStringLiteral("<none>"); }
    void Advance(qint64 ms)
    {
        timers->Advance(ms);
        QCoreApplication::processEvents();
    }

    TestContext ctx; // first: installed before the rest of the fixture, removed after it
    std::shared_ptr<ManualTimerFactory> timers = ctx.UseManualTime(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    std::shared_ptr<FakeDialogHost> host = std::make_shared<FakeDialogHost>();
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    int delay = 300;
    std::shared_ptr<AutoLogoutTimer> timer = std::make_shared<AutoLogoutTimer>(session, [this] { return delay; });
};

struct DelayCase {
    int delay;
    qint64 warningAfterMs; // -1: never
};

class AutoLogoutDelays : public AutoLogout, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(AutoLogoutDelays, WarnThirtySecondsBeforeAndSignOutAtTheEnd)
{
    delay = GetParam().delay;
    const qint64 warningAt = GetParam().warningAfterMs;
    timer->Initialize();
    if (warningAt < 0) {
        Advance(3600 * 1000);
        timer->RestartTimerAutoLogout();
        Advance(3600 * 1000);
        EXPECT_TRUE(host->notifications.empty());
        EXPECT_EQ(session->signOuts, 0);
        return;
    }
    if (warningAt > 0) {
        Advance(warningAt - 1);
        EXPECT_EQ(Warning(), nullptr);
    }
    Advance(warningAt > 0 ? 1 : 0);
    ASSERT_NE(Warning(), nullptr);
    EXPECT_EQ(WarningText(), "Déconnexion automatique dans 30 secondes");
    EXPECT_EQ(Warning()->SecondaryButtonTitle(), "Je suis toujours là");
    EXPECT_FALSE(Warning()->PrimaryButtonVisibility());
    EXPECT_EQ(host->notifications.back().durationMs, delay * 1000);
    Advance(10 * 1000);
    EXPECT_EQ(WarningText(), "Déconnexion automatique dans 20 secondes");
    Advance(20 * 1000);
    EXPECT_EQ(WarningText(), "Déconnexion automatique dans 0 secondes");
    EXPECT_EQ(session->signOuts, 0);
    Advance(1000); // the 31st second
    EXPECT_EQ(session->signOuts, 1);
    EXPECT_EQ(Warning(), nullptr);
    // Signed out: nothing runs any more, activity included.
    timer->MouseEvent();
    Advance(3600 * 1000);
    EXPECT_EQ(session->signOuts, 1);
    EXPECT_EQ(host->notifications.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Delays, AutoLogoutDelays,
                         ::testing::Values(DelayCase{29, -1}, DelayCase{30, 0}, DelayCase{300, 270 * 1000}),
                         [](const auto& info) { return "Delay" + std::to_string(info.param.delay); });

TEST_F(AutoLogout, ActivityDuringTheWarningRemovesItAndRestartsTheFullPeriod)
{
    delay = 60;
    ActivityFilter filter(timer);
    QCoreApplication::instance()->installEventFilter(&filter);
    QWindow window;

    timer->Initialize();
    Advance(30 * 1000);
    ASSERT_NE(Warning(), nullptr);
    Advance(10 * 1000);

    // A key of code 0 is no activity; a real key is.
    QKeyEvent none(QEvent::KeyPress, 0, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &none);
    EXPECT_NE(Warning(), nullptr);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QCoreApplication::sendEvent(&window, &key);
    EXPECT_EQ(Warning(), nullptr);
    Advance(30 * 1000 - 1);
    EXPECT_EQ(Warning(), nullptr);
    Advance(1);
    ASSERT_NE(Warning(), nullptr);
    EXPECT_EQ(WarningText(), "Déconnexion automatique dans 30 secondes");

    // A pointer move near the end of the countdown.
    Advance(29 * 1000);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    EXPECT_EQ(Warning(), nullptr);
    Advance(30 * 1000 - 1);
    EXPECT_EQ(session->signOuts, 0);

    // "Je suis toujours là" restarts it as well.
    Advance(1);
    ASSERT_NE(Warning(), nullptr);
    Warning()->OnSecondaryCommand()->Execute(QVariant());
    QCoreApplication::processEvents();
    EXPECT_EQ(Warning(), nullptr);
    Advance(60 * 1000);
    EXPECT_EQ(session->signOuts, 0);
    Advance(1000);
    EXPECT_EQ(session->signOuts, 1);
    QCoreApplication::instance()->removeEventFilter(&filter);
}

TEST_F(AutoLogout, AnOpenSynchronisationDelaysTheWarningAndAManualSignOutStopsIt)
{
    delay = 60;
    auto sync = host->PreOpen(ContentDialogTypes::synchronization);
    timer->Initialize();
    Advance(10 * 60 * 1000);
    EXPECT_TRUE(host->notifications.empty());
    EXPECT_EQ(session->signOuts, 0);
    EXPECT_TRUE(sync->IsOpen());

    // Once it has closed the warning comes one period after the last restart.
    sync->Close(ContentDialogResult::None);
    Advance(30 * 1000);
    ASSERT_NE(Warning(), nullptr);

    // Signed out by hand during the warning: the countdown signs nobody out.
    session->signedIn = false;
    Advance(60 * 1000);
    EXPECT_EQ(session->signOuts, 0);

    // Activity before the first sign-in's start starts it once someone is signed in.
    session->signedIn = true;
    auto fresh = std::make_shared<AutoLogoutTimer>(session, [this] { return delay; });
    fresh->MouseEvent();
    Advance(60 * 1000 + 1000);
    EXPECT_EQ(session->signOuts, 1);
}

} // namespace
