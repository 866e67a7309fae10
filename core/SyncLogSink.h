#pragma once
// The synchronisation log as the libraries write to it: a service of the context, the store's
// log adapted by the composition root. Every record passes through CreateLog, which removes
// sign-in codes from its texts before an implementation keeps it.

#include "LogRedaction.h"

#include <QString>

#include <optional>

class ISyncLog {
public:
    virtual ~ISyncLog() = default;
    // One record: what was sent, what came back (none when no reply came), the outcome.
    void CreateLog(const QString& request, const std::optional<QString>& response, const QString& exception)
    {
        std::optional<QString> cleanResponse;
        if (response) cleanResponse = LogRedaction::RedactForLog(*response);
        Write(LogRedaction::RedactForLog(request), cleanResponse, LogRedaction::RedactForLog(exception));
    }

protected:
    // Keeps one record, its texts already cleaned.
    virtual void Write(const QString& request, const std::optional<QString>& response, const QString& exception) = 0;
};
