#pragma once
// Daily text log files in the application's local data folder: error files written by the
// application object and debug files written while the debug switch is on.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

namespace Logs {

inline const QString ErrorPrefix = QStringLiteral("ZiduvaZodadezi_");
inline const QString DebugPrefix = QStringLiteral("Debug_");

// Extension of the log files; the application object sets it first thing at start.
extern QString ExtLogError;

// The file that an entry written at `when` (local time) goes to.
QString LogFilePath(const QString& prefix, const QDateTime& when);

// The date and time of an entry in the user's default short-date, long-time form.
QString EntryTimestamp(const QDateTime& when);

} // namespace Logs

// Appends one entry ("\n" + local date and time + " :: " + error) to today's file with the
// prefix `errorlogpath`. Answers false when anything failed; the entry is then lost.
QCoro::Task<bool> ReportError(QString error, QString errorlogpath);
// The same, synchronously.
bool AppendLogEntry(const QString& error, const QString& errorlogpath);
