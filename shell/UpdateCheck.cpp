/*
 * Decides whether the till may connect and whether to offer an update. It compares the running
 * build with the published one, read from a downloaded manifest, and the first register's stored
 * server version with a minimum from the embedded configuration. AllowBCConnect and
 * CheckForUpdates both draw on GetPublishedAppVersion and GetMinServerVersion. A failure that
 * reaches either of them is written to the debug log and becomes a refusal in the first and an
 * empty answer in the second.
 */
#include "UpdateCheck.h"

#include "BackgroundTasks.h"
#include "CashRegister.h"
#include "DeploymentSettings.h"
#include "Formatting.h"
#include "NotificationActions.h"
#include "NotificationVM.h"
#include "ORCRealmConfig.h"
#include "Preferences.h"
#include "Telemetry.h"
#include "ToolsDialogs.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace {

constexpr int kManifestTimeoutMs = 30000;

QString RunningVersionText()
{
    // A source provided in the context takes precedence over the built-in version.
    if (const auto source = Services::Find<RunningAppVersion>()) return (*source)();
    return Config::GetAppVersion();
}

QByteArray ServerConfigBytes()
{
    if (const auto source = Services::Find<EmbeddedServerConfig>()) return (*source)();
    QFile resource(Config::serverConfigResource);
    if (!resource.open(QIODevice::ReadOnly))
        throw VersionDocumentError("The embedded server configuration cannot be read");
    return resource.readAll();
}

AppVersion ParseVersion(const QString& text, const char* what)
{
    const auto version = AppVersion::Parse(text);
    // At most 64 characters of the text are quoted, which keeps a damaged or huge value from
    // filling the log.
    if (!version)
        throw VersionDocumentError(std::string(what) + " \"" + text.left(64).toStdString() + "\" is not a version");
    return *version;
}

// The server-extension version of the first stored register; none without a register or
// when its text is blank.
std::optional<AppVersion> RegisterServerVersion()
{
    const auto first = ORCRealmConfig::realm()->All<CashRegister>().First();
    // Blank text means "unknown" and gives none, but text that does not parse throws and ends the
    // caller's check.
    if (!first || first->serverAppVersion.trimmed().isEmpty()) return std::nullopt;
    return ParseVersion(first->serverAppVersion, "The register's server version");
}

bool IsLoopback(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A successful answer with an empty body leaves both fields empty; GetPublishedAppVersion then
// supplies the reason itself.
struct Fetched {
    QByteArray text;
    QString failure; // empty when the text came
};

// One GET of the manifest with a client of its own. Only https, or plain http to a loopback
// test server, is asked.
QCoro::Task<Fetched> FetchText(QString address)
{
    if (address.isEmpty()) co_return Fetched{{}, QStringLiteral("no update address in the deployment settings")};
    // StrictMode leaves a malformed address invalid instead of repairing it, so it is refused
    // below before a request is sent.
    const QUrl url(address, QUrl::StrictMode);
    const bool secure = url.scheme() == QStringLiteral("https");
    if (!url.isValid() || url.host().isEmpty()
        || !(secure || (url.scheme() == QStringLiteral("http") && IsLoopback(url.host()))))
        co_return Fetched{{}, QStringLiteral("update address refused: ") + address};
    QNetworkAccessManager network;
    // A redirect to another scheme, host or port ends in an error, so the address test above also
    // holds for the place the text finally comes from.
    network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkRequest request(url);
    // The timeout concerns a stalled transfer, not the total time: 30 seconds without any bytes
    // abort the request, while a slow but steady download goes on.
    request.setTransferTimeout(kManifestTimeoutMs);
    // The manager is the reply's parent. Declared after it, the reply is destroyed first and
    // leaves its parent, so it is not deleted twice.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    co_await reply.get();
    // Without an HTTP answer the attribute is missing and converts to 0, which the range test
    // counts as a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        co_return Fetched{{}, QStringLiteral("%1: %2").arg(address, reply->errorString())};
    co_return Fetched{reply->readAll(), {}};
}

} // namespace

namespace Config {

QCoro::Task<AppVersion> GetMinServerVersion()
{
    // A coroutine cannot co_await inside a catch block, so the exception is kept here, logged
    // after the block and then rethrown. The two checks below use the same pattern but do not
    // rethrow.
    std::exception_ptr failure;
    try {
        co_return MinServerVersionOf(ServerConfigBytes());
    } catch (...) {
        failure = std::current_exception();
    }
    const QString message = MessageOf(failure);
    AppInsightsHelper::AITrackEvent(AIEvents::Exception, ReadDeepException(failure), std::nullopt, message,
                                    QStringLiteral("Config"), QStringLiteral("GetMinServerVersion"));
    const QString function = QStringLiteral("GetMinServerVersion");
    const QString data = QStringLiteral("Exception: ") + message;
    co_await LogDebug(function, data);
    std::rethrow_exception(failure);
}

// `failure` is written after a suspension, so the caller's string must live until the task has
// finished. It may be null.
QCoro::Task<std::optional<ORCAppVersion>> GetPublishedAppVersion(bool isThisVersionCanary, QString* failure)
{
    Fetched fetched;
    try {
        const auto settings = OtherSettings::GetOtherSettings();
        QString address;
        // The argument wins over the stored channel: a canary build whose setting says "Beta"
        // still reads the canary manifest.
        if (isThisVersionCanary || settings->UpdateChannel == QStringLiteral("Canary")) {
            address = checkUpdatesUrlCanary();
        } else if (settings->UpdateChannel == QStringLiteral("Beta")) {
            address = checkUpdatesUrlBeta();
        } else {
            auto db = ORCRealmConfig::realm();
            // An empty or unknown channel ends up here too and is stored as "Stable", so asking
            // for the published version can change the settings.
            db->Write([&] { settings->UpdateChannel = QStringLiteral("Stable"); });
            address = checkUpdatesUrl();
        }
        fetched = co_await FetchText(address);
    } catch (const std::exception& e) {
        // Errors up to this point become a reason text and the caller continues without a
        // manifest. FromJson runs outside this block, so an exception from it would reach the
        // caller instead.
        fetched = Fetched{{}, QString::fromUtf8(e.what())};
    }
    if (failure) *failure = fetched.failure;
    if (QString::fromUtf8(fetched.text).trimmed().isEmpty()) {
        if (failure && failure->isEmpty()) *failure = QStringLiteral("the manifest is blank");
        co_return std::nullopt;
    }
    co_return ORCAppVersion::FromJson(fetched.text);
}

QCoro::Task<bool> AllowBCConnect()
{
    std::exception_ptr failure;
    try {
        const AppVersion running = ParseVersion(RunningVersionText(), "The running version");
        QString fetchFailure;
        // A revision above zero selects the canary manifest whatever the stored channel says.
        const bool canary = running.Revision() > 0;
        QString* why = &fetchFailure;
        const auto manifest = co_await GetPublishedAppVersion(canary, why);
        if (manifest && !manifest->version.isEmpty()) {
            const AppVersion published = ParseVersion(manifest->version, "The published version");
            // An older running build is accepted at once: with 2.1 running and 2.2 published, the
            // server version and the minimum are not read.
            if (running < published) co_return true;
        } else {
            // Without a manifest there is nothing to compare with: the register is still held to
            // the minimum, and the debug log says why the published build is unknown.
            const QString reason = manifest ? QStringLiteral("the manifest has no version") : fetchFailure;
            const QString function = QStringLiteral("AllowBCConnect");
            const QString data = QStringLiteral("Manifeste de mise à jour illisible : ") + reason;
            co_await LogDebug(function, data);
        }
        const auto server = RegisterServerVersion();
        const AppVersion minimum = co_await GetMinServerVersion();
        // A register without a stored server version is refused. Equality is enough: server 5.0
        // passes a minimum of 5.0, and 4.9 does not.
        const bool allowed = server.has_value() && *server >= minimum;
        co_return allowed;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString function = QStringLiteral("AllowBCConnect");
    const QString data = QStringLiteral("Exception: ") + MessageOf(failure);
    co_await LogDebug(function, data);
    co_return false;
}

// Text is returned only when the server is below the minimum. An offered update, no update and a
// failed check all give an empty answer, so callers cannot tell these apart by the result.
QCoro::Task<std::optional<QString>> CheckForUpdates(bool displayNotificationNoUpdateAvailable,
                                                    bool displayNotificationUpdateAvailable)
{
    std::optional<ORCAppVersion> manifest;
    std::optional<AppVersion> server;
    std::optional<AppVersion> minimum;
    std::optional<AppVersion> published;
    std::optional<AppVersion> running;
    QString channel;
    std::exception_ptr failure;
    try {
        const auto settings = OtherSettings::GetOtherSettings();
        const bool canary = false; // only the channel setting selects the canary manifest here
        manifest = co_await GetPublishedAppVersion(canary);
        server = RegisterServerVersion();
        minimum = co_await GetMinServerVersion();
        if (manifest && !manifest->version.trimmed().isEmpty())
            published = ParseVersion(manifest->version, "The published version");
        // Parsed without throwing, unlike the published version: an unreadable running version
        // rules out the update offer but still lets the server be compared with the minimum.
        running = AppVersion::Parse(RunningVersionText());
        channel = settings->UpdateChannel;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString function = QStringLiteral("CheckForUpdates");
        const QString data = QStringLiteral("Exception: ") + MessageOf(failure);
        co_await LogDebug(function, data);
        co_return std::nullopt;
    }

    // With minimum 5.0, server 5.1, running 2.3 and published 2.4 the update is offered. With
    // server 4.9 the same till falls through to the next test, because the server has to be
    // updated first.
    if (minimum && published && server && running && *server >= *minimum && *published > *running) {
        if (displayNotificationUpdateAvailable) {
            auto notification = std::make_shared<NotificationVM>(
                Fmt::Format(NewUpdateAvailable, {channel.toUpper(), manifest->version}), NotificationTypes::information,
                BtnDownloadTitle, BtnCloseTitle, 0, Tools::DialogHost());
            // `published` is set only from a manifest, so `manifest` holds a value here.
            notification->PrimaryAction = NotificationActions::DownloadLastVersion(manifest->downloadLink,
                                                                                   [] { UnregisterAllTasks(); });
            notification->Show();
        }
        co_return std::nullopt;
    }
    // This test needs no manifest, so an outdated server is reported even when the download
    // failed. The text is returned even with notifications switched off.
    if (minimum && server && *server < *minimum) {
        if (displayNotificationUpdateAvailable) {
            auto notification = std::make_shared<NotificationVM>(newVersionAvailableWithBCUpdate,
                                                                 NotificationTypes::information, QString(),
                                                                 BtnCloseTitle, 5000, Tools::DialogHost());
            notification->Show();
        }
        co_return newVersionAvailableWithBCUpdate;
    }
    // Both flags are needed here; the second alone allows only the two notifications above.
    if (displayNotificationNoUpdateAvailable && displayNotificationUpdateAvailable) {
        auto notification = std::make_shared<NotificationVM>(Fmt::Format(NoUpdateAvailable, {RunningVersionText()}),
                                                             NotificationTypes::information, QString(), BtnCloseTitle,
                                                             5000, Tools::DialogHost());
        notification->Show();
    }
    co_return std::nullopt;
}

bool IsTrustedDownloadLink(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QUrl updates(DeploymentSettings::Get(QStringLiteral("updatesUrl")), QUrl::StrictMode);
    // Port 443 stands in for a missing port on both sides, so a link without a port matches an
    // updates address that spells out 443, while one with 8443 does not. An updates address
    // without a host matches no link.
    return url.isValid() && url.scheme() == QStringLiteral("https") && url.userInfo().isEmpty() && !url.host().isEmpty()
        && updates.isValid() && !updates.host().isEmpty()
        && url.host().compare(updates.host(), Qt::CaseInsensitive) == 0 && url.port(443) == updates.port(443);
}

} // namespace Config
