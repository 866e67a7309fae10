#pragma once
// One custom field of a contact or an item, as Business Central sends it in a
// "customFieldsPayload" text.

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

struct CustomFields {
    QString Name;    // "name"
    QString Caption; // "caption"
    QString Value;   // "value"

    // The fields of a payload text; none when the text is null or empty. A text that is not a
    // JSON array of objects gives none as well: a broken payload must not stop a download or
    // the display of a record.
    static std::optional<std::vector<CustomFields>> Parse(const QString& payload);
    // The same, but a text that is not a JSON array of objects is an error (CustomFieldsError):
    // for what is derived from the fields and must not be kept stale on a broken payload.
    static std::optional<std::vector<CustomFields>> Read(const QString& payload);
};

class CustomFieldsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
