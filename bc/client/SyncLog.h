#pragma once
// Where the records of failed exchanges and of successful $batch envelopes go: the context's
// ISyncLog (the store's synchronisation log, adapted by the composition root). Sign-in codes
// are removed from the texts before they reach it.

#include <QString>

#include <optional>

class ISyncLog {
public:
    virtual ~ISyncLog() = default;
    // One record: what was sent, what came back (none when no reply came), the outcome.
    virtual void CreateLog(const QString& request, const std::optional<QString>& response,
                           const QString& exception) = 0;
};

namespace SyncLog {
// Writes one record through the context's ISyncLog (required: MissingServiceError without
// one), with sign-in codes removed from request and response.
void CreateLog(const QString& request, const std::optional<QString>& response, const QString& exception);
}
