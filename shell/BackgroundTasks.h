#pragma once
// The till's background tasks: an in-process scheduler in place of the platform's task service.
// A task is registered by name with its trigger; a periodic task gets a timer of the injectable
// factory and, when it needs the network, runs only while the network can be reached (a period
// that passes offline runs the task once the network is back). A firing hands the task's name
// to the application's background activation. Registrations live as long as the process; the
// main window registers the missing ones at every start.

#include "Cancellation.h"
#include "Clock.h"
#include "NetworkState.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

enum class TaskTrigger {
    Periodic,    // every `periodMinutes`, repeating
    ToastAction, // an action of one of the till's notifications
};

struct TaskRegistration {
    QString name;
    TaskTrigger trigger = TaskTrigger::Periodic;
    unsigned periodMinutes = 0;    // Periodic only
    bool internetRequired = false; // runs only while the network can be reached
};

// The end of a background synchronisation run as the pages see it (the quote list refreshes on
// it, so that quotes downloaded behind its back appear): raised after every run that got the lock
// and ended normally. One per context.
class BackgroundTaskEvents : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void Ended();
};

class IBackgroundTaskRegistry {
public:
    virtual ~IBackgroundTaskRegistry() = default;
    virtual std::vector<TaskRegistration> Registrations() const = 0;
    // Registers a task; one already registered under exactly that name is replaced.
    virtual void Register(const TaskRegistration& task) = 0;
    // Removes every registration, whatever its name, and asks running instances to stop.
    virtual void UnregisterAll() = 0;
};

// What a firing runs: the application's background activation, given the task's name and the
// cancellation source of this instance (cancelled when the tasks are unregistered).
using BackgroundActivation = std::function<QCoro::Task<void>(QString taskName,
                                                             std::shared_ptr<CancellationSource> cancel)>;

class BackgroundTaskScheduler : public QObject, public IBackgroundTaskRegistry {
    Q_OBJECT
public:
    BackgroundTaskScheduler(ITimerFactory& timers, std::shared_ptr<INetworkState> network,
                            BackgroundActivation activation);
    ~BackgroundTaskScheduler() override;

    std::vector<TaskRegistration> Registrations() const override;
    void Register(const TaskRegistration& task) override;
    void UnregisterAll() override;

    // Whether an instance of the task is running now.
    bool IsRunning(const QString& name) const;

private:
    struct Entry;
    void Fire(Entry& entry);
    void OnNetworkChanged(bool available);

    ITimerFactory& timers_;
    std::shared_ptr<INetworkState> network_;
    BackgroundActivation activation_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

// The task operations of the till, on the context's IBackgroundTaskRegistry.
namespace Config {
// Registers "DownloadDataTask" and "ToastBackgroundTask" when missing (names compared exactly),
// only when a service is set up.
void RegisterAllUnregisteredTasks();
// "DownloadDataTask": every downloadDataTaskMin minutes, while the network can be reached.
void RegisterDownloadDataTask();
// "ToastBackgroundTask": on a notification action.
void RegisterToastBackgroundTask();
// Removes every task of the till and stops running instances.
void UnregisterAllTasks();
} // namespace Config
