#include "TestContext.h"
#include "ShellTestFixture.h"

#include "AutoLogOutDialogVM.h"
#include "Clock.h"
#include "Config.h"
#include "TestSupport.h"

#include <QSignalSpy>

#include <string>
#include <vector>

namespace {
// A notification built the way every creator builds one.
std::shared_ptr<NotificationVM> MakeNotification()
{
    return std::make_shared<NotificationVM>("", NotificationTypes::information, "", "Fermer", 5000);
}
} // namespace

class Notifications : public ShellTest {};

TEST_F(Notifications, AButtonIsShownOnlyWhenItsCaptionHasText)
{
    for (auto [caption, visible] : {std::pair{"", false}, std::pair{"   ", false}, std::pair{"Télécharger", true}}) {
        auto n = MakeNotification();
        n->SetPrimaryButtonTitle(QString::fromUtf8(caption));
        n->SetSecondaryButtonTitle(QString::fromUtf8(caption));
        EXPECT_EQ(n->PrimaryButtonVisibility(), visible) << caption;
        EXPECT_EQ(n->SecondaryButtonVisibility(), visible) << caption;
    }
    auto n = MakeNotification();
    n->SetContent(QString());
    EXPECT_FALSE(n->Content().isNull()); // absent becomes empty
}

TEST_F(Notifications, ColoursAndBannerFollowTheKind)
{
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
        EXPECT_EQ(n->FrameBackground().alpha(), 255);
        n->Show();
        ASSERT_FALSE(fake->notifications.empty());
        EXPECT_EQ(fake->notifications.back().banner, c.banner);
        EXPECT_EQ(fake->notifications.back().durationMs, 5000);
        n->Dismiss();
        EXPECT_EQ(fake->dismissed.back(), c.banner);
    }
}

TEST_F(Notifications, PrimaryWithoutArgumentsDoesNothingAndAnUnknownKeyDismisses)
{
    auto n = MakeNotification();
    n->Show();
    RunTask(n->OnPrimary());
    EXPECT_TRUE(fake->dismissed.empty());
    EXPECT_EQ(fake->Current(NotificationBanner::Main), n);

    n->PrimaryArguments = NotificationArguments{"downloadLastVersion", "https://example.com/x"}; // letter case counts
    RunTask(n->OnPrimary());
    EXPECT_EQ(fake->dismissed, std::vector<NotificationBanner>{NotificationBanner::Main});
    EXPECT_TRUE(launcher->urls.empty());
    EXPECT_EQ(exits, 0);
}

TEST_F(Notifications, TheDownloadKeyOpensTheLinkUnregistersTheTasksAndEndsTheProcess)
{
    std::vector<std::string> steps;
    NotificationVM::SetUnregisterAllTasks([&] { steps.push_back("unregister"); });
    ctx->Provide(std::make_shared<Tools::ApplicationExit>([&] { steps.push_back("exit"); }));
    auto n = MakeNotification();
    n->PrimaryArguments = NotificationArguments{Config::downlaodlastversionKey, "https://download.example.com/till-2.0.zip"};
    n->Show();

    n->OnPrimaryCommand()->Execute(QVariant()); // the button starts the action without waiting
    ASSERT_TRUE(WaitUntil([&] { return !steps.empty(); }));
    ASSERT_EQ(launcher->urls.size(), 1u);
    EXPECT_EQ(launcher->urls[0].toString(), "https://download.example.com/till-2.0.zip");
    EXPECT_EQ(steps, (std::vector<std::string>{"unregister", "exit"}));
    EXPECT_TRUE(fake->dismissed.empty()); // the banner is not dismissed by the action
}

TEST_F(Notifications, ADownloadLinkThatIsNotSecureIsNotOpened)
{
    auto n = MakeNotification();
    for (const char* link : {"http://download.example.com/x.zip", "file:///etc/passwd", ""}) {
        n->PrimaryArguments = NotificationArguments{Config::downlaodlastversionKey, link};
        RunTask(n->OnPrimary());
    }
    EXPECT_TRUE(launcher->urls.empty());
    EXPECT_EQ(exits, 0);
}

TEST_F(Notifications, RegisterKeysRunTheirRegisteredTargets)
{
    std::vector<QString> reached;
    for (const QString& key : {Config::GoToWithdraw, Config::GoToDeposit, Config::GoToOpenCashRegister})
        NotificationVM::SetPrimaryAction(key, [&reached, key](QVariant value) -> QCoro::Task<void> {
            reached.push_back(key + "=" + value.toString());
            co_return;
        });
    auto n = MakeNotification();
    for (const QString& key : {Config::GoToWithdraw, Config::GoToDeposit, Config::GoToOpenCashRegister}) {
        n->PrimaryArguments = NotificationArguments{key, "v"};
        RunTask(n->OnPrimary());
    }
    EXPECT_EQ(reached, (std::vector<QString>{"Faire un retrait=v", "Faire un dépôt=v", "Ouvrir la caisse=v"}));
    EXPECT_TRUE(fake->dismissed.empty());

    NotificationVM::ResetHooks(); // a key whose target is not registered does nothing
    RunTask(n->OnPrimary());
    EXPECT_TRUE(fake->dismissed.empty());
}

namespace {
std::vector<std::string>* g_steps = nullptr;

QCoro::Task<void> FailingPost()
{
    g_steps->push_back(Tools::DownloadPopup() ? "post under " + Tools::DownloadPopup()->Title().toStdString() : "post");
    throw std::runtime_error("posting failed");
    co_return;
}

QCoro::Task<void> FollowUp(QVariant value)
{
    g_steps->push_back((Tools::DownloadPopup() ? "follow-up with progress " : "follow-up ") + value.toString().toStdString());
    co_return;
}
} // namespace

TEST_F(Notifications, SaveKeysPostUnderTheProgressDialogWhateverThePostingAnswers)
{
    std::vector<std::string> steps;
    g_steps = &steps;
    NotificationVM::SetPostWaitingRecords(&FailingPost);
    NotificationVM::SetPrimaryAction(Config::QuoteNotSync, &FollowUp);
    NotificationVM::SetPrimaryAction(Config::ContactNotSynced, &FollowUp);
    auto n = MakeNotification();

    n->PrimaryArguments = NotificationArguments{Config::QuoteNotSync, "devis"};
    RunTask(n->OnPrimary());
    EXPECT_EQ(fake->OpenProgressCount(), 0);
    n->PrimaryArguments = NotificationArguments{Config::ContactNotSynced, "contact"};
    RunTask(n->OnPrimary());
    EXPECT_EQ(fake->OpenProgressCount(), 0);

    EXPECT_EQ(steps, (std::vector<std::string>{"post under Synchronisation en cours...", "follow-up with progress devis",
                                               "post under Synchronisation en cours...", "follow-up contact"}));
    EXPECT_TRUE(fake->dismissed.empty());
    g_steps = nullptr;
}

TEST_F(Notifications, SecondaryRestartsTheSignOutCountdownOnlyForItsKey)
{
    int restarts = 0;
    NotificationVM::SetRestartAutoLogout([&] { ++restarts; });
    auto n = MakeNotification();
    n->Type = NotificationTypes::autoLogout;
    n->OnSecondaryCommand()->Execute(QVariant());
    EXPECT_EQ(restarts, 0);
    n->SecondaryArguments = NotificationArguments{Config::InAppNotifAutoLogoutKey, QVariant()};
    n->OnSecondaryCommand()->Execute(QVariant());
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(fake->dismissed,
              (std::vector<NotificationBanner>{NotificationBanner::AutoLogout, NotificationBanner::AutoLogout}));
}

TEST_F(Notifications, TheSignOutCountdownRunsFrom30To0ThenDismisses)
{
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    auto timers = std::make_shared<ManualTimerFactory>(clock);
    ctx->Provide<ITimerFactory>(timers);
    const QDateTime warningBegan = clock->Now();
    const int warningLength = 30;

    auto n = std::make_shared<NotificationVM>(QString(AutoLogOutDialogVM::CountdownText).replace("{0}", "30"),
                                              NotificationTypes::autoLogout, "", "Je suis toujours là", 0);
    n->SecondaryArguments = NotificationArguments{Config::InAppNotifAutoLogoutKey, QVariant()};
    QStringList texts{n->Content()};
    QObject::connect(n.get(), &NotificationVM::ContentChanged, [&] { texts << n->Content(); });

    AutoLogOutDialogVM countdown(n, [&] {
        return warningLength - static_cast<int>(warningBegan.secsTo(clock->Now()));
    });
    ASSERT_EQ(fake->notifications.size(), 1u);
    EXPECT_EQ(fake->notifications[0].banner, NotificationBanner::AutoLogout);

    for (int i = 0; i < 30; ++i) timers->Advance(1000);
    EXPECT_TRUE(fake->dismissed.empty());
    ASSERT_EQ(texts.size(), 31);
    for (int i = 0; i <= 30; ++i)
        EXPECT_EQ(texts[i], QString("Déconnexion automatique dans %1 secondes").arg(30 - i));

    timers->Advance(1000); // remaining -1
    EXPECT_EQ(fake->dismissed, std::vector<NotificationBanner>{NotificationBanner::AutoLogout});
}
