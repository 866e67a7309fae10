#pragma once
// A cancellation source that several pieces of one operation watch, and CancelOnFaulted, which
// cancels it when a task fails.

#include <QCoro/QCoroTask>
#include <QObject>

#include <atomic>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

class CancellationSource : public QObject {
    Q_OBJECT
public:
    explicit CancellationSource(QObject* parent = nullptr) : QObject(parent) {}

    // Marks the source cancelled; `cancelled` is emitted once, on the first call only.
    void Cancel()
    {
        if (!cancelled_.exchange(true)) Q_EMIT cancelled();
    }
    bool IsCancellationRequested() const { return cancelled_.load(); }

Q_SIGNALS:
    void cancelled();

private:
    std::atomic<bool> cancelled_{false};
};

namespace ExtensionMethods {

// The same task, except that its failure also cancels `cts` before it reaches whoever awaits
// it. A task that completes leaves `cts` untouched; a source already cancelled stays as it is.
// The wrapper runs on even when nobody awaits it, so the cancellation happens either way.
template <typename T>
QCoro::Task<T> CancelOnFaulted(QCoro::Task<T> task, std::shared_ptr<CancellationSource> cts)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return;
        } else {
            co_return co_await std::move(task);
        }
    } catch (...) {
        if (cts) cts->Cancel();
        throw;
    }
}

} // namespace ExtensionMethods
