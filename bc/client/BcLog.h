#pragma once
// Reports of the connection layer: telemetry events of kind Exception and debug lines (the
// debug log and telemetry remove sign-in codes from whatever they keep).

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>

namespace BcLog {
// A debug line (awaited by the callers): Config::LogDebug with the same arguments.
QCoro::Task<void> Debug(QString function, QString data = {}, std::exception_ptr ex = nullptr);
// The telemetry event Exception with the failure's message; a failure to send is swallowed.
void TrackException(const QString& className, const QString& functionName, const QString& message);
} // namespace BcLog
