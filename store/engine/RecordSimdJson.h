#pragma once
// Records read from a simdjson DOM element, for the pages of a download read off the UI thread:
// the same rules, conversions and errors as FromJson of an nlohmann value (RecordJson.h), without
// building an nlohmann tree of the record. A record that the direct reading does not cover (a
// link or list member, a field named twice, a value of the wrong type) is read through its
// nlohmann form, so that the result or the error is exactly FromJson's.

#include "Record.h"

#include <simdjson.h>

namespace Store {

void FromJson(simdjson::dom::element j, Object& o, const ClassInfo& c);

template <class T>
void FromJson(simdjson::dom::element j, T& record)
{
    FromJson(j, record, T::Class());
}

} // namespace Store
