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

// Who receives the failures of started work; nullptr restores the default (the error file).
void SetErrorHandler(std::function<void(std::exception_ptr)> handler);

} // namespace Async
