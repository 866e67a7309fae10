#include "Config.h"

#include "DeploymentSettings.h"
#include "LogRedaction.h"
#include "Logs.h"
#include "Platform.h"
#include "PrivateFiles.h"
#include "Version.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QUuid>

#include <stdexcept>

namespace {

// Separates the till's device identifier from every other use of the machine id; it is not a
// secret, only a label that makes the derived value specific to this application.
constexpr char kDeviceIdLabel[] = "ZiduvaZodadezi.UniqueDeviceId";

QString WebClientUrl()
{
    return DeploymentSettings::Get(QStringLiteral("webClientUrl"),
                                   QStringLiteral("https://businesscentral.dynamics.com"));
}

QString UpdatesUrl(const QString& manifest)
{
    const QString base = DeploymentSettings::Get(QStringLiteral("updatesUrl"));
    if (base.isEmpty()) return {};
    QString url = base;
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url + QStringLiteral("/ziduvazodadezi/") + manifest;
}

// The machine id, or a random id kept in the local folder when the system has none.
QByteArray MachineId(const QString& path)
{
    const QStringList candidates = path.isEmpty()
        ? QStringList{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")}
        : QStringList{path};
    for (const auto& candidate : candidates) {
        QFile file(candidate);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray id = file.readAll().trimmed();
            if (!id.isEmpty()) return id;
        }
    }
    QFile own(QDir(Platform::LocalDataFolder()).filePath(QStringLiteral("device-id")));
    if (own.open(QIODevice::ReadOnly)) {
        const QByteArray id = own.readAll().trimmed();
        if (!id.isEmpty()) return id;
        own.close();
    }
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    if (PrivateFiles::Open(own, QIODevice::WriteOnly | QIODevice::Truncate)) own.write(id);
    return id;
}

} // namespace

namespace Config {

QString UniqueDeviceId;
std::atomic<bool> _Debug{false};
QString S2SToken;
QDateTime S2STokenValidity;

QString environmentsListUrl()
{
    QString url = WebClientUrl();
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url + QStringLiteral("/TENANTID/admin");
}

QString environmentUrl()
{
    QString url = environmentsListUrl();
    url.replace(url.lastIndexOf(QStringLiteral("admin")), 5, QStringLiteral("ENV"));
    return url;
}

QString checkUpdatesUrl()
{
    return UpdatesUrl(QStringLiteral("ZiduvaZodadezi.App.json"));
}
QString checkUpdatesUrlBeta()
{
    return UpdatesUrl(QStringLiteral("ZiduvaZodadezi.App-beta.json"));
}
QString checkUpdatesUrlCanary()
{
    return UpdatesUrl(QStringLiteral("ZiduvaZodadezi.App-canary.json"));
}

void CreateLocks()
{
    taskRunning.Release();
    semCrOpeningClosing.Release();
}

void GetUniqueDeviceId(const QString& machineIdPath)
{
    const QByteArray mac = QMessageAuthenticationCode::hash(MachineId(machineIdPath), QByteArray(kDeviceIdLabel),
                                                            QCryptographicHash::Sha256);
    // The first 16 bytes in their stored order, as a lower-case hyphenated GUID.
    const QString hex = QString::fromLatin1(mac.left(16).toHex());
    UniqueDeviceId = hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4)
        + QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

QString GetAppVersion()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(TILL_VERSION_MAJOR)
        .arg(TILL_VERSION_MINOR)
        .arg(TILL_VERSION_PATCH)
        .arg(TILL_VERSION_TWEAK);
}

namespace {
struct ExceptionParts {
    QString message;
    std::exception_ptr inner;
    bool standard = false; // a std::exception
};

ExceptionParts Describe(std::exception_ptr ex)
{
    ExceptionParts parts;
    try {
        std::rethrow_exception(ex);
    } catch (const std::exception& e) {
        parts.message = QString::fromUtf8(e.what());
        parts.standard = true;
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) parts.inner = nested->nested_ptr();
    } catch (...) {
    }
    return parts;
}
} // namespace

QString InnerExceptionSections(std::exception_ptr first)
{
    // C++ exceptions carry no stack trace: each section says so.
    QString text;
    std::exception_ptr current = first;
    for (int depth = 0; current && depth < 10; ++depth) {
        const auto parts = Describe(current);
        text += QStringLiteral("\n\rInnerException.Message:")
            + (parts.message.isEmpty() ? QStringLiteral("no inner msg") : parts.message) + QStringLiteral("\n")
            + QStringLiteral("\nInnerException.StackTrace:") + QStringLiteral("no stack trace") + QStringLiteral("\n");
        current = parts.inner;
    }
    return text;
}

QString MessageOf(std::exception_ptr ex, const QString& other)
{
    if (!ex) return {};
    const auto parts = Describe(ex);
    return parts.standard ? parts.message : other;
}

QString ReadDeepException(std::exception_ptr ex)
{
    if (!ex) return {};
    const auto parts = Describe(ex);
    return QStringLiteral("ex.Message:") + parts.message + QStringLiteral("\nex.StackTrace:")
        + InnerExceptionSections(parts.inner);
}

QCoro::Task<void> LogDebug(QString function, QString data, std::exception_ptr ex)
{
    // With the switch off nothing is written: the redaction (a parse of whole replies) is
    // skipped too.
    if (!_Debug.load()) co_return;
    // The data and the failure's text are cleaned each on its own, so that a body keeps all but
    // its codes (the log writer would put the whole entry aside for a code it names).
    const QString text = function + QStringLiteral(" called at ")
        + Time::Clock().Now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral(".\n")
        + LogRedaction::RedactForLog(data) + QStringLiteral("\n") + LogRedaction::RedactForLog(ReadDeepException(ex));
    co_await ReportError(text, Logs::DebugPrefix);
}

} // namespace Config
