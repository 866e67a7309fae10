#include "DocumentSets.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>

using nlohmann::json;

namespace fakebc {

namespace {

// CheckEntry compares against these exactly, case included, so "sales" is refused. A missing
// entryType reads as an empty text and is refused too.
const std::set<std::string> kEntryTypes = {"Deposit", "Withdrawal", "Sales",   "Return",
                                           "Payment", "Refund",     "Closing", "Opening"};

// The text member of a record (empty when it is missing or not a text), without a copy: the
// handlers compare it against every stored record of a set.
const std::string& Text(const json& record, const char* member)
{
    // The function returns a reference, so the empty result has to outlive the call; a local
    // string would leave the caller with a dangling reference.
    static const std::string none;
    auto it = record.find(member);
    return it != record.end() && it->is_string() ? it->get_ref<const std::string&>() : none;
}

double Number(const json& record, const char* member)
{
    auto it = record.find(member);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

// A number written with a fraction, even 3.0, is not an integer to the JSON library and reads as
// 0, as does a missing member.
long long Integer(const json& record, const char* member)
{
    auto it = record.find(member);
    return it != record.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which the
// bytes of UTF-8 letters are where char is signed.
std::string Lower(std::string s)
{
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s)
{
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Random GUID of version 4: the fixed "4" is the version, and the "y" digit is one of 8, 9, a or b
// (8 + 0..3), which marks the variant. The generator is per thread, so concurrent callers share no
// state.
std::string NewGuid()
{
    thread_local std::mt19937_64 random(std::random_device{}());
    std::uniform_int_distribution<int> hex(0, 15);
    std::string text = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
    const char* digits = "0123456789abcdef";
    for (auto& c : text) {
        if (c == 'x') c = digits[hex(random)];
        else if (c == 'y') c = digits[8 + hex(random) % 4];
    }
    return text;
}

// A GUID as Business Central writes one into a text (braces, upper case).
std::string GuidText(const std::string& id)
{
    return "{" + Upper(id) + "}";
}

// Rounds to whole cents; a half goes away from zero, so negative amounts round as the mirror image
// of positive ones.
double Round2(double value)
{
    return std::round(value * 100.0) / 100.0;
}

std::string Money(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// With "%g" a whole quantity prints without decimals: 2.0 gives "2" and 1.5 gives "1.5". It keeps
// six significant digits.
std::string Quantity(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// Gives either the date or the time of day, not both, and in UTC, so near midnight the date can
// differ from the local one.
std::string Today(bool withTime)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, withTime ? "%H:%M:%S" : "%Y-%m-%d", &tm);
    return buffer;
}

Reply Refusal(const std::string& code, const std::string& message)
{
    return Reply{400, {{"error", {{"code", code}, {"message", message}}}}};
}

// EntitySet throws for a set the company does not declare; the renderers want to treat that like a
// set without records. The result is a copy, so they can loop over it while other sets are
// changed.
json SetOrEmpty(const FakeBc& server, const std::string& companyId, const std::string& set)
{
    try {
        return server.EntitySet(companyId, set);
    } catch (const std::out_of_range&) {
        return json::array();
    }
}

// Uses the answer of VisitEntitySet itself; the visitor returns false at the first record, so the
// check does not walk through a large set.
bool Declared(const FakeBc& server, const std::string& companyId, const std::string& set)
{
    return server.VisitEntitySet(companyId, set, [](const json&) { return false; });
}

// A number pattern of a number series: fixed characters and one "#" per digit ("C01-######").
struct Pattern {
    std::string prefix, suffix;
    // Six digits hold for a pattern text without any "#", which is then all prefix: "T1-" gives
    // "T1-000001".
    size_t digits = 6;

    // Takes the first run of "#" as the digits: "C01-######" gives prefix "C01-", 6 digits and an
    // empty suffix. A "#" after that run stays in the suffix as a fixed character.
    static Pattern Parse(const std::string& text)
    {
        Pattern p;
        const size_t first = text.find('#');
        if (first == std::string::npos) {
            p.prefix = text;
            return p;
        }
        size_t last = first;
        while (last < text.size() && text[last] == '#') ++last;
        p.prefix = text.substr(0, first);
        p.digits = last - first;
        p.suffix = text.substr(last);
        return p;
    }

    // The sequence number of a number of this pattern, 0 for another number.
    long long Read(const std::string& no) const
    {
        // The length is compared first, and it has to match exactly; that also keeps the
        // subtraction for the suffix from going below zero. With "C01-######", "C01-000042" reads
        // as 42 and "DEV-C01-000042" as 0.
        if (no.size() != prefix.size() + digits + suffix.size() || no.rfind(prefix, 0) != 0
            || no.compare(no.size() - suffix.size(), suffix.size(), suffix) != 0)
            return 0;
        const std::string middle = no.substr(prefix.size(), digits);
        // Checked by hand because stoll would also take a sign or leading spaces and would stop
        // quietly at the first other character.
        if (!std::all_of(middle.begin(), middle.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
        return std::stoll(middle);
    }

    // Pads with zeros up to the pattern's width, 42 becoming "000042". A number with more digits
    // than the pattern is written in full and not cut.
    std::string Format(long long number) const
    {
        std::string n = std::to_string(number);
        if (n.size() < digits) n.insert(0, digits - n.size(), '0');
        return prefix + n + suffix;
    }
};

// Ticket numbers of a register follow its receipt-number pattern, quote numbers the same
// pattern after "DEV-".
Pattern ReceiptPattern(const json& reg)
{
    // A register without a prefix of its own numbers by its code, so register "C01" gives
    // "C01-000001".
    const std::string prefix = Text(reg, "receiptNoPrefix");
    return Pattern::Parse(prefix.empty() ? Text(reg, "code") + "-######" : prefix);
}

// Built on the receipt pattern, so a change of the register's prefix changes both series. The
// added "DEV-" keeps the two apart, as a quote number does not read as a ticket number.
Pattern QuotePattern(const json& reg)
{
    Pattern p = ReceiptPattern(reg);
    p.prefix = "DEV-" + p.prefix;
    return p;
}

// Numbers go on after the highest stored one; what the series remember beyond that are the
// numbers of deleted documents and entries, which are not given again. (A refused write
// stores nothing, so it uses up no number.)
struct Series {
    std::map<std::string, long long> last;      // "company/set/register" -> highest deleted number
    std::map<std::string, long long> lastEntry; // company -> highest deleted entry number
};

// The rules shared by the handlers, with the counters they need between requests. One object
// serves all of them, because the numbers of deleted records are remembered nowhere else. It takes
// no lock of its own, so its counters rely on write handlers not running at the same time. Methods
// that return std::optional<Reply> use an empty result for "go on" and a reply for a refusal.
class DocumentSets {
public:
    // Keeps a reference, so the server has to outlive this object.
    explicit DocumentSets(FakeBc& server) : server_(server) {}

    // The register named by the document's "cashRegisterCode"; a refusal when there is none.
    // A company without a register set does not check it.
    std::optional<Reply> Register(const WriteContext& ctx, const json& record, json& reg) const
    {
        const std::string code = Text(record, "cashRegisterCode");
        if (code.empty())
            return Refusal("BadRequest", "The field cashRegisterCode of the " + ctx.entitySet + " must have a value.");
        if (!Declared(server_, ctx.companyId, "cashRegisters")) {
            // Without a register set, the code alone stands in for the register. Its other members
            // then read as empty, which leads ReceiptPattern to the default "code-######".
            reg = {{"code", code}};
            return std::nullopt;
        }
        bool found = false;
        // The visitor returns true to go on and false to stop. The register is copied out because
        // it is used after the visit has ended.
        server_.VisitEntitySet(ctx.companyId, "cashRegisters", [&](const json& r) {
            if (Text(r, "code") != code) return true;
            reg = r;
            found = true;
            return false;
        });
        if (found) return std::nullopt;
        return Refusal("Internal_RecordNotFound",
                       "The Cash Register does not exist. Identification fields and values: Code='" + code + "'");
    }

    // Gives the document the next number of its register's series, or checks the number it came with.
    std::optional<Reply> Numbered(const WriteContext& ctx, json& record, const std::string& reg, const Pattern& pattern)
    {
        // An empty number asks for the next one, a filled one is checked for length and for being
        // free. A number that is supplied may have any form; it moves the series on if it fits the
        // pattern, since it is then read like the others.
        const std::string no = Text(record, "no");
        if (no.empty()) {
            // The pattern is part of the key: the highest number found under one pattern says
            // nothing about another, so a changed prefix starts a new count that reads the stored
            // records again. The company id is lowered so that both spellings of a GUID share one
            // count.
            Running& running = numbers_[Lower(ctx.companyId) + "/" + ctx.entitySet + "/" + reg + "/" + pattern.prefix
                                        + "/" + std::to_string(pattern.digits) + "/" + pattern.suffix];
            // Looks just at records added since the last call, which keeps numbering quick in a
            // long set. The first callback drops the highest number when the count has to begin
            // again; the second takes in one record.
            server_.VisitAppended(
                ctx.companyId, ctx.entitySet, running.position, [&] { running.highest = 0; },
                [&](const json& r) {
                    // Registers may share a pattern, so the register is compared as well. Numbers
                    // of another form read as 0 and leave the highest as it is.
                    if (Text(r, "cashRegisterCode") == reg)
                        running.highest = std::max(running.highest, pattern.Read(Text(r, "no")));
                });
            const long long highest = running.highest;
            const long long deleted = series_.last[Lower(ctx.companyId) + "/" + ctx.entitySet + "/" + reg];
            // The larger of both figures counts. With C01-000007 as the highest stored number and
            // 9 as the highest deleted one, the next is C01-000010. For a register without any
            // documents both are 0 and the series starts at 1.
            record["no"] = pattern.Format(std::max(deleted, highest) + 1);
            return std::nullopt;
        }
        if (auto e = CheckCode("no", no)) return e;
        bool taken = false;
        // One match is enough, so the visitor stops at the first. The comparison covers the whole
        // set and not just one register, as the number identifies the document in its company.
        server_.VisitMatching(ctx.companyId, ctx.entitySet, "no", no, [&](const json&) {
            taken = true;
            return false;
        });
        if (taken)
            return Refusal("Internal_EntityWithSameKeyExists",
                           "The record already exists. Identification fields and values: No.='" + no + "'");
        return std::nullopt;
    }

    // A Code[20] field of Business Central.
    static std::optional<Reply> CheckCode(const std::string& member, const std::string& value)
    {
        // A value of exactly 20 passes; 21 is refused.
        if (value.size() <= 20) return std::nullopt;
        return Refusal("BadRequest",
                       "The length of the string is " + std::to_string(value.size())
                           + ", but it must be less than or equal to 20 characters. Value: " + value + " (" + member
                           + ")");
    }

    // Reserves nothing: two calls without a stored entry between them give the same number. A
    // caller that needs several has to store each entry before it asks again, as TicketEntries
    // does.
    long long NextEntryNo(const std::string& companyId)
    {
        // The highest stored entry number, kept as the entries are stored.
        Running& running = entries_[Lower(companyId)];
        server_.VisitAppended(
            companyId, "cashRegisterEntries", running.position, [&] { running.highest = 0; },
            [&](const json& e) {
                // Entries without an integer number are passed over; reading one with get would
                // throw for a text.
                if (e.contains("entryNo") && e["entryNo"].is_number_integer())
                    running.highest = std::max(running.highest, e["entryNo"].get<long long>());
            });
        // A company without stored or deleted entries gets 1, because both figures start at 0.
        return std::max(running.highest, series_.lastEntry[Lower(companyId)]) + 1;
    }

    // A deleted document's number, and a deleted entry's, are not given again.
    void Deleted(const WriteContext& ctx, const json& record)
    {
        // Entry numbers run through the whole company, whereas document numbers run per register,
        // so the two are remembered under different keys.
        if (ctx.entitySet == "cashRegisterEntries") {
            long long& last = series_.lastEntry[Lower(ctx.companyId)];
            // Taking the larger value means that deleting an older entry after a newer one does
            // not lower the mark.
            last = std::max(last, Integer(record, "entryNo"));
            return;
        }
        json reg;
        // A document whose register cannot be found has no series to remember. The refusal is
        // dropped here and the deletion goes on.
        if (Register(ctx, record, reg)) return;
        // This is called for tickets, quotes and entries, and entries have returned above, so what
        // is not a ticket is a quote. A number that does not fit the pattern reads as 0 and leaves
        // the mark alone.
        const Pattern pattern = ctx.entitySet == "receipts" ? ReceiptPattern(reg) : QuotePattern(reg);
        long long& last = series_.last[Lower(ctx.companyId) + "/" + ctx.entitySet + "/" + Text(reg, "code")];
        last = std::max(last, pattern.Read(Text(record, "no")));
    }

    static std::optional<Reply> CheckEntry(const json& entry)
    {
        if (!entry.is_object()) return Refusal("BadRequest", "A cash-register entry must be a JSON object.");
        const std::string type = Text(entry, "entryType");
        if (!kEntryTypes.count(type))
            return Refusal("BadRequest", "The value '" + type + "' of entryType is not an entry type.");
        // The amount may be left out, but if it is there it has to be a number; null is refused
        // too.
        if (entry.contains("amount") && !entry["amount"].is_number())
            return Refusal("BadRequest", "The amount of a cash-register entry must be a number.");
        return std::nullopt;
    }

    // The entries that came in a ticket's "relatedEntriesPayload": stored with entry numbers,
    // and given back in the payload as stored.
    std::optional<Reply> TicketEntries(const WriteContext& ctx, json& record, const json& reg)
    {
        // Relies on the ticket already having its number and its posting date and time, because
        // these are copied into each entry. A ticket without a payload is accepted and stores no
        // entries.
        const std::string text = Text(record, "relatedEntriesPayload");
        if (text.empty()) return std::nullopt;
        // With exceptions switched off, a text that is not JSON comes back as a discarded value,
        // so the till gets a 400 with a reason instead of the 500 of Guarded.
        const json sent = json::parse(text, nullptr, false);
        if (sent.is_discarded() || !sent.is_array())
            return Refusal("BadRequest", "relatedEntriesPayload must hold a JSON array of entries.");
        // The entries are all checked before the first one is stored; a bad third entry would
        // otherwise leave two behind for a refused ticket.
        for (const json& e : sent)
            if (auto r = CheckEntry(e)) return r;
        // An empty array needs no place to store anything, so it passes even in a company without
        // the entry set.
        if (!sent.empty() && !Declared(server_, ctx.companyId, "cashRegisterEntries"))
            return Refusal("BadRequest", "The company has no cash-register entries.");
        json stored = json::array();
        for (const json& e : sent) {
            // What identifies the ticket (date, register, salesperson, number) comes from the
            // document and the app version of the server from the register. The rest comes from
            // the entry as sent, so a receiptNo or entryNo inside the payload has no effect.
            json entry = {
                {"id", NewGuid()},
                {"entryNo", NextEntryNo(ctx.companyId)},
                {"postingDate", Text(record, "postingDate")},
                {"postingTime", Text(record, "postingTime")},
                {"cashRegisterCode", Text(record, "cashRegisterCode")},
                {"salespersonCode", Text(record, "salespersonCode")},
                {"receiptNo", Text(record, "no")},
                {"description", Text(e, "description")},
                {"amount", e.contains("amount") ? e["amount"] : json(0)},
                {"entryType", Text(e, "entryType")},
                {"paymentMethodCode", Text(e, "paymentMethodCode")},
                {"postingGroup", Text(e, "postingGroup")},
                {"clientAppVersion", Text(e, "clientAppVersion")},
                {"deviceId", Text(e, "deviceId")},
                {"serverAppVersion", Text(reg, "serverAppVersion")},
            };
            // Has to happen inside the loop: NextEntryNo counts stored entries, so the next entry
            // gets the following number only once this one is in the set.
            server_.Put(ctx.companyId, "cashRegisterEntries", entry);
            // Changed after storing: the set keeps the plain lower-case id, and the payload text
            // carries the same id in braces and upper case.
            entry["id"] = GuidText(entry["id"].get<std::string>());
            stored.push_back(std::move(entry));
        }
        record["relatedEntriesPayload"] = stored.dump();
        return std::nullopt;
    }

    // The contact that came in a document's "sellToContactPayload": a contact of the company
    // (by its number) is updated, another is created with the next contact number; the document
    // then names it and carries it back as stored.
    std::optional<Reply> Contact(const WriteContext& ctx, json& record)
    {
        // Stores the contact at once, so it belongs at the end of a handler, after the checks that
        // may still refuse the document. A document without a payload, or a company without
        // contacts, passes unchanged.
        const std::string text = Text(record, "sellToContactPayload");
        if (text.empty() || !Declared(server_, ctx.companyId, "contacts")) return std::nullopt;
        const json sent = json::parse(text, nullptr, false);
        if (sent.is_discarded() || !sent.is_object())
            return Refusal("BadRequest", "sellToContactPayload must hold a JSON object.");
        const std::string no = Text(sent, "no");
        json contact;
        int highest = 0;
        // One walk does both jobs: it finds the contact with the number sent and the highest
        // generated number. It therefore does not stop at a match.
        server_.VisitEntitySet(ctx.companyId, "contacts", [&](const json& c) {
            const std::string n = Text(c, "no");
            if (!no.empty() && n == no) contact = c;
            // Counts only "CT" followed by six digits, so the value is at most 999999 and fits an
            // int. Contacts numbered in another way do not affect the series.
            if (n.size() == 8 && n.rfind("CT", 0) == 0 && std::all_of(n.begin() + 2, n.end(), ::isdigit))
                highest = std::max(highest, std::stoi(n.substr(2)));
            return true;
        });
        // Still null when the number was missing or matched no contact. A number that is sent but
        // unknown is not kept; the new contact gets the next one, such as CT000301 after CT000300.
        const bool created = contact.is_null();
        if (created) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "CT%06d", highest + 1);
            contact = {{"id", NewGuid()}, {"no", buffer}};
        }
        // Lays the sent members over the stored ones, so members the till left out keep their
        // values. The id and number stay those of the server, and "@odata." members are transport
        // data that do not belong in the record.
        for (const auto& [k, v] : sent.items())
            if (k != "id" && k != "no" && k.rfind("@odata.", 0) != 0) contact[k] = v;
        const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm tm{};
        gmtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
        // Set on updates as well as on new contacts, in UTC, and after the merge so that a
        // modifiedAt sent by the till does not win.
        contact["modifiedAt"] = stamp;
        server_.Put(ctx.companyId, "contacts", contact);
        // A new contact needs its notes record under the same id, since the notes are looked up by
        // it. An existing contact is left with the notes it has.
        if (created && Declared(server_, ctx.companyId, "contactNotes"))
            server_.Put(ctx.companyId, "contactNotes", {{"id", contact["id"]}, {"notes", "[]"}});
        record["sellToContactNo"] = contact["no"];
        record["sellToContactPayload"] = contact.dump();
        return std::nullopt;
    }

    // A line of a document: it names a stored document of `parentSet`; without a line number it
    // gets the next multiple of 10000; a line number is given once per document.
    std::optional<Reply> Line(const WriteContext& ctx, json& record, const std::string& parentSet) const
    {
        // Works out the line's place from the stored lines of the same document. An empty result
        // means that the record is ready to be stored, with its line number filled in.
        const std::string receiptNo = Text(record, "receiptNo");
        if (receiptNo.empty())
            return Refusal("BadRequest", "The field receiptNo of the " + ctx.entitySet + " must have a value.");
        bool parent = false;
        server_.VisitMatching(ctx.companyId, parentSet, "no", receiptNo, [&](const json&) {
            parent = true;
            return false;
        });
        if (!parent)
            return Refusal("Internal_RecordNotFound",
                           "The document does not exist. Identification fields and values: No.='" + receiptNo + "'");
        // A null lineNo counts as not given, like a missing one; a text or a fraction is refused.
        if (record.contains("lineNo") && !record["lineNo"].is_null() && !record["lineNo"].is_number_integer())
            return Refusal("BadRequest", "lineNo must be an integer.");
        // 0 stands for "no number given", so a line sent with lineNo 0 is numbered as well.
        const long long lineNo = record.contains("lineNo") && record["lineNo"].is_number_integer()
            ? record["lineNo"].get<long long>()
            : 0;
        long long highest = 0;
        bool exists = false;
        server_.VisitMatching(ctx.companyId, ctx.entitySet, "receiptNo", receiptNo, [&](const json& l) {
            const long long n = l.contains("lineNo") && l["lineNo"].is_number_integer() ? l["lineNo"].get<long long>()
                                                                                        : 0;
            // May be assigned anew for each line because the visit ends as soon as it becomes
            // true. With lineNo 0 it stays false, and the walk goes through to the end to find the
            // highest number.
            exists = lineNo != 0 && n == lineNo;
            highest = std::max(highest, n);
            return !exists;
        });
        if (exists)
            return Refusal("Internal_EntityWithSameKeyExists",
                           "The record already exists. Identification fields and values: Document No.='" + receiptNo
                               + "',Line No.='" + std::to_string(lineNo) + "'");
        // Integer division drops the remainder first: after 20000 comes 30000, after 25000 also
        // 30000, and the first line of a document gets 10000.
        if (lineNo == 0) record["lineNo"] = (highest / 10000 + 1) * 10000;
        return std::nullopt;
    }

    // The line numbers of lines sent with their document: integers, each at most once (checked
    // before the document takes a number of its series).
    static std::optional<Reply> CheckLineNumbers(const json& lines)
    {
        // A document sent without lines gives null here and passes. Items that are not objects, or
        // have no number, are skipped because there is nothing to compare.
        if (!lines.is_array()) return std::nullopt;
        std::set<long long> seen;
        for (const json& l : lines) {
            if (!l.is_object() || !l.contains("lineNo") || l["lineNo"].is_null()) continue;
            if (!l["lineNo"].is_number_integer()) return Refusal("BadRequest", "lineNo must be an integer.");
            // The insertion fails for a number seen before, which finds a repeat in one pass.
            if (!seen.insert(l["lineNo"].get<long long>()).second)
                return Refusal("Internal_EntityWithSameKeyExists",
                               "The record already exists. Identification fields and values: Line No.='"
                                   + l["lineNo"].dump() + "'");
        }
        return std::nullopt;
    }

    // The number of a document does not change once given.
    static std::optional<Reply> KeepNumber(const WriteContext& ctx, const json& record)
    {
        // The record already holds the changes of the PATCH while ctx.before holds the stored
        // state, so a request that repeats the same number is accepted.
        if (Text(record, "no") != Text(ctx.before, "no"))
            return Refusal("BadRequest", "The number of a " + ctx.entitySet + " record cannot be changed.");
        return std::nullopt;
    }

    // A ticket's activity log is a list of records on the server: each entry sent gets an id,
    // and an update adds the entries it sends to the stored log, whose whole text the answer
    // then carries.
    static std::optional<Reply> ActivityLog(const WriteContext& ctx, json& record)
    {
        // Asks the body and not the record: in a PATCH the record also carries the stored log,
        // which would be appended to itself. A request without a log leaves the stored one
        // untouched.
        if (!ctx.body.is_object() || !ctx.body.contains("activityLogPayload")) return std::nullopt;
        // An empty text counts as an empty list. A text that is not JSON gives a discarded value,
        // which is not an array and so fails the checks below.
        const auto read = [](const std::string& text) {
            return text.empty() ? json::array() : json::parse(text, nullptr, false);
        };
        json sent = read(Text(ctx.body, "activityLogPayload"));
        if (!sent.is_array()) return Refusal("BadRequest", "activityLogPayload must hold a JSON array of entries.");
        // A PATCH continues the stored log, so two stored entries and one sent give three; a new
        // ticket starts from nothing.
        json log = ctx.method == "PATCH" ? read(Text(ctx.before, "activityLogPayload")) : json::array();
        // A stored log that cannot be read is replaced by an empty one, so that it does not block
        // later updates.
        if (!log.is_array()) log = json::array();
        for (json& entry : sent) {
            if (!entry.is_object()) return Refusal("BadRequest", "An activity log entry must be a JSON object.");
            // An id sent by the till is kept; the others get one in the form with braces.
            if (Text(entry, "id").empty()) entry["id"] = GuidText(NewGuid());
            log.push_back(std::move(entry));
        }
        // Written at the end, so a bad entry in the middle refuses the request before the record
        // is touched.
        record["activityLogPayload"] = log.dump();
        return std::nullopt;
    }

    // Replaces the records of a rendered set (a declared one only) with `records`.
    void Render(const std::string& companyId, const std::string& set, const json& records)
    {
        // SetEntitySet also serves to declare a missing set, as RegisterCustomActions uses it, so
        // without this check a read would add sets to a company that lacks them.
        if (Declared(server_, companyId, set)) server_.SetEntitySet(companyId, set, records);
    }

    // Rebuilds the prints of all quotes. The lines are fetched once for the whole run and filtered
    // per quote, and each print takes over the id of its quote, so a client can find it by that
    // id.
    void RenderQuotePrints(const std::string& companyId)
    {
        const json lines = SetOrEmpty(server_, companyId, "draftReceiptLines");
        json prints = json::array();
        for (const json& q : SetOrEmpty(server_, companyId, "draftReceipts")) {
            std::vector<std::string> text = {"Caisse : " + Text(q, "cashRegisterCode"),
                                             "Date : " + Text(q, "documentDate"),
                                             "Client : " + Text(q, "sellToContactNo"), ""};
            AddLines(text, lines, Text(q, "no"));
            AddTotals(text, q);
            prints.push_back({{"id", q.value("id", json())},
                              {"no", Text(q, "no")},
                              {"type", "Quote"},
                              {"base64Pdf", Base64(MakePdf("Devis " + Text(q, "no"), text))}});
        }
        Render(companyId, "draftReceiptPrint", prints);
    }

    // Works like RenderQuotePrints, but for tickets, whose date and time of posting are printed.
    void RenderReceiptInvoices(const std::string& companyId)
    {
        const json lines = SetOrEmpty(server_, companyId, "receiptLines");
        json invoices = json::array();
        for (const json& r : SetOrEmpty(server_, companyId, "receipts")) {
            std::vector<std::string> text = {"Caisse : " + Text(r, "cashRegisterCode"),
                                             "Date : " + Text(r, "postingDate") + " " + Text(r, "postingTime"),
                                             "Client : " + Text(r, "sellToContactNo"), ""};
            AddLines(text, lines, Text(r, "no"));
            AddTotals(text, r);
            invoices.push_back({{"id", r.value("id", json())},
                                {"no", Text(r, "no")},
                                {"base64Pdf", Base64(MakePdf("Facture " + Text(r, "no"), text))}});
        }
        Render(companyId, "receiptInvoices", invoices);
    }

    // The X report of an opening entry and the Z report of a closing entry: the register's
    // entries up to that one, summed by payment method.
    void RenderClosingReceipts(const std::string& companyId)
    {
        const json entries = SetOrEmpty(server_, companyId, "cashRegisterEntries");
        json reports = json::array();
        for (const json& e : entries) {
            const std::string type = Text(e, "entryType");
            if (type != "Opening" && type != "Closing") continue;
            const long long entryNo = Integer(e, "entryNo");
            // A sorted map, so the payment methods appear in the same order in each report.
            std::map<std::string, double> byMethod;
            // Takes in the entry itself and what came before it in its register. The amounts are
            // subtracted because a payment is booked as a negative entry: two card payments of -24
            // and -6 show as 30.00. Sales entries carry no payment method and so do not count.
            for (const json& other : entries)
                if (Text(other, "cashRegisterCode") == Text(e, "cashRegisterCode")
                    && Integer(other, "entryNo") <= entryNo && !Text(other, "paymentMethodCode").empty())
                    byMethod[Text(other, "paymentMethodCode")] -= Number(other, "amount");
            std::vector<std::string> text = {"Caisse : " + Text(e, "cashRegisterCode"),
                                             "Date : " + Text(e, "postingDate") + " " + Text(e, "postingTime"),
                                             "Ecriture : " + std::to_string(entryNo), ""};
            // Rounded after the summing, which removes the small binary errors that build up when
            // many amounts are added.
            for (const auto& [method, amount] : byMethod) text.push_back(method + " : " + Money(Round2(amount)));
            reports.push_back({{"id", e.value("id", json())},
                               {"entryNo", entryNo},
                               {"base64Pdf", Base64(MakePdf(type == "Closing" ? "Rapport Z" : "Rapport X", text))}});
        }
        Render(companyId, "closingReceipts", reports);
    }

private:
    // Appends to the text of the caller, one row per line of the given document, such as "Savon
    // liquide  x1  2.88".
    static void AddLines(std::vector<std::string>& text, const json& lines, const std::string& no)
    {
        for (const json& l : lines) {
            if (Text(l, "receiptNo") != no) continue;
            text.push_back(Text(l, "description") + "  x" + Quantity(Number(l, "quantity")) + "  "
                           + Money(Number(l, "amountIncludingVAT")));
        }
    }

    // Documents spell the total "amountIncludingVat" whereas lines spell it "amountIncludingVAT".
    // The names have to match exactly, since Number gives 0 for a member it does not find.
    static void AddTotals(std::vector<std::string>& text, const json& document)
    {
        text.push_back("");
        text.push_back("Total HT : " + Money(Number(document, "amount")));
        text.push_back("TVA : " + Money(Number(document, "vatAmount")));
        text.push_back("Total TTC : " + Money(Number(document, "amountIncludingVat")));
    }

    FakeBc& server_;
    // Filled by Deleted and read when a new number is given. It lives in memory, for as long as
    // this object does.
    Series series_;
    // Running figures of growing sets, each brought up to date with the records stored since.
    struct Running {
        // How far the set has been read; VisitAppended goes on from here and moves it forward.
        FakeBc::SetPosition position;
        long long highest = 0;
    };
    std::map<std::string, Running> entries_; // company -> highest stored entry number
    std::map<std::string, Running> numbers_; // "company/set/register/pattern" -> highest stored number
};

// Runs a handler; an unexpected failure is a 500 reply, as a server's internal error.
template <typename F>
WriteHandler Guarded(F f)
{
    // Copies the handler into the returned function, so it may be a temporary. The JSON library
    // throws on a wrong type, for instance when a member is asked of a body that is not an object;
    // such an error becomes a reply here and does not leave the handler.
    return [f](const WriteContext& ctx, json& record) -> std::optional<Reply> {
        try {
            return f(ctx, record);
        } catch (const std::exception& e) {
            return Reply{500, {{"error", {{"code", "Internal_ServerError"}, {"message", e.what()}}}}};
        }
    };
}

} // namespace

// Turns three bytes into four characters of six bits each. A rest of one byte gives two characters
// and "==", a rest of two gives three and "=": "A" becomes "QQ==" and "AB" becomes "QUI=".
std::string Base64(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each group of three bytes, the last one possibly incomplete, takes four characters, so this
    // is the exact final length.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size and not as i < size - 2, because the size is unsigned and the
    // subtraction would wrap for fewer than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to unsigned char keep bytes from 0x80 up from being sign-extended, which would
        // set the bits of the neighbouring bytes.
        const unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16
            | unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8 | static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        // With two bytes left, the third character holds the last four bits of the second byte;
        // with one byte left it is padding.
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {

// A PDF literal string of a UTF-8 text, in the WinAnsi encoding.
std::string PdfString(const std::string& text)
{
    std::string out = "(";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned code = c;
        size_t length = 1;
        // Two-byte UTF-8: five bits of the first byte and six of the second. For "é" (C3 A9) this
        // gives 0xE9, the same code as in WinAnsi. The length check keeps a character cut off at
        // the end from being read past the text.
        if (c >= 0xC0 && c < 0xE0 && i + 1 < text.size()) {
            code = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            length = 2;
        } else if (c >= 0xE0 && c < 0xF0 && i + 2 < text.size()) {
            code = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6
                | (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            length = 3;
        } else if (c >= 0x80) {
            // Characters of four bytes lie outside the encoding and become one "?" for the whole
            // sequence. A stray continuation byte, or a sequence cut short, gives a "?" and moves
            // on by one byte.
            code = '?';
            length = c >= 0xF0 ? 4 : 1;
        }
        i += length;
        // WinAnsi keeps the euro at 0x80, inside the range that the next test rejects, so it has
        // to be handled first. Other codes from 0x80 to 0x9F mean something else in WinAnsi than
        // in Unicode and become "?".
        if (code == 0x20AC) code = 0x80; // the euro sign
        else if (code > 0xFF || (code >= 0x80 && code < 0xA0)) code = '?';
        // Control characters, line breaks included, become spaces, so that one text stays on one
        // printed row.
        if (code < 0x20) code = ' ';
        // Parentheses end or nest a PDF string and the backslash starts an escape, so these three
        // need a backslash in front.
        if (code == '(' || code == ')' || code == '\\') {
            out += '\\';
            out += char(code);
        } else if (code >= 0x80) {
            char buffer[8];
            // Written with three octal digits, so that a digit following in the text is not taken
            // as part of the code: "é" becomes \351. It also keeps the content stream plain ASCII.
            std::snprintf(buffer, sizeof buffer, "\\%03o", code);
            out += buffer;
        } else {
            out += char(code);
        }
    }
    return out + ")";
}

} // namespace

// Writes a complete PDF with one A4 page (595 by 842 points) in Helvetica, a font that viewers
// supply, so none is embedded. The content stream is made first because its object has to state
// its length.
std::string MakePdf(const std::string& title, const std::vector<std::string>& lines)
{
    std::string content = "BT\n/F1 16 Tf\n50 790 Td\n" + PdfString(title) + " Tj\n/F1 10 Tf\n0 -28 Td\n";
    size_t shown = 0;
    for (const auto& line : lines) {
        // The 60th line stands at 762 - 59 * 12 = 54, just above the lower edge; further lines are
        // left out.
        if (++shown > 60) break; // one page
        content += PdfString(line) + " Tj\n0 -12 Td\n";
    }
    content += "ET\n";
    // The position in this list is the object's number, counted from 1, and references such as "5
    // 0 R" rely on it. An object inserted in the middle would shift them.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 "
        "R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    // The four bytes above 127 in the comment line tell transfer programs to treat the data as
    // binary.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is written, because the cross-reference table needs the byte
        // position where "N 0 obj" begins.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The table counts one entry more than there are objects: entry 0 is the head of the list of
    // free objects, which the format requires.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char buffer[32];
        // An entry has to be exactly 20 bytes long, as readers jump straight to the one they need;
        // that is why there is a space before the line break.
        std::snprintf(buffer, sizeof buffer, "%010zu 00000 n \n", offset);
        pdf += buffer;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Installs the handlers on the server. They share one DocumentSets through a shared_ptr, which
// keeps it alive for as long as a handler exists.
void RegisterDocumentSets(FakeBc& server)
{
    auto sets = std::make_shared<DocumentSets>(server);
    // A line belongs to the document whose "no" stands in its "receiptNo", the same relation that
    // Line checks for lines posted on their own.
    server.LinkSets("receipts", "receiptLines", "receiptLines", "no", "receiptNo");
    server.LinkSets("draftReceipts", "draftReceiptLines", "draftReceiptLines", "no", "receiptNo");
    // The fields of the cash-register entries' API page.
    server.DeclareMembers("cashRegisterEntries",
                          {{"entryNo", "number"},           {"postingDate", "string"},      {"postingTime", "string"},
                           {"cashRegisterCode", "string"},  {"description", "string"},      {"amount", "number"},
                           {"salespersonCode", "string"},   {"entryType", "string"},        {"receiptNo", "string"},
                           {"paymentMethodCode", "string"}, {"postingGroup", "string"},     {"serverAppVersion", "string"},
                           {"clientAppVersion", "string"},  {"deviceId", "string"}});

    // The order matters: the register supplies the number pattern, and the entries copy the number
    // and the date and time from the ticket, so these have to be filled in before TicketEntries
    // runs.
    server.OnPost("receipts", Guarded([sets](const WriteContext& ctx, json& record) -> std::optional<Reply> {
                      json reg;
                      if (auto e = sets->Register(ctx, record, reg)) return e;
                      if (auto e = sets->Numbered(ctx, record, Text(reg, "code"), ReceiptPattern(reg))) return e;
                      if (Text(record, "postingDate").empty()) record["postingDate"] = Today(false);
                      if (Text(record, "postingTime").empty()) record["postingTime"] = Today(true);
                      // Checked before anything is stored, so that a refused ticket leaves nothing.
                      const std::string contact = Text(record, "sellToContactPayload");
                      if (!contact.empty()) {
                          const json c = json::parse(contact, nullptr, false);
                          if (c.is_discarded() || !c.is_object())
                              return Refusal("BadRequest", "sellToContactPayload must hold a JSON object.");
                      }
                      if (auto e = sets->TicketEntries(ctx, record, reg)) return e;
                      if (auto e = DocumentSets::ActivityLog(ctx, record)) return e;
                      return sets->Contact(ctx, record);
                  }));
    server.OnPatch("receipts", Guarded([](const WriteContext& ctx, json& record) -> std::optional<Reply> {
                       if (auto e = DocumentSets::KeepNumber(ctx, record)) return e;
                       return DocumentSets::ActivityLog(ctx, record);
                   }));
    server.OnPost("receiptLines", Guarded([sets](const WriteContext& ctx, json& record) -> std::optional<Reply> {
                      return sets->Line(ctx, record, "receipts");
                  }));

    server.OnPost("draftReceipts", Guarded([sets](const WriteContext& ctx, json& record) -> std::optional<Reply> {
                      json reg;
                      if (auto e = sets->Register(ctx, record, reg)) return e;
                      // Read from the body, where the lines sent along with the quote are; a quote
                      // without them gives null, which passes.
                      if (auto e = DocumentSets::CheckLineNumbers(ctx.body.value("draftReceiptLines", json())))
                          return e;
                      if (auto e = sets->Numbered(ctx, record, Text(reg, "code"), QuotePattern(reg))) return e;
                      if (Text(record, "receiptType").empty()) record["receiptType"] = "Quote";
                      if (Text(record, "documentDate").empty()) record["documentDate"] = Today(false);
                      return sets->Contact(ctx, record);
                  }));
    // The register is looked up just to make sure that the code, possibly changed by the update,
    // names an existing one; the record found is not used.
    server.OnPatch("draftReceipts", Guarded([sets](const WriteContext& ctx, json& record) -> std::optional<Reply> {
                       if (auto e = DocumentSets::KeepNumber(ctx, record)) return e;
                       json reg;
                       return sets->Register(ctx, record, reg);
                   }));
    server.OnPost("draftReceiptLines", Guarded([sets](const WriteContext& ctx, json& record) -> std::optional<Reply> {
                      return sets->Line(ctx, record, "draftReceipts");
                  }));
    server.OnPatch("draftReceiptLines", Guarded([](const WriteContext& ctx, json& record) -> std::optional<Reply> {
                       // Together these two fields are the key of a line. They are compared with
                       // the stored state, so sending them unchanged is accepted.
                       if (Text(record, "receiptNo") != Text(ctx.before, "receiptNo")
                           || record.value("lineNo", json()) != ctx.before.value("lineNo", json()))
                           return Refusal("BadRequest", "The document and line number of a line cannot be changed.");
                       return std::nullopt;
                   }));

    server.OnPost("cashRegisterEntries", Guarded([sets](const WriteContext& ctx, json& record) -> std::optional<Reply> {
                      if (auto e = DocumentSets::CheckEntry(record)) return e;
                      json reg;
                      if (auto e = sets->Register(ctx, record, reg)) return e;
                      // Replaces an entryNo sent by the client, so entry numbers of posted entries
                      // come from the server alone. It follows the checks, but a refusal would use
                      // up no number anyway.
                      record["entryNo"] = sets->NextEntryNo(ctx.companyId);
                      record["serverAppVersion"] = Text(reg, "serverAppVersion");
                      if (!record.contains("receiptNo")) record["receiptNo"] = "";
                      return std::nullopt;
                  }));
    server.OnPatch("cashRegisterEntries", Guarded([](const WriteContext& ctx, json& record) -> std::optional<Reply> {
                       if (record.value("entryNo", json()) != ctx.before.value("entryNo", json()))
                           return Refusal("BadRequest", "The entry number of an entry cannot be changed.");
                       // Checks the merged record, so an update cannot bring in an unknown type or
                       // an amount that is not a number.
                       return DocumentSets::CheckEntry(record);
                   }));

    for (const char* set : {"receipts", "draftReceipts", "cashRegisterEntries"})
        server.OnDelete(set, Guarded([sets](const WriteContext& ctx, json& record) -> std::optional<Reply> {
                            sets->Deleted(ctx, record);
                            return std::nullopt;
                        }));

    // A record that cannot be rendered leaves the set as it was.
    const auto render = [sets](void (DocumentSets::*what)(const std::string&)) {
        // Makes a read hook out of one of the render methods. The shared_ptr is captured by value,
        // so the hook stays valid after this function returns.
        return [sets, what](const std::string& companyId) {
            try {
                ((*sets).*what)(companyId);
            } catch (const std::exception&) {
            }
        };
    };
    server.OnRead("draftReceiptPrint", render(&DocumentSets::RenderQuotePrints));
    server.OnRead("receiptInvoices", render(&DocumentSets::RenderReceiptInvoices));
    server.OnRead("closingReceipts", render(&DocumentSets::RenderClosingReceipts));
}

namespace {

struct SampleItem {
    std::string no, description;
    double price = 0; // without VAT
    double vat = 20;
};

// Returns at least eight items, because the sample tickets and quotes name them by index from 0 to
// 7. Items of the fixture come first, and a gap is filled from the list below at the same index:
// with three items in the fixture, fallback entries 3 to 7 follow.
std::vector<SampleItem> SampleItems(const json& sets)
{
    std::vector<SampleItem> items;
    if (sets.contains("items")) {
        const json& set = sets["items"];
        // A set in a fixture is either a plain array or an object that holds its records in
        // "value".
        const json& values = set.is_object() ? set.value("value", json::array()) : set;
        for (const json& i : values) {
            if (items.size() == 8) break;
            items.push_back({Text(i, "no"), Text(i, "description"), Number(i, "unitPrice"),
                             Text(i, "vatProdPostingGroup") == "TVA5_5" ? 5.5 : 20.0});
        }
    }
    const std::vector<SampleItem> fallback = {
        {"70001", "Eau minérale 1,5 L", 0.55, 5.5}, {"70002", "Jus d'orange 1 L", 1.90, 5.5},
        {"70003", "Café moulu 250 g", 3.20, 5.5},   {"70004", "Savon liquide", 2.40, 20},
        {"70005", "Liquide vaisselle", 1.75, 20},   {"70006", "Pâtes 500 g", 0.95, 5.5},
        {"70007", "Éponges (lot de 3)", 1.20, 20},  {"70008", "Shampooing 250 ml", 3.60, 20},
    };
    for (size_t i = items.size(); i < fallback.size(); ++i) items.push_back(fallback[i]);
    return items;
}

// Gives a pointer into the fixture, so that records can be added in place, and nullptr for a set
// that is missing or holds no array. Callers have to test it before use.
json* Values(json& sets, const char* name)
{
    if (!sets.contains(name)) return nullptr;
    json& set = sets[name];
    json* values = set.is_object() ? &set["value"] : &set;
    return values->is_array() ? values : nullptr;
}

// Builds the id from a prefix per kind of record and a running number, so the samples have the
// same ids at every start. The prefix has to be eight hexadecimal digits for the result to have
// the form of a GUID.
std::string SampleGuid(const char* prefix, int number)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s-0000-4000-8000-%012d", prefix, number);
    return buffer;
}

// Sums of the rounded line amounts; SampleLine adds to them and SampleHeader writes them out, so
// one object is needed per document.
struct Totals {
    double amount = 0, vat = 0;
};

// A document line of `quantity` items, its members as the line sets hold them.
json SampleLine(const SampleItem& item, double quantity, Totals& totals)
{
    // The VAT is worked out from the rounded amount, and the rounded figures are what gets summed,
    // so the document's totals match its lines. Two items at 0.55 with 5.5 % give 1.10, VAT 0.06
    // and 1.16 in total.
    const double amount = Round2(item.price * quantity);
    const double vat = Round2(amount * item.vat / 100);
    totals.amount += amount;
    totals.vat += vat;
    return {{"type", "Item"},
            {"no", item.no},
            {"quantity", quantity},
            {"description", item.description},
            {"vatPercent", item.vat},
            {"amount", amount},
            {"vatAmount", vat},
            {"discountPercent", 0},
            {"amountIncludingVAT", Round2(amount + vat)},
            {"unitOfMeasureCode", "PCE"},
            {"reasonCode", ""},
            {"invoiceDiscountAmount", 0},
            {"invoiceDiscountAmountIncludingVat", 0},
            {"grossUnitPriceIncludingVat", Round2(item.price * (1 + item.vat / 100))}};
}

// Holds the members that tickets and quotes have in common; the caller adds the id, the dates and
// what is particular to its kind.
json SampleHeader(const json& reg, const std::string& no, const std::string& salesperson, const std::string& contactNo,
                  const Totals& totals)
{
    return {{"no", no},
            {"cashRegisterCode", Text(reg, "code")},
            {"salespersonCode", salesperson},
            {"sellToContactNo", contactNo},
            {"sellToContactPayload", ""},
            {"dimensionsPayload", "[]"},
            {"amount", Round2(totals.amount)},
            {"vatAmount", Round2(totals.vat)},
            {"amountIncludingVat", Round2(totals.amount + totals.vat)},
            {"invoiceDiscountAmount", 0},
            {"invoiceDiscountAmountIncludingVat", 0},
            {"sendByEmail", ""},
            {"vatBusinessPostingGroup", "NATIONAL"},
            {"genBusinessPostingGroup", "NATIONAL"},
            {"customerDiscountGroup", ""},
            {"customerPriceGroup", ""},
            {"clientAppVersion", "1.0.0.0"},
            {"deviceId", ""}};
}

void AddSampleCompanyDocuments(json& sets)
{
    json* registersValues = Values(sets, "cashRegisters");
    // Every sample ticket and quote needs a register for its number, so a company without one gets
    // no samples, invoices included.
    if (!registersValues || registersValues->empty()) return;
    const json registers = *registersValues;
    const std::vector<SampleItem> items = SampleItems(sets);
    std::vector<json> contacts;
    if (json* c = Values(sets, "contacts")) contacts.assign(c->begin(), c->end());
    // For a customer it takes the first contact that has a customer number; without such a
    // contact, or when no customer is asked for, the register's default contact.
    const auto contactOr = [&](const json& reg, bool customer) {
        for (const json& c : contacts)
            if (customer && !Text(c, "customerNo").empty()) return Text(c, "no");
        return Text(reg, "defaultContactNo");
    };

    json* receipts = Values(sets, "receipts");
    json* receiptLines = Values(sets, "receiptLines");
    json* entries = Values(sets, "cashRegisterEntries");
    // Tickets, lines and entries refer to each other, so they are made together or not at all; a
    // fixture with records in one of them is left as it is.
    if (receipts && receiptLines && entries && receipts->empty() && receiptLines->empty() && entries->empty()) {
        struct Ticket {
            size_t reg;
            const char *date, *time, *salesperson, *method;
            // Pairs of an index into the sample items and a quantity.
            std::vector<std::pair<size_t, double>> lines;
        };
        const std::vector<Ticket> tickets = {
            {0, "2026-12-21", "10:12:31", "ADM", "ESPECES", {{0, 2}, {3, 1}}},
            {0, "2026-12-21", "11:40:05", "V01", "CB", {{1, 1}, {2, 3}}},
            {0, "2026-12-22", "09:05:47", "ADM", "CHEQUE", {{4, 1}}},
            {1, "2026-12-22", "15:30:00", "V03", "CB", {{5, 2}, {6, 1}, {7, 1}}},
        };
        // These three run on over all registers, because entry numbers and ids have to be unique
        // in the company, whereas ticket numbers are counted per register below.
        int entryNo = 0, line = 0, ticketNo = 0;
        std::map<size_t, int> numbers;
        // The tickets use the first two registers at most, and each of those starts with an
        // opening entry, so these get the entry numbers 1 and 2 ahead of any ticket.
        for (size_t r = 0; r < std::min<size_t>(registers.size(), 2); ++r) {
            const json& reg = registers[r];
            entries->push_back({{"id", SampleGuid("e0e0e0e0", ++entryNo)},
                                {"entryNo", entryNo},
                                {"postingDate", "2026-12-21"},
                                {"postingTime", "08:00:00"},
                                {"cashRegisterCode", Text(reg, "code")},
                                {"salespersonCode", "ADM"},
                                {"receiptNo", ""},
                                {"description", "Ouverture de caisse"},
                                {"amount", 0},
                                {"entryType", "Opening"},
                                {"paymentMethodCode", Text(reg, "cashPaymentMethodCode")},
                                {"postingGroup", Text(reg, "openingPostingGroup")},
                                {"clientAppVersion", "1.0.0.0"},
                                {"deviceId", ""},
                                {"serverAppVersion", Text(reg, "serverAppVersion")}});
        }
        for (const Ticket& t : tickets) {
            // With a single register, the ticket meant for the second one is left out.
            if (t.reg >= registers.size()) continue;
            const json& reg = registers[t.reg];
            // Uses the same pattern as Numbered, so the till's tickets continue the series: three
            // sample tickets in the first register make the next one number 4.
            const std::string no = ReceiptPattern(reg).Format(++numbers[t.reg]);
            const std::string id = SampleGuid("7c7c7c7c", ++ticketNo);
            Totals totals;
            int lineNo = 0;
            for (const auto& [item, quantity] : t.lines) {
                json l = SampleLine(items[item], quantity, totals);
                l["id"] = SampleGuid("7d7d7d7d", ++line);
                l["receiptNo"] = no;
                // Steps of 10000, the numbers that Line would give.
                l["lineNo"] = (++lineNo) * 10000;
                receiptLines->push_back(std::move(l));
            }
            json header = SampleHeader(reg, no, t.salesperson, Text(reg, "defaultContactNo"), totals);
            header["id"] = id;
            header["postingDate"] = t.date;
            header["postingTime"] = t.time;
            header["activityLogPayload"] = "[]";
            const double total = Round2(totals.amount + totals.vat);
            json payload = json::array();
            // The payment is negative and carries the method, the sale is positive and carries
            // none, so the two cancel out. This is the sign that RenderClosingReceipts expects
            // when it sums payments.
            const std::tuple<const char*, std::string, double> moves[] = {{"Payment", t.method, -total},
                                                                          {"Sales", "", total}};
            for (const auto& [type, method, amount] : moves) {
                json e = {{"id", SampleGuid("e0e0e0e0", ++entryNo)},
                          {"entryNo", entryNo},
                          {"postingDate", t.date},
                          {"postingTime", t.time},
                          {"cashRegisterCode", Text(reg, "code")},
                          {"salespersonCode", t.salesperson},
                          {"receiptNo", no},
                          {"description", ""},
                          {"amount", amount},
                          {"entryType", type},
                          {"paymentMethodCode", method},
                          {"postingGroup", ""},
                          {"clientAppVersion", "1.0.0.0"},
                          {"deviceId", ""},
                          {"serverAppVersion", Text(reg, "serverAppVersion")}};
                // Stored with the plain id before the id is rewritten for the payload, the same
                // two forms that TicketEntries produces.
                entries->push_back(e);
                e["id"] = GuidText(e["id"].get<std::string>());
                payload.push_back(std::move(e));
            }
            header["relatedEntriesPayload"] = payload.dump();
            receipts->push_back(std::move(header));
        }
    }

    json* quotes = Values(sets, "draftReceipts");
    json* quoteLines = Values(sets, "draftReceiptLines");
    if (quotes && quoteLines && quotes->empty() && quoteLines->empty()) {
        const json& reg = registers[0];
        // One list per quote, each with pairs of item index and quantity.
        const std::vector<std::vector<std::pair<size_t, double>>> lines = {{{2, 10}, {6, 4}},
                                                                           {{7, 6}, {1, 12}, {4, 2}}};
        int line = 0;
        for (size_t q = 0; q < lines.size(); ++q) {
            const std::string no = QuotePattern(reg).Format(long(q + 1));
            Totals totals;
            int lineNo = 0;
            for (const auto& [item, quantity] : lines[q]) {
                json l = SampleLine(items[item], quantity, totals);
                l["id"] = SampleGuid("d7d7d7d7", ++line);
                l["receiptNo"] = no;
                l["lineNo"] = (++lineNo) * 10000;
                quoteLines->push_back(std::move(l));
            }
            // The first quote goes to a customer if there is one, the second to the register's
            // default contact, so that both cases occur.
            json header = SampleHeader(reg, no, "ADM", contactOr(reg, q == 0), totals);
            header["id"] = SampleGuid("d0d0d0d0", int(q + 1));
            header["receiptType"] = "Quote";
            header["documentDate"] = q == 0 ? "2026-12-18" : "2026-12-23";
            quotes->push_back(std::move(header));
        }
    }

    json* invoices = Values(sets, "invoices");
    if (invoices && invoices->empty()) {
        int n = 0;
        for (const json& c : contacts) {
            if (Text(c, "customerNo").empty()) continue;
            // Stops after three customers. The limit also keeps the item index n and the date
            // within range: n runs from 1 to 3, which gives the days 11 to 13 of the month.
            if (++n > 3) break;
            Totals totals;
            // The line serves for the totals and the printed row and is not stored. The quantities
            // are 5, 10 and 15 for the three invoices.
            const json line = SampleLine(items[size_t(n)], 5.0 * n, totals);
            char no[16];
            std::snprintf(no, sizeof no, "FV26-%05d", n);
            const std::string date = "2026-12-1" + std::to_string(n);
            json invoice = {{"id", SampleGuid("1f1f1f1f", n)},
                            {"no", no},
                            {"postingDate", date},
                            {"salespersonCode", "ADM"},
                            {"sellToCustomerNo", Text(c, "customerNo")},
                            {"sellToCustomerName", Text(c, "name")},
                            {"sellToContactNo", Text(c, "no")},
                            {"sellToContactName", Text(c, "name")},
                            {"genBusinessPostingGroup", Text(c, "genBusinessPostingGroup")},
                            {"vatBusinessPostingGroup", Text(c, "vatBusinessPostingGroup")},
                            {"customerPriceGroup", Text(c, "customerPriceGroup")},
                            {"amount", Round2(totals.amount)},
                            {"vatAmount", Round2(totals.vat)},
                            {"amountIncludingVat", Round2(totals.amount + totals.vat)},
                            {"invoiceDiscountAmount", 0},
                            {"url", ""}};
            // Made once and stored in the record, unlike the prints of tickets and quotes, which
            // are rendered at each read.
            invoice["base64Pdf"] = Base64(
                MakePdf(std::string("Facture ") + no,
                        {"Client : " + Text(c, "customerNo") + " " + Text(c, "name"), "Date : " + date, "",
                         Text(line, "description") + "  x" + Quantity(Number(line, "quantity")) + "  "
                             + Money(Number(line, "amountIncludingVAT")),
                         "", "Total TTC : " + Money(Round2(totals.amount + totals.vat))}));
            invoices->push_back(std::move(invoice));
        }
    }
}

} // namespace

void AddSampleDocuments(json& fixture)
{
    // A fixture of another shape is left unchanged. The sets are found under "entitySets", then
    // the company's id, then the group, and companies without that group are skipped.
    if (!fixture.is_object() || !fixture.contains("entitySets") || !fixture["entitySets"].is_object()) return;
    for (auto& [companyId, groups] : fixture["entitySets"].items()) {
        if (!groups.is_object() || !groups.contains(posGroup) || !groups[posGroup].is_object()) continue;
        AddSampleCompanyDocuments(groups[posGroup]);
    }
}

} // namespace fakebc
