#pragma once
// The synchronisation log as the libraries write to it: a service of the context, the store's
// log adapted by the composition root. The client's SyncLog::CreateLog removes sign-in codes
// before a record reaches it.

#include <QString>

#include <optional>

class ISyncLog {
public:
    virtual ~ISyncLog() = default;
    // One record: what was sent, what came back (none when no reply came), the outcome.
    virtual void CreateLog(const QString& request, const std::optional<QString>& response,
                           const QString& exception) = 0;
};
