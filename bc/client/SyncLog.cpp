#include "SyncLog.h"

#include "BcJson.h"
#include "Context.h"

namespace SyncLog {

void CreateLog(const QString& request, const std::optional<QString>& response, const QString& exception)
{
    ISyncLog& sink = Services::Get<ISyncLog>();
    std::optional<QString> cleanResponse;
    if (response) cleanResponse = BcJson::RedactForLog(*response);
    sink.CreateLog(BcJson::RedactForLog(request), cleanResponse, BcJson::RedactForLog(exception));
}

} // namespace SyncLog
