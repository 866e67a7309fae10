/*
 * Checks that an exception thrown inside a coroutine reaches someone: the context's FailureHandler
 * for work started with Async::Start, the caller for RunTask.
 */
#include "Async.h"
#include "Clock.h"
#include "TestContext.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
QCoro::Task<void> FailAfter(ITimerFactory& timers, int ms)
{
    co_await timers.Delay(ms);
    throw std::runtime_error("late failure");
}
} // namespace

TEST(Async, FailureOfStartedWorkReachesTheHandler)
{
    ManualTimerFactory timers;
    std::exception_ptr caught;
    TestContext ctx;
    ctx->Provide(std::make_shared<Async::FailureHandler>([&](std::exception_ptr ex) { caught = ex; }));
    Async::Start(FailAfter(timers, 100));
    // Time is manual, so the coroutine is still suspended in its delay and throws only during
    // Advance.
    EXPECT_FALSE(caught);
    timers.Advance(100);
    ASSERT_TRUE(caught);
    try {
        std::rethrow_exception(caught);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "late failure");
    }
}

namespace {
QCoro::Task<int> FailNow()
{
    throw std::runtime_error("failed task");
    // Never reached, but its presence makes the function a coroutine, so the throw ends up in the
    // task instead of leaving the call itself.
    co_return 1;
}
} // namespace

TEST(RunTask, RethrowsTheFailureOfTheTask)
{
    EXPECT_THROW(RunTask(FailNow()), std::runtime_error);
}
