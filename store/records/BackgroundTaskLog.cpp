#include "BackgroundTaskLog.h"

#include "Clock.h"
#include "Config.h"
#include "ORCRealmConfig.h"
#include "RecordSupport.h"

#include <QUrl>

BackgroundTaskLog::BackgroundTaskLog() : Id(NewGuid()) {}

const Store::ClassInfo& BackgroundTaskLog::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<BackgroundTaskLog>("BackgroundTaskLog")
        .Key(&BackgroundTaskLog::Id, "Id")
        .Local(&BackgroundTaskLog::Date, "Date")
        .Local(&BackgroundTaskLog::Request, "Request")
        .Local(&BackgroundTaskLog::Response, "Response")
        .Local(&BackgroundTaskLog::Exception, "Exception")
        .Build();
    // clang-format on
    return info;
}

void BackgroundTaskLog::CreateLog(const QString& request, const std::optional<QString>& response,
                                  const QString& exception)
{
    auto db = ORCRealmConfig::realm();
    auto record = std::make_shared<BackgroundTaskLog>();
    record->Date = Time::Clock().Now();
    record->Request = request;
    record->Response = response.value_or(QString());
    record->Exception = exception;
    db->Write([&] { db->Add(record); });
}

namespace {

std::shared_ptr<BackgroundTaskLog> LastRecord(Store::Database& db)
{
    const std::size_t count = db.All<BackgroundTaskLog>().Count();
    return count == 0 ? nullptr : db.All<BackgroundTaskLog>().At(count - 1);
}

QString LocalStamp(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("dd/MM HH:mm:ss"));
}

// The entity set of the failed sub-request: the last path segment of its url in the recorded
// envelope, found by the id of the recorded sub-response.
QString EntitySetOf(const QString& request, const QString& id)
{
    const auto envelope = nlohmann::json::parse(request.toStdString(), nullptr, false);
    if (!envelope.is_object() || !envelope.contains("requests") || !envelope["requests"].is_array()) return {};
    for (const auto& sub : envelope["requests"]) {
        if (!sub.is_object() || !sub.contains("id") || !sub.contains("url")) continue;
        if (!sub["id"].is_string() || QString::fromStdString(sub["id"].get<std::string>()) != id) continue;
        if (!sub["url"].is_string()) return {};
        QString path = QUrl(QString::fromStdString(sub["url"].get<std::string>())).path();
        QString last = path.section(QLatin1Char('/'), -1);
        return last.section(QLatin1Char('('), 0, 0);
    }
    return {};
}

// The members of a recorded sub-response that the display reads: "id", "status" (a number or
// its text) and "body" (absent when null).
struct StoredResponse {
    QString Id;
    int Status = 0;
    std::optional<nlohmann::json> Body;

    static StoredResponse FromJson(const nlohmann::json& j)
    {
        StoredResponse r;
        if (const auto it = j.find("id"); it != j.end() && it->is_string())
            r.Id = QString::fromStdString(it->get<std::string>());
        if (const auto it = j.find("status"); it != j.end()) {
            if (it->is_number_integer()) r.Status = it->get<int>();
            else if (it->is_string()) r.Status = QString::fromStdString(it->get<std::string>()).toInt();
        }
        if (const auto it = j.find("body"); it != j.end() && !it->is_null()) r.Body = *it;
        return r;
    }
};

} // namespace

std::optional<BackgroundTaskLog::Display> BackgroundTaskLog::LastRecordDisplay(
    const std::shared_ptr<Store::Database>& db)
{
    try {
        const auto record = LastRecord(*db);
        if (!record) return std::nullopt;
        Display display;
        if (record->Exception == Config::LogSyncOK) {
            display.title = Config::LastSyncTitle + LocalStamp(record->Date);
            display.message = Config::LogSyncOK;
            return display;
        }

        std::optional<StoredResponse> response;
        if (!record->Response.isNull()) {
            const auto json = nlohmann::json::parse(record->Response.toStdString(), nullptr, false);
            if (json.is_object()) response = StoredResponse::FromJson(json);
        }
        std::optional<QString> code, errorMessage;
        bool hasError = false;
        if (response && response->Body && !response->Body->is_null()) {
            const auto& body = *response->Body;
            const auto* error = body.is_object() && body.contains("error") && body["error"].is_object() ? &body["error"]
                                                                                                        : nullptr;
            hasError = true;
            if (error) {
                if (error->contains("code") && (*error)["code"].is_string())
                    code = QString::fromStdString((*error)["code"].get<std::string>());
                if (error->contains("message") && (*error)["message"].is_string())
                    errorMessage = QString::fromStdString((*error)["message"].get<std::string>());
            } else {
                errorMessage = QString::fromStdString(body.is_string() ? body.get<std::string>() : body.dump());
            }
        }
        if (hasError) {
            display.title = LocalStamp(record->Date) + Config::SyncApiErrorTitle
                + EntitySetOf(record->Request, response->Id) + Config::SyncApiErrorStatus
                + QString::number(response->Status);
        } else {
            display.title = Config::ErrorTitle;
        }
        display.message = Config::LogSyncNotOK + Config::SyncErrorMessageFollows
            + (hasError ? QStringLiteral("\n\n") + errorMessage.value_or(QString()) : record->Exception);
        display.details = QStringLiteral("apierrorresponse.error.code:") + code.value_or(QString())
            + QStringLiteral("\n\n") + record->Response + QStringLiteral("\n\n") + record->Request
            + QStringLiteral("\n\n") + record->Exception;
        return display;
    } catch (...) {
        return std::nullopt;
    }
}

bool BackgroundTaskLog::CheckLastSync(QDateTime& date, const std::shared_ptr<Store::Database>& db)
{
    date = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    const auto record = LastRecord(*db);
    if (!record) return true;
    date = record->Date;
    return record->Exception == Config::LogSyncOK;
}

void BackgroundTaskLog::DeleteHistory()
{
    auto db = ORCRealmConfig::realm();
    const QDateTime limit = Time::Clock().Now().addDays(-3);
    auto old = db->All<BackgroundTaskLog>().Where(Store::Field(&BackgroundTaskLog::Date) < limit);
    if (old.Count() > 0) db->Write([&] { old.Remove(); });
}
