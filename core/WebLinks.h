#pragma once
// Links into the Business Central web client built from the register's address templates: the
// number replaces the template's placeholder between two pairs of single quotes, percent-encoded,
// and only an https address (or plain http to a loopback host, for the test servers) is given.

#include <QString>
#include <QUrl>

#include <optional>

namespace WebLinks {
// The template with `placeholder` replaced by "''" + number + "''" (percent-encoded); none when
// the template or the number is empty, or the address is not https (http to a loopback host
// is allowed).
std::optional<QUrl> CardLink(const QString& urlTemplate, const QString& placeholder, const QString& number);
} // namespace WebLinks
