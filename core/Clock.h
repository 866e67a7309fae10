#pragma once
// Injectable clock and timers: code that reads the time or waits takes them from here, so that
// tests can fix the time and run a 15-minute wait at once.

#include <QDateTime>
#include <QObject>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class IClock {
public:
    virtual ~IClock() = default;
    // The current moment, in local time with its offset.
    virtual QDateTime Now() const = 0;
    QDateTime UtcNow() const { return Now().toUTC(); }
};

// A restartable timer of the UI thread's event loop.
class ITimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ITimer() override = default;
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    virtual void SetSingleShot(bool singleShot) = 0;
Q_SIGNALS:
    void Tick();
};

class ITimerFactory {
public:
    virtual ~ITimerFactory() = default;
    virtual std::unique_ptr<ITimer> Create() = 0;
    // Completes after `ms` milliseconds without blocking the event loop.
    virtual QCoro::Task<void> Delay(int ms) = 0;
};

// The process-wide clock and timer factory; the system ones unless a test replaced them.
namespace Time {
IClock& Clock();
ITimerFactory& Timers();
void SetClock(std::shared_ptr<IClock> clock);       // nullptr restores the system clock
void SetTimers(std::shared_ptr<ITimerFactory> t);   // nullptr restores the system timers
}

// Test doubles that live here so that every library's tests can use them.

// A clock that stands still until moved.
class FixedClock : public IClock {
public:
    explicit FixedClock(QDateTime now) : now_(std::move(now)) {}
    QDateTime Now() const override { return now_; }
    void Set(QDateTime now) { now_ = std::move(now); }
    void Advance(qint64 ms) { now_ = now_.addMSecs(ms); }
private:
    QDateTime now_;
};

// Timers that fire only when the test advances time; Delay completes on the next Advance that
// passes its deadline. Advancing also moves an attached FixedClock.
class ManualTimerFactory : public ITimerFactory {
public:
    explicit ManualTimerFactory(std::shared_ptr<FixedClock> clock = nullptr);
    ~ManualTimerFactory() override;
    std::unique_ptr<ITimer> Create() override;
    QCoro::Task<void> Delay(int ms) override;
    // Moves time forward by `ms`, firing every timer whose deadline is reached, in order.
    void Advance(qint64 ms);
    qint64 Elapsed() const { return now_; }
    // The total of all Delay calls made so far (what a retry loop waited).
    qint64 DelayedMs() const { return delayed_; }

    struct Impl;
private:
    std::shared_ptr<FixedClock> clock_;
    qint64 now_ = 0;
    qint64 delayed_ = 0;
    std::shared_ptr<Impl> impl_;
    friend class ManualTimer;
};
