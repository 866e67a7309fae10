// The JSON mapping shared by every record class, read from the field table.
#include "Record.h"

#include <QRegularExpression>

namespace Store {

QString JsonTypeError(const nlohmann::json& j, const char* expected)
{
    std::string text = j.dump();
    if (text.size() > 60) text = text.substr(0, 60) + "...";
    return QString("%1 was expected, not %2").arg(QString::fromUtf8(expected), QString::fromStdString(text));
}

QString JsonDateTimeText(const QDateTime& dt, bool dateOnly)
{
    if (!dt.isValid()) return QString();
    if (dateOnly) return dt.toLocalTime().date().toString(Qt::ISODate);
    return dt.toString(dt.time().msec() ? Qt::ISODateWithMs : Qt::ISODate);
}

QDateTime ParseJsonDateTime(const QString& text)
{
    if (text.isEmpty()) return QDateTime();
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        // More than three digits of fractions of a second (".1234567Z"): keep milliseconds.
        static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
        QString trimmed = text;
        trimmed.replace(fraction, QStringLiteral("\\1"));
        dt = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    }
    if (!dt.isValid()) {
        QDate d = QDate::fromString(text, Qt::ISODate);
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0), Qt::LocalTime);
    }
    if (!dt.isValid()) throw StoreError("'" + text + "' is not a date-time");
    return dt;
}

nlohmann::ordered_json ToJson(const Object& o, const ClassInfo& c, const JsonOptions& options)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& f : c.Fields()) {
        if (f.json.empty() || options.exclude.count(f.json)) continue;
        bool isNull = f.access->IsNull(o);
        if (isNull && options.omitNull) continue;
        if (options.omitDefaults && f.access->IsDefault(o)) continue;
        if (isNull) {
            out[f.json] = nullptr;
            continue;
        }
        nlohmann::ordered_json v;
        f.access->ToJson(o, v, f.flags, options);
        out[f.json] = std::move(v);
    }
    return out;
}

void FromJson(const nlohmann::json& j, Object& o, const ClassInfo& c)
{
    if (!j.is_object()) throw StoreError(c.Name() + ": " + JsonTypeError(j, "an object"));
    std::size_t hint = 0;
    for (auto it = j.begin(); it != j.end(); ++it) {
        int index = c.JsonFieldIndex(it.key(), hint);
        if (index < 0) continue;
        const FieldInfo& f = c.Fields()[index];
        try {
            f.access->FromJson(it.value(), o, f.flags);
        } catch (const StoreError& e) {
            throw StoreError(c.Name() + "." + QString::fromStdString(f.json) + ": " + QString::fromUtf8(e.what()));
        }
    }
}

} // namespace Store
