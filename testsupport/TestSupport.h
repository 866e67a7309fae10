#pragma once
// Small helpers for tests.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QString>
#include <QTemporaryDir>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

// How long RunTask waits for a coroutine by default: far longer than any test's work, so that
// a coroutine that never ends (a dialog nobody answers) fails its test instead of hanging it.
inline constexpr int kRunTaskTimeoutMs = 60000;

// What RunTask throws when the coroutine has not finished in time.
struct TaskTimeout : std::runtime_error {
    explicit TaskTimeout(int ms) : std::runtime_error("the coroutine did not finish within " + std::to_string(ms) + " ms") {}
};

namespace detail {
// The outcome of a coroutine run by RunTask, shared with the coroutine so that one left
// unfinished after a time-out writes into live memory if it ends later.
template <typename T>
struct TaskOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    QEventLoop* loop = nullptr;
};

// waitFor never returns when the awaited task throws: catch inside a coroutine instead and
// rethrow once the loop is done.
template <typename T, typename R>
QCoro::Task<void> Drive(QCoro::Task<R> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<R>) {
            co_await std::move(task);
            outcome->value.emplace();
        } else {
            R result = co_await std::move(task);
            outcome->value.emplace(std::move(result));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop) outcome->loop->quit();
}

template <typename T, typename R>
T Run(QCoro::Task<R> task, int timeoutMs)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    // Started at once; when it is left unfinished, destroying its handle here lets it finish
    // (or stay suspended) on its own.
    auto driver = Drive<T>(std::move(task), outcome);
    if (!outcome->done) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->done) throw TaskTimeout(timeoutMs);
    if (outcome->error) std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

struct Nothing {};
} // namespace detail

// Runs a coroutine to completion on a nested event loop and returns its result; a failure of
// the coroutine is thrown here, and so is TaskTimeout when it has not finished in `timeoutMs`.
template <typename T>
T RunTask(QCoro::Task<T> task, int timeoutMs = kRunTaskTimeoutMs)
{
    return detail::Run<T>(std::move(task), timeoutMs);
}
inline void RunTask(QCoro::Task<void> task, int timeoutMs = kRunTaskTimeoutMs)
{
    detail::Run<detail::Nothing>(std::move(task), timeoutMs);
}

// Processes events until `done` answers true or `timeoutMs` passes; answers `done()`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// A temporary folder removed at the end of the test.
class TempFolder {
public:
    TempFolder();
    QString Path() const { return dir_.path(); }
    QString File(const QString& name) const { return dir_.filePath(name); }
private:
    QTemporaryDir dir_;
};
