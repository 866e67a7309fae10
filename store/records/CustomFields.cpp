#include "CustomFields.h"

#include "RecordSupport.h"

std::optional<std::vector<CustomFields>> CustomFields::Parse(const QString& payload)
{
    if (payload.isEmpty()) return std::nullopt;
    const auto parsed = nlohmann::json::parse(payload.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
    std::vector<CustomFields> fields;
    for (const auto& element : parsed) {
        if (!element.is_object()) continue;
        fields.push_back({JsonText(element, "name"), JsonText(element, "caption"), JsonText(element, "value")});
    }
    return fields;
}
