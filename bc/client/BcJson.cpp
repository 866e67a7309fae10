#include "BcJson.h"

#include "BcErrors.h"
#include "Config.h"

#include <QRegularExpression>
#include <QUrl>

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

void RequireReadableDepth(const json& value)
{
    if (JsonWalk::Depth(value) > JsonWalk::kMaxDepth)
        throw HttpRequestException(Config::ReplyNestedTooDeep.arg(JsonWalk::kMaxDepth));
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
        QStringLiteral("\\A\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}?\\z"));
    const auto m = guid.match(key);
    if (!m.hasMatch()) return false;
    return key.startsWith(QLatin1Char('{')) == key.endsWith(QLatin1Char('}'));
}

} // namespace OData
