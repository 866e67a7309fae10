#pragma once
// The OData query options that the stand-in server understands: a $filter parser and evaluator
// (eq, ne, gt, ge, lt, le, and, or, parentheses; text, number, boolean, null, GUID, date and
// date-time literals) and the $orderby list. Parsing is done by a tokenizer and a recursive
// descent parser that recurses only into parentheses (64 levels at most), so that a filter of
// any number of and/or terms is read and evaluated without deep recursion; anything it cannot
// read is a QueryError, which the server answers with 400.

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fakebc {

class QueryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a member named in a filter is read from a record. A name mapped to another member reads
// that member; a name mapped to the empty text is a filter-only field of the server (such as a
// location filter of items) whose conditions always hold.
using FilterFields = std::map<std::string, std::string>;

class Filter {
public:
    // Parses the text of a $filter option; throws QueryError when it is not a valid filter.
    static Filter Parse(const std::string& text);

    // True when the record satisfies the filter; throws QueryError when a comparison mixes
    // types that cannot be compared (a text against a number, a non-date text against a date).
    bool Matches(const nlohmann::json& record, const FilterFields& fields = {}) const;
    // The member names that the filter compares, each once, in order of appearance.
    std::vector<std::string> Members() const;

    struct Node;
    Filter(Filter&&) noexcept;
    Filter& operator=(Filter&&) noexcept;
    ~Filter();

private:
    explicit Filter(std::unique_ptr<Node> root);
    std::unique_ptr<Node> root_;
};

struct OrderKey {
    std::string member;
    bool descending = false;
};

// Parses "a, b desc, c asc"; throws QueryError on anything else.
std::vector<OrderKey> ParseOrderBy(const std::string& text);

// Three-way comparison of two JSON member values as $orderby sorts them: nulls first, then
// booleans, numbers and texts by their own order.
int CompareForOrder(const nlohmann::json& a, const nlohmann::json& b);

// Date and date-time texts as the server reads them: "yyyy-MM-dd" gives days since 1970-01-01;
// "yyyy-MM-ddTHH:mm:ss[.fraction](Z|±hh:mm)" gives microseconds since the epoch in UTC (a text
// without an offset is read as UTC only when allowNoOffset is true). Both return false on
// anything else.
bool ParseDate(const std::string& text, long long& days);
bool ParseDateTime(const std::string& text, long long& micros, bool allowNoOffset);

} // namespace fakebc
