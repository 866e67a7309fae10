#pragma once
// JSON helpers of the Business Central exchanges: text conversions, the body encoding (null
// members left out with JsonWalk::RemoveNullMembers, dates as "yyyy-MM-dd") and OData literals.
// (The removal of sign-in codes from what is logged is core's LogRedaction.)

#include <QDate>
#include <QDateTime>
#include <QString>

#include "JsonWalk.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace BcJson {

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;

inline std::string Std(const QString& s)
{
    return s.toStdString();
}

// The text of member `key` of an object; empty when absent, null or not a text.
template <typename Json>
QString Text(const Json& object, const char* key)
{
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return QString::fromStdString(it->template get<std::string>());
}

// The member as text when present and a text, nullopt otherwise.
template <typename Json>
std::optional<QString> OptText(const Json& object, const char* key)
{
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->template get<std::string>());
}

// A date or date-time as the body encoding writes it.
inline std::string Date(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}
inline std::string Date(const QDateTime& d)
{
    return Date(d.date());
}

// Reads an ISO 8601 date-time (or date) as a date-time with offset; a text without an offset
// is taken as universal time. Invalid when the text is not such a value.
QDateTime ReadDateTimeOffset(const QString& text);

// Requires a value read from a reply to be nested no deeper than JsonWalk::kMaxDepth: copying
// and dumping it recurse once per level. HttpRequestException (a broken reply) otherwise.
void RequireReadableDepth(const json& value);

// True when `text` is null, empty or made only of white space.
inline bool IsBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

} // namespace BcJson

namespace OData {
// One OData string literal: the value between single quotes, each quote inside doubled and
// everything but unreserved characters percent-encoded (UTF-8), so that no value can end the
// literal or split the query. Every filter of the program puts its values through it.
QString Literal(const QString& value);
// True when `key` is a GUID in its 36-character form (with or without braces).
bool IsGuid(const QString& key);
} // namespace OData
