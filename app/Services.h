#pragma once
// Connects the libraries to one another at start: the store gives the effective service and
// its password to the Business Central client and to the telemetry, and keeps the
// synchronisation log that the client, the $batch engine and the dialogs write to.

#include "SyncLog.h"
#include "ToolsDialogs.h"

// The synchronisation log of the store, as the client and the dialogs reach it.
class BackgroundTaskLogSink : public ISyncLog, public ISyncLogSink {
public:
    void CreateLog(const QString& request, const std::optional<QString>& response,
                   const QString& exception) override;
    void DisplayLastError(std::shared_ptr<IProgressDialog> downloadPopup) override;
};

void ConnectServices();
