#include "BcJson.h"

#include "BcErrors.h"
#include "Config.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// Member names under which sign-in codes travel (the salespeople of a register).
bool IsSignInCodeMember(const std::string& name)
{
    return QString::fromStdString(name).compare(QStringLiteral("shortPassword"), Qt::CaseInsensitive) == 0;
}

template <typename Json>
void RemoveCodes(Json& value)
{
    JsonWalk::RemoveMembers(value, [](const std::string& name, const Json&) { return IsSignInCodeMember(name); });
}

} // namespace

namespace BcJson {

QDateTime ReadDateTimeOffset(const QString& text)
{
    const QString t = text.trimmed();
    QDateTime value = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!value.isValid()) {
        const QDate date = QDate::fromString(t, Qt::ISODate);
        if (!date.isValid()) return {};
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    }
    if (value.timeSpec() == Qt::LocalTime) value = QDateTime(value.date(), value.time(), Qt::UTC);
    return value;
}

void RemoveSignInCodes(ordered_json& value)
{
    RemoveCodes(value);
}
void RemoveSignInCodes(json& value)
{
    RemoveCodes(value);
}

void RequireReadableDepth(const json& value)
{
    if (JsonWalk::Depth(value) > JsonWalk::kMaxDepth)
        throw HttpRequestException(Config::ReplyNestedTooDeep.arg(JsonWalk::kMaxDepth));
}

QString RedactForLog(const QString& text)
{
    if (text.isEmpty()) return text;
    const std::string bytes = text.toStdString();
    auto parsed = ordered_json::parse(bytes, nullptr, false);
    if (!parsed.is_discarded()) {
        // Dumping recurses once per level: a text nested that deep is no reply of ours anyway.
        if (JsonWalk::Depth(parsed) > JsonWalk::kMaxDepth) return Config::LogTextNestedTooDeep;
        RemoveCodes(parsed);
        return QString::fromStdString(parsed.dump());
    }
    if (text.contains(QStringLiteral("shortPassword"), Qt::CaseInsensitive)) return Config::LogTextHoldsSignInCodes;
    return text;
}

} // namespace BcJson

namespace OData {

QString Literal(const QString& value)
{
    QString doubled = value;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + QString::fromLatin1(QUrl::toPercentEncoding(doubled)) + QLatin1Char('\'');
}

bool IsGuid(const QString& key)
{
    static const QRegularExpression guid(
        QStringLiteral("^\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}?$"));
    const auto m = guid.match(key);
    if (!m.hasMatch()) return false;
    return key.startsWith(QLatin1Char('{')) == key.endsWith(QLatin1Char('}'));
}

} // namespace OData
