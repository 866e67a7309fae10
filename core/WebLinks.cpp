#include "WebLinks.h"

namespace Tools {

QString QuotedLinkValue(const QString& number)
{
    QString escaped = number;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString quoted = QStringLiteral("''") + escaped + QStringLiteral("''");
    return QString::fromLatin1(QUrl::toPercentEncoding(quoted));
}

std::optional<QUrl> CardLink(const QString& urlTemplate, const QString& placeholder, const QString& number)
{
    const QString trimmed = urlTemplate.trimmed();
    if (trimmed.isEmpty() || placeholder.isEmpty()) return std::nullopt;
    QString address = trimmed;
    address.replace(placeholder, QuotedLinkValue(number));
    // The template's own text may hold spaces or quotes (a filter "'No.' IS …"): the tolerant
    // parse encodes them and keeps the value's escapes as they are.
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace Tools
