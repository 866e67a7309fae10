#pragma once
// Links into the Business Central web client built from the register's address templates
// (item card, contact card, customer card, posted invoices): the number takes the place of its
// placeholder ("__ITEM_NO__", "__CONTACT_NO__", "__CUSTOMER_NO__") between two pairs of single
// quotes, as the web client's filters read it.
//
// The one quoting convention of the till: "''" + number + "''", an apostrophe inside the number
// doubled (the filter's own escape), the whole substituted value percent-encoded (RFC 3986: only
// unreserved characters stay, so the apostrophes travel as %27 and nothing in a number can
// change the address's path, query or fragment). Only an https address with a host is given.

#include <QString>
#include <QUrl>

#include <optional>

namespace Tools {

// The address of `urlTemplate` with every `placeholder` replaced by the quoted `number` (a
// template without it is the address as it stands); none when the template is empty or the
// result is not an https address with a host.
std::optional<QUrl> CardLink(const QString& urlTemplate, const QString& placeholder, const QString& number);

// The substituted value alone: "''" + number with its apostrophes doubled + "''", percent-encoded.
QString QuotedLinkValue(const QString& number);

} // namespace Tools
