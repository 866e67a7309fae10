#pragma once
// The synchronisation log: a record for every failed exchange with Business Central and for
// every $batch envelope answered without error, kept three days in the per-service file.

#include "Database.h"
#include "ORCRealmConfig.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

struct BackgroundTaskLog : Store::Object {
    QString Id;
    QDateTime Date;
    QString Request;
    QString Response; // null when no reply came
    QString Exception;

    BackgroundTaskLog();
    static const Store::ClassInfo& Class();

    // Adds a record dated now to the shared handle, joining its open write transaction if any.
    static void CreateLog(const QString& request, const std::optional<QString>& response, const QString& exception);

    // What the detailed error dialog shows for the newest record; none when the log is empty.
    struct Display {
        QString title;
        QString message;
        QString details;
    };
    static std::optional<Display> LastRecordDisplay(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());

    // The date of the newest record (the smallest date-time when the log is empty) and whether
    // it is a success record (true for an empty log).
    static bool CheckLastSync(QDateTime& date, const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());

    // Removes the records older than three days.
    static void DeleteHistory();
};
