#include "BcLog.h"

#include "Config.h"
#include "Telemetry.h"

namespace BcLog {

QCoro::Task<void> Debug(QString function, QString data, std::exception_ptr ex)
{
    // The debug log cleans the data and the failure's text of sign-in codes.
    co_await Config::LogDebug(function, data, ex);
}

void TrackException(const QString& className, const QString& functionName, const QString& message)
{
    // C++ failures carry no stack trace; the event keeps its place empty. Reporting a failure
    // must not fail the caller's error path (the settings source may throw).
    try {
        AppInsightsHelper::AITrackEvent(AIEvents::Exception, QString(), std::nullopt, message, className, functionName);
    } catch (...) {
    }
}

} // namespace BcLog
