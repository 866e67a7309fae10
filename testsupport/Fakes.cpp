/*
 * Implements timers and delays that move by hand, and two credential stores. Each ManualTimer
 * registers its address in a shared Impl, and each awaited Delay leaves its coroutine handle there
 * under a deadline in milliseconds. Advance walks from deadline to deadline, setting the time
 * first and then firing the timer or resuming the coroutine on the caller's stack. One store works
 * on a map; the other counts each call and throws.
 */
#include "Fakes.h"

#include <algorithm>
#include <exception>
#include <coroutine>
#include <map>

class ManualTimer;

struct ManualTimerFactory::Impl {
    // Not owned: a timer belongs to the caller of Create and takes itself out in its destructor.
    std::vector<ManualTimer*> timers;
    // Pending delays: deadline -> objects whose signal completes the waiting coroutine.
    std::multimap<qint64, std::coroutine_handle<>> delays;
};

class ManualTimer : public ITimer {
public:
    // Sharing impl lets a timer that outlives the factory still unregister. The now pointer leads
    // into the factory, so Start needs the factory alive.
    ManualTimer(std::shared_ptr<ManualTimerFactory::Impl> impl, const qint64* now) : impl_(std::move(impl)), now_(now)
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
        // The state is settled before Tick, so a slot that calls Stop or Start has the last word.
        // A repeating timer moves on by at least 1 ms, as an interval of 0 would keep Advance at
        // the same deadline for ever.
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
    // A multimap keeps equal deadlines in order of insertion, so such delays resume in the order
    // they were awaited.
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
    // Even Delay(0) suspends; Advance(0) is enough to resume it.
    co_await ManualDelay{impl_.get(), now_ + std::max(ms, 0)};
}

void ManualTimerFactory::Advance(qint64 ms)
{
    // With a repeating 40 ms timer and a 100 ms delay, both begun at 0, Advance(100) fires at 40
    // and 80 and resumes the delay at 100.
    const qint64 target = now_ + std::max<qint64>(ms, 0);
    auto impl = impl_;
    for (;;) {
        // Next event: the earliest timer deadline or delay deadline not after the target.
        qint64 next = target + 1;
        ManualTimer* timer = nullptr;
        // Searched afresh for each event, because the code just run may have created, stopped or
        // destroyed timers.
        for (auto* t : impl->timers) {
            if (t->active_ && t->deadline_ <= target && t->deadline_ < next) {
                next = t->deadline_;
                timer = t;
            }
        }
        bool delayFirst = false;
        // The <= lets a delay go before a timer with the same deadline.
        if (!impl->delays.empty() && impl->delays.begin()->first <= target && impl->delays.begin()->first <= next) {
            next = impl->delays.begin()->first;
            delayFirst = true;
        }
        if (next > target) break;
        const qint64 step = next - now_;
        now_ = next;
        // The clock moves before the callback, which therefore reads the time of its own deadline.
        if (clock_) clock_->Advance(step);
        if (delayFirst) {
            auto it = impl->delays.begin();
            auto handle = it->second;
            // Erased before resuming, since the coroutine may await another delay at once and
            // change the map.
            impl->delays.erase(it);
            handle.resume();
        } else {
            timer->Fire();
        }
    }
    if (clock_) clock_->Advance(target - now_);
    now_ = target;
}

QCoro::Task<std::optional<QString>> MemoryCredentialStore::Read(QString key)
{
    const auto it = secrets.find(key);
    if (it == secrets.end()) co_return std::nullopt;
    co_return std::optional<QString>(it->second); // a copy: co_return may move from an lvalue
}

QCoro::Task<void> MemoryCredentialStore::Write(QString key, QString secret)
{
    secrets[key] = secret;
    co_return;
}

QCoro::Task<void> MemoryCredentialStore::Remove(QString key)
{
    secrets.erase(key);
    co_return;
}

namespace {
// QKeychain::OtherError, with the text QtKeychain gives when nothing on the bus keeps secrets.
std::exception_ptr NoSecretService()
{
    return Credentials::KeychainFailure(7, QStringLiteral("Unknown error"));
}
} // namespace

QCoro::Task<std::optional<QString>> UnavailableCredentialStore::Read(QString)
{
    ++calls;
    std::rethrow_exception(NoSecretService());
    // Not reached, but co_return makes this function a coroutine, so the exception is kept in the
    // task and surfaces where it is awaited.
    co_return std::nullopt;
}

QCoro::Task<void> UnavailableCredentialStore::Write(QString, QString)
{
    ++calls;
    std::rethrow_exception(NoSecretService());
    co_return;
}

QCoro::Task<void> UnavailableCredentialStore::Remove(QString)
{
    ++calls;
    std::rethrow_exception(NoSecretService());
    co_return;
}
