#include "BcLog.h"

#include "BcJson.h"
#include "Config.h"
#include "Telemetry.h"

namespace BcLog {

QCoro::Task<void> Debug(QString function, QString data, std::exception_ptr ex)
{
    // With the debug switch off nothing is written: the redaction (a parse of whole replies)
    // is skipped too.
    if (!Config::_Debug.load()) co_return;
    // The failure's text may quote a downloaded value (a field of the wrong type): it is
    // cleaned like the data.
    QString text = BcJson::RedactForLog(data);
    if (ex) text += QLatin1Char('\n') + BcJson::RedactForLog(Config::ReadDeepException(ex));
    co_await Config::LogDebug(function, text);
}

void TrackException(const QString& className, const QString& functionName, const QString& message)
{
    // C++ failures carry no stack trace; the event keeps its place empty. Reporting a failure
    // must not fail the caller's error path (the settings source may throw).
    try {
        AppInsightsHelper::AITrackEvent(AIEvents::Exception, QString(), std::nullopt, BcJson::RedactForLog(message),
                                        className, functionName);
    } catch (...) {
    }
}

QString MessageOf(std::exception_ptr ex)
{
    if (!ex) return {};
    try {
        std::rethrow_exception(ex);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return Config::UnknownError;
    }
}

} // namespace BcLog
