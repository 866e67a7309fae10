#pragma once
// Reports of the connection layer: telemetry events of kind Exception and debug lines, with
// sign-in codes removed from whatever data is written.

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>

namespace BcLog {
// A debug line (awaited by the callers); `data` and the text of `ex` are cleaned of sign-in codes.
QCoro::Task<void> Debug(QString function, QString data = {}, std::exception_ptr ex = nullptr);
// The telemetry event Exception with the failure's message, cleaned of sign-in codes.
void TrackException(const QString& className, const QString& functionName, const QString& message);
// The message of a failure.
QString MessageOf(std::exception_ptr ex);
} // namespace BcLog
