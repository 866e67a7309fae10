#pragma once
// Starts work that nobody awaits. Its failure must not vanish: the helper catches it and hands
// it to the error handler (the application's last-chance handler once the till runs, the day's
// error file before that).

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

namespace Async {

// Runs `task` to its end without the caller waiting; a failure goes to the error handler.
void Start(QCoro::Task<void> task);

// Hands a failure caught at a boundary (started work, a QML call into C++) to the error handler.
void ReportFailure(std::exception_ptr failure);

// Who receives the failures of started work; nullptr restores the default (the error file).
void SetErrorHandler(std::function<void(std::exception_ptr)> handler);

} // namespace Async
