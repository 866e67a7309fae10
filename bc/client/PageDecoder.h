#pragma once
// The records of a downloaded page read in the exchange thread that receives it, by a decoder
// that the reply handler of the page's entity set gives; the handler then only completes and
// writes them.

#include <functional>
#include <memory>

namespace simdjson::dom {
class array;
}

// What a decoder makes of a page's records; the handler of the set knows its type.
struct DecodedPage {
    virtual ~DecodedPage() = default;
};

// Reads every record of the "value" array of a page; throws when one cannot be read, and the
// page then reaches its handler as JSON (which fails on it as it always did). Called in an
// exchange thread: it must not touch the store.
using PageDecoder = std::function<std::unique_ptr<DecodedPage>(const simdjson::dom::array& values)>;
