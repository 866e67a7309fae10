#pragma once
// Starts work that nobody awaits. Its failure must not vanish: the helper catches it and hands
// it to the error handler (the application's last-chance handler once the till runs, the day's
// error file before that).

#include "Context.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

namespace Async {

// Who receives the failures of started work, as a service of the context (the application's
// last-chance handler once the till runs); without one they go to the day's error file.
using FailureHandler = ServiceFunction<struct FailureHandlerTag, void(std::exception_ptr)>;

// Runs `task` to its end without the caller waiting; a failure goes to the error handler.
void Start(QCoro::Task<void> task);

// Hands a failure caught at a boundary (started work, a QML call into C++) to the error handler.
void ReportFailure(std::exception_ptr failure);

} // namespace Async
