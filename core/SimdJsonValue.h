#pragma once
// simdjson DOM values seen as nlohmann ones, for the parts of a reply read with simdjson that go
// on as nlohmann values.

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <cstddef>

namespace JsonWalk {

// The depth a simdjson parser of replies accepts (below kMaxDepth): a deeper text is read the
// usual way, with its usual checks.
inline constexpr std::size_t kSimdjsonMaxDepth = 256;

// The nlohmann value that parsing the element's JSON text gives: the last member of a name
// kept, an integer without sign unsigned. Recurses: for elements of a parser whose depth is
// bounded (kSimdjsonMaxDepth).
nlohmann::json FromSimdjson(simdjson::dom::element j);

} // namespace JsonWalk
