#pragma once
// JSON of records, from their field table:
// - reading matches members to fields without regard to letter case; unknown members are
//   ignored; local-only fields are never read nor written;
// - writing follows the order of the field table, leaves out null members (and, when asked,
//   members equal to their type's default) and the excluded JSON names;
// - date-times are ISO 8601 texts; fields flagged JsonDate are written as the local date
//   "yyyy-MM-dd".

#include "Record.h"

namespace Store {

template <class T>
nlohmann::ordered_json ToJson(const T& record, const JsonOptions& options = {})
{
    return ToJson(record, T::Class(), options);
}

template <class T>
void FromJson(const nlohmann::json& j, T& record)
{
    FromJson(j, record, T::Class());
}

// A new unstored record read from JSON.
template <class T>
std::shared_ptr<T> FromJson(const nlohmann::json& j)
{
    auto record = std::make_shared<T>();
    FromJson(j, *record, T::Class());
    return record;
}

} // namespace Store
