#include "Async.h"

#include "Config.h"
#include "Logs.h"

namespace {

void Report(std::exception_ptr ex)
{
    // A failure while a failure is being reported goes to the error file only, so that a
    // failing handler cannot recurse.
    thread_local bool reporting = false;
    if (reporting) {
        AppendLogEntry(Config::ReadDeepException(ex), Logs::ErrorPrefix);
        return;
    }
    reporting = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{reporting};
    if (const auto handler = Services::Find<Async::FailureHandler>()) {
        (*handler)(ex);
        return;
    }
    AppendLogEntry(Config::ReadDeepException(ex), Logs::ErrorPrefix);
}

QCoro::Task<void> Guarded(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        Report(std::current_exception());
    }
}

} // namespace

namespace Async {

void ReportFailure(std::exception_ptr failure)
{
    Report(failure);
}

void Start(QCoro::Task<void> task)
{
    // The guarded coroutine is eager and owns the task; dropping its handle lets it run on.
    Guarded(std::move(task));
}

} // namespace Async
