/*
 * Drives repeating timers, single-shot timers and awaited delays from one manual factory, where
 * time moves only through Advance and the shared clock moves with it.
 */
#include "Clock.h"
#include "TestContext.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

static QCoro::Task<void> WaitThenSet(ITimerFactory& timers, int ms, bool& flag)
{
    co_await timers.Delay(ms);
    flag = true;
}

TEST(ManualTimers, TimersAndDelaysFireInOrderAsTimeAdvances)
{
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
    ManualTimerFactory timers(clock);
    auto repeating = timers.Create();
    int ticks = 0;
    QObject::connect(repeating.get(), &ITimer::Tick, [&] { ++ticks; });
    repeating->Start(1000);

    bool delayed = false;
    auto waiter = WaitThenSet(timers, 15 * 60 * 1000, delayed);

    timers.Advance(2500);
    // Ticks fall at 1000 and 2000 ms; the remaining 500 ms carry over.
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(delayed);
    timers.Advance(15 * 60 * 1000);
    EXPECT_TRUE(delayed);
    // Only time requested through Delay is counted, not the timer's intervals.
    EXPECT_EQ(timers.DelayedMs(), 15 * 60 * 1000);
    // 10:00 plus 2.5 s plus 15 min.
    EXPECT_EQ(clock->Now(), QDateTime(QDate(2025, 3, 5), QTime(10, 15, 2, 500)));

    auto once = timers.Create();
    once->SetSingleShot(true);
    int onceTicks = 0;
    QObject::connect(once.get(), &ITimer::Tick, [&] { ++onceTicks; });
    once->Start(100);
    timers.Advance(1000);
    EXPECT_EQ(onceTicks, 1);
    EXPECT_FALSE(once->IsActive());
}
