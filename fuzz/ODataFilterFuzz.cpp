// The stand-in server's query options: a $filter (first line of the input) parsed and matched
// against a few records of every kind of value, and an $orderby (second line) parsed.
#include "ODataQuery.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const nlohmann::json records = nlohmann::json::parse(R"([
        {"code":"A1","description":"Café","unitPrice":12.5,"inventory":3,"blocked":false,
         "id":"0d4b9c51-8f0e-4a57-9a35-2b8c6f1d7e21","lastModifiedDateTime":"2024-05-01T10:00:00Z",
         "postingDate":"2024-05-01","parent":null},
        {"code":"","description":null,"unitPrice":-1,"inventory":0,"blocked":true},
        {}
    ])");
    static const fakebc::FilterFields fields{{"locationFilter", ""}, {"number", "code"}};
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string filterText = input.substr(0, newline);
    try {
        const auto filter = fakebc::Filter::Parse(filterText);
        for (const auto& record : records) {
            try {
                (void)filter.Matches(record, fields);
            } catch (const fakebc::QueryError&) {
            }
        }
    } catch (const fakebc::QueryError&) {
    }
    if (newline != std::string::npos) {
        try {
            (void)fakebc::ParseOrderBy(input.substr(newline + 1));
        } catch (const fakebc::QueryError&) {
        }
    }
    return 0;
}
