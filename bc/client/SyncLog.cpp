#include "SyncLog.h"

#include "Context.h"

namespace SyncLog {

void CreateLog(const QString& request, const std::optional<QString>& response, const QString& exception)
{
    Services::Get<ISyncLog>().CreateLog(request, response, exception);
}

} // namespace SyncLog
