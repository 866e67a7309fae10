#include "CustomFields.h"

#include "RecordSupport.h"

namespace {

// The fields of a payload text; none when it is not a JSON array. An element that is not an
// object is left out, or, when `strict`, makes the whole text none.
std::optional<std::vector<CustomFields>> FieldsOf(const QString& payload, bool strict)
{
    const auto parsed = nlohmann::json::parse(payload.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
    std::vector<CustomFields> fields;
    for (const auto& element : parsed) {
        if (!element.is_object()) {
            if (strict) return std::nullopt;
            continue;
        }
        fields.push_back({JsonText(element, "name"), JsonText(element, "caption"), JsonText(element, "value")});
    }
    return fields;
}

} // namespace

std::optional<std::vector<CustomFields>> CustomFields::Parse(const QString& payload)
{
    if (payload.isEmpty()) return std::nullopt;
    return FieldsOf(payload, false);
}

std::optional<std::vector<CustomFields>> CustomFields::Read(const QString& payload)
{
    if (payload.isEmpty()) return std::nullopt;
    auto fields = FieldsOf(payload, true);
    if (!fields) throw CustomFieldsError("The custom fields are not a JSON array of objects");
    return fields;
}
