#include "WebLinks.h"

#include <QHostAddress>

namespace WebLinks {

std::optional<QUrl> CardLink(const QString& urlTemplate, const QString& placeholder, const QString& number)
{
    if (urlTemplate.trimmed().isEmpty() || number.trimmed().isEmpty()) return std::nullopt;
    const QString value = QStringLiteral("''") + number + QStringLiteral("''");
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
    QString address = urlTemplate.trimmed();
    address.replace(placeholder, encoded);
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) return url;
    if (scheme == QStringLiteral("http")) {
        const QHostAddress host(url.host());
        if (url.host() == QStringLiteral("localhost") || (!host.isNull() && host.isLoopback())) return url;
    }
    return std::nullopt;
}

} // namespace WebLinks
