#include "Clock.h"

#include <QTimer>
#include <QCoro/QCoroTimer>
#include <QCoro/QCoroSignal>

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

std::mutex g_mutex;
std::shared_ptr<IClock> g_clock;
std::shared_ptr<ITimerFactory> g_timers;

} // namespace

namespace Time {

IClock& Clock()
{
    std::lock_guard lock(g_mutex);
    if (!g_clock) g_clock = std::make_shared<SystemClock>();
    return *g_clock;
}

ITimerFactory& Timers()
{
    std::lock_guard lock(g_mutex);
    if (!g_timers) g_timers = std::make_shared<SystemTimerFactory>();
    return *g_timers;
}

void SetClock(std::shared_ptr<IClock> clock)
{
    std::lock_guard lock(g_mutex);
    g_clock = std::move(clock);
}

void SetTimers(std::shared_ptr<ITimerFactory> t)
{
    std::lock_guard lock(g_mutex);
    g_timers = std::move(t);
}

} // namespace Time

// ---- manual timers ----

class ManualTimer;

struct ManualTimerFactory::Impl {
    std::vector<ManualTimer*> timers;
    // Pending delays: deadline -> objects whose signal completes the waiting coroutine.
    std::multimap<qint64, std::coroutine_handle<>> delays;
};

class ManualTimer : public ITimer {
public:
    ManualTimer(std::shared_ptr<ManualTimerFactory::Impl> impl, const qint64* now)
        : impl_(std::move(impl)), now_(now)
    {
        impl_->timers.push_back(this);
    }
    ~ManualTimer() override
    {
        auto& v = impl_->timers;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    void Start(int intervalMs) override
    {
        interval_ = std::max(intervalMs, 0);
        deadline_ = *now_ + interval_;
        active_ = true;
    }
    void Stop() override { active_ = false; }
    bool IsActive() const override { return active_; }
    void SetSingleShot(bool singleShot) override { singleShot_ = singleShot; }

    qint64 deadline_ = 0;
    int interval_ = 0;
    bool active_ = false;
    bool singleShot_ = false;

    void Fire()
    {
        if (singleShot_) active_ = false;
        else deadline_ += std::max(interval_, 1);
        Q_EMIT Tick();
    }

private:
    std::shared_ptr<ManualTimerFactory::Impl> impl_;
    const qint64* now_;
};

namespace {
// Suspends the awaiting coroutine until Advance reaches its deadline and resumes it directly.
struct ManualDelay {
    ManualTimerFactory::Impl* impl;
    qint64 deadline;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { impl->delays.emplace(deadline, handle); }
    void await_resume() const noexcept {}
};
} // namespace

ManualTimerFactory::ManualTimerFactory(std::shared_ptr<FixedClock> clock)
    : clock_(std::move(clock)), impl_(std::make_shared<Impl>())
{
}

ManualTimerFactory::~ManualTimerFactory() = default;

std::unique_ptr<ITimer> ManualTimerFactory::Create()
{
    return std::make_unique<ManualTimer>(impl_, &now_);
}

QCoro::Task<void> ManualTimerFactory::Delay(int ms)
{
    delayed_ += std::max(ms, 0);
    co_await ManualDelay{impl_.get(), now_ + std::max(ms, 0)};
}

void ManualTimerFactory::Advance(qint64 ms)
{
    const qint64 target = now_ + std::max<qint64>(ms, 0);
    auto impl = impl_;
    for (;;) {
        // Next event: the earliest timer deadline or delay deadline not after the target.
        qint64 next = target + 1;
        ManualTimer* timer = nullptr;
        for (auto* t : impl->timers) {
            if (t->active_ && t->deadline_ <= target && t->deadline_ < next) {
                next = t->deadline_;
                timer = t;
            }
        }
        bool delayFirst = false;
        if (!impl->delays.empty() && impl->delays.begin()->first <= target
            && impl->delays.begin()->first <= next) {
            next = impl->delays.begin()->first;
            delayFirst = true;
        }
        if (next > target) break;
        const qint64 step = next - now_;
        now_ = next;
        if (clock_) clock_->Advance(step);
        if (delayFirst) {
            auto it = impl->delays.begin();
            auto handle = it->second;
            impl->delays.erase(it);
            handle.resume();
        } else {
            timer->Fire();
        }
    }
    if (clock_) clock_->Advance(target - now_);
    now_ = target;
}

