#include "Telemetry.h"

#include "Config.h"
#include "DeploymentSettings.h"
#include "LogRedaction.h"
#include "Platform.h"
#include "PrivateFiles.h"
#include "TelemetryQueue.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

QString TelemetryEvent::Property(const QString& key) const
{
    for (const auto& [k, v] : properties)
        if (k == key) return v;
    return {};
}

// ---- queue ----

namespace {

bool IsAcceptableEndpoint(const QUrl& url)
{
    if (!url.isValid()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    // Plain http only to this machine (tests, a local relay).
    if (url.scheme() != QLatin1String("http")) return false;
    const QHostAddress host(url.host());
    return url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
}

std::string ToJsonText(const TelemetryEvent& event)
{
    nlohmann::ordered_json props = nlohmann::ordered_json::object();
    for (const auto& [k, v] : event.properties) props[k.toStdString()] = v.toStdString();
    return props.dump();
}

} // namespace

QueuedTelemetryClient::QueuedTelemetryClient(const QString& databasePath, QUrl endpoint, QString secret, int maxQueued)
    : endpoint_(std::move(endpoint)), secret_(std::move(secret)), maxQueued_(maxQueued)
{
    PrivateFiles::PrepareDatabase(databasePath);
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    sqlite3_busy_timeout(db_, 2000);
    Execute("PRAGMA journal_mode=WAL");
    Execute("CREATE TABLE IF NOT EXISTS events (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
            " name TEXT NOT NULL, time TEXT NOT NULL, properties TEXT NOT NULL)");
}

QueuedTelemetryClient::~QueuedTelemetryClient()
{
    if (db_) sqlite3_close(db_);
}

void QueuedTelemetryClient::Execute(const char* sql) const
{
    if (db_) sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

bool QueuedTelemetryClient::CanDeliver() const
{
    return !secret_.isEmpty() && IsAcceptableEndpoint(endpoint_);
}

void QueuedTelemetryClient::TrackEvent(const TelemetryEvent& event)
{
    std::lock_guard lock(mutex_);
    if (!db_) return;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db_, "INSERT INTO events (name, time, properties) VALUES (?, ?, ?)", -1, &insert, nullptr)
        != SQLITE_OK)
        return;
    const std::string name = event.name.toStdString();
    const std::string time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    const std::string props = ToJsonText(event);
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, time.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, props.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_finalize(insert);

    sqlite3_stmt* trim = nullptr;
    if (sqlite3_prepare_v2(db_, "DELETE FROM events WHERE seq <= (SELECT MAX(seq) FROM events) - ?", -1, &trim, nullptr)
        == SQLITE_OK) {
        sqlite3_bind_int(trim, 1, maxQueued_);
        sqlite3_step(trim);
        sqlite3_finalize(trim);
    }
}

namespace {
struct QueuedRow {
    qint64 seq;
    TelemetryEvent event;
    QString time;
};

std::vector<QueuedRow> ReadRows(sqlite3* db, int limit)
{
    std::vector<QueuedRow> rows;
    if (!db) return rows;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT seq, name, time, properties FROM events ORDER BY seq LIMIT ?", -1, &select,
                           nullptr)
        != SQLITE_OK)
        return rows;
    sqlite3_bind_int(select, 1, limit);
    while (sqlite3_step(select) == SQLITE_ROW) {
        QueuedRow row;
        row.seq = sqlite3_column_int64(select, 0);
        row.event.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
        row.time = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, 2)));
        const auto props = nlohmann::ordered_json::parse(reinterpret_cast<const char*>(sqlite3_column_text(select, 3)),
                                                         nullptr, false);
        if (props.is_object())
            for (const auto& [k, v] : props.items())
                row.event.properties.emplace_back(QString::fromStdString(k),
                                                  QString::fromStdString(v.get<std::string>()));
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(select);
    return rows;
}
} // namespace

std::vector<TelemetryEvent> QueuedTelemetryClient::Pending() const
{
    std::lock_guard lock(mutex_);
    std::vector<TelemetryEvent> events;
    for (auto& row : ReadRows(db_, maxQueued_ + 1)) events.push_back(std::move(row.event));
    return events;
}

QCoro::Task<int> QueuedTelemetryClient::Flush(QNetworkAccessManager& network, int maxEvents)
{
    if (!CanDeliver()) co_return 0;
    std::vector<QueuedRow> rows;
    {
        std::lock_guard lock(mutex_);
        rows = ReadRows(db_, maxEvents);
    }
    if (rows.empty()) co_return 0;

    nlohmann::ordered_json body = {{"events", nlohmann::ordered_json::array()}};
    for (const auto& row : rows) {
        nlohmann::ordered_json props = nlohmann::ordered_json::object();
        for (const auto& [k, v] : row.event.properties) props[k.toStdString()] = v.toStdString();
        body["events"].push_back(
            {{"name", row.event.name.toStdString()}, {"time", row.time.toStdString()}, {"properties", props}});
    }
    QNetworkRequest request(endpoint_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("App-Secret", secret_.toUtf8());
    request.setTransferTimeout(30000);
    std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray::fromStdString(body.dump())));
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) co_return 0;

    std::lock_guard lock(mutex_);
    sqlite3_stmt* remove = nullptr;
    if (sqlite3_prepare_v2(db_, "DELETE FROM events WHERE seq <= ?", -1, &remove, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(remove, 1, rows.back().seq);
        sqlite3_step(remove);
        sqlite3_finalize(remove);
    }
    co_return static_cast<int>(rows.size());
}

// ---- helper ----

namespace {

std::shared_ptr<TelemetryClient> CurrentClient()
{
    return Services::Find<TelemetryClient>();
}

QCoro::Task<void> FlushQueue(std::shared_ptr<QueuedTelemetryClient> client, QNetworkAccessManager* network)
{
    try {
        co_await client->Flush(*network);
    } catch (...) {
        // Delivery failures stay inside the client; the events remain queued.
    }
}

} // namespace

namespace AppInsightsHelper {

std::shared_ptr<TelemetryClient> AIStart()
{
    const QString path = QDir(Platform::LocalDataFolder()).filePath(QStringLiteral("telemetry.sqlite"));
    auto started = std::make_shared<QueuedTelemetryClient>(
        path, QUrl(DeploymentSettings::Get(QStringLiteral("telemetryEndpoint"))),
        DeploymentSettings::GetSecret(QStringLiteral("telemetrySecret")));
    if (started->CanDeliver() && QCoreApplication::instance()) {
        // Deliver what is queued now and then every minute, on the UI thread.
        auto* network = new QNetworkAccessManager(QCoreApplication::instance());
        auto* timer = new QTimer(network);
        auto client = started;
        QObject::connect(timer, &QTimer::timeout, network, [client, network] { FlushQueue(client, network); });
        timer->start(60 * 1000);
        QTimer::singleShot(0, network, [client, network] { FlushQueue(client, network); });
    }
    return started;
}

void AITrackEvent(AIEvents aIEvents, const std::optional<QString>& stackTrace,
                  const std::optional<QString>& previousState, const std::optional<QString>& message,
                  const std::optional<QString>& className, const std::optional<QString>& functionName,
                  AIFeatureUsages aIFeatureUsages)
{
    // A failure to read the settings reaches the caller; nothing is sent then.
    const auto source = Services::Find<TelemetryIdentity>();
    const std::optional<TelemetryServiceIds> ids = source ? (*source)() : std::nullopt;

    if (aIEvents == AIEvents::FeatureUsage && aIFeatureUsages == AIFeatureUsages::None)
        throw TelemetryUsageError("FeatureUsage must be used with enum AIFeatureUsages != None");

    if (Config::UniqueDeviceId.trimmed().isEmpty()) Config::GetUniqueDeviceId();

    TelemetryEvent event;
    event.name = GetEnumName(aIEvents);
    // A message may quote a downloaded value: every property is cleaned of sign-in codes.
    auto add = [&event](const char* key, const QString& value) {
        event.properties.emplace_back(QString::fromLatin1(key), LogRedaction::RedactForLog(value));
    };
    add("appVersion", Config::GetAppVersion());
    add("deviceId", Config::UniqueDeviceId);
    add("aadTenantId", ids ? ids->MicrosoftAzureID : QString());
    add("environmentName", ids ? ids->EnvironmentName : QString());
    add("companyId", ids ? ids->Companyid : QString());
    switch (aIEvents) {
    case AIEvents::Exception:
        add("callStack", stackTrace.value_or(QString()));
        add("message", message.value_or(QString()));
        add("className", className.value_or(QString()));
        add("functionName", functionName.value_or(QString()));
        break;
    case AIEvents::ApplicationLaunched: add("previousState", previousState.value_or(QString())); break;
    case AIEvents::FeatureUsage: add("name", GetDescription(aIFeatureUsages)); break;
    default: break;
    }
    if (auto client = CurrentClient()) client->TrackEvent(event);
}

} // namespace AppInsightsHelper
