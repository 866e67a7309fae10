/*
 * Answers OData-style HTTP requests from JSON records held in memory, with faults that a test can
 * order. A request enters through Handle, which settles the faults of the whole reply, logs the
 * request and calls Dispatch; that one reads the address, checks the credentials and passes the
 * work to Resource, or to Batch, which calls Resource for its sub-requests. Resource reads and
 * changes SetData objects, which keep records and their lookup indexes in step. Public methods
 * such as Put and Find take the same recursive mutex as a request, so handlers may call them
 * during one.
 */
#include "FakeBc.h"

#include "FaultSchedule.h"

#include "ODataQuery.h"
#include "SampleFixture.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace fakebc {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using Params = std::vector<std::pair<std::string, std::string>>;

namespace {

constexpr const char* jsonType = "application/json; odata.metadata=minimal; charset=utf-8";

std::string Lower(std::string s)
{
    // The parameter is an unsigned char because tolower is undefined for negative values, which a
    // plain char holding a byte of a UTF-8 sequence can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return Lower(a) == Lower(b);
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Two hexadecimal digits per byte, so RandomHex(16) gives 32 characters. The engine is seeded once
// and shared by the whole process, and the lock is needed because server threads and the thread of
// a test can ask for digits at the same time.
std::string RandomHex(size_t bytes)
{
    static std::mutex m;
    static std::random_device device;
    static std::mt19937_64 engine(device());
    std::lock_guard lock(m);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        const auto b = static_cast<unsigned>(engine() & 0xff);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A random GUID of version 4: digit 12 opens the third group and holds the version, digit 16 opens
// the fourth and holds the variant, which must be 8, 9, a or b. The character code modulo 4 picks
// it: 'a' is 97, 97 % 4 is 1, so the digit becomes '9'.
std::string NewGuid()
{
    std::string h = RandomHex(16);
    h[12] = '4';
    h[16] = "89ab"[h[16] % 4];
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// Takes the plain form of 8-4-4-4-12 digits in either case, without braces. Key comparison and
// ParseSegment both rest on this test: a text that fails it is compared exactly, and may stand in
// an address only between quotes.
bool IsGuidText(const std::string& s)
{
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// GUIDs match in any case of their letters, other keys only exactly. "AB" and "ab" are therefore
// two keys, while two spellings of one GUID are the same key. SetData::NormalKey follows the same
// rule for its index; change both together.
bool SameKey(const std::string& a, const std::string& b)
{
    return a == b || (IsGuidText(a) && IsGuidText(b) && EqualsNoCase(a, b));
}

// Returns -1 for a character that is no hexadecimal digit, which PercentDecode uses as its test
// before it computes a byte.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A percent sign without two hexadecimal digits behind it is copied as it stands, so "50%" and
// "%zz" come out unchanged. The test i + 2 < size keeps both digits inside the text: in "%41" the
// last digit is at index 2 and the size is 3, which gives "A".
std::string PercentDecode(const std::string& s, bool plusIsSpace)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else if (s[i] == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// Besides the unreserved characters, those that OData options are written with ($ ' ( ) , :) stay
// readable. The result goes into next links, where '&', '=', '+' and spaces must be encoded, or
// ParseQuery would split or read the value differently when the client follows the link.
std::string PercentEncode(const std::string& s)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '$' || c == '\'' || c == '('
            || c == ')' || c == ',' || c == ':') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// The parameters of a query. In an address only %XX is decoded ('+' stays a plus sign, as
// OData servers read it); a form body (`plusIsSpace`) also reads '+' as a space.
Params ParseQuery(const std::string& query, bool plusIsSpace = false)
{
    // The text is split before it is decoded, so an encoded "%26" or "%3D" inside a value does not
    // end it. The name ends at the first '=': "a=1&b&c=x=y" gives a="1", b="" and c="x=y". Empty
    // parts, as in "a=1&&b=2", are passed over.
    Params params;
    size_t start = 0;
    while (start < query.size()) {
        size_t amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        const std::string part = query.substr(start, amp - start);
        if (!part.empty()) {
            const size_t eq = part.find('=');
            if (eq == std::string::npos) params.emplace_back(PercentDecode(part, plusIsSpace), "");
            else
                params.emplace_back(PercentDecode(part.substr(0, eq), plusIsSpace),
                                    PercentDecode(part.substr(eq + 1), plusIsSpace));
        }
        start = amp + 1;
    }
    return params;
}

// The first parameter of the name counts when it is repeated, and names are compared exactly. The
// pointer goes into `params`, so it holds only as long as that vector lives and is not changed;
// null means that the parameter is absent, which differs from an empty value.
const std::string* Param(const Params& params, const std::string& name)
{
    for (const auto& [k, v] : params)
        if (k == name) return &v;
    return nullptr;
}

// Empty parts are kept: "/a/b" gives "", "a" and "b". Even an empty text gives one empty part, and
// TargetOfUrl relies on that when it takes the last part without a test.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t pos = s.find(sep, start);
        parts.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return parts;
}

// Decodes group by group of six bits and sets `ok` to false for a foreign character, for data
// after '=' or for a length that is not a multiple of four. The caller must look at `ok`, since
// the last of these tests comes after the bytes have been collected, and they are returned all the
// same.
std::string Base64Decode(const std::string& in, bool& ok)
{
    std::string out;
    // `bits` counts how far the collected bits reach beyond a full byte, so it starts at -8. For
    // "TWFu": T (19) leaves -2, W (22) makes it 4, and (19 * 64 + 22) >> 4 is 77, the letter M;
    // then 4 - 8 + 6 is 2 for the second byte and 0 for the third.
    int value = 0, bits = -8;
    ok = true;
    size_t padding = 0;
    for (char c : in) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) {
            ok = false;
            return {};
        }
        int d;
        if (c >= 'A' && c <= 'Z') d = c - 'A';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
        else if (c >= '0' && c <= '9') d = c - '0' + 52;
        else if (c == '+') d = 62;
        else if (c == '/') d = 63;
        else {
            ok = false;
            return {};
        }
        // The mask keeps the last 24 bits, enough for the byte being formed, and keeps the int
        // from overflowing on long input.
        value = ((value << 6) + d) & 0xffffff;
        bits += 6;
        if (bits >= 0) {
            out += static_cast<char>((value >> bits) & 0xff);
            bits -= 8;
        }
    }
    if ((in.size() % 4) != 0) ok = false;
    return out;
}

// The outcome of one request or sub-request.
struct Outcome {
    // The defaults make a plain success: a path that sets nothing answers 200 without a body.
    // Where both `text` and `body` are set, Text() takes `text`, so a reply must be built in one
    // of the two.
    int status = 200;
    json body; // null: no body
    // The body as JSON text instead, for replies written as text (lists and $batch replies, so
    // that large pages are not copied into a document first).
    std::string text;
    std::map<std::string, std::string> headers;
    bool HasBody() const { return !text.empty() || !body.is_null(); }
    std::string Text() const { return !text.empty() ? text : body.is_null() ? std::string() : body.dump(); }
};

void AppendString(std::string& out, const std::string& text)
{
    static const char* hex = "0123456789abcdef";
    out += '"';
    size_t plain = 0; // start of the run of characters written as they are
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // Writes the run after the last escape, which is the whole text when nothing needed one.
    out.append(text, plain, std::string::npos);
    out += '"';
}

// Goes down through objects and arrays by recursion and appends to one string, so that no text of
// an inner value is built and copied. Object members come in the order of the json type, sorted by
// name, which makes the text of equal records equal; the version tags depend on that.
void AppendJson(std::string& out, const json& value)
{
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ',';
            first = false;
            AppendString(out, it.key());
            out += ':';
            AppendJson(out, it.value());
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out += ',';
            AppendJson(out, value[i]);
        }
        out += ']';
    } else if (value.is_string()) {
        AppendString(out, value.get_ref<const std::string&>());
    } else if (value.is_number_integer()) {
        // An unsigned value is read as unsigned, because a number above the signed 64-bit range
        // would otherwise come out negative.
        out += value.is_number_unsigned() ? std::to_string(value.get<std::uint64_t>())
                                          : std::to_string(value.get<std::int64_t>());
    } else if (value.is_boolean()) {
        out += value.get<bool>() ? "true" : "false";
    } else if (value.is_null()) {
        out += "null";
    } else {
        // Floating-point numbers are left to the library's own writer, so they look the same here
        // as in replies made with dump().
        out += value.dump();
    }
}

} // namespace

std::string JsonText(const json& value)
{
    std::string out;
    AppendJson(out, value);
    return out;
}

namespace {

// Writes `document` (an object) with its member `name` (null in it, the last in member order)
// replaced by the JSON text `value`.
std::string WithMemberText(const json& document, const std::string& name, const std::string& value)
{
    // dump() writes members sorted by name, so the member can be found by comparing the end of the
    // text. List uses this with "value", which sorts after its "@odata." members. Were another
    // member to sort behind it, the placeholder would not be at the end and the exception below
    // would show it.
    std::string text = document.dump();
    const std::string placeholder = "\"" + name + "\":null}";
    if (text.size() < placeholder.size()
        || text.compare(text.size() - placeholder.size(), placeholder.size(), placeholder) != 0)
        throw std::logic_error("The member " + name + " is not the last one of the reply");
    // Cuts the five characters of null and the closing brace; the brace is put back after the
    // value. From {"a":1,"value":null} and [] this makes {"a":1,"value":[]}.
    text.resize(text.size() - 5); // "null}"
    text += value;
    text += '}';
    return text;
}

// The nested form {"error": {"code", "message"}} that the API side uses. The token endpoint has a
// flat form of its own, made in Token.
Outcome Error(int status, const std::string& code, const std::string& message)
{
    Outcome o;
    o.status = status;
    o.body = {{"error", {{"code", code}, {"message", message}}}};
    return o;
}

Outcome NotFound(const std::string& what)
{
    return Error(404, "BadRequest_NotFound", what);
}

// Where the records with one text value of a member stand in a set, in set order.
struct ValueIndex {
    // The positions under a value are kept in rising order. SetData::Find takes the first one as
    // the first record, and Matching hands the list out as set order.
    std::unordered_map<std::string, std::vector<size_t>> at;
    size_t covered = 0; // the records [0, covered) are indexed; later ones are added when asked
};

// A new revision of a set, unique across every set of the process.
std::uint64_t NewRevision()
{
    // Increments before returning, so the first revision is 1 and 0 is not given out. Being unique
    // across sets, a revision also tells a set that was replaced as a whole from the set that
    // stood there before, even when both hold the same number of records.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// One entity set of one company: its records, the rules of its type and several caches over them.
// An append leaves the indexes alone and they catch up at the next lookup, a replacement mends
// them in place, and a removal drops them. The caches are mutable, so even lookups through a const
// reference write to them; once the object belongs to a server, its mutex must be held for reading
// as well.
struct SetData {
    std::string key = "id";
    std::vector<std::string> navigation;
    FilterFields filterFields;
    // The records, in the order of their insertion. Changed only through Append, Replace, Erase,
    // Truncate and EraseIf, which keep the indexes below in step.
    std::vector<json> records;
    // Changes on every change other than an append: a reader that has seen the first n records
    // of this revision only has the later ones to read.
    std::uint64_t revision = NewRevision();

    // The key of a record as lookups compare it: the key member's text (the JSON text of another
    // value), a GUID in lower case since GUIDs match in any case; none without the member.
    std::optional<std::string> KeyText(const json& record) const
    {
        auto it = record.find(key);
        if (it == record.end()) return std::nullopt;
        return NormalKey(it->is_string() ? it->get<std::string>() : it->dump());
    }
    // Lower case is applied to GUIDs alone, so that other keys keep the difference between
    // capitals and small letters. Index entries and looked-up keys both pass through here; if one
    // side skipped it, a GUID in capitals would not be found.
    static std::string NormalKey(std::string text) { return IsGuidText(text) ? Lower(std::move(text)) : text; }
    // Null for a missing member and for one that is not text, so such records do not enter the
    // index of that member. The pointer goes into the record and ends with its next change.
    static const std::string* MemberText(const json& record, const std::string& member)
    {
        auto it = record.find(member);
        return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    }

    // The position of the first record with this key.
    std::optional<size_t> Find(const std::string& keyText) const
    {
        // Brings the key index up to the last record before asking it. After many appends the
        // first lookup does the work for all of them; later ones cost a single hash lookup.
        CatchUp(keys, [this](const json& r) { return KeyText(r); });
        auto it = keys.at.find(NormalKey(keyText));
        if (it == keys.at.end() || it->second.empty()) return std::nullopt;
        // Records loaded in bulk are not tested for duplicate keys, so several positions can stand
        // under one key. The first in set order is the one that is found.
        return it->second.front();
    }
    // The positions of the records whose member `member` is the text `value`, in set order.
    const std::vector<size_t>& Matching(const std::string& member, const std::string& value) const
    {
        static const std::vector<size_t> none;
        // The index of a member is made at the first question about it and kept from then on, so
        // only members that are looked up cost memory. Values are compared exactly here, without
        // the case rule that keys have for GUIDs.
        ValueIndex& index = byMember[member];
        CatchUp(index, [&member](const json& r) {
            const std::string* text = MemberText(r, member);
            return text ? std::optional<std::string>(*text) : std::nullopt;
        });
        auto it = index.at.find(value);
        // The reference goes into the index, or to a shared empty list when there is no match. A
        // change of the set can move or remove that list, so the caller must be done with it
        // before the set is written.
        return it == index.at.end() ? none : it->second;
    }

    // Leaves `revision` as it is, which is what lets VisitAppended read just the new records.
    // `generation` does rise, so cached rows and texts of the set are made again.
    void Append(json record)
    {
        records.push_back(std::move(record));
        ++generation;
    }
    void Replace(size_t at, json record)
    {
        // The old record must still be in place here, since its values say which index entries to
        // take out. The position stays the same, so no other entry has to move.
        Unindex(at);
        records[at] = std::move(record);
        Reindex(at);
        revision = NewRevision();
        ++generation;
    }
    void Erase(size_t at)
    {
        // Every later record moves down by one, which makes the stored positions wrong; the
        // indexes are dropped and built again at the next lookup.
        records.erase(records.begin() + static_cast<long>(at));
        Rewritten();
    }
    void Truncate(size_t size)
    {
        // `size` must not exceed the present count, because a larger one would add null records.
        // Resource uses it to take back appended records when a child of a deep insert is refused.
        records.resize(size);
        Rewritten();
    }
    template <typename Pred>
    void EraseIf(Pred pred)
    {
        // When nothing matches, the indexes, the revision and the cached rows stay valid.
        if (std::erase_if(records, pred) > 0) Rewritten();
    }

private:
    mutable ValueIndex keys;
    mutable std::map<std::string, ValueIndex> byMember;

    // Adds the records from index.covered to the end. One without a value gets no entry, yet it
    // counts as covered, so it is not looked at again. With 5 records and covered at 3, the
    // records at 3 and 4 are read and covered ends at 5.
    template <typename Value>
    void CatchUp(ValueIndex& index, const Value& value) const
    {
        for (; index.covered < records.size(); ++index.covered)
            if (auto v = value(records[index.covered])) index.at[*v].push_back(index.covered);
    }
    static void Remove(ValueIndex& index, const std::string& value, size_t at)
    {
        auto it = index.at.find(value);
        if (it == index.at.end()) return;
        auto& positions = it->second;
        positions.erase(std::remove(positions.begin(), positions.end(), at), positions.end());
        // Removes the entry with its last position, so values that no record has any more do not
        // pile up in the map.
        if (positions.empty()) index.at.erase(it);
    }
    static void Insert(ValueIndex& index, const std::string& value, size_t at)
    {
        auto& positions = index.at[value];
        // Inserts at the sorted place, since a replaced record can lie in the middle of the set: 5
        // put into {2, 7} gives {2, 5, 7}. Adding it at the end would make Find return the wrong
        // first record.
        positions.insert(std::lower_bound(positions.begin(), positions.end(), at), at);
    }
    // Takes the record at `at` out of the indexes that cover it, before it is replaced.
    void Unindex(size_t at)
    {
        // A record at or beyond `covered` has no entry yet and will be read by CatchUp with its
        // new value. Adding it in Reindex as well would list it twice, which is why both functions
        // make the same test.
        if (at < keys.covered)
            if (auto k = KeyText(records[at])) Remove(keys, *k, at);
        for (auto& [member, index] : byMember)
            if (at < index.covered)
                if (const std::string* text = MemberText(records[at], member)) Remove(index, *text, at);
    }
    void Reindex(size_t at)
    {
        if (at < keys.covered)
            if (auto k = KeyText(records[at])) Insert(keys, *k, at);
        for (auto& [member, index] : byMember)
            if (at < index.covered)
                if (const std::string* text = MemberText(records[at], member)) Insert(index, *text, at);
    }
    // After records moved or went: the indexes are made again when next asked.
    void Rewritten()
    {
        // An empty index has `covered` at 0, so the next CatchUp reads the set from its start. The
        // new revision tells readers of VisitAppended to begin again too.
        keys = {};
        byMember.clear();
        revision = NewRevision();
        ++generation;
    }

public:
    // The members that the set's records have had: the fields that $filter and $orderby may
    // name (with the filter fields). Empty while the set has never held a record: then the
    // set's fields are unknown and not checked.
    std::set<std::string> fields;
    void Learn(const json& record)
    {
        // Names gather here and are not taken out when records go, so a filter on a member stays
        // allowed after the last record that had it is deleted. "@odata." members are annotations
        // and not fields of the set.
        for (auto it = record.begin(); it != record.end(); ++it)
            if (it.key().rfind("@odata.", 0) != 0) fields.insert(it.key());
    }
    bool Knows(const std::string& member) const
    {
        // The key and the filter fields count as known even if no record has carried them as
        // members. List answers 400 for a member that fails this test.
        return fields.empty() || member == key || fields.count(member) || filterFields.count(member);
    }
    // The members of the set's type and their JSON kinds, as the set declares them (the fields of
    // its API page): what a write may send. Empty when the set declares none: writes are then not
    // checked. A member without kind takes any value.
    std::map<std::string, std::optional<json::value_t>> schema;
    // Folds the three number types of the JSON library into one, so that 5, -5 and 5.0 all fit a
    // member declared as "number".
    static json::value_t Kind(const json& value)
    {
        switch (value.type()) {
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return json::value_t::number_float;
        default: return value.type();
        }
    }
    // Declares the members from {"member": "string" | "number" | "boolean" | "object" | "array" |
    // null}; throws std::invalid_argument for another kind.
    void DeclareMembers(const json& members)
    {
        static const std::map<std::string, json::value_t> kinds = {{"string", json::value_t::string},
                                                                   {"number", json::value_t::number_float},
                                                                   {"boolean", json::value_t::boolean},
                                                                   {"object", json::value_t::object},
                                                                   {"array", json::value_t::array}};
        if (!members.is_object()) throw std::invalid_argument("\"members\" must be an object of member kinds.");
        for (auto it = members.begin(); it != members.end(); ++it) {
            if (it->is_null()) {
                schema[it.key()] = std::nullopt;
                continue;
            }
            // A kind that is not text is treated like an unknown word, so both end in the same
            // exception.
            const auto kind = it->is_string() ? kinds.find(it->get<std::string>()) : kinds.end();
            if (kind == kinds.end()) throw std::invalid_argument("Unknown kind of the member " + it.key() + ".");
            schema[it.key()] = kind->second;
            fields.insert(it.key());
        }
    }
    // Counts the changes of `records` (POST, PATCH, DELETE), so that the rows of a list query
    // are found once for all its pages instead of once per page.
    std::uint64_t generation = 0;
    // The rows of the last list query, with the query they belong to. They hold as long as the
    // generation and both texts are the same; one query is remembered per set, which suits a
    // client that walks through the pages of one list.
    struct Rows {
        std::uint64_t generation = 0;
        std::optional<std::string> filter, orderby;
        // Positions rather than copies of records. They stay right because a change of the set
        // raises `generation` and so makes these rows stale.
        std::vector<size_t> rows; // indexes in `records`, in reply order
    };
    mutable std::optional<Rows> lastRows;
    // The text of each record as a list sends it (without navigation members), written when the
    // set is loaded and again after a change: a stand-in that wrote every record of a large page
    // on each request would make its own JSON writing the limit of a client's download.
    mutable std::vector<std::string> texts;
    // The generation that `texts` were written from. WriteTexts also compares the sizes of the two
    // lists.
    mutable std::uint64_t textsGeneration = 0;
};

// The API root that a request came through.
struct ApiRoot {
    bool cloud = false;
    std::string group;
    std::string version;
    std::string url;    // absolute, ending in "/"
    std::string tenant; // on premises: the tenant of the request
};

// One segment of a resource path: "name" or "name(key)".
struct Segment {
    // For items('10') the name is "items" and the key "10", without quotes. A segment without
    // parentheses has no key, which is not the same as the empty key of items('').
    std::string name;
    std::optional<std::string> key;
};

// Reads "name", "name('text')" or "name(guid)" and returns false for other forms. Inside quotes a
// doubled quote stands for one, so 'O''Brien' gives the key O'Brien. A key without quotes must be
// a GUID, so items(10) is refused.
bool ParseSegment(const std::string& text, Segment& seg)
{
    const size_t open = text.find('(');
    if (open == std::string::npos) {
        seg.name = text;
        return !text.empty();
    }
    if (text.back() != ')' || open == 0) return false;
    seg.name = text.substr(0, open);
    // Takes what lies between the first '(' and the final ')', so that parentheses within a quoted
    // key stay part of it.
    std::string key = text.substr(open + 1, text.size() - open - 2);
    if (key.size() >= 2 && key.front() == '\'' && key.back() == '\'') {
        std::string unquoted;
        for (size_t i = 1; i + 1 < key.size(); ++i) {
            if (key[i] == '\'') {
                // The second quote of a pair must lie before the closing quote. In 'a'' the quote
                // at index 2 is followed by the closing one at index 3, where i + 2 reaches the
                // size 4, so the text is refused instead of read as a'.
                if (i + 2 < key.size() && key[i + 1] == '\'') {
                    unquoted += '\'';
                    ++i;
                    continue;
                }
                return false;
            }
            unquoted += key[i];
        }
        seg.key = unquoted;
        return true;
    }
    if (!IsGuidText(key)) return false;
    seg.key = key;
    return true;
}

bool Is2xx(int status)
{
    return status >= 200 && status <= 299;
}

const char* FaultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::Status: return "Status";
    case FaultKind::MissingSubResponse: return "MissingSubResponse";
    case FaultKind::EmptyReply: return "EmptyReply";
    case FaultKind::NonJsonReply: return "NonJsonReply";
    case FaultKind::Delay: return "Delay";
    case FaultKind::CloseMidReply: return "CloseMidReply";
    case FaultKind::DropAfterApply: return "DropAfterApply";
    }
    return "";
}

// Splits the faults by the place that handles them. Status and MissingSubResponse concern one
// operation and are taken in Dispatch or Batch; the others change how the whole HTTP reply is sent
// and are taken in Handle, before the work is done.
bool IsRequestLevel(FaultKind kind)
{
    return kind != FaultKind::Status && kind != FaultKind::MissingSubResponse;
}

} // namespace

// The state of one server, shared by its worker threads and the caller's thread. `mutex` guards
// the data, the settings, the faults and the log; `stopMutex` belongs to the delays alone, so a
// delayed reply can wait without holding up other requests.
struct FakeBc::Impl {
    // Recursive because Dispatch holds it for the whole request while TakeFault locks it again,
    // and because a handler run from Resource may call public methods that lock it too. A plain
    // mutex would block the thread on itself.
    mutable std::recursive_mutex mutex;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;

    Credentials creds;
    // Token text to the moment it ends. The steady clock is used, so a change of the system time
    // does not make tokens end early or late.
    std::map<std::string, Clock::time_point> tokens;
    // The companies are kept as an ordinary set, so that List and Single can answer for them as
    // for any entity set.
    SetData companies;
    // company id (lower case) -> "group/set" -> set
    std::map<std::string, std::map<std::string, SetData>> sets;
    // The types of sets declared for every company ("group/set"), for sets that declare none.
    std::map<std::string, SetData> declaredTypes;
    // Zero or less sends a list in a single reply without next links.
    int pageSize = 0;
    int maxBatch = 100;
    bool acceptAbsolute = false;
    bool relativeNextLinks = false;
    size_t maxRequestBytes = FakeBc::defaultMaxRequestBytes; // 0: no limit
    // Handlers by "group/set". They hold for that set in every company; the company of a write is
    // passed to them in the WriteContext.
    std::map<std::string, WriteHandler> onPost, onPatch, onDelete;
    std::map<std::string, ReadHandler> onRead;
    // A navigation member held in another set (document lines).
    struct Link {
        // A child belongs to a parent when its `childMember` equals the `parentMember` of the
        // parent. The child set is looked for in the same company and group as the parent's.
        std::string childSet, parentMember, childMember;
    };
    std::map<std::string, std::map<std::string, Link>> links; // "group/set" -> navigation member -> link

    const std::map<std::string, Link>* LinksOf(const std::string& group, const std::string& set) const
    {
        auto it = links.find(group + "/" + set);
        return it == links.end() ? nullptr : &it->second;
    }
    std::vector<Fault> faults;
    std::shared_ptr<FaultSchedule> schedule;
    std::vector<LoggedRequest> log;
    std::function<void(const LoggedRequest&)> observer;

    std::atomic<long long> handlingNs{0}; // time spent answering requests

    std::mutex stopMutex;
    std::condition_variable stopCv;
    bool stopping = false;

    // ---- faults

    std::optional<Fault> TakeFault(bool requestLevel, const std::string& method, const std::string& target,
                                   const std::string& subId, bool inBatch)
    {
        std::lock_guard lock(mutex);
        // Faults are tried in the order they were added, and the first that fits is used. An empty
        // method, target or sub-request id fits anything, with one exception: an operation fault
        // without a target passes over the $batch request itself, so it can strike a sub-request
        // inside.
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (IsRequestLevel(it->kind) != requestLevel) continue;
            if (it->kind == FaultKind::MissingSubResponse && !inBatch) continue;
            if (!it->method.empty() && !EqualsNoCase(it->method, method)) continue;
            if (!it->target.empty() ? it->target != target : (!requestLevel && target == "$batch")) continue;
            // A fault that names a sub-request id fits inside a batch only, even when its method
            // and target would also fit a single request.
            if (!it->subRequestId.empty() && (!inBatch || it->subRequestId != subId)) continue;
            // Copied before the count is changed, since the erase ends the life of `it`. With
            // times at 2 the first use leaves 1 and the second removes the fault; with times at 0
            // the fault stays until ClearFaults.
            Fault f = *it;
            if (it->times > 0 && --it->times == 0) faults.erase(it);
            return f;
        }
        return std::nullopt;
    }

    // A request-level fault for a whole request. One that names an entity set also hits a $batch
    // request that has a sub-request of that set (and of its method, when given): "the ticket was
    // stored, then the reply was lost" where tickets travel in batches.
    std::optional<Fault> TakeRequestFault(const httplib::Request& req)
    {
        const std::string target = TargetOf(req.path);
        // The request's own target comes first, so a fault that names $batch or no target at all
        // is used without reading the body.
        if (auto f = TakeFault(true, req.method, target, "", false)) return f;
        if (target != "$batch" || req.method != "POST") return std::nullopt;
        {
            std::lock_guard lock(mutex);
            // Skips parsing the body when no waiting fault could name one of its sub-requests,
            // because batches can be large. The lock is let go before the parsing, so that other
            // requests are not held up by it.
            if (std::none_of(faults.begin(), faults.end(), [](const Fault& f) {
                    return IsRequestLevel(f.kind) && !f.target.empty() && f.target != "$batch";
                }))
                return std::nullopt;
        }
        const json envelope = json::parse(req.body, nullptr, false);
        if (!envelope.is_object() || !envelope.contains("requests") || !envelope["requests"].is_array())
            return std::nullopt;
        // A malformed sub-request is passed over here without an error; ValidateBatch refuses the
        // batch later with a message. Sub-requests are tried in batch order, and for each the
        // faults in the order they were added, so the earliest sub-request that fits decides.
        for (const json& r : envelope["requests"]) {
            if (!r.is_object() || !r.contains("url") || !r["url"].is_string() || !r.contains("method")
                || !r["method"].is_string() || r["url"].get<std::string>().empty())
                continue;
            std::string method = r["method"].get<std::string>();
            std::transform(method.begin(), method.end(), method.begin(), ::toupper);
            const std::string sub = TargetOfUrl(r["url"].get<std::string>());
            if (sub == "$batch") continue;
            std::lock_guard lock(mutex);
            for (auto it = faults.begin(); it != faults.end(); ++it) {
                if (!IsRequestLevel(it->kind) || it->target != sub) continue;
                if (!it->method.empty() && !EqualsNoCase(it->method, method)) continue;
                Fault f = *it;
                if (it->times > 0 && --it->times == 0) faults.erase(it);
                return f;
            }
        }
        return std::nullopt;
    }

    // ---- authentication

    bool ValidToken(const std::string& token)
    {
        // An expired token stays in the map but is no longer accepted. The caller holds `mutex`.
        auto it = tokens.find(token);
        return it != tokens.end() && it->second > Clock::now();
    }

    std::string NewToken()
    {
        const std::string token = RandomHex(32);
        // The end is fixed when the token is made. Changing tokenLifetimeSeconds afterwards
        // affects new tokens and not this one.
        tokens[token] = Clock::now() + std::chrono::seconds(creds.tokenLifetimeSeconds);
        return token;
    }

    // Null means that the request may go on, as in the other checks that return an optional
    // outcome. The scheme word is taken in any case, but the token must match exactly; 7 is the
    // length of "Bearer " with its space.
    std::optional<Outcome> CheckBearer(const httplib::Request& req)
    {
        const std::string auth = req.get_header_value("Authorization");
        if (StartsWithNoCase(auth, "Bearer ") && ValidToken(auth.substr(7))) return std::nullopt;
        Outcome o = Error(401, "Unauthorized", "The credentials provided are incorrect");
        o.headers["WWW-Authenticate"] = "Bearer realm=\"fakebc\"";
        return o;
    }

    std::optional<Outcome> CheckBasic(const httplib::Request& req)
    {
        const std::string auth = req.get_header_value("Authorization");
        if (StartsWithNoCase(auth, "Basic ")) {
            bool ok = false;
            const std::string decoded = Base64Decode(auth.substr(6), ok);
            // Splits at the first colon, so a password may contain colons while a user name may
            // not: "ann:a:b" is the user ann with the password a:b.
            const size_t colon = decoded.find(':');
            // Without a configured user name nobody gets in, not even with empty credentials that
            // would equal the empty settings.
            if (ok && colon != std::string::npos && decoded.substr(0, colon) == creds.user
                && decoded.substr(colon + 1) == creds.password && !creds.user.empty())
                return std::nullopt;
        }
        Outcome o = Error(401, "Unauthorized", "The credentials provided are incorrect");
        o.headers["WWW-Authenticate"] = "Basic realm=\"fakebc\"";
        return o;
    }

    // ---- addresses

    std::string Origin(const httplib::Request* req) const
    {
        if (req) {
            // Links in replies use the host the client called, so they still work when it reached
            // the server by another name or port. The loopback address stands in when the header
            // is missing.
            const std::string host = req->get_header_value("Host");
            if (!host.empty()) return "http://" + host;
        }
        return "http://127.0.0.1:" + std::to_string(port);
    }

    bool KnownGroup(const std::string& group) const
    {
        // The two built-in groups are known even without sets. Another group is known as soon as
        // one company holds a set in it, so an address of a group nobody has loaded gets 404
        // before its resource is looked at.
        if (group == posGroup || group == loyaltyGroup) return true;
        for (const auto& [company, bySet] : sets)
            for (const auto& [name, data] : bySet)
                if (name.rfind(group + "/", 0) == 0) return true;
        return false;
    }

    // Reads the API root of a path; on success `rest` is the path after the version segment.
    // Returns an error outcome for an address that is not an API address of this server.
    std::optional<Outcome> ParseApiPath(const std::string& origin, const std::string& path, const Params& params,
                                        ApiRoot& root, std::string& rest, std::vector<std::string>* cloudParts)
    {
        std::vector<std::string> segs = Split(path, '/');
        // A path begins with '/', so the split leaves an empty first part, which is dropped to
        // make the positions below count from the first real segment.
        if (!segs.empty() && segs[0].empty()) segs.erase(segs.begin());
        size_t apiAt = 0;
        // The cloud form is /v2.0/directory/environment/api/..., so "api" is expected at index 3.
        // The directory and the environment are handed back unchecked; Dispatch compares them
        // after the token has been checked.
        if (segs.size() >= 3 && segs[0] == "v2.0") {
            root.cloud = true;
            apiAt = 3;
            if (cloudParts) *cloudParts = {segs[1], segs[2]};
        } else {
            const std::string prefix = creds.onPremPath;
            std::vector<std::string> prefixSegs;
            // Empty parts go, so the configured path may have slashes at both ends. With an empty
            // path the API is expected directly below the root.
            for (const auto& s : Split(prefix, '/'))
                if (!s.empty()) prefixSegs.push_back(s);
            if (segs.size() < prefixSegs.size() || !std::equal(prefixSegs.begin(), prefixSegs.end(), segs.begin()))
                return NotFound("No HTTP resource was found that matches the request URI.");
            apiAt = prefixSegs.size();
            // Read for on-premises addresses alone. Whether it is there decides in Dispatch
            // between Basic and Bearer credentials.
            if (const std::string* t = Param(params, "tenant")) root.tenant = *t;
        }
        // Four segments must follow the prefix: "api", the publisher, the group and the version.
        // For /v2.0/D/E/api/kestrani/G/v1.0/companies the prefix takes 3, so at least 7 are
        // needed; G is at index 5, v1.0 at 6, and `rest` becomes "companies".
        if (segs.size() < apiAt + 4 || segs[apiAt] != "api" || segs[apiAt + 1] != "kestrani")
            return NotFound("No HTTP resource was found that matches the request URI.");
        root.group = segs[apiAt + 2];
        root.version = segs[apiAt + 3];
        if (!KnownGroup(root.group) || (root.version != "v1.0" && root.version != "v2.0"))
            return NotFound("No HTTP resource was found that matches the request URI.");
        std::string base = origin;
        for (size_t i = 0; i < apiAt + 4; ++i) base += "/" + segs[i];
        root.url = base + "/";
        rest.clear();
        for (size_t i = apiAt + 4; i < segs.size(); ++i) rest += (rest.empty() ? "" : "/") + segs[i];
        return std::nullopt;
    }

    // ---- entity sets

    SetData* FindSet(const std::string& company, const std::string& group, const std::string& set)
    {
        // Company ids are stored in lower case as the outer key, so they are found in any case;
        // group and set names must match exactly. The pointer stays good while the map entry does,
        // but a handler may replace the sets, so Resource asks again after calling one.
        auto c = sets.find(Lower(company));
        if (c == sets.end()) return nullptr;
        auto s = c->second.find(group + "/" + set);
        return s == c->second.end() ? nullptr : &s->second;
    }

    // A plain search, as there are few companies. It returns a pointer into the records, which a
    // later change of the company list can make invalid.
    json* FindCompany(const std::string& id)
    {
        for (auto& c : companies.records)
            if (c.is_object() && c.contains("id") && c["id"].is_string() && SameKey(c["id"].get<std::string>(), id))
                return &c;
        return nullptr;
    }

    static std::optional<size_t> FindRecord(const SetData& data, const std::string& key) { return data.Find(key); }

    static std::optional<Outcome> ParseExpand(const SetData& data, const Params& params, std::set<std::string>& out,
                                              const std::map<std::string, Link>* linked = nullptr)
    {
        const std::string* expand = Param(params, "$expand");
        if (!expand) return std::nullopt;
        for (std::string name : Split(*expand, ',')) {
            // Trims spaces, so "lines, entries" names two members. A part that is empty after
            // trimming matches no navigation member and is answered with 400.
            name.erase(0, name.find_first_not_of(' '));
            name.erase(name.find_last_not_of(' ') + 1);
            // Allows members declared as navigation of the set and those connected by LinkSets.
            // Other names are refused, even if a record has a member of that name.
            if (std::find(data.navigation.begin(), data.navigation.end(), name) == data.navigation.end()
                && !(linked && linked->count(name)))
                return Error(400, "BadRequest",
                             "Could not find a property named '" + name + "' on the entity type of this entity set.");
            out.insert(name);
        }
        return std::nullopt;
    }

    // The version tag of a record, as Business Central sends it with every record.
    static std::string Etag(const json& record) { return "W/\"" + TagOf(JsonText(record)) + "\""; }

    // The hash of a record's JSON text, in 16 hexadecimal digits.
    static std::string TagOf(const std::string& text)
    {
        static const char* digits = "0123456789abcdef";
        std::string tag;
        // The tag needs to agree within one run of the process, so std::hash will do. The digits
        // come out lowest four bits first, a fixed number of 16, whatever the hash value is.
        size_t h = std::hash<std::string>{}(text);
        for (int i = 0; i < 16; ++i, h >>= 4) tag += digits[h & 15];
        return tag;
    }

    // The record as sent in a list, as JSON text: with its version tag, without the navigation
    // members that `expand` does not name. Written from the record's own text when nothing is to
    // be left out (the tag is the hash of that same text), without copying the record.
    static std::string RecordText(const SetData& data, const json& record, const std::set<std::string>& expand)
    {
        // The short way gives the same members as Project does, but holds only if Project would
        // neither remove nor add a navigation member nor replace a stored tag. Otherwise the
        // record goes through Project.
        bool plain = !record.contains("@odata.etag");
        for (const auto& nav : data.navigation)
            if (expand.count(nav) || record.contains(nav)) plain = false;
        if (!plain) return Project(data, record, expand).dump();
        const std::string text = JsonText(record);
        std::string out = "{\"@odata.etag\":\"W/\\\"" + TagOf(text) + "\\\"\"";
        // Joins the tag member to the record's text without its opening brace: {"id":"a"} becomes
        // {"@odata.etag":"...","id":"a"}. The text of an empty record is just the two braces,
        // which leaves nothing to append, so only the closing brace is written.
        if (text.size() > 2) out.append(",").append(text, 1, std::string::npos);
        else out += '}';
        return out;
    }

    // Brings the texts of a set's records up to date with its records.
    static void WriteTexts(const SetData& data)
    {
        // The size is compared as well as the generation, so texts that do not match the records
        // one to one are written again. One change causes the whole set to be written once, after
        // which further pages reuse the texts.
        if (data.textsGeneration == data.generation && data.texts.size() == data.records.size()) return;
        data.texts.resize(data.records.size());
        for (size_t i = 0; i < data.records.size(); ++i) data.texts[i] = RecordText(data, data.records[i], {});
        data.textsGeneration = data.generation;
    }

    static json Project(const SetData& data, const json& record, const std::set<std::string>& expand)
    {
        json out = record;
        // The tag is computed from the stored record and not from the projected copy, so it is the
        // same with and without $expand, and CheckIfMatch can compute it again. Lines held in a
        // linked set do not enter the tag of their document.
        out["@odata.etag"] = Etag(record);
        for (const auto& nav : data.navigation) {
            if (!expand.count(nav)) out.erase(nav);
            else if (!out.contains(nav)) out[nav] = json::array();
        }
        return out;
    }

    // The record as sent with `expand`, linked navigation members read from their sets.
    json Expanded(const std::string& companyId, const std::string& group, const std::string& setName,
                  const SetData& data, const json& record, const std::set<std::string>& expand)
    {
        json out = Project(data, record, expand);
        const auto* linked = LinksOf(group, setName);
        if (!linked) return out;
        for (const auto& [nav, link] : *linked) {
            if (!expand.count(nav)) continue;
            // What the linked set holds replaces whatever the record itself has under this name.
            // Just the members named in `expand` are read, because each one costs a lookup in
            // another set.
            out[nav] = Children(companyId, group, link, record);
        }
        return out;
    }

    // The records of a linked set that belong to `parent`, in the order of their "lineNo".
    json Children(const std::string& companyId, const std::string& group, const Link& link, const json& parent)
    {
        json children = json::array();
        const SetData* child = FindSet(companyId, group, link.childSet);
        auto value = parent.find(link.parentMember);
        // Without the child set or the parent's linking member the result is an empty array and
        // not an error.
        if (!child || value == parent.end()) return children;
        std::vector<const json*> found;
        if (value->is_string()) {
            // Text values go through the index, so expanding a long list of documents does not
            // read the whole set of lines for each of them. Other values, such as numbers, take
            // the full search below.
            for (size_t at : child->Matching(link.childMember, value->get_ref<const std::string&>()))
                found.push_back(&child->records[at]);
        } else {
            for (const json& r : child->records) {
                auto it = r.find(link.childMember);
                if (it != r.end() && *it == *value) found.push_back(&r);
            }
        }
        // Records without a line number come last, in the set's order.
        const auto lineNo = [](const json* r) {
            auto it = r->find("lineNo");
            return it != r->end() && it->is_number() ? it->get<double>() : std::numeric_limits<double>::infinity();
        };
        // The stable sort keeps the set's order for equal line numbers. Numbers 20000, none and
        // 10000 come out as 10000, 20000 and none, since a missing number counts as infinity.
        std::stable_sort(found.begin(), found.end(),
                         [&](const json* a, const json* b) { return lineNo(a) < lineNo(b); });
        // The empty expand leaves out the children's own navigation members, so an expansion goes
        // one level deep.
        for (const json* r : found) children.push_back(Project(*child, *r, {}));
        return children;
    }

    static std::optional<Outcome> CheckOptions(const Params& params)
    {
        static const std::set<std::string> known = {"$filter", "$orderby", "$top",      "$skip",
                                                    "$expand", "$count",   "$skiptoken"};
        // An unknown option is refused instead of ignored, so a client learns that it had no
        // effect. Parameters without '$' pass, and option names must be in lower case as listed.
        for (const auto& [k, v] : params)
            if (!k.empty() && k[0] == '$' && !known.count(k))
                return Error(400, "BadRequest", "The query parameter '" + k + "' is not supported.");
        return std::nullopt;
    }

    // Business Central's answer to a $filter or $orderby on a member that its entity type lacks.
    static Outcome UnknownMember(const std::string& member, const std::string& contextPath)
    {
        // The type is named after the last part of the path: "companies(C)/items" gives items. For
        // "companies", which has no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole
        // text is used.
        const std::string set = contextPath.substr(contextPath.rfind('/') + 1);
        return Error(400, "BadRequest",
                     "Could not find a property named '" + member + "' on type 'Microsoft.NAV." + set + "'.");
    }

    static bool ParseCount(const std::string& text, long long& value)
    {
        // Digits alone, at most nine, so neither stoll nor the later sums of skip, top and token
        // can overflow. Signs, spaces and an empty value are refused.
        if (text.empty() || text.size() > 9
            || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        value = std::stoll(text);
        return true;
    }

    // Answers a list request in two steps: first the positions of all rows that pass the filter,
    // in reply order, taken from the cache or computed; then the page cut out of them by $skip,
    // $top and $skiptoken. The rows go out as ready-made text where no member is expanded. The
    // caller holds `mutex`, since the caches of `data` are written here.
    Outcome List(const ApiRoot& root, const std::string& resource, const std::string& contextPath, const SetData& data,
                 const Params& params, const std::string& companyId = {}, const std::string& setName = {})
    {
        std::set<std::string> expand;
        if (auto e = ParseExpand(data, params, expand, LinksOf(root.group, setName))) return *e;
        const auto text = [&](const char* name) {
            const std::string* v = Param(params, name);
            return v ? std::optional<std::string>(*v) : std::nullopt;
        };
        const std::optional<std::string> filterText = text("$filter"), orderText = text("$orderby");
        // The optional texts are compared as well, so an absent $filter differs from an empty one.
        // $skip, $top and $skiptoken are no part of the comparison, because they choose from the
        // rows without changing them.
        const SetData::Rows* cached = data.lastRows && data.lastRows->generation == data.generation
                && data.lastRows->filter == filterText && data.lastRows->orderby == orderText
            ? &*data.lastRows
            : nullptr;
        if (!cached) {
            std::vector<size_t> found;
            try {
                std::optional<Filter> filter;
                if (filterText) {
                    filter = Filter::Parse(*filterText);
                    // Checked once before the search, so that an unknown name is answered with 400
                    // even if the set has no record to test it on.
                    for (const std::string& member : filter->Members())
                        if (!data.Knows(member)) return UnknownMember(member, contextPath);
                }
                for (size_t i = 0; i < data.records.size(); ++i)
                    if (!filter || filter->Matches(data.records[i], data.filterFields)) found.push_back(i);
                if (orderText) {
                    const auto keys = ParseOrderBy(*orderText);
                    for (const auto& k : keys)
                        if (!data.Knows(k.member)) return UnknownMember(k.member, contextPath);
                    // Stable, so rows that are equal in every sort key stay in set order, and the
                    // pages of a list fit together. A record without the member is compared as
                    // null.
                    std::stable_sort(found.begin(), found.end(), [&](size_t ia, size_t ib) {
                        const json& a = data.records[ia];
                        const json& b = data.records[ib];
                        for (const auto& k : keys) {
                            const json& va = a.contains(k.member) ? a[k.member] : json();
                            const json& vb = b.contains(k.member) ? b[k.member] : json();
                            const int c = CompareForOrder(va, vb);
                            if (c != 0) return k.descending ? c > 0 : c < 0;
                        }
                        return false;
                    });
                }
            } catch (const QueryError& e) {
                return Error(400, "BadRequest", e.what());
            }
            // Stored only after the filter and the order have worked, so an error leaves the
            // earlier rows in the cache.
            data.lastRows = SetData::Rows{data.generation, filterText, orderText, std::move(found)};
            cached = &*data.lastRows;
        }
        const std::vector<size_t>& rows = cached->rows;
        // Counted after the filter but before $skip and $top; this is also the number that
        // $count=true reports.
        const long long total = static_cast<long long>(rows.size());
        long long skip = 0, top = -1, token = 0;
        if (const std::string* s = Param(params, "$skip"); s && !ParseCount(*s, skip))
            return Error(400, "BadRequest", "Invalid value for $skip.");
        if (const std::string* t = Param(params, "$top"); t && !ParseCount(*t, top))
            return Error(400, "BadRequest", "Invalid value for $top.");
        if (const std::string* t = Param(params, "$skiptoken"); t && !ParseCount(*t, token))
            return Error(400, "BadRequest", "Invalid value for $skiptoken.");
        // With 100 rows, $skip=10, $top=50 and a page size of 20, begin is 10 and end is 60. The
        // first page is 10 to 29; a token of 20 moves begin to 30. The minimum keeps begin within
        // end when $skip or the token goes past the rows, which gives an empty page.
        long long begin = std::min(total, skip);
        long long end = top < 0 ? total : std::min(total, begin + top);
        begin = std::min(end, begin + token);
        long long pageEnd = end;
        if (pageSize > 0 && end - begin > pageSize) pageEnd = begin + pageSize;

        json out = json::object();
        // Relative links, as a standard OData server writes them (OData JSON 4.01, 4.3): the
        // context URL relative to the request's address ("../$metadata#items"), the next link
        // relative to the context URL, that is to the API root ("companies(C)/items?...").
        std::string upToRoot;
        for (const char c : resource)
            if (c == '/') upToRoot += "../";
        out["@odata.context"] = (relativeNextLinks ? upToRoot : root.url) + "$metadata#" + contextPath;
        // The number of matching rows, not of those on this page, so a client can compare it with
        // what it has received in the end.
        if (const std::string* c = Param(params, "$count"); c && *c == "true") out["@odata.count"] = total;
        // The prepared texts leave out navigation members, so they can be used only when nothing
        // is expanded; otherwise each row is built on its own.
        if (expand.empty()) WriteTexts(data);
        std::string value = "[";
        for (long long i = begin; i < pageEnd; ++i) {
            if (i > begin) value += ',';
            const size_t row = rows[static_cast<size_t>(i)];
            if (expand.empty()) value += data.texts[row];
            else value += Expanded(companyId, root.group, setName, data, data.records[row], expand).dump();
        }
        value += ']';
        if (pageEnd < end) {
            std::string query;
            // Dispatch takes "tenant" out of the parameters before they arrive here. It is put
            // back so that the next link leads to the same tenant; without it Dispatch would ask
            // for a Bearer token instead of Basic credentials.
            if (!root.cloud && !root.tenant.empty() && !Param(params, "tenant"))
                query = "tenant=" + PercentEncode(root.tenant);
            for (const auto& [k, v] : params) {
                // The old token is dropped and a new one written at the end, or the link would
                // carry two and Param would read the first. The other options are repeated,
                // because the next request must select and order the same rows.
                if (k == "$skiptoken") continue;
                query += (query.empty() ? "" : "&") + PercentEncode(k) + "=" + PercentEncode(v);
            }
            // The token counts rows from the start of the selection after $skip, not from the
            // start of the page. With $skip=10 and pages of 20, the second page starts at 30 with
            // token 20 and ends at 50, so the next token is 50 - (30 - 20) = 40.
            query += (query.empty() ? "" : "&") + std::string("$skiptoken=")
                + std::to_string(pageEnd - (begin - token));
            out["@odata.nextLink"] = (relativeNextLinks ? std::string() : root.url) + resource + "?" + query;
        }
        // Holds the place for WithMemberText, which puts the text of the rows here. "value" sorts
        // after the "@odata." names and is therefore last, as that function demands.
        out["value"] = nullptr;
        Outcome o;
        o.text = WithMemberText(out, "value", value);
        return o;
    }

    // A write body checked against the set's type, as Business Central checks it against its API
    // page: a member the type lacks, or a value of another kind, is 400 and nothing is stored.
    std::optional<Outcome> CheckMembers(const SetData& data, const std::string& group, const std::string& setName,
                                        const json& body) const
    {
        const SetData* type = &data;
        // A declaration on the set itself is used alone and is not merged with the one shared by
        // all companies. With neither there is nothing to check against, and the body passes.
        if (data.schema.empty()) {
            const auto declared = declaredTypes.find(group + "/" + setName);
            if (declared == declaredTypes.end()) return std::nullopt;
            type = &declared->second;
        }
        if (!body.is_object()) return std::nullopt;
        for (auto it = body.begin(); it != body.end(); ++it) {
            const std::string& member = it.key();
            // The key passes without a check of its kind. A change of it by PATCH is refused in
            // Resource.
            if (member.rfind("@odata.", 0) == 0 || member == data.key) continue;
            if (std::find(data.navigation.begin(), data.navigation.end(), member) != data.navigation.end()) continue;
            const auto known = type->schema.find(member);
            if (known == type->schema.end())
                return Error(400, "BadRequest",
                             "The property '" + member + "' does not exist on type 'Microsoft.NAV." + setName
                                 + "'. Make sure to only use property names that are defined by the type.");
            // Null is accepted for a member of any kind, as is any value for a member declared
            // without one. The others must be of the declared kind after Kind has folded the
            // number types together.
            if (it->is_null() || !known->second || SetData::Kind(*it) == *known->second) continue;
            static const std::map<json::value_t, std::string> edm = {{json::value_t::string, "Edm.String"},
                                                                     {json::value_t::number_float, "Edm.Decimal"},
                                                                     {json::value_t::boolean, "Edm.Boolean"},
                                                                     {json::value_t::object, "Edm.ComplexType"},
                                                                     {json::value_t::array, "Collection"}};
            const auto type = edm.find(*known->second);
            return Error(400, "BadRequest",
                         "Cannot convert the literal '" + it->dump() + "' to the expected type '"
                             + (type == edm.end() ? std::string("Edm.Untyped") : type->second) + "' of the property '"
                             + member + "'.");
        }
        return std::nullopt;
    }

    static std::optional<Outcome> CheckJsonBody(const std::map<std::string, std::string>& headers,
                                                const std::string& body, json& parsed)
    {
        // The header map must have names in lower case; Dispatch and Batch both build it so.
        // Comparing the beginning lets "application/json; charset=utf-8" pass.
        auto ct = headers.find("content-type");
        if (ct == headers.end() || !StartsWithNoCase(ct->second, "application/json"))
            return Error(415, "BadRequest", "The content type must be application/json.");
        // The third argument turns exceptions off: broken text, including an empty body, gives a
        // discarded value, which is answered with 400.
        parsed = json::parse(body, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object())
            return Error(400, "BadRequest", "The request body is not a valid JSON object.");
        for (auto it = parsed.begin(); it != parsed.end();) {
            // Annotations that the client sends back, such as the tag it has read, are not stored.
            // In the record they would change its tag and be taken for a member by CheckMembers.
            // The erase returns the next position, so the loop moves on only in the other branch.
            if (it.key().rfind("@odata.", 0) == 0) it = parsed.erase(it);
            else ++it;
        }
        return std::nullopt;
    }

    // Every record carries a version tag, so a PATCH or DELETE needs If-Match (matched in any
    // case of its name, as Business Central reads header names).
    static std::optional<Outcome> CheckIfMatch(const std::map<std::string, std::string>& headers, const json& record)
    {
        auto it = headers.find("if-match");
        if (it == headers.end()) return Error(428, "BadRequest", "An If-Match header is required.");
        // "*" accepts any state of the record. Otherwise the tag must equal the one computed from
        // the stored record now; a record changed since the client read it has another text and so
        // another tag, and the answer is 412.
        if (it->second == "*" || it->second == Etag(record)) return std::nullopt;
        return Error(412, "BadRequest", "The record has been changed since it was read (If-Match).");
    }

    // Answers with one record: the context first, then the members of the record on the same
    // level. `alsoExpand` adds navigation members the client did not ask for; a POST uses it to
    // send back the lines it has stored.
    Outcome Single(const ApiRoot& root, const std::string& contextPath, const SetData& data, const json& record,
                   const Params& params, int status = 200, const std::string& companyId = {},
                   const std::string& setName = {}, const std::set<std::string>& alsoExpand = {})
    {
        std::set<std::string> expand = alsoExpand;
        if (auto e = ParseExpand(data, params, expand, LinksOf(root.group, setName))) return *e;
        Outcome o;
        o.status = status;
        o.body = json::object();
        o.body["@odata.context"] = root.url + "$metadata#" + contextPath + "/$entity";
        const json projected = Expanded(companyId, root.group, setName, data, record, expand);
        for (const auto& [k, v] : projected.items()) o.body[k] = v;
        return o;
    }

    // Null means that there is no handler or that it lets the write go on; a Reply ends the
    // request with that reply and nothing is stored by Resource. The handler gets `record` by
    // reference, so what it fills in is what will be stored.
    std::optional<Reply> RunHandler(std::map<std::string, WriteHandler>& handlers, const WriteContext& ctx,
                                    json& record)
    {
        auto it = handlers.find(ctx.group + "/" + ctx.entitySet);
        if (it == handlers.end()) return std::nullopt;
        // Called through a copy, because the handler may register another one for the same set
        // while it runs, which would destroy the function being executed.
        WriteHandler handler = it->second;
        return handler(ctx, record);
    }

    static Outcome FromReply(const Reply& r)
    {
        Outcome o;
        o.status = r.status;
        o.body = r.body;
        return o;
    }

    // Carries out one request on a resource below the API root.
    Outcome Resource(const ApiRoot& root, const std::string& method, const std::string& rest, const Params& params,
                     const std::map<std::string, std::string>& headers, const std::string& body)
    {
        if (auto e = CheckOptions(params)) return *e;
        std::vector<Segment> segs;
        for (const auto& text : Split(rest, '/')) {
            Segment seg;
            if (!ParseSegment(text, seg))
                return Error(400, "BadRequest", "The request URI is not valid: '" + rest + "'.");
            segs.push_back(seg);
        }
        // Two levels at most: a company and a set in it. A linked member can therefore not be read
        // as a path of its own, only through $expand or its set.
        if (segs.empty() || segs[0].name != "companies" || segs.size() > 2)
            return NotFound("No HTTP resource was found that matches the request URI.");
        if (segs.size() == 1 && !segs[0].key) {
            if (method != "GET")
                return Error(405, "BadRequest_MethodNotAllowed", "The method is not allowed on companies.");
            return List(root, "companies", "companies", companies, params);
        }
        if (!segs[0].key) return NotFound("No HTTP resource was found that matches the request URI.");
        const std::string companyId = *segs[0].key;
        // The company is checked before the set, so sets stored for a company that is not in the
        // list cannot be reached by a request.
        json* company = FindCompany(companyId);
        if (!company) return NotFound("The company '" + companyId + "' does not exist.");
        if (segs.size() == 1) {
            if (method != "GET")
                return Error(405, "BadRequest_MethodNotAllowed", "The method is not allowed on companies.");
            return Single(root, "companies", companies, *company, params);
        }
        const Segment& setSeg = segs[1];
        SetData* data = FindSet(companyId, root.group, setSeg.name);
        if (!data) return NotFound("No HTTP resource was found that matches the request URI.");
        const std::string contextPath = "companies(" + companyId + ")/" + setSeg.name;
        WriteContext ctx{companyId, root.group, setSeg.name, method, json(), json()};

        if (method == "GET") {
            if (auto h = onRead.find(root.group + "/" + setSeg.name); h != onRead.end()) {
                // Runs before the set is read, so it can bring the records up to date for this
                // very reply. The set is looked up again afterwards, because the handler may have
                // replaced it and left the old pointer dangling.
                ReadHandler handler = h->second;
                handler(companyId);
                data = FindSet(companyId, root.group, setSeg.name);
                if (!data) return NotFound("No HTTP resource was found that matches the request URI.");
            }
            if (!setSeg.key) return List(root, contextPath, contextPath, *data, params, companyId, setSeg.name);
            auto at = FindRecord(*data, *setSeg.key);
            if (!at) return NotFound("The record '" + *setSeg.key + "' does not exist.");
            return Single(root, contextPath, *data, data->records[*at], params, 200, companyId, setSeg.name);
        }
        if (method == "POST") {
            if (setSeg.key) return Error(405, "BadRequest_MethodNotAllowed", "POST is not allowed on a single record.");
            json record;
            if (auto e = CheckJsonBody(headers, body, record)) return *e;
            if (auto e = CheckMembers(*data, root.group, setSeg.name, record)) return *e;
            auto key = record.find(data->key);
            // A missing, null or empty key gets a new GUID. It is set before the handler runs, so
            // the handler already sees a key and may put another in its place.
            if (key == record.end() || key->is_null() || (key->is_string() && key->get<std::string>().empty())) {
                record[data->key] = NewGuid();
            } else {
                const std::string k = key->is_string() ? key->get<std::string>() : key->dump();
                // The key is compared as the index has it: a GUID in other letter case is a
                // duplicate too, and a number is compared by its JSON text.
                if (FindRecord(*data, k))
                    return Error(400, "Internal_EntityWithSameKeyExists",
                                 "The record already exists. Identification fields and values: " + data->key + "='" + k
                                     + "'");
            }
            // Taken before the lines are split off below, so a handler finds the document with its
            // lines in ctx.body, while `record` holds the document alone.
            ctx.body = record;
            // Deep insert: the linked members are stored in their own sets, after the parent.
            std::map<std::string, json> children;
            if (const auto* linked = LinksOf(root.group, setSeg.name))
                for (const auto& [nav, link] : *linked) {
                    auto it = record.find(nav);
                    if (it == record.end()) continue;
                    // The form of all linked members is checked before the handler runs or
                    // anything is stored, so a malformed list leaves no trace.
                    if (!it->is_array()
                        || !std::all_of(it->begin(), it->end(), [](const json& c) { return c.is_object(); }))
                        return Error(400, "BadRequest", "The member '" + nav + "' must be an array of objects.");
                    if (!FindSet(companyId, root.group, link.childSet))
                        return NotFound("No HTTP resource was found for '" + link.childSet + "'.");
                    children[nav] = std::move(*it);
                    record.erase(nav);
                }
            if (auto r = RunHandler(onPost, ctx, record)) return FromReply(*r);
            data = FindSet(companyId, root.group, setSeg.name); // a handler may have changed the sets
            if (!data) return NotFound("No HTTP resource was found that matches the request URI.");
            // What a refused child undoes: the parent and the children are only appended to their
            // sets, so the sets go back to their sizes.
            std::map<std::string, std::size_t> saved;
            // Measured after the parent's handler, which may itself have stored records, and
            // before the parent is appended. On a refusal the sets are cut back to these sizes,
            // which removes the parent and the children stored so far.
            if (!children.empty()) {
                saved[setSeg.name] = data->records.size();
                const auto* linked = LinksOf(root.group, setSeg.name);
                for (const auto& [nav, list] : children)
                    saved[linked->at(nav).childSet] = FindSet(companyId, root.group, linked->at(nav).childSet)
                                                          ->records.size();
            }
            data->Append(record);
            data->Learn(record);
            std::set<std::string> inserted;
            for (auto& [nav, list] : children) {
                // A copy, since a child's handler may change the links while the loop goes on.
                const Link link = LinksOf(root.group, setSeg.name)->at(nav);
                for (json child : list) {
                    for (auto it = child.begin(); it != child.end();) {
                        if (it.key().rfind("@odata.", 0) == 0) it = child.erase(it);
                        else ++it;
                    }
                    // Taken from `record` as the handler left it, so a document number given there
                    // reaches the lines. A value the client sent for this member is overwritten.
                    // This is the reason why the parent's handler must run before the children are
                    // made.
                    child[link.childMember] = record.value(link.parentMember, json());
                    std::optional<Outcome> refused;
                    SetData* childData = FindSet(companyId, root.group, link.childSet);
                    auto ck = child.find(childData->key);
                    if (ck == child.end() || ck->is_null() || (ck->is_string() && ck->get<std::string>().empty())) {
                        // Children are stored one by one, so a key used twice within the same list
                        // is found as a duplicate at its second use.
                        child[childData->key] = NewGuid();
                    } else if (FindRecord(*childData, ck->is_string() ? ck->get<std::string>() : ck->dump())) {
                        refused = Error(400, "Internal_EntityWithSameKeyExists",
                                        "The record already exists. Identification fields and values: " + childData->key
                                            + "='" + ck->dump() + "'");
                    }
                    if (!refused) {
                        WriteContext childCtx{companyId, root.group, link.childSet, "POST", child, json()};
                        // Each child goes through the POST handler of its own set, just as if it
                        // had been sent alone; a reply from it counts as a refusal and undoes the
                        // whole document.
                        if (auto r = RunHandler(onPost, childCtx, child)) refused = FromReply(*r);
                    }
                    if (refused) {
                        for (const auto& [name, size] : saved) {
                            SetData* s = FindSet(companyId, root.group, name);
                            // A handler may have removed the set or made it smaller meanwhile.
                            // Truncating would then fill it up with null records, so it is left as
                            // it is.
                            if (!s || s->records.size() < size) continue;
                            s->Truncate(size);
                        }
                        return *refused;
                    }
                    childData = FindSet(companyId, root.group, link.childSet);
                    // Learn comes first, because the child is moved into the set by the next call.
                    childData->Learn(child);
                    childData->Append(std::move(child));
                }
                inserted.insert(nav);
            }
            data = FindSet(companyId, root.group, setSeg.name);
            const std::string k = record[data->key].is_string() ? record[data->key].get<std::string>()
                                                                : record[data->key].dump();
            // `inserted` puts the stored lines into the reply without an $expand. They are read
            // back from their sets, so the client sees the keys and values that handlers have
            // filled in, sorted by line number.
            Outcome o = Single(root, contextPath, *data, record, params, 201, companyId, setSeg.name, inserted);
            o.headers["Location"] = root.url + contextPath + "(" + k + ")";
            return o;
        }
        if (method == "PATCH" || method == "DELETE") {
            if (!setSeg.key) return Error(405, "BadRequest_MethodNotAllowed", method + " needs the key of a record.");
            auto at = FindRecord(*data, *setSeg.key);
            if (!at) return NotFound("The record '" + *setSeg.key + "' does not exist.");
            // A copy, on which the changes and the handler work. The set keeps the old record
            // until the write has been accepted.
            json record = data->records[*at];
            if (auto e = CheckIfMatch(headers, record)) return *e;
            ctx.before = record;
            if (method == "PATCH") {
                json changes;
                if (auto e = CheckJsonBody(headers, body, changes)) return *e;
                if (auto e = CheckMembers(*data, root.group, setSeg.name, changes)) return *e;
                // Sending the key with its present value is allowed, so a client may send back the
                // record it has read. The values are compared exactly, so even a GUID in another
                // letter case counts as a change.
                if (changes.contains(data->key) && changes[data->key] != record[data->key])
                    return Error(400, "BadRequest", "The key member '" + data->key + "' cannot be changed.");
                // Lines sent with their document in a PATCH are not applied (no deep update): they
                // are changed through their own set.
                if (const auto* linked = LinksOf(root.group, setSeg.name))
                    for (const auto& [nav, link] : *linked) changes.erase(nav);
                // Merges on the top level: members not sent keep their value, null is stored as
                // null, and an object or array replaces the old one as a whole.
                for (auto& [k, v] : changes.items()) record[k] = v;
                // The handler gets the sent changes in `body`, the old record in `before` and the
                // merged one in `record`, so it can tell what the client touched.
                ctx.body = changes;
                if (auto r = RunHandler(onPatch, ctx, record)) return FromReply(*r);
            } else if (auto r = RunHandler(onDelete, ctx, record)) {
                return FromReply(*r);
            }
            data = FindSet(companyId, root.group, setSeg.name);
            // Looked up anew by key, because a handler may have added or removed records, which
            // shifts positions or takes this record away. The latter is answered with 404.
            std::optional<size_t> now = data ? FindRecord(*data, *setSeg.key) : std::nullopt;
            if (!now) return NotFound("The record '" + *setSeg.key + "' does not exist.");
            if (method == "DELETE") {
                // Copied before the erase, since the links below still need the values of the
                // deleted record.
                const json removed = data->records[*now];
                data->Erase(*now);
                if (const auto* linked = LinksOf(root.group, setSeg.name))
                    for (const auto& [nav, link] : *linked) {
                        SetData* child = FindSet(companyId, root.group, link.childSet);
                        auto value = removed.find(link.parentMember);
                        if (!child || value == removed.end()) continue;
                        // A structured binding cannot be captured by every compiler we build with.
                        const std::string& childMember = link.childMember;
                        // Takes the lines away with their document. They go straight out of the
                        // set without the DELETE handler of the child set being called, and links
                        // of the children themselves are not followed.
                        child->EraseIf([&](const json& r) {
                            auto it = r.find(childMember);
                            return it != r.end() && *it == *value;
                        });
                    }
                Outcome o;
                o.status = 204;
                return o;
            }
            // Stores the copy, so what a handler has written to this same record through the
            // server is overwritten here. A handler must make its changes in the `record` it is
            // given.
            data->Replace(*now, record);
            data->Learn(record);
            return Single(root, contextPath, *data, record, params, 200, companyId, setSeg.name);
        }
        return Error(405, "BadRequest_MethodNotAllowed", "The method '" + method + "' is not allowed.");
    }

    // ---- $batch

    static std::string TargetOfUrl(const std::string& url)
    {
        // "companies(C)/items('1')?$top=5" gives "items": the query is cut off, the last segment
        // taken and its key dropped. Faults are matched against this name, so it leaves out the
        // company and the key.
        std::string path = url.substr(0, url.find('?'));
        std::vector<std::string> segs = Split(path, '/');
        const std::string& last = segs.back();
        return last.substr(0, last.find('('));
    }

    // Checks the whole envelope before anything runs, so a fault in the last sub-request leaves no
    // earlier one half done. Batch relies on these checks and reads the id, method, url and
    // headers without testing them again.
    std::optional<Outcome> ValidateBatch(const json& envelope, const ApiRoot& root)
    {
        if (!envelope.is_object() || !envelope.contains("requests") || !envelope["requests"].is_array())
            return Error(400, "BadRequest", "The batch request must be a JSON object with a \"requests\" array.");
        const json& requests = envelope["requests"];
        if (requests.empty()) return Error(400, "BadRequest", "The batch request must contain at least one operation.");
        if (static_cast<int>(requests.size()) > maxBatch)
            return Error(400, "BadRequest",
                         "The batch request contains more than " + std::to_string(maxBatch) + " operations.");
        static const std::set<std::string> methods = {"GET", "POST", "PATCH", "PUT", "DELETE"};
        std::set<std::string> seen;
        for (const json& r : requests) {
            if (!r.is_object()) return Error(400, "BadRequest", "Each batch request must be a JSON object.");
            if (!r.contains("id") || !r["id"].is_string() || r["id"].get<std::string>().empty())
                return Error(400, "BadRequest", "Each batch request needs a non-empty text \"id\".");
            const std::string id = r["id"].get<std::string>();
            if (seen.count(id)) return Error(400, "BadRequest", "The batch request id '" + id + "' is used twice.");
            // Method names are taken in any case. PUT passes as a method here and is then answered
            // by Resource with 405 for its own sub-request, without spoiling the batch.
            if (!r.contains("method") || !r["method"].is_string() || !methods.count([&] {
                    std::string m = r["method"].get<std::string>();
                    std::transform(m.begin(), m.end(), m.begin(), ::toupper);
                    return m;
                }()))
                return Error(400, "BadRequest", "The batch request '" + id + "' has no valid \"method\".");
            if (!r.contains("url") || !r["url"].is_string() || r["url"].get<std::string>().empty())
                return Error(400, "BadRequest", "The batch request '" + id + "' has no \"url\".");
            const std::string url = r["url"].get<std::string>();
            // A url with a scheme or a leading slash counts as absolute. It is refused unless that
            // is switched on and it begins with the API root of the batch request, so a batch
            // cannot reach into another group or environment.
            const bool absolute = url.find("://") != std::string::npos || url[0] == '/';
            if (absolute && (!acceptAbsolute || url.rfind(root.url, 0) != 0))
                return Error(400, "BadRequest",
                             "The batch request '" + id + "' must give a url relative to the service root: '" + url
                                 + "'.");
            if (r.contains("headers")) {
                if (!r["headers"].is_object())
                    return Error(400, "BadRequest", "The headers of batch request '" + id + "' must be an object.");
                for (const auto& [k, v] : r["headers"].items())
                    if (!v.is_string())
                        return Error(400, "BadRequest",
                                     "The header '" + k + "' of batch request '" + id + "' must be a text.");
            }
            if (r.contains("dependsOn")) {
                if (!r["dependsOn"].is_array())
                    return Error(400, "BadRequest", "\"dependsOn\" of batch request '" + id + "' must be an array.");
                for (const json& d : r["dependsOn"])
                    if (!d.is_string() || !seen.count(d.get<std::string>()))
                        return Error(400, "BadRequest",
                                     "Batch request '" + id + "' depends on '"
                                         + (d.is_string() ? d.get<std::string>() : d.dump())
                                         + "', which is not an earlier request of the batch.");
            }
            seen.insert(id);
        }
        return std::nullopt;
    }

    Outcome Batch(const ApiRoot& root, const httplib::Request& req)
    {
        const std::string ct = req.get_header_value("Content-Type");
        if (!StartsWithNoCase(ct, "application/json"))
            return Error(400, "BadRequest", "Only JSON batch requests (application/json) are supported.");
        const json envelope = json::parse(req.body, nullptr, false);
        if (envelope.is_discarded()) return Error(400, "BadRequest", "The batch request body is not valid JSON.");
        if (auto e = ValidateBatch(envelope, root)) return *e;

        // The outcome of each sub-request so far, for dependsOn. The sub-requests run one after
        // the other, and what an earlier one has stored is visible to the later ones.
        std::map<std::string, int> statusById;
        const std::string opening = "{\"responses\":[";
        std::string responses = opening;
        for (const json& r : envelope["requests"]) {
            const std::string id = r["id"].get<std::string>();
            std::string method = r["method"].get<std::string>();
            std::transform(method.begin(), method.end(), method.begin(), ::toupper);
            std::string url = r["url"].get<std::string>();
            // An absolute url is shortened to the part below the root, since Resource expects a
            // path that begins with "companies".
            if (url.rfind(root.url, 0) == 0) url = url.substr(root.url.size());
            // Header names in any case, as Business Central reads them.
            std::map<std::string, std::string> headers;
            if (r.contains("headers"))
                for (const auto& [k, v] : r["headers"].items()) headers[Lower(k)] = v.get<std::string>();
            std::string body;
            const bool hasBody = r.contains("body") && !r["body"].is_null();
            // A JSON body stands in the envelope as JSON: a body sent as a string of JSON text
            // is a string value, which no entity set takes.
            if (hasBody) body = r["body"].dump();

            Outcome o;
            bool decided = false;
            bool failedDependency = false;
            if (r.contains("dependsOn"))
                for (const json& d : r["dependsOn"])
                    if (!Is2xx(statusById[d.get<std::string>()])) failedDependency = true;
            const std::string target = TargetOfUrl(url);
            bool omit = false;
            if (failedDependency) {
                o = Error(424, "FailedDependency", "A request that this request depends on failed.");
                decided = true;
            } else if (auto fault = TakeFault(false, method, target, id, true)) {
                if (fault->kind == FaultKind::Status) {
                    o = FaultOutcome(*fault);
                    decided = true;
                } else {
                    // A MissingSubResponse leaves `decided` false, so the request is carried out
                    // and its status counts for its dependants; only its answer is left out of the
                    // reply. A Status fault is the opposite: an answer without the work.
                    omit = true;
                }
            }
            if (!decided) {
                const size_t q = url.find('?');
                const std::string path = PercentDecode(url.substr(0, q), false);
                Params params = q == std::string::npos ? Params() : ParseQuery(url.substr(q + 1));
                // The tenant was settled by the address of the batch request itself, so one in a
                // sub-request has no effect.
                params.erase(
                    std::remove_if(params.begin(), params.end(), [](const auto& p) { return p.first == "tenant"; }),
                    params.end());
                if (path == "$batch") o = Error(400, "BadRequest", "A batch request cannot contain a batch request.");
                else if (hasBody && method != "GET" && method != "DELETE"
                         && (!headers.count("content-type")
                             || !StartsWithNoCase(headers["content-type"], "application/json")))
                    o = Error(400, "BadRequest",
                              "The body of batch request '" + id + "' needs the header content-type application/json.");
                else o = Resource(root, method, path, params, headers, body);
            }
            statusById[id] = o.status;
            if (omit) continue;
            // Header names in lower case, in the reply as in the request. Each answer carries its
            // own status, while the batch as a whole answers 200 even if sub-requests have failed.
            json h = {{"odata-version", "4.0"}};
            if (o.HasBody()) h["content-type"] = jsonType;
            for (const auto& [k, v] : o.headers) h[Lower(k)] = v;
            // The length tells whether an answer has been written already. Counting the
            // sub-requests instead would put a comma in the wrong place after an omitted one.
            if (responses.size() > opening.size()) responses += ',';
            // Written as text, members in name order, so that a page is not copied again.
            responses += '{';
            if (o.HasBody()) responses.append("\"body\":").append(o.text.empty() ? o.Text() : o.text).append(",");
            responses.append("\"headers\":")
                .append(h.dump())
                .append(",\"id\":")
                .append(json(id).dump())
                .append(",\"status\":")
                .append(std::to_string(o.status))
                .append("}");
        }
        responses += "]}";
        Outcome o;
        o.text = std::move(responses);
        return o;
    }

    // ---- token endpoint

    Outcome Token(const std::string& tenant, const httplib::Request& req)
    {
        // The token endpoint answers errors in the flat OAuth form, with "error" as a text, unlike
        // the nested object that Error makes.
        const auto aadError = [](int status, const std::string& code, const std::string& description) {
            Outcome o;
            o.status = status;
            o.body = {{"error", code}, {"error_description", description}};
            return o;
        };
        if (!StartsWithNoCase(req.get_header_value("Content-Type"), "application/x-www-form-urlencoded"))
            return aadError(400, "invalid_request", "AADSTS900144: The request body must be form-encoded.");
        if (!EqualsNoCase(tenant, creds.directoryId))
            return aadError(400, "invalid_tenant", "AADSTS90002: Tenant '" + tenant + "' not found.");
        // A form body writes spaces as '+', hence the second argument; with the address rule a
        // scope of several words would not match.
        const Params form = ParseQuery(req.body, true);
        const auto field = [&](const char* name) {
            const std::string* v = Param(form, name);
            return v ? *v : std::string();
        };
        if (field("grant_type") != "client_credentials")
            return aadError(400, "unsupported_grant_type", "AADSTS70003: The grant type is not supported.");
        // Empty values are refused even if the settings are empty too. The client id may differ in
        // letter case, the secret may not.
        if (field("client_id").empty() || !EqualsNoCase(field("client_id"), creds.clientId)
            || field("client_secret").empty() || field("client_secret") != creds.clientSecret)
            return aadError(401, "invalid_client", "AADSTS7000215: Invalid client secret provided.");
        if (field("scope") != creds.scope)
            return aadError(400, "invalid_scope", "AADSTS1002012: The provided value for scope is not valid.");
        Outcome o;
        o.body = {{"token_type", "Bearer"},
                  {"expires_in", creds.tokenLifetimeSeconds},
                  {"ext_expires_in", creds.tokenLifetimeSeconds},
                  {"access_token", NewToken()}};
        return o;
    }

    // ---- HTTP

    // Names the target of a request for the fault matchers.
    static std::string TargetOf(const std::string& path)
    {
        // The last three parts of /T/oauth2/v2.0/token are compared, so the tenant does not
        // matter. Without this rule the name would still be "token", but by way of the last
        // segment alone.
        const std::vector<std::string> segs = Split(path, '/');
        if (segs.size() >= 4 && segs[segs.size() - 3] == "oauth2" && segs.back() == "token") return "token";
        return TargetOfUrl(path);
    }

    static Outcome FaultOutcome(const Fault& fault)
    {
        Outcome o;
        o.status = fault.status;
        o.body = fault.body.is_null()
            ? json{{"error", {{"code", "FakeFault"}, {"message", "Fault injected by the test."}}}}
            : fault.body;
        return o;
    }

    Outcome Dispatch(const httplib::Request& req, const Params& params)
    {
        // Held until the reply is built, so requests are carried out one at a time and a batch is
        // not mixed with other writes. The deliberate delays happen outside, in Handle.
        std::lock_guard lock(mutex);
        const std::string origin = Origin(&req);
        const std::string target = TargetOf(req.path);
        const std::vector<std::string> segs = Split(req.path, '/');
        if (segs.size() == 5 && segs[0].empty() && segs[2] == "oauth2" && segs[3] == "v2.0" && segs[4] == "token") {
            if (req.method != "POST")
                return Error(405, "BadRequest_MethodNotAllowed", "The token endpoint takes POST.");
            // Comes before the credentials are read, so a test can let the token endpoint fail
            // whatever the client sends.
            if (auto fault = TakeFault(false, req.method, target, "", false)) return FaultOutcome(*fault);
            return Token(segs[1], req);
        }
        ApiRoot root;
        std::string rest;
        std::vector<std::string> cloudParts;
        if (auto e = ParseApiPath(origin, req.path, params, root, rest, &cloudParts)) return *e;
        if (root.cloud) {
            // The token is checked before the directory and the environment, so an unauthenticated
            // client gets 401 and does not learn whether the environment exists.
            if (auto e = CheckBearer(req)) return *e;
            if (!EqualsNoCase(cloudParts[0], creds.directoryId)) {
                Outcome o = Error(401, "Unauthorized",
                                  "The token is not valid for the tenant '" + cloudParts[0] + "'.");
                o.headers["WWW-Authenticate"] = "Bearer realm=\"fakebc\"";
                return o;
            }
            if (!EqualsNoCase(cloudParts[1], creds.environment))
                return Error(404, "NoEnvironment", "The environment '" + cloudParts[1] + "' does not exist.");
        } else if (!root.tenant.empty()) {
            if (auto e = CheckBasic(req)) return *e;
            if (!EqualsNoCase(root.tenant, creds.onPremTenant))
                return Error(404, "TenantNotFound", "The tenant '" + root.tenant + "' does not exist.");
        } else if (auto e = CheckBearer(req)) {
            return *e;
        }
        // Taken after authentication, so a request refused with 401 does not use up a fault meant
        // for the operation. For $batch it strikes the whole batch, and only if the fault names
        // that target.
        if (auto fault = TakeFault(false, req.method, target, "", false)) return FaultOutcome(*fault);
        if (rest == "$batch") {
            if (req.method != "POST") return Error(405, "BadRequest_MethodNotAllowed", "$batch takes POST.");
            return Batch(root, req);
        }
        Params resourceParams = params;
        if (!root.cloud)
            resourceParams.erase(std::remove_if(resourceParams.begin(), resourceParams.end(),
                                                [](const auto& p) { return p.first == "tenant"; }),
                                 resourceParams.end());
        std::map<std::string, std::string> headers;
        // Names are brought to lower case for the lookups in CheckJsonBody and CheckIfMatch. Of a
        // header sent several times, the last value stays.
        for (const auto& [k, v] : req.headers) headers[Lower(k)] = v;
        return Resource(root, req.method, rest, resourceParams, headers, req.body);
    }

    void WaitFor(int ms)
    {
        // Waits on the stop signal instead of sleeping, so that Stop need not wait for the end of
        // a long delay. With `stopping` already set it returns at once.
        std::unique_lock lock(stopMutex);
        stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    // Runs on a worker thread, once per HTTP request. The order matters: the fault is chosen
    // first, so that the log can name it; the request is logged before it is answered, refused
    // ones included; then come the size limit, the work and the way the reply is sent.
    void Handle(const httplib::Request& req, httplib::Response& res)
    {
        const size_t q = req.target.find('?');
        const Params params = q == std::string::npos ? Params() : ParseQuery(req.target.substr(q + 1));
        std::shared_ptr<FaultSchedule> scheduled;
        {
            std::lock_guard lock(mutex);
            // The shared pointer is copied under the lock, so the schedule stays alive through the
            // call below even if the test sets another one meanwhile.
            scheduled = schedule;
        }
        std::optional<Fault> fault = scheduled ? scheduled->Next(req.method, TargetOf(req.path)) : std::nullopt;
        // The schedule goes first. A fault added by AddFault is looked for, and so used up, only
        // when the schedule has none for this request.
        if (!fault) fault = TakeRequestFault(req);

        LoggedRequest entry;
        entry.method = req.method;
        entry.path = req.path;
        entry.target = req.target;
        for (const auto& p : params) entry.params.insert(p);
        for (const auto& h : req.headers) entry.headers.insert(h);
        entry.body = req.body;
        entry.fault = fault ? FaultName(fault->kind) : "";
        std::function<void(const LoggedRequest&)> notify;
        {
            std::lock_guard lock(mutex);
            log.push_back(entry);
            // Copied and called after the lock is released, so a slow observer does not hold up
            // other requests.
            notify = observer;
        }
        if (notify) notify(entry);

        size_t limit = 0;
        {
            std::lock_guard lock(mutex);
            limit = maxRequestBytes;
        }
        // A body of exactly the limit passes. The request is already in the log, so a test can see
        // what was refused.
        if (limit > 0 && req.body.size() > limit) {
            const Outcome o = Error(413, "RequestEntityTooLarge",
                                    "The request body of " + std::to_string(req.body.size())
                                        + " bytes exceeds the limit of " + std::to_string(limit) + " bytes.");
            res.status = o.status;
            res.set_header("OData-Version", "4.0");
            res.set_content(o.Text(), jsonType);
            return;
        }
        if (fault && fault->kind == FaultKind::Status) {
            // A scheduled status answers the whole request, which is not carried out.
            const Outcome o = FaultOutcome(*fault);
            res.status = o.status;
            res.set_header("OData-Version", "4.0");
            res.set_content(o.Text(), jsonType);
            return;
        }
        if (fault && fault->kind == FaultKind::Delay && !fault->delayAfterApply) WaitFor(fault->delayMs);
        bool apply = true;
        if (fault) {
            switch (fault->kind) {
            case FaultKind::EmptyReply:
            // By default these two leave the data alone, while a reply cut short comes after the
            // work is done. `apply` in the fault turns either round, so a test can set up both
            // cases that a client cannot tell apart: lost before the work or after it.
            case FaultKind::NonJsonReply: apply = fault->apply.value_or(false); break;
            case FaultKind::CloseMidReply: apply = fault->apply.value_or(true); break;
            default: apply = true; break;
            }
        }
        Outcome o;
        if (apply) o = Dispatch(req, params);
        else o = Error(500, "Internal", "The request was not carried out.");
        if (fault && fault->kind == FaultKind::Delay && fault->delayAfterApply) WaitFor(fault->delayMs);
        std::string text = o.Text();
        std::string type = jsonType;
        int status = o.status;
        if (fault && (fault->kind == FaultKind::EmptyReply || fault->kind == FaultKind::NonJsonReply)) {
            // The status of the fault replaces that of the work, with 0 standing for 200. The
            // client may thus get a success whose content is useless.
            status = fault->status ? fault->status : 200;
            text = fault->kind == FaultKind::EmptyReply ? std::string()
                                                        : "<html><body>Service Unavailable</body></html>";
            type = fault->kind == FaultKind::EmptyReply ? "application/json" : "text/html";
        }
        res.status = status;
        for (const auto& [k, v] : o.headers) res.set_header(k, v);
        res.set_header("OData-Version", "4.0");
        if (fault && (fault->kind == FaultKind::CloseMidReply || fault->kind == FaultKind::DropAfterApply)) {
            // The headers announce a reply text that never comes in full, so the client cannot
            // take the reply for a complete one (even where it would have had no text).
            if (text.empty()) {
                // A length of zero could be met in full, and a 204 carries no content at all. With
                // "{}" and status 200 there are two announced bytes of which at most one is sent.
                text = "{}";
                if (res.status == 204) res.status = 200;
            }
            // Half of the text for CloseMidReply, nothing but the headers for DropAfterApply: of
            // 101 bytes 50 are sent in the first case and 0 in the second.
            const size_t sendBytes = fault->kind == FaultKind::CloseMidReply ? text.size() / 2 : 0;
            // The library calls the provider after this function has returned, so the text must
            // live on in the lambda and not on this stack.
            auto shared = std::make_shared<std::string>(text);
            res.set_content_provider(text.size(), type,
                                     [shared, sendBytes](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset < sendBytes)
                                             sink.write(shared->data() + offset, sendBytes - offset);
                                         // False makes the library give up the reply and close the
                                         // connection, which leaves the client short of the
                                         // announced length.
                                         return false;
                                     });
            return;
        }
        // Content is left unset only for an empty 204. Any other empty text is still set, so that
        // the reply carries its content type and a length of zero.
        if (!text.empty() || status != 204) res.set_content(text, type);
    }
};

FakeBc::FakeBc() : impl_(std::make_unique<Impl>())
{
    // Random secrets from the start, so a client has to read them with GetCredentials. LoadFixture
    // and SetCredentials replace them.
    impl_->creds.password = RandomHex(16);
    impl_->creds.clientSecret = RandomHex(20);
}

FakeBc::~FakeBc()
{
    // The listening thread works on the Impl, so it must have ended before the Impl goes; a
    // std::thread destroyed while still joinable would end the program.
    Stop();
}

json FakeBc::SampleFixture()
{
    return json::parse(sampleFixtureText);
}

void FakeBc::LoadFixture(const json& fixture)
{
    try {
        // Reading a value of the wrong type throws the library's own exception. It is turned into
        // invalid_argument, so callers have one type to catch for a bad fixture.
        LoadFixtureUnchecked(fixture);
    } catch (const json::exception& e) {
        throw std::invalid_argument(std::string("Malformed fixture: ") + e.what());
    }
}

// Builds credentials, companies and sets in local objects and moves them in under the lock at the
// end, so a malformed company or entity set leaves the running data as they were. Handlers, links,
// types declared for all companies, faults, the log and issued tokens are not part of a fixture
// and stay.
void FakeBc::LoadFixtureUnchecked(const json& fixture)
{
    if (!fixture.is_object()) throw std::invalid_argument("The fixture must be a JSON object.");
    Credentials c;
    const json service = fixture.value("service", json::object());
    // A member that is missing or not text gives the fallback. For the password and the client
    // secret that is a new random value at each load, so credentials read earlier no longer fit.
    const auto text = [&](const char* name, const std::string& fallback) {
        return service.contains(name) && service[name].is_string() ? service[name].get<std::string>() : fallback;
    };
    c.directoryId = text("directoryId", "");
    c.environment = text("environment", "");
    c.onPremTenant = text("onPremTenant", "");
    c.onPremPath = text("onPremPath", "");
    c.user = text("user", "");
    c.clientId = text("clientId", "");
    c.scope = text("scope", c.scope);
    c.password = text("password", RandomHex(16));
    c.clientSecret = text("clientSecret", RandomHex(20));
    if (service.contains("tokenLifetimeSeconds")) c.tokenLifetimeSeconds = service["tokenLifetimeSeconds"].get<int>();

    SetData companies;
    if (fixture.contains("companies")) {
        if (!fixture["companies"].is_array()) throw std::invalid_argument("\"companies\" must be an array.");
        for (const json& company : fixture["companies"]) {
            if (!company.is_object() || !company.contains("id") || !company["id"].is_string())
                throw std::invalid_argument("Each company needs a text \"id\".");
            companies.Append(company);
            companies.Learn(company);
        }
    }
    std::map<std::string, std::map<std::string, SetData>> sets;
    if (fixture.contains("entitySets")) {
        if (!fixture["entitySets"].is_object()) throw std::invalid_argument("\"entitySets\" must be an object.");
        for (const auto& [companyId, groups] : fixture["entitySets"].items()) {
            if (!groups.is_object())
                throw std::invalid_argument("The entity sets of company " + companyId + " must be an object.");
            // In lower case, because FindSet looks the company up in that form.
            auto& bySet = sets[Lower(companyId)];
            for (const auto& [group, setsOfGroup] : groups.items()) {
                if (!setsOfGroup.is_object())
                    throw std::invalid_argument("The group " + group + " must be an object of entity sets.");
                for (const auto& [name, def] : setsOfGroup.items()) {
                    SetData data;
                    // A set is written either as a bare array of records, with "id" as its key and
                    // no further rules, or as an object that gives the records in "value" next to
                    // its key, navigation, filter fields and members.
                    const json* records = &def;
                    if (def.is_object()) {
                        data.key = def.value("key", std::string("id"));
                        data.navigation = def.value("navigation", std::vector<std::string>());
                        data.filterFields = def.value("filterFields", std::map<std::string, std::string>());
                        if (def.contains("members")) data.DeclareMembers(def["members"]);
                        if (!def.contains("value"))
                            throw std::invalid_argument("The entity set " + group + "/" + name + " has no \"value\".");
                        records = &def["value"];
                    }
                    if (!records->is_array()
                        || !std::all_of(records->begin(), records->end(), [](const json& r) { return r.is_object(); }))
                        throw std::invalid_argument("The entity set " + group + "/" + name
                                                    + " must hold an array of objects.");
                    for (const json& r : *records) {
                        data.Append(r);
                        data.Learn(r);
                    }
                    // Written now, outside the lock and before the first request, so that the
                    // first page of a large set is not slower than the others.
                    Impl::WriteTexts(data);
                    bySet[group + "/" + name] = std::move(data);
                }
            }
        }
    }
    std::lock_guard lock(impl_->mutex);
    impl_->creds = c;
    impl_->companies = std::move(companies);
    impl_->sets = std::move(sets);
    impl_->pageSize = fixture.value("pageSize", 0);
}

// Port 0 lets the system choose a free port, which Port() then tells. The server listens on the
// loopback address alone. Once Stop has been called it may be started again with its data as they
// were.
void FakeBc::Start(int port)
{
    if (impl_->server) throw std::runtime_error("The server is already running.");
    auto server = std::make_unique<httplib::Server>();
    // Clients of the till open a connection per request and keep it alive a while; delayed
    // replies hold a thread too. Enough threads that neither starves the others.
    server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // The handlers hold a bare pointer. It stays good because Stop, which the destructor calls
    // too, ends the thread before the Impl is destroyed.
    Impl* impl = impl_.get();
    const auto handler = [impl](const httplib::Request& req, httplib::Response& res) {
        const auto start = std::chrono::steady_clock::now();
        impl->Handle(req, res);
        // Includes the deliberate delays of faults, since they are waited out inside Handle;
        // sending the reply comes after it and is not counted.
        impl->handlingNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now()
                                                                                 - start)
                                .count();
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    server->Put(".*", handler);
    // Whatever a handler throws during a request becomes a 500 with the same error form as other
    // answers, so the test sees the message instead of a lost connection.
    server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string message = "Unexpected error.";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
        res.status = 500;
        res.set_content(json{{"error", {{"code", "Internal"}, {"message", message}}}}.dump(), jsonType);
    });
    int bound = port;
    if (port == 0) {
        bound = server->bind_to_any_port("127.0.0.1");
        if (bound <= 0) throw std::runtime_error("Cannot listen on 127.0.0.1.");
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        throw std::runtime_error("Cannot listen on 127.0.0.1:" + std::to_string(port) + ".");
    }
    {
        std::lock_guard lock(impl_->stopMutex);
        // Cleared for a restart; left over from an earlier Stop, it would end every delay at once.
        impl_->stopping = false;
    }
    {
        std::lock_guard lock(impl_->mutex);
        // Set before the thread starts, so a reply cannot be built with the wrong port in its
        // links.
        impl_->port = bound;
    }
    // The thread gets the bare pointer, because the unique_ptr moves into the Impl in the next
    // line.
    httplib::Server* raw = server.get();
    impl_->server = std::move(server);
    impl_->thread = std::thread([raw] { raw->listen_after_bind(); });
    // A stop that comes before the listening has begun is lost (the thread would never end):
    // Start returns once the server listens.
    for (int i = 0; i < 10000 && !raw->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Does nothing when the server is not running, so it may be called twice. Delayed replies are
// woken first; then listening ends, the thread is joined and only after that is the server object
// destroyed, as the thread still uses it until then.
void FakeBc::Stop()
{
    if (!impl_->server) return;
    {
        // Set under the mutex of the wait, so that the signal cannot fall between a thread's test
        // of `stopping` and its going to sleep.
        std::lock_guard lock(impl_->stopMutex);
        impl_->stopping = true;
    }
    impl_->stopCv.notify_all();
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->server.reset();
}

int FakeBc::Port() const
{
    std::lock_guard lock(impl_->mutex);
    // Zero before the first Start. After Stop it keeps the last port.
    return impl_->port;
}

std::string FakeBc::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(Port());
}

std::string FakeBc::CloudCompanyUrl(const std::string& group) const
{
    // Read once, so that the directory and the environment come from the same settings even if
    // another thread changes them. The path has the form that ParseApiPath expects of a cloud
    // address.
    const Credentials c = GetCredentials();
    return BaseUrl() + "/v2.0/" + c.directoryId + "/" + c.environment + "/api/kestrani/" + group + "/v1.0/companies";
}

std::string FakeBc::OnPremBaseUrl() const
{
    // The path is joined directly to the port, so it must be empty or begin with a slash.
    return BaseUrl() + GetCredentials().onPremPath;
}

std::string FakeBc::OnPremCompanyUrl(const std::string& group) const
{
    // The tenant in the query is what makes Dispatch ask for Basic credentials at this address.
    return OnPremBaseUrl() + "/api/kestrani/" + group + "/v1.0/companies?tenant=" + GetCredentials().onPremTenant;
}

std::string FakeBc::TokenUrl() const
{
    return BaseUrl() + "/" + GetCredentials().directoryId + "/oauth2/v2.0/token";
}

void FakeBc::SetCredentials(const Credentials& credentials)
{
    std::lock_guard lock(impl_->mutex);
    // Tokens issued before stay valid until they expire or RevokeTokens is called; new values
    // count from the next request on.
    impl_->creds = credentials;
}

Credentials FakeBc::GetCredentials() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->creds;
}

std::string FakeBc::IssueToken()
{
    // Gives a valid token without a call to the token endpoint, with the same lifetime as one from
    // there.
    std::lock_guard lock(impl_->mutex);
    return impl_->NewToken();
}

void FakeBc::RevokeTokens()
{
    std::lock_guard lock(impl_->mutex);
    // The next request with an old token gets 401, which lets a test check that a client fetches a
    // new one.
    impl_->tokens.clear();
}

void FakeBc::SetCompanies(const json& companies)
{
    if (!companies.is_array()) throw std::invalid_argument("The companies must be an array.");
    std::lock_guard lock(impl_->mutex);
    // Emptied through Truncate rather than by assigning the records, so the indexes go too. The
    // entity sets of companies that are no longer listed stay stored; requests do not reach them,
    // because Resource looks for the company first.
    impl_->companies.Truncate(0);
    impl_->companies.fields.clear();
    for (const json& c : companies) {
        impl_->companies.Append(c);
        impl_->companies.Learn(c);
    }
}

json FakeBc::Companies() const
{
    std::lock_guard lock(impl_->mutex);
    return json(impl_->companies.records);
}

void FakeBc::SetEntitySet(const std::string& companyId, const std::string& entitySet, const json& records,
                          const std::string& group, const std::string& keyMember,
                          const std::vector<std::string>& navigation,
                          const std::map<std::string, std::string>& filterFields)
{
    if (!records.is_array()
        || !std::all_of(records.begin(), records.end(), [](const json& r) { return r.is_object(); }))
        throw std::invalid_argument("The records of an entity set must be an array of objects.");
    // The set is built anew and replaces the old one with all its rules, so members declared for
    // it with the company id are gone and must be declared again. Types declared for all companies
    // live apart and still count.
    SetData data;
    data.key = keyMember;
    data.navigation = navigation;
    data.filterFields = filterFields;
    for (const json& r : records) {
        data.Append(r);
        data.Learn(r);
    }
    std::lock_guard lock(impl_->mutex);
    // Creates the company's entry when there is none, in lower case as FindSet expects. A request
    // reaches the set only if the company is in the company list as well.
    impl_->sets[Lower(companyId)][group + "/" + entitySet] = std::move(data);
}

json FakeBc::EntitySet(const std::string& companyId, const std::string& entitySet, const std::string& group) const
{
    std::lock_guard lock(impl_->mutex);
    const SetData* data = impl_->FindSet(companyId, group, entitySet);
    if (!data) throw std::out_of_range("No entity set " + group + "/" + entitySet + " for company " + companyId);
    // A full copy, so the caller may keep it while requests go on. For large sets the Visit
    // methods avoid that cost.
    return json(data->records);
}

// Shows the records in place, without copying, until `visit` returns false. The result tells
// whether the set exists, so it is true even after an early end. The lock is held throughout;
// since it is recursive, nothing stops `visit` from changing the set, but it must not, as that
// would break the iteration.
bool FakeBc::VisitEntitySet(const std::string& companyId, const std::string& entitySet,
                            const std::function<bool(const json& record)>& visit, const std::string& group,
                            bool newestFirst) const
{
    std::lock_guard lock(impl_->mutex);
    const SetData* data = impl_->FindSet(companyId, group, entitySet);
    if (!data) return false;
    if (newestFirst) {
        for (auto it = data->records.rbegin(); it != data->records.rend(); ++it)
            if (!visit(*it)) break;
    } else {
        for (const json& r : data->records)
            if (!visit(r)) break;
    }
    return true;
}

// Goes through the index of the member, so it costs as much as there are matches. Only text values
// are found, compared exactly. `visit` must not change this set, because the loop runs over a list
// inside the index.
bool FakeBc::VisitMatching(const std::string& companyId, const std::string& entitySet, const std::string& member,
                           const std::string& value, const std::function<bool(const json& record)>& visit,
                           const std::string& group) const
{
    std::lock_guard lock(impl_->mutex);
    const SetData* data = impl_->FindSet(companyId, group, entitySet);
    if (!data) return false;
    for (size_t at : data->Matching(member, value))
        if (!visit(data->records[at])) break;
    return true;
}

// Lets a reader keep totals over a growing set without reading it anew. With the same revision, 3
// records seen and 5 present, it visits the records at 3 and 4. After a replacement or removal the
// revision differs: `restart` tells the reader to drop its results, and the set is read from the
// start.
bool FakeBc::VisitAppended(const std::string& companyId, const std::string& entitySet, SetPosition& position,
                           const std::function<void()>& restart, const std::function<void(const json& record)>& visit,
                           const std::string& group) const
{
    std::lock_guard lock(impl_->mutex);
    const SetData* data = impl_->FindSet(companyId, group, entitySet);
    if (!data) return false;
    if (position.revision != data->revision || position.seen > data->records.size()) {
        restart();
        position = {data->revision, 0};
    }
    // The position moves on after each visit, so if `visit` throws, that record is shown again at
    // the next call.
    for (; position.seen < data->records.size(); ++position.seen) visit(data->records[position.seen]);
    return true;
}

std::optional<json> FakeBc::Find(const std::string& companyId, const std::string& entitySet, const std::string& key,
                                 const std::string& group) const
{
    std::lock_guard lock(impl_->mutex);
    const SetData* data = impl_->FindSet(companyId, group, entitySet);
    if (!data) return std::nullopt;
    auto at = Impl::FindRecord(*data, key);
    if (!at) return std::nullopt;
    // A copy, so it stays as it was when later requests change the record.
    return data->records[*at];
}

void FakeBc::SetPageSize(int pageSize)
{
    // Also set by LoadFixture, which takes 0 when the fixture names no page size; call this after
    // loading.
    std::lock_guard lock(impl_->mutex);
    impl_->pageSize = pageSize;
}

void FakeBc::SetMaxBatchRequests(int count)
{
    std::lock_guard lock(impl_->mutex);
    impl_->maxBatch = count;
}

void FakeBc::SetAcceptAbsoluteBatchUrls(bool accept)
{
    std::lock_guard lock(impl_->mutex);
    impl_->acceptAbsolute = accept;
}

void FakeBc::SetRelativeNextLinks(bool relative)
{
    std::lock_guard lock(impl_->mutex);
    impl_->relativeNextLinks = relative;
}

void FakeBc::SetMaxRequestBytes(size_t bytes)
{
    std::lock_guard lock(impl_->mutex);
    // 0 takes the limit away. The size compared is that of the body, without the headers.
    impl_->maxRequestBytes = bytes;
}

// One handler per set and group for all companies; a second call replaces the first. It runs on a
// server thread with the mutex held, before the record is stored, and also for lines that arrive
// inside a document.
void FakeBc::OnPost(const std::string& entitySet, WriteHandler handler, const std::string& group)
{
    std::lock_guard lock(impl_->mutex);
    impl_->onPost[group + "/" + entitySet] = std::move(handler);
}

void FakeBc::OnPatch(const std::string& entitySet, WriteHandler handler, const std::string& group)
{
    std::lock_guard lock(impl_->mutex);
    impl_->onPatch[group + "/" + entitySet] = std::move(handler);
}

// Called for a DELETE request to this set. Remove, and the lines deleted along with their
// document, go past it.
void FakeBc::OnDelete(const std::string& entitySet, WriteHandler handler, const std::string& group)
{
    std::lock_guard lock(impl_->mutex);
    impl_->onDelete[group + "/" + entitySet] = std::move(handler);
}

// Runs at every GET of the set or of one of its records by address, before the set is read. Lines
// read through $expand of another set do not call it.
void FakeBc::OnRead(const std::string& entitySet, ReadHandler handler, const std::string& group)
{
    std::lock_guard lock(impl_->mutex);
    impl_->onRead[group + "/" + entitySet] = std::move(handler);
}

void FakeBc::LinkSets(const std::string& entitySet, const std::string& navigation, const std::string& childSet,
                      const std::string& parentMember, const std::string& childMember, const std::string& group)
{
    std::lock_guard lock(impl_->mutex);
    // Connects the sets for all companies at once, and they need not exist yet. From then on a
    // POST splits the member off into the child set, $expand reads it from there, and a DELETE
    // takes the children along.
    impl_->links[group + "/" + entitySet][navigation] = Impl::Link{childSet, parentMember, childMember};
}

// Stores a record directly, without handlers, version tags or the check of declared members. A
// record of the same key is replaced in place and keeps its position; otherwise it is added at the
// end. The key must be given, as none is made up here.
void FakeBc::Put(const std::string& companyId, const std::string& entitySet, const json& record,
                 const std::string& group)
{
    if (!record.is_object()) throw std::invalid_argument("A record must be a JSON object.");
    std::lock_guard lock(impl_->mutex);
    SetData* data = impl_->FindSet(companyId, group, entitySet);
    if (!data) throw std::out_of_range("No entity set " + group + "/" + entitySet + " for company " + companyId);
    auto key = record.find(data->key);
    if (key == record.end()) throw std::invalid_argument("The record has no key member " + data->key);
    const std::string k = key->is_string() ? key->get<std::string>() : key->dump();
    if (auto at = Impl::FindRecord(*data, k)) data->Replace(*at, record);
    else data->Append(record);
    data->Learn(record);
}

// Adds to what this company's set has declared so far. From the first member on, this declaration
// alone counts for the set, and the one for all companies is no longer looked at.
void FakeBc::DeclareMembers(const std::string& companyId, const std::string& entitySet, const nlohmann::json& members,
                           const std::string& group)
{
    std::lock_guard lock(impl_->mutex);
    SetData* data = impl_->FindSet(companyId, group, entitySet);
    if (!data) throw std::out_of_range("No entity set " + group + "/" + entitySet + " for company " + companyId);
    data->DeclareMembers(members);
}

void FakeBc::DeclareMembers(const std::string& entitySet, const nlohmann::json& members, const std::string& group)
{
    std::lock_guard lock(impl_->mutex);
    // Serves sets, also those loaded later, that declare no members themselves. It is stored apart
    // from the sets, so it outlives LoadFixture and SetEntitySet.
    impl_->declaredTypes[group + "/" + entitySet].DeclareMembers(members);
}

// Takes one record out and nothing else: linked children stay and no handler is called, unlike a
// DELETE request. False means that the set or the record is not there.
bool FakeBc::Remove(const std::string& companyId, const std::string& entitySet, const std::string& key,
                    const std::string& group)
{
    std::lock_guard lock(impl_->mutex);
    SetData* data = impl_->FindSet(companyId, group, entitySet);
    if (!data) return false;
    auto at = Impl::FindRecord(*data, key);
    if (!at) return false;
    data->Erase(*at);
    return true;
}

void FakeBc::AddFault(const Fault& fault)
{
    // The status is checked here, where the test that made the mistake can see it, and not when
    // the fault is used on a server thread.
    if (fault.kind == FaultKind::Status && (fault.status < 100 || fault.status > 599))
        throw std::invalid_argument("A status fault needs an HTTP status.");
    std::lock_guard lock(impl_->mutex);
    impl_->faults.push_back(fault);
}

void FakeBc::SetFaultSchedule(std::shared_ptr<FaultSchedule> schedule)
{
    std::lock_guard lock(impl_->mutex);
    // A null pointer turns the schedule off. Faults from AddFault stay in their own list and apply
    // where the schedule has none.
    impl_->schedule = std::move(schedule);
}

void FakeBc::ClearFaults()
{
    std::lock_guard lock(impl_->mutex);
    // Empties the list of AddFault only; a schedule goes on.
    impl_->faults.clear();
}

double FakeBc::HandlingSeconds() const
{
    // The sum over all worker threads, so with parallel requests it can exceed the time that has
    // passed.
    return double(impl_->handlingNs.load()) / 1e9;
}

std::vector<LoggedRequest> FakeBc::Requests() const
{
    std::lock_guard lock(impl_->mutex);
    // A copy in the order of arrival at the log, with refused and faulty requests included.
    return impl_->log;
}

void FakeBc::ClearRequests()
{
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

void FakeBc::SetRequestObserver(std::function<void(const LoggedRequest&)> observer)
{
    std::lock_guard lock(impl_->mutex);
    // Runs on the thread of the request, before its answer is worked out. A request that has
    // already copied the old observer may still call it after this returns.
    impl_->observer = std::move(observer);
}

} // namespace fakebc
