// Reading records from simdjson elements through the field table.
#include "RecordSimdJson.h"

#include "SimdJsonValue.h"

#include <vector>

namespace Store {

namespace {

// Thrown inside the direct reading when the record must go through its nlohmann form.
struct ReadThroughNlohmann {};

void ReadDirectly(simdjson::dom::object object, Object& o, const ClassInfo& c, std::vector<char>& seen)
{
    const auto& fields = c.Fields();
    seen.assign(fields.size(), 0);
    std::size_t hint = 0;
    for (const auto member : object) {
        const int index = c.JsonFieldIndex(member.key, hint);
        if (index < 0) continue;
        // Two members of one field: which one wins depends on the order of their names.
        if (seen[std::size_t(index)]) throw ReadThroughNlohmann{};
        seen[std::size_t(index)] = 1;
        const FieldInfo& f = fields[std::size_t(index)];
        const simdjson::dom::element value = member.value;
        const auto type = value.type();
        if (type == simdjson::dom::element_type::OBJECT || type == simdjson::dom::element_type::ARRAY)
            throw ReadThroughNlohmann{};
        if (f.type == FieldType::Text && type == simdjson::dom::element_type::STRING) {
            const std::string_view text(value);
            f.access->SetText(o, text.empty() ? QStringLiteral("")
                                              : QString::fromUtf8(text.data(), qsizetype(text.size())));
            continue;
        }
        if (f.type == FieldType::Text && type == simdjson::dom::element_type::NULL_VALUE) {
            f.access->SetText(o, QString());
            continue;
        }
        try {
            f.access->FromJson(JsonWalk::FromSimdjson(value), o, f.flags);
        } catch (const StoreError&) {
            // The error FromJson gives is that of the first faulty member in name order.
            throw ReadThroughNlohmann{};
        }
    }
}

} // namespace

void FromJson(simdjson::dom::element j, Object& o, const ClassInfo& c)
{
    thread_local std::vector<char> seen;
    simdjson::dom::object object;
    if (j.get(object) == simdjson::SUCCESS) {
        try {
            ReadDirectly(object, o, c, seen);
            return;
        } catch (const ReadThroughNlohmann&) {
        }
    }
    FromJson(JsonWalk::FromSimdjson(j), o, c);
}

} // namespace Store
