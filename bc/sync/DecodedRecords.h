#pragma once
// The records of a downloaded page read in the exchange thread (see PageDecoder.h), and the
// decoder of a record class.

#include "PageDecoder.h"
#include "RecordSimdJson.h"

#include <memory>

#include <vector>

template <class T>
struct DecodedRecords : DecodedPage {
    std::vector<T> records; // in page order
};

// The records of type T that a reply handler was given, if any.
template <class T>
std::vector<T>* DecodedRecordsOf(DecodedPage* page)
{
    auto* records = dynamic_cast<DecodedRecords<T>*>(page);
    return records ? &records->records : nullptr;
}

// Reads the records of a page of T in the exchange thread, as FromJson would read them.
template <class T>
PageDecoder RecordsDecoder()
{
    return [](const simdjson::dom::array& values) -> std::unique_ptr<DecodedPage> {
        auto page = std::make_unique<DecodedRecords<T>>();
        page->records.resize(values.size());
        std::size_t i = 0;
        for (const simdjson::dom::element value : values) Store::FromJson(value, page->records[i++], T::Class());
        return page;
    };
}
