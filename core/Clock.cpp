#include "Clock.h"

#include "Context.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <map>
#include <mutex>

namespace {

class SystemClock : public IClock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

class SystemTimer : public ITimer {
public:
    SystemTimer() { connect(&timer_, &QTimer::timeout, this, &ITimer::Tick); }
    void Start(int intervalMs) override { timer_.start(intervalMs); }
    void Stop() override { timer_.stop(); }
    bool IsActive() const override { return timer_.isActive(); }
    void SetSingleShot(bool singleShot) override { timer_.setSingleShot(singleShot); }
private:
    QTimer timer_;
};

class SystemTimerFactory : public ITimerFactory {
public:
    std::unique_ptr<ITimer> Create() override { return std::make_unique<SystemTimer>(); }
    QCoro::Task<void> Delay(int ms) override
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(std::max(ms, 0));
        co_await timer;
    }
};

} // namespace

namespace Time {

std::shared_ptr<IClock> SystemClock()
{
    static const auto clock = std::make_shared<::SystemClock>();
    return clock;
}

std::shared_ptr<ITimerFactory> SystemTimers()
{
    static const auto timers = std::make_shared<SystemTimerFactory>();
    return timers;
}

IClock& Clock()
{
    if (auto clock = Services::Find<IClock>()) return *clock;
    return *SystemClock();
}

ITimerFactory& Timers()
{
    if (auto timers = Services::Find<ITimerFactory>()) return *timers;
    return *SystemTimers();
}

} // namespace Time
