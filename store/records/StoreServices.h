#pragma once
// The store's services: the synchronisation log that the client and the $batch engine write to,
// the per-service file's handle, the telemetry's identity from the effective service, the selected register's currency symbol.

#include "Context.h"
#include "SyncLogSink.h"

#include <memory>

namespace Store {
class Database;
}

// The shared handle of the per-service file as it is now: the service set-up reopens it, so the
// page makers ask for it each time they make a page.
using StoreHandle = ServiceFunction<struct StoreHandleTag, std::shared_ptr<Store::Database>()>;

// The synchronisation log of the store, as the client and the $batch engine write to it.
class BackgroundTaskLogSink : public ISyncLog {
protected:
    void Write(const QString& request, const std::optional<QString>& response, const QString& exception) override;
};

void ProvideStoreServices(Context& context);
