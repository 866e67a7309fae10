#include "SyncLog.h"

#include "BcJson.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::shared_ptr<ISyncLog> g_sink;
}

namespace SyncLog {

void Set(std::shared_ptr<ISyncLog> sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void CreateLog(const QString& request, const std::optional<QString>& response, const QString& exception)
{
    std::shared_ptr<ISyncLog> sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (!sink) return;
    std::optional<QString> cleanResponse;
    if (response) cleanResponse = BcJson::RedactForLog(*response);
    sink->CreateLog(BcJson::RedactForLog(request), cleanResponse, BcJson::RedactForLog(exception));
}

} // namespace SyncLog
