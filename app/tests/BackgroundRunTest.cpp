/*
 * Drives App::BackgroundRun with a scripted posting and download in place of the real ones, and
 * checks what it leaves behind: calls, telemetry events, the error file and the lock. A run takes
 * Config::taskRunning, posts, downloads only if the posting succeeded and was not cancelled, then
 * gives the lock back. Each test sets the Script, calls Run and reads the counters. The last test
 * goes through the assembled till instead, where a timer starts the run.
 */
#include "App.h"
#include "AssembledTill.h"
#include "BackgroundTasks.h"
#include "Config.h"
#include "Logs.h"
#include "TestContext.h"

#include <QFile>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

// An exception with `depth` exceptions nested below it, "level 0" outermost.
std::exception_ptr Chain(int depth, int level = 0)
{
    // Built from the inside out: the deepest level is thrown plain, and each level above rethrows
    // the one below so that throw_with_nested can attach it. Chain(2) gives "level 0" holding
    // "level 1" holding "level 2", three exceptions in all.
    try {
        if (level == depth) throw std::runtime_error("level " + std::to_string(level));
        try {
            std::rethrow_exception(Chain(depth, level + 1));
        } catch (...) {
            std::throw_with_nested(std::runtime_error("level " + std::to_string(level)));
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

struct Script {
    std::optional<bool> posted = true; // none: posting throws `failure`
    std::exception_ptr failure;
    bool downloaded = true;
    int postCalls = 0;
    std::vector<int> downloadTimeouts;
};

// A free coroutine taking a pointer, so that its frame holds its own copy of that pointer and does
// not depend on the captures of the lambda that started it.
QCoro::Task<bool> Post(Script* script)
{
    // Counted before the throw, so a failed posting counts as a call too.
    ++script->postCalls;
    if (!script->posted) std::rethrow_exception(script->failure);
    co_return *script->posted;
}

QCoro::Task<bool> Download(Script* script, int timeout)
{
    script->downloadTimeouts.push_back(timeout);
    co_return script->downloaded;
}

class BackgroundRunTest : public ::testing::Test {
protected:
    BackgroundRunTest()
    {
        ctx->Provide<IClock>(std::make_shared<FixedClock>(QDateTime(QDate(2025, 3, 5), QTime(9, 0))));
        ctx->Provide(std::make_shared<BackgroundPosting>([this] { return Post(&script); }));
        ctx->Provide(std::make_shared<BackgroundDownload>([this](int timeout) { return Download(&script, timeout); }));
        // The lock outlives a single test, so it is set up at both ends of the fixture; one left
        // held by a failed assertion should not block the next test.
        Config::CreateLocks();
    }
    ~BackgroundRunTest() override { Config::CreateLocks(); }

    // Without `cancel` the run cannot be cancelled. `ended` counts the calls of the callback given
    // to the run.
    void Run(const QString& task = Config::downloadDataTask, std::shared_ptr<CancellationSource> cancel = nullptr)
    {
        RunTask(App::BackgroundRun(task, cancel, [this] { ++ended; }));
    }
    std::vector<QString> Events() const
    {
        std::vector<QString> names;
        for (const auto& e : ctx.telemetry->events) names.push_back(e.name);
        return names;
    }
    QString ErrorFile() const
    {
        QFile log(ctx.dataFolder.File("ZiduvaZodadezi_05032025.txt"));
        // No file reads as empty text, so comparing with "" checks that nothing was logged.
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    TestContext ctx; // first: installed before the rest of the fixture, removed after it
    Script script;
    int ended = 0;
};

const QString kStarted = "BackgroundSynchronizationStarted";
const QString kFinished = "BackgroundSynchronizationFinished";

} // namespace

TEST_F(BackgroundRunTest, PostingThenDownloadWithTheirEventsAndTheLockGivenBack)
{
    const struct {
        bool posted;
        bool downloaded;
        std::vector<int> downloads;
        std::vector<QString> events;
    } cases[] = {
        {true, true, {60}, {kStarted, kFinished}},
        {true, false, {60}, {kStarted, kFinished}}, // a failed download still finishes the run
        {false, true, {}, {kStarted}},              // nothing is downloaded after a failed posting
    };
    for (const auto& c : cases) {
        // Resets the counters in place: the lambdas of the fixture reach this same object, so they
        // see the new values.
        script = Script();
        script.posted = c.posted;
        script.downloaded = c.downloaded;
        ctx.telemetry->events.clear();
        ended = 0;
        Run();
        EXPECT_EQ(script.postCalls, 1);
        EXPECT_EQ(script.downloadTimeouts, c.downloads);
        EXPECT_EQ(Events(), c.events);
        // The callback comes even after a refused posting, although the finished event does not.
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(Config::taskRunning.IsHeld());
    }
    EXPECT_EQ(ErrorFile(), "");
}

TEST_F(BackgroundRunTest, ALockHeldElsewhereOrAnotherTaskDoesNothing)
{
    // TryAcquire without an argument takes the lock for the user interface, as the check by holder
    // below shows.
    ASSERT_TRUE(Config::taskRunning.TryAcquire()); // the order screen
    Run();
    EXPECT_TRUE(Config::taskRunning.IsHeldBy(LockHolder::UserInterface));
    Config::taskRunning.Release();
    // The lock is free from here on, so it is the task name alone that stops these two runs.
    Run(Config::toastBackgroundTask);
    Run(QString());
    EXPECT_EQ(script.postCalls, 0);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(Config::taskRunning.IsHeld());
}

TEST_F(BackgroundRunTest, AFailureIsWrittenToTheErrorFileAndFreesTheLock)
{
    script.posted.reset();
    script.failure = std::make_exception_ptr(std::runtime_error("boom"));
    Run();
    EXPECT_EQ(ErrorFile(), "\n05/03/2025 09:00:00 :: OnBackgroundActivated catch : e.Message:boom\ne.StackTrace:");
    // A posting that throws skips the end callback, unlike one that returns false.
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(Events(), std::vector<QString>{kStarted});
    EXPECT_FALSE(Config::taskRunning.IsHeld());

    // The next run takes the lock again.
    script.posted = true;
    Run();
    EXPECT_EQ(ended, 1);
}

TEST_F(BackgroundRunTest, TwelveInnerExceptionsGiveTenSections)
{
    script.posted.reset();
    // Thirteen exceptions, "level 0" to "level 12". The outermost goes under "e.Message" and the
    // sections stop after ten, so levels 1 to 10 are written and 11 and 12 are dropped.
    script.failure = Chain(12);
    Run();
    const QString entry = ErrorFile();
    EXPECT_TRUE(entry.contains("OnBackgroundActivated catch : e.Message:level 0\ne.StackTrace:"));
    EXPECT_EQ(entry.count("InnerException.Message:"), 10);
    EXPECT_TRUE(entry.contains("InnerException.Message:level 10\n"));
    EXPECT_FALSE(entry.contains("level 11"));
}

TEST_F(BackgroundRunTest, ACancelledRunDownloadsNothingAfterItsPosting)
{
    auto cancel = std::make_shared<CancellationSource>();
    // Cancelled before the run starts: the posting still happens once, and only the download is
    // left out.
    cancel->Cancel();
    Run(Config::downloadDataTask, cancel);
    EXPECT_EQ(script.postCalls, 1);
    EXPECT_TRUE(script.downloadTimeouts.empty());
    EXPECT_FALSE(Config::taskRunning.IsHeld());
}

TEST_F(BackgroundRunTest, AnUnhandledUserInterfaceExceptionLeavesTheBackgroundRunItsLock)
{
    ASSERT_TRUE(Config::taskRunning.TryAcquire(LockHolder::Background));
    // HandleUnhandled frees the lock only when the user interface holds it; the second half shows
    // that case. It also accepts having no display function.
    App::HandleUnhandled(std::make_exception_ptr(std::runtime_error("ui")), nullptr);
    EXPECT_TRUE(Config::taskRunning.IsHeldBy(LockHolder::Background));
    Config::taskRunning.Release();

    ASSERT_TRUE(Config::taskRunning.TryAcquire(LockHolder::UserInterface));
    App::HandleUnhandled(std::make_exception_ptr(std::runtime_error("ui")), nullptr);
    EXPECT_FALSE(Config::taskRunning.IsHeld());
}

// The till as main() assembles it runs its registered download task in the process: the
// scheduler's firing reaches the background run.
TEST(AssembledBackgroundRun, TheDownloadTaskFiresIntoTheBackgroundRun)
{
    TestContext ctx;
    std::shared_ptr<ManualTimerFactory> timers;
    // The manual clock and timers must be in place before ConnectServices, so that the till's own
    // scheduler works with them.
    AssembleTill(ctx, nullptr, [&] { timers = ctx.UseManualTime(QDateTime(QDate(2025, 3, 5), QTime(9, 0))); });
    Script script;
    ctx->Provide(std::make_shared<BackgroundPosting>([&script] { return Post(&script); }));
    ctx->Provide(
        std::make_shared<BackgroundDownload>([&script](int timeout) { return Download(&script, timeout); }));
    auto& registry = ctx->Get<IBackgroundTaskRegistry>();
    ASSERT_NE(dynamic_cast<BackgroundTaskScheduler*>(&registry), nullptr); // the till's own
    registry.Register({Config::downloadDataTask, TaskTrigger::Periodic, 15, /*internetRequired*/ false});
    // One whole period of 15 minutes, 900,000 ms, which makes the task fire once.
    timers->Advance(15 * 60 * 1000);
    EXPECT_TRUE(WaitUntil([&] { return script.downloadTimeouts.size() == 1; }));
    EXPECT_EQ(script.postCalls, 1);
    // No new firing after this, and the wait for the lock lets the current run finish before
    // `script`, which it points to, goes out of scope.
    registry.UnregisterAll();
    EXPECT_TRUE(WaitUntil([] { return !Config::taskRunning.IsHeld(); }));
}
