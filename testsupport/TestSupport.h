#pragma once
// Small helpers for tests.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <exception>
#include <functional>
#include <optional>

namespace detail {
// waitFor never returns when the awaited task throws: catch inside a coroutine instead and
// rethrow once the loop is done.
template <typename T>
QCoro::Task<std::optional<T>> Capture(QCoro::Task<T> task, std::exception_ptr& error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return std::nullopt;
}
inline QCoro::Task<bool> CaptureVoid(QCoro::Task<void> task, std::exception_ptr& error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

// Runs a coroutine to completion on a nested event loop and returns its result; a failure of
// the coroutine is thrown here.
template <typename T>
T RunTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    auto result = QCoro::waitFor(detail::Capture(std::move(task), error));
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}
inline void RunTask(QCoro::Task<void> task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::CaptureVoid(std::move(task), error));
    if (error) std::rethrow_exception(error);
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
