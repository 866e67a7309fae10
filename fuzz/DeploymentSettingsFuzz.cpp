// A deployment settings file of any content: read, then its plain settings and secrets asked for.
#include "DeploymentSettings.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The file of this run, removed when the run ends.
    struct SettingsFile {
        QString path = QDir::temp().filePath(QStringLiteral("till-fuzz-deployment-%1.json").arg(getpid()));
        SettingsFile() { qputenv("TILL_DEPLOYMENT_SETTINGS", QFile::encodeName(path)); }
        ~SettingsFile() { QFile::remove(path); }
    };
    static const SettingsFile settings;
    const QString& path = settings.path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    DeploymentSettings::Reload();
    (void)DeploymentSettings::Get(QStringLiteral("businessCentralApiEndpoint"), QStringLiteral("x"));
    (void)DeploymentSettings::Get(QStringLiteral(""));
    (void)DeploymentSettings::GetSecret(QStringLiteral("telemetrySecret"));
    return 0;
}
