#include "SimdJsonValue.h"

#include <string>

namespace JsonWalk {

nlohmann::json FromSimdjson(simdjson::dom::element j)
{
    using simdjson::dom::element_type;
    switch (j.type()) {
    case element_type::OBJECT: {
        nlohmann::json out = nlohmann::json::object();
        for (const auto member : simdjson::dom::object(j)) out[std::string(member.key)] = FromSimdjson(member.value);
        return out;
    }
    case element_type::ARRAY: {
        nlohmann::json out = nlohmann::json::array();
        for (const auto element : simdjson::dom::array(j)) out.push_back(FromSimdjson(element));
        return out;
    }
    case element_type::INT64: {
        const auto v = std::int64_t(j);
        if (v >= 0) return nlohmann::json(std::uint64_t(v));
        return nlohmann::json(v);
    }
    case element_type::UINT64: return nlohmann::json(std::uint64_t(j));
    case element_type::DOUBLE: return nlohmann::json(double(j));
    case element_type::STRING: return nlohmann::json(std::string(std::string_view(j)));
    case element_type::BOOL: return nlohmann::json(bool(j));
    case element_type::NULL_VALUE: return nlohmann::json(nullptr);
    }
    return nlohmann::json();
}

} // namespace JsonWalk
