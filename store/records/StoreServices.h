#pragma once
// The store's services: the synchronisation log that the client and the $batch engine write to,
// the telemetry's identity from the effective service, the selected register's currency symbol.

#include "Context.h"
#include "SyncLogSink.h"

// The synchronisation log of the store, as the client and the $batch engine write to it.
class BackgroundTaskLogSink : public ISyncLog {
protected:
    void Write(const QString& request, const std::optional<QString>& response, const QString& exception) override;
};

void ProvideStoreServices(Context& context);
