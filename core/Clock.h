#pragma once
// Injectable clock and timers: code that reads the time or waits takes them from here, so that
// tests can fix the time and run a 15-minute wait at once.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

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

// The clock and timer factory of the installed context; the system ones when it has none.
namespace Time {
IClock& Clock();
ITimerFactory& Timers();
std::shared_ptr<IClock> SystemClock();
std::shared_ptr<ITimerFactory> SystemTimers();
} // namespace Time
