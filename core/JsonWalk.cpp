/*
 * Both overloads instantiate one template, so ordered and unordered JSON lose their null members
 * through the same non-recursive walk, in place.
 */
#include "JsonWalk.h"

namespace JsonWalk {

namespace {
template <typename Json>
void RemoveNulls(Json& value)
{
    RemoveMembers(value, [](const std::string&, const Json& member) { return member.is_null(); });
}
} // namespace

void RemoveNullMembers(nlohmann::ordered_json& value)
{
    RemoveNulls(value);
}
void RemoveNullMembers(nlohmann::json& value)
{
    RemoveNulls(value);
}

} // namespace JsonWalk
