/*
 * Checks a notification's captions, colours, banner and button actions against a fake dialog host
 * that records what is shown and dismissed. The primary button runs the action it was given and
 * leaves the banner up, while the secondary one dismisses the banner after its own optional
 * action. The ready-made primary actions, for downloading an update and for posting saved work,
 * are tested through the steps they record and their order. Actions are coroutines: RunTask runs
 * one to its end, whereas a command only starts it and the test then waits for the effect. The
 * sign-out countdown runs on a clock and timers moved by hand.
 */
#include "DeploymentFile.h"
#include "ShellTestFixture.h"
#include "TestContext.h"

#include "AutoLogOutDialogVM.h"
#include "Clock.h"
#include "Config.h"
#include "NotificationActions.h"
#include "TestSupport.h"

#include <QSignalSpy>

#include <string>
#include <vector>

namespace {
} // namespace

class Notifications : public ShellTest {
protected:
    // A notification built the way every creator builds one.
    std::shared_ptr<NotificationVM> MakeNotification()
    {
        // In order: content, kind, primary caption, secondary caption, display time in
        // milliseconds, and the host that shows it. The empty primary caption keeps that button
        // hidden until a test sets one.
        return std::make_shared<NotificationVM>("", NotificationTypes::information, "", "Fermer", 5000, fake);
    }
};

TEST_F(Notifications, AButtonIsShownOnlyWhenItsCaptionHasText)
{
    // A caption of spaces only counts as no text, so it hides the button just like an empty one.
    for (auto [caption, visible] : {std::pair{"", false}, std::pair{"   ", false}, std::pair{"Télécharger", true}}) {
        auto n = MakeNotification();
        n->SetPrimaryButtonTitle(QString::fromUtf8(caption));
        n->SetSecondaryButtonTitle(QString::fromUtf8(caption));
        EXPECT_EQ(n->PrimaryButtonVisibility(), visible) << caption;
        EXPECT_EQ(n->SecondaryButtonVisibility(), visible) << caption;
    }
    auto n = MakeNotification();
    // A default QString is null, which Qt keeps apart from an empty string.
    n->SetContent(QString());
    EXPECT_FALSE(n->Content().isNull()); // absent becomes empty
}

TEST_F(Notifications, ColoursAndBannerFollowTheKind)
{
    // Only the error kind changes the colours and only autoLogout changes the banner, so the three
    // rows cover both choices separately.
    struct Case {
        NotificationTypes type;
        const char* background;
        const char* border;
        NotificationBanner banner;
    } cases[] = {
        {NotificationTypes::error, "#f9e8ea", "#cc2230", NotificationBanner::Main},
        {NotificationTypes::information, "#fefefe", "#000000", NotificationBanner::Main},
        {NotificationTypes::autoLogout, "#fefefe", "#000000", NotificationBanner::AutoLogout},
    };
    for (const auto& c : cases) {
        auto n = MakeNotification();
        n->Type = c.type;
        EXPECT_EQ(n->FrameBackground().name(), c.background);
        EXPECT_EQ(n->BorderColor().name(), c.border);
        // QColor::name() leaves the alpha out, so a translucent colour would pass the comparisons
        // above. Opacity therefore has its own check.
        EXPECT_EQ(n->FrameBackground().alpha(), 255);
        n->Show();
        // Must stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(fake->notifications.empty());
        EXPECT_EQ(fake->notifications.back().banner, c.banner);
        EXPECT_EQ(fake->notifications.back().durationMs, 5000);
        n->Dismiss();
        EXPECT_EQ(fake->dismissed.back(), c.banner);
    }
}

TEST_F(Notifications, PrimaryWithoutActionDoesNothingAndAGivenActionRunsWithoutDismissing)
{
    auto n = MakeNotification();
    n->Show();
    // With no action set, the task still has to complete, and the notification stays the current
    // one in the main banner.
    RunTask(n->OnPrimary());
    EXPECT_TRUE(fake->dismissed.empty());
    EXPECT_EQ(fake->Current(NotificationBanner::Main), n);

    // The register keys: the creator gives the navigation itself.
    std::vector<QString> reached;
    for (const QString& target : {Config::GoToWithdraw, Config::GoToDeposit, Config::GoToOpenCashRegister}) {
        // The captures of a coroutine lambda live in the lambda object and not in the coroutine.
        // The action must therefore stay assigned until its task has ended, which RunTask
        // guarantees before the next pass replaces it.
        n->PrimaryAction = [&reached, target]() -> QCoro::Task<void> {
            reached.push_back(target);
            co_return;
        };
        RunTask(n->OnPrimary());
    }
    EXPECT_EQ(reached, (std::vector<QString>{"Faire un retrait", "Faire un dépôt", "Ouvrir la caisse"}));
    EXPECT_TRUE(fake->dismissed.empty());

    // An action may dismiss its own banner.
    n->PrimaryAction = [n]() -> QCoro::Task<void> {
        n->Dismiss();
        co_return;
    };
    // Execute returns without handing back a task, so the dismissal is awaited through its effect.
    n->OnPrimaryCommand()->Execute(QVariant());
    ASSERT_TRUE(WaitUntil([&] { return !fake->dismissed.empty(); }));
    EXPECT_EQ(fake->dismissed, std::vector<NotificationBanner>{NotificationBanner::Main});
    // Without this, the notification and its action would keep each other alive, as the lambda
    // holds a shared pointer to n.
    n->PrimaryAction = nullptr; // the action held its notification
}

TEST_F(Notifications, TheDownloadActionOpensTheLinkUnregistersTheTasksAndEndsTheProcess)
{
    // The configured address decides which links may be opened. The next test uses the same
    // address, with a slash at its end, and sees other hosts refused.
    const DeploymentFile deployment(nlohmann::json{{"updatesUrl", "https://download.example.com"}});
    std::vector<std::string> steps;
    // Replaces the real exit by a recorded step, so that the test process goes on.
    ctx->Provide(std::make_shared<Tools::ApplicationExit>([&] { steps.push_back("exit"); }));
    auto n = MakeNotification();
    n->PrimaryAction = NotificationActions::DownloadLastVersion("https://download.example.com/till-2.0.zip",
                                                                [&] { steps.push_back("unregister"); });
    n->Show();

    n->OnPrimaryCommand()->Execute(QVariant()); // the button starts the action without waiting
    // The wait ends at the first step, while both are expected below, so the unregistering and the
    // exit have to follow each other without a return to the event loop.
    ASSERT_TRUE(WaitUntil([&] { return !steps.empty(); }));
    ASSERT_EQ(launcher->urls.size(), 1u);
    EXPECT_EQ(launcher->urls[0].toString(), "https://download.example.com/till-2.0.zip");
    EXPECT_EQ(steps, (std::vector<std::string>{"unregister", "exit"}));
    EXPECT_TRUE(fake->dismissed.empty()); // the banner is not dismissed by the action
}

TEST_F(Notifications, ADownloadLinkThatIsNotSecureOrElsewhereIsNotOpened)
{
    const DeploymentFile deployment(nlohmann::json{{"updatesUrl", "https://download.example.com/"}});
    auto n = MakeNotification();
    int unregistered = 0;
    // Each link breaks one rule: plain http, a file, no link, a host that merely begins with the
    // allowed name, another host, a user name before the host, a script, and another port.
    for (const char* link :
         {"http://download.example.com/x.zip", "file:///etc/passwd", "", "https://download.example.com.evil.test/x.zip",
          "https://evil.test/x.zip", "https://me@download.example.com/x.zip", "javascript:alert(1)",
          "https://download.example.com:8443/x.zip"}) {
        n->PrimaryAction = NotificationActions::DownloadLastVersion(link, [&] { ++unregistered; });
        RunTask(n->OnPrimary());
    }
    // A refused link stops the whole action: nothing is opened, no task is unregistered and the
    // process does not end.
    EXPECT_TRUE(launcher->urls.empty());
    EXPECT_EQ(unregistered, 0);
    EXPECT_EQ(exits, 0);
}

namespace {
// FailingPost is passed as a plain function and can capture nothing, so it reaches the test's list
// through this pointer. The test sets it before any action runs and clears it before the list goes
// out of scope.
std::vector<std::string>* g_steps = nullptr;

// Notes whether a progress dialog is open and under which title, then fails. The co_return after
// the throw is never reached, but it makes the function a coroutine, so the exception travels in
// the task and not straight to the caller.
QCoro::Task<void> FailingPost()
{
    g_steps->push_back(Tools::DownloadPopup() ? "post under " + Tools::DownloadPopup()->Title().toStdString() : "post");
    throw std::runtime_error("posting failed");
    co_return;
}

NotificationActions::Step FollowUp(std::string name)
{
    // The name is captured by value because the step runs after FollowUp has returned.
    return [name]() -> QCoro::Task<void> {
        g_steps->push_back((Tools::DownloadPopup() ? "follow-up with progress " : "follow-up ") + name);
        co_return;
    };
}
} // namespace

TEST_F(Notifications, SaveActionsPostUnderTheProgressDialogWhateverThePostingAnswers)
{
    std::vector<std::string> steps;
    g_steps = &steps;
    auto n = MakeNotification();

    n->PrimaryAction = NotificationActions::SyncSavedQuotes(&FailingPost, FollowUp("devis"));
    RunTask(n->OnPrimary());
    // The exception from the posting neither escapes the action nor leaves the progress dialog
    // open.
    EXPECT_EQ(fake->OpenProgressCount(), 0);
    n->PrimaryAction = NotificationActions::SyncSavedContact(&FailingPost, FollowUp("contact"));
    RunTask(n->OnPrimary());
    EXPECT_EQ(fake->OpenProgressCount(), 0);

    // Two runs give four entries. Both postings run under the dialog and both follow-ups run in
    // spite of the failure, but the one for quotes still has the progress dialog open, while the
    // one for the contact comes after it has closed.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"post under Synchronisation en cours...", "follow-up with progress devis",
                                        "post under Synchronisation en cours...", "follow-up contact"}));
    EXPECT_TRUE(fake->dismissed.empty());
    g_steps = nullptr;
}

TEST_F(Notifications, SecondaryRunsItsActionThenDismisses)
{
    int restarts = 0;
    auto n = MakeNotification();
    n->Type = NotificationTypes::autoLogout;
    // Without an action the button just dismisses. That makes the first of the two dismissals
    // expected at the end, and the second follows the action.
    n->OnSecondaryCommand()->Execute(QVariant());
    EXPECT_EQ(restarts, 0);
    n->SecondaryAction = [&] { ++restarts; }; // the sign-out warning's "Je suis toujours là"
    n->OnSecondaryCommand()->Execute(QVariant());
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(fake->dismissed,
              (std::vector<NotificationBanner>{NotificationBanner::AutoLogout, NotificationBanner::AutoLogout}));
}

TEST_F(Notifications, TheSignOutCountdownRunsFrom30To0ThenDismisses)
{
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    // The timers share the clock, so Advance fires the ticks and moves the time from which the
    // remaining seconds are computed.
    auto timers = std::make_shared<ManualTimerFactory>(clock);
    ctx->Provide<ITimerFactory>(timers);
    const QDateTime warningBegan = clock->Now();
    const int warningLength = 30;

    auto n = std::make_shared<NotificationVM>(QString(AutoLogOutDialogVM::CountdownText).replace("{0}", "30"),
                                              NotificationTypes::autoLogout, "", "Je suis toujours là", 0, fake);
    // Starts with the text already set, as contentChanged reports only later ones.
    QStringList texts{n->Content()};
    QObject::connect(n.get(), &NotificationVM::contentChanged, [&] { texts << n->Content(); });

    // Creating the countdown shows the notification at once. The function gives the seconds left
    // by the clock: 12 seconds after the start it returns 30 - 12 = 18.
    AutoLogOutDialogVM countdown(n,
                                 [&] { return warningLength - static_cast<int>(warningBegan.secsTo(clock->Now())); });
    ASSERT_EQ(fake->notifications.size(), 1u);
    EXPECT_EQ(fake->notifications[0].banner, NotificationBanner::AutoLogout);

    for (int i = 0; i < 30; ++i) timers->Advance(1000);
    EXPECT_TRUE(fake->dismissed.empty());
    // The first text and one change for each of 30 seconds make 31. It is asserted because the
    // loop below reads up to index 30.
    ASSERT_EQ(texts.size(), 31);
    for (int i = 0; i <= 30; ++i) EXPECT_EQ(texts[i], QString("Déconnexion automatique dans %1 secondes").arg(30 - i));

    // The banner is still up at 0 seconds, as checked above. Only the 31st second, with 30 - 31 =
    // -1 left, dismisses it.
    timers->Advance(1000); // remaining -1
    EXPECT_EQ(fake->dismissed, std::vector<NotificationBanner>{NotificationBanner::AutoLogout});
}
