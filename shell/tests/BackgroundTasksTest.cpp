/*
 * Runs the task registration of Config and the background scheduler on a manual clock with a fake
 * network. The fixture provides the scheduler as the context's IBackgroundTaskRegistry, so tasks
 * registered through Config land in it. When a task fires, the scheduler calls back into the
 * fixture, which records the run's name and cancellation source. The tests then advance the clock
 * or switch the network and compare the recorded names with what should have run.
 */
#include "BackgroundTasks.h"

#include "Config.h"
#include "ORCRealmConfig.h"
#include "ServiceSettings.h"
#include "TestContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr qint64 kMinute = 60 * 1000;

// What the runs leave behind for the tests. Both vectors grow together, so the same index means
// the same run.
struct Runs {
    std::vector<QString> names;
    std::vector<std::shared_ptr<CancellationSource>> cancels;
    int lengthMs = 0; // how long each run lasts on the manual timers
};

// The body of every run. The name and cancellation source are taken by value because the coroutine
// may outlive its caller's arguments; the two raw pointers must stay valid until the run ends. It
// never looks at its cancellation source, so a cancelled run still waits out its delay and a test
// must read the request from the recorded source.
QCoro::Task<void> RecordRun(Runs* runs, ManualTimerFactory* timers, QString name,
                            std::shared_ptr<CancellationSource> cancel)
{
    runs->names.push_back(name);
    runs->cancels.push_back(cancel);
    if (runs->lengthMs > 0) {
        const int length = runs->lengthMs;
        co_await timers->Delay(length);
    }
}

class BackgroundTasksTest : public ::testing::Test {
protected:
    // The constructor body runs after all members are built, so the scheduler declared last
    // already exists here.
    BackgroundTasksTest() { ctx->Provide<IBackgroundTaskRegistry>(scheduler); }

    // Stores one ServiceSettings record in the master realm, which is what makes
    // RegisterAllUnregisteredTasks start registering.
    void SetUpService()
    {
        auto master = ORCRealmConfig::MasterRealm();
        auto settings = std::make_shared<ServiceSettings>();
        settings->LastModification = QDateTime::currentDateTime();
        master->Write([&] { master->Add(settings); });
    }

    std::vector<QString> Names() const
    {
        std::vector<QString> names;
        for (const auto& task : scheduler->Registrations()) names.push_back(task.name);
        return names;
    }

    TestContext ctx; // first: installed before the rest of the fixture, removed after it
    std::shared_ptr<ManualTimerFactory> timers = ctx.UseManualTime(QDateTime(QDate(2025, 6, 2), QTime(9, 0)));
    std::shared_ptr<FakeNetworkState> network = std::make_shared<FakeNetworkState>();
    Runs runs;
    // Declared last because it uses the timers and the network, and its callback writes to runs;
    // members are destroyed in reverse order, so the fixture lets go of it first.
    std::shared_ptr<BackgroundTaskScheduler> scheduler = std::make_shared<BackgroundTaskScheduler>(
        *timers, network, [this](QString name, std::shared_ptr<CancellationSource> cancel) {
            return RecordRun(&runs, timers.get(), name, cancel);
        });
};

} // namespace

TEST_F(BackgroundTasksTest, TasksAreRegisteredOnceAServiceIsSetUpAndNotAgain)
{
    Config::RegisterAllUnregisteredTasks();
    EXPECT_TRUE(scheduler->Registrations().empty());

    SetUpService();
    Config::RegisterAllUnregisteredTasks();
    EXPECT_EQ(Names(), (std::vector<QString>{"DownloadDataTask", "ToastBackgroundTask"}));

    // A second start with both present registers nothing again: the period goes on from the
    // first registration instead of starting over.
    timers->Advance(10 * kMinute);
    Config::RegisterAllUnregisteredTasks();
    EXPECT_EQ(scheduler->Registrations().size(), 2u);
    // 10 + 5 minutes reach the first firing, counted from the first registration. Had the second
    // call restarted the period, the firing would come at 25 and the list would still be empty.
    timers->Advance(5 * kMinute);
    EXPECT_EQ(runs.names, (std::vector<QString>{"DownloadDataTask"}));
}

TEST_F(BackgroundTasksTest, ANameThatDiffersInLetterCaseDoesNotCount)
{
    SetUpService();
    // Only the exact name counts as present: the lower-case entry does not stop DownloadDataTask
    // from being added at the end, while the exact ToastBackgroundTask is not added twice.
    scheduler->Register({"downloaddatatask", TaskTrigger::ToastAction, 0, false});
    scheduler->Register({"ToastBackgroundTask", TaskTrigger::ToastAction, 0, false});
    Config::RegisterAllUnregisteredTasks();
    EXPECT_EQ(Names(), (std::vector<QString>{"downloaddatatask", "ToastBackgroundTask", "DownloadDataTask"}));
}

TEST_F(BackgroundTasksTest, TheDownloadTaskRunsEveryQuarterHourWhileTheNetworkIsThere)
{
    Config::RegisterDownloadDataTask();
    Config::RegisterToastBackgroundTask();
    timers->Advance(14 * kMinute);
    EXPECT_TRUE(runs.names.empty());
    // Minute 15 brings the first run and minute 30 the second.
    timers->Advance(kMinute);
    timers->Advance(15 * kMinute);
    EXPECT_EQ(runs.names.size(), 2u);

    // Offline, the periods pass without a run; the network back, one run follows at once.
    network->Set(false);
    // Three periods end offline, at 45, 60 and 75 minutes, yet they leave a single run to catch
    // up, not three.
    timers->Advance(45 * kMinute);
    EXPECT_EQ(runs.names.size(), 2u);
    network->Set(true);
    EXPECT_EQ(runs.names.size(), 3u);
    // That run has used up what was missed, so another loss and return of the network with no
    // period in between starts nothing.
    network->Set(false);
    network->Set(true);
    EXPECT_EQ(runs.names.size(), 3u);
    for (const auto& name : runs.names) EXPECT_EQ(name, "DownloadDataTask");
}

TEST_F(BackgroundTasksTest, AFiringDuringALongRunStartsNoSecondInstance)
{
    runs.lengthMs = int(20 * kMinute);
    Config::RegisterDownloadDataTask();
    timers->Advance(15 * kMinute);
    EXPECT_TRUE(scheduler->IsRunning("DownloadDataTask"));
    timers->Advance(15 * kMinute); // the run lasts until 35 min: the firing at 30 joins it
    EXPECT_EQ(runs.names.size(), 1u);
    // Minute 35 ends the run of 20 minutes begun at 15. Had the firing at 30 been queued, a second
    // run would start now and the task would still count as running.
    timers->Advance(5 * kMinute);
    EXPECT_FALSE(scheduler->IsRunning("DownloadDataTask"));
    runs.lengthMs = 0; // the next run ends at once
    timers->Advance(10 * kMinute);
    EXPECT_EQ(runs.names.size(), 2u);
}

TEST_F(BackgroundTasksTest, UnregisteringRemovesEveryTaskAndCancelsTheRunningOne)
{
    // Long enough that a run started at the last firing is still going when the tasks are
    // unregistered.
    runs.lengthMs = int(5 * kMinute);
    Config::RegisterDownloadDataTask();
    Config::RegisterToastBackgroundTask();
    // A name Config does not register itself, to show that unregistering empties the whole
    // registry and not just its own two tasks.
    scheduler->Register({"SomethingElse", TaskTrigger::Periodic, 1, false});
    timers->Advance(15 * kMinute);
    ASSERT_FALSE(runs.cancels.empty());
    const auto running = runs.cancels.back();

    Config::UnregisterAllTasks();
    EXPECT_TRUE(scheduler->Registrations().empty());
    EXPECT_TRUE(running->IsCancellationRequested());
    const auto before = runs.names.size();
    timers->Advance(60 * kMinute);
    EXPECT_EQ(runs.names.size(), before);
}
