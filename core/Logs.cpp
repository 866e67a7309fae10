#include "Logs.h"

#include "Clock.h"
#include "LogRedaction.h"
#include "Platform.h"
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>

namespace Logs {

QString ExtLogError = QStringLiteral(".txt");

QString LogFilePath(const QString& prefix, const QDateTime& when)
{
    return QDir(Platform::LocalDataFolder()).filePath(prefix + when.toString(QStringLiteral("ddMMyyyy")) + ExtLogError);
}

QString EntryTimestamp(const QDateTime& when)
{
    const QLocale locale;
    // The long time form without its time-zone part ("HH:mm:ss t" in French).
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    timeFormat = timeFormat.trimmed();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), timeFormat);
}

} // namespace Logs

bool AppendLogEntry(const QString& error, const QString& errorlogpath)
{
    try {
        // One reading of the clock names the file and stamps the entry.
        const QDateTime now = Time::Clock().Now();
        QFile file(Logs::LogFilePath(errorlogpath, now));
        if (!PrivateFiles::Open(file, QIODevice::WriteOnly | QIODevice::Append)) return false;
        // Every entry of both logs passes here: a text that names a sign-in code goes no further.
        const QByteArray entry = (QStringLiteral("\n") + Logs::EntryTimestamp(now) + QStringLiteral(" :: ")
                                  + LogRedaction::RedactForLog(error))
                                     .toUtf8();
        if (file.write(entry) != entry.size()) return false;
        return file.flush();
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> ReportError(QString error, QString errorlogpath)
{
    co_return AppendLogEntry(error, errorlogpath);
}
