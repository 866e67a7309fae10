#pragma once
// Small helpers for tests.

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// Runs a coroutine to completion on a nested event loop and returns its result.
template <typename T>
T RunTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
inline void RunTask(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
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
