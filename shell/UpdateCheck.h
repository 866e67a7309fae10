#pragma once
// The update check and the server-version gate. Each build carries, in its embedded server
// configuration, the lowest server-extension version it works with; each update channel
// (Stable, Beta, Canary) publishes a manifest with its newest build. Nothing is cached: each
// check reads the resource, fetches one manifest and reads the stored register again.

#include "AppVersion.h"
#include "Config.h"
#include "Context.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The running version, "major.minor.build.revision": the installed build unless the context
// gives another (tests).
using RunningAppVersion = ServiceFunction<struct RunningAppVersionTag, QString()>;
// The bytes of the embedded server configuration: the application's resource unless the
// context gives others (tests).
using EmbeddedServerConfig = ServiceFunction<struct EmbeddedServerConfigTag, QByteArray()>;

namespace Config {

// The resource path of the embedded server configuration.
inline const QString serverConfigResource = QStringLiteral(":/") + resourceName;

// The embedded minimum server-extension version. A failure is sent to telemetry and the debug
// log, then thrown.
QCoro::Task<AppVersion> GetMinServerVersion();

// The manifest of the channel in force: the canary one for a canary build or the "Canary"
// channel, the beta one for "Beta", otherwise the stable one (and "Stable" is stored as the
// channel). None when it could not be fetched or is blank; a fetched text that is not a
// manifest throws VersionDocumentError. `failure` receives why nothing was fetched.
QCoro::Task<std::optional<ORCAppVersion>> GetPublishedAppVersion(bool isThisVersionCanary, QString* failure = nullptr);

// The server-version gate: true lets the till work with the stored register. A till older
// than the newest build of its channel is let through; otherwise the register's extension
// version must be at least the embedded minimum. A manifest that cannot be fetched is written
// to the debug log and the extension version is checked all the same.
QCoro::Task<bool> AllowBCConnect();

// The update check: notifies a newer build, a newer build held back by the server extension,
// or that the till is up to date, as the two flags allow. Answers the text of the settings
// page's about section (the held-back message), or none.
QCoro::Task<std::optional<QString>> CheckForUpdates(bool displayNotificationNoUpdateAvailable,
                                                    bool displayNotificationUpdateAvailable);

// Whether a download link may be opened: https on the host of the update address of the
// deployment settings.
bool IsTrustedDownloadLink(const QString& link);

} // namespace Config
