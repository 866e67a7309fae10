/*
 * Appends each synchronisation record it is handed to a public vector, in call order, so a test
 * can read back what was logged.
 */
#pragma once
// A synchronisation log that keeps its records in memory.

#include "SyncLog.h"

#include <vector>

class RecordingSyncLog : public ISyncLog {
public:
    struct Entry {
        QString request;
        std::optional<QString> response;
        QString exception;
    };
    std::vector<Entry> entries;

protected:
    void Write(const QString& request, const std::optional<QString>& response, const QString& exception) override
    {
        entries.push_back({request, response, exception});
    }
};
