/*
 * Runs named tasks when their timer ticks or when the network returns. A tick goes to Fire, which
 * either marks the entry as due or starts a coroutine around the activation. A run may itself
 * change the list of entries, so no entry is touched once its run has started. The functions at
 * the end fill and empty the registry taken from the context.
 */
#include "BackgroundTasks.h"

#include "Async.h"
#include "Config.h"
#include "Context.h"
#include "ServiceSettings.h"

#include <algorithm>

namespace {

// One running instance of a task: its cancellation and whether it has ended.
struct Instance {
    std::shared_ptr<CancellationSource> cancel = std::make_shared<CancellationSource>();
    bool finished = false;
};

// The parameters are taken by value so that the coroutine frame owns them: UnregisterAll may
// destroy the entry while the activation is still suspended.
QCoro::Task<void> RunInstance(BackgroundActivation activation, QString name, std::shared_ptr<Instance> instance)
{
    std::exception_ptr failure;
    try {
        auto cancel = instance->cancel;
        co_await activation(name, cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    // Set on success and failure alike, before the exception goes on; otherwise IsRunning would
    // stay true and Fire would ignore later ticks.
    instance->finished = true;
    if (failure) std::rethrow_exception(failure);
}

} // namespace

struct BackgroundTaskScheduler::Entry {
    TaskRegistration task;
    std::unique_ptr<ITimer> timer;
    bool due = false; // a period passed while the network could not be reached
    std::shared_ptr<Instance> running;
};

BackgroundTaskScheduler::BackgroundTaskScheduler(ITimerFactory& timers, std::shared_ptr<INetworkState> network,
                                                 BackgroundActivation activation)
    : timers_(timers), network_(std::move(network)), activation_(std::move(activation))
{
    if (network_)
        connect(network_.get(), &INetworkState::internetAvailableChanged, this,
                &BackgroundTaskScheduler::OnNetworkChanged);
}

BackgroundTaskScheduler::~BackgroundTaskScheduler() = default;

std::vector<TaskRegistration> BackgroundTaskScheduler::Registrations() const
{
    std::vector<TaskRegistration> tasks;
    for (const auto& entry : entries_) tasks.push_back(entry->task);
    return tasks;
}

void BackgroundTaskScheduler::Register(const TaskRegistration& task)
{
    std::erase_if(entries_, [&](const auto& entry) { return entry->task.name == task.name; });
    auto entry = std::make_unique<Entry>();
    entry->task = task;
    if (task.trigger == TaskTrigger::Periodic && task.periodMinutes > 0) {
        entry->timer = timers_.Create();
        entry->timer->SetSingleShot(false);
        // This address stays valid when the vector grows, as entries are held by unique_ptr, and
        // the entry owns the timer that uses it.
        Entry* raw = entry.get();
        connect(entry->timer.get(), &ITimer::Tick, this, [this, raw] { Fire(*raw); });
        // The first run comes one full period after registration: a period of 15 gives 15 * 60 *
        // 1000 = 900,000 ms.
        entry->timer->Start(int(task.periodMinutes) * 60 * 1000);
    }
    entries_.push_back(std::move(entry));
}

void BackgroundTaskScheduler::UnregisterAll()
{
    for (const auto& entry : entries_)
        if (entry->running && !entry->running->finished) entry->running->cancel->Cancel();
    entries_.clear();
}

bool BackgroundTaskScheduler::IsRunning(const QString& name) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& entry) {
        return entry->task.name == name && entry->running && !entry->running->finished;
    });
}

void BackgroundTaskScheduler::Fire(Entry& entry)
{
    if (entry.task.internetRequired && network_ && !network_->InternetAvailable()) {
        // Several periods missed offline set the same flag, so they lead to one run. A null
        // network state counts as reachable.
        entry.due = true;
        return;
    }
    entry.due = false;
    // A firing while the last instance still runs joins it, as the platform starts no second one.
    if (entry.running && !entry.running->finished) return;
    // Stored before the start because the coroutine runs at once up to its first suspension, and
    // code in it may already call IsRunning or UnregisterAll.
    entry.running = std::make_shared<Instance>();
    Async::Start(RunInstance(activation_, entry.task.name, entry.running));
}

void BackgroundTaskScheduler::OnNetworkChanged(bool available)
{
    if (!available) return;
    // A run may change the registrations (unregister them all): each due task is found again.
    std::vector<QString> due;
    for (const auto& entry : entries_)
        if (entry->due) due.push_back(entry->task.name);
    for (const auto& name : due) {
        // The flag is checked again along with the name: a run started earlier in this loop may
        // have replaced the entry with a new one that is not due.
        const auto it = std::find_if(entries_.begin(), entries_.end(),
                                     [&](const auto& entry) { return entry->task.name == name && entry->due; });
        if (it != entries_.end()) Fire(**it);
    }
}

namespace Config {

void RegisterAllUnregisteredTasks()
{
    if (!ServiceSettings::GetServiceSettings()) return;
    bool download = false;
    bool toast = false;
    for (const auto& task : Services::Get<IBackgroundTaskRegistry>().Registrations()) {
        if (task.name == downloadDataTask) download = true;
        else if (task.name == toastBackgroundTask) toast = true;
    }
    // Only missing tasks are registered, since Register would replace an existing entry and
    // restart its period.
    if (!download) RegisterDownloadDataTask();
    if (!toast) RegisterToastBackgroundTask();
}

void RegisterDownloadDataTask()
{
    Services::Get<IBackgroundTaskRegistry>().Register(
        {downloadDataTask, TaskTrigger::Periodic, downloadDataTaskMin, /*internetRequired*/ true});
}

void RegisterToastBackgroundTask()
{
    Services::Get<IBackgroundTaskRegistry>().Register({toastBackgroundTask, TaskTrigger::ToastAction, 0, false});
}

void UnregisterAllTasks()
{
    Services::Get<IBackgroundTaskRegistry>().UnregisterAll();
}

} // namespace Config
