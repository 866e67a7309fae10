/*
 * Parses filter and ordering expressions and evaluates filters on JSON records. Filter::Parse cuts
 * the text into tokens and a recursive-descent parser builds a tree of And, Or and Compare nodes;
 * Matches walks that tree for a record, looks members up through the caller's field map and brings
 * both sides to one kind before comparing them. Syntax errors are thrown while parsing, type
 * errors only when a record is evaluated. The date parsers serve both the literals and the
 * records' text, and CompareForOrder ranks JSON values of mixed types for sorting.
 */
#include "ODataQuery.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace fakebc {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsHex(char c)
{
    // The cast matters: isxdigit is undefined for a negative char, which a byte above 127 can be.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Clears ok on failure but never sets it, so that several calls can share one flag and be checked
// once. Positions past the end count as failures, which spares callers a length check.
int Digits(const std::string& s, size_t pos, size_t count, bool& ok)
{
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (i >= s.size() || !IsDigit(s[i])) {
            ok = false;
            return 0;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

bool IsLeap(int y)
{
    // By these rules 2000 and 2024 are leap years and 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table; DatePart tests it before calling.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
long long DaysFromCivil(int y, int m, int d)
{
    // The year is taken to start in March, which puts the leap day at its end; January and
    // February therefore belong to the year before.
    y -= m <= 2;
    // An era is a block of 400 years. Integer division rounds towards zero, so negative years are
    // shifted by 399 to round down instead.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Counts days from 1 March, with March as month 0: (153 * m + 2) / 5 gives 0 for March, 31 for
    // April and 61 for May.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 is the count for 1970-01-01 itself: year 1969 gives
    // era 4 and yoe 369, doy is 306, doe is 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

bool DatePart(const std::string& s, long long& days)
{
    // Only the first ten characters are read, so a date-time passes too; ParseDate adds the test
    // of the exact length.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
    bool ok = true;
    const int y = Digits(s, 0, 4, ok);
    const int m = Digits(s, 5, 2, ok);
    const int d = Digits(s, 8, 2, ok);
    if (!ok || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
    days = DaysFromCivil(y, m, d);
    return true;
}

bool IsGuid(const std::string& s)
{
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !IsHex(s[i])) return false;
    }
    return true;
}

bool IsIdentifier(const std::string& s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Checks the whole shape before strtod sees the text, because strtod alone would also take "inf",
// "nan", hexadecimal numbers and trailing characters. Digits are required on both sides of a
// point: "1e3" and "-0.5" pass, ".5" and "5." do not.
bool ParseNumber(const std::string& s, double& value)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    const size_t intStart = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == intStart) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const size_t fracStart = i;
        while (i < s.size() && IsDigit(s[i])) ++i;
        if (i == fracStart) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        const size_t expStart = i;
        while (i < s.size() && IsDigit(s[i])) ++i;
        if (i == expStart) return false;
    }
    if (i != s.size()) return false;
    value = std::strtod(s.c_str(), nullptr);
    // A number such as 1e999 has the right shape but overflows to infinity, and is refused here.
    return std::isfinite(value);
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A value taking part in a comparison.
struct Value {
    // Null is the default on purpose of use: Evaluate takes an empty Value for a member the record
    // lacks.
    enum Kind { Null, Bool, Number, Text, Date, DateTime, Guid } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    long long integer = 0; // days for Date, microseconds for DateTime
};

enum class Op { Eq, Ne, Gt, Ge, Lt, Le };

// Operators are case-sensitive, so "EQ" is not one. ParseOperand also calls this to refuse an
// operator where an operand belongs.
std::optional<Op> OpOf(const std::string& word)
{
    if (word == "eq") return Op::Eq;
    if (word == "ne") return Op::Ne;
    if (word == "gt") return Op::Gt;
    if (word == "ge") return Op::Ge;
    if (word == "lt") return Op::Lt;
    if (word == "le") return Op::Le;
    return std::nullopt;
}

struct Operand {
    bool isMember = false;
    std::string member;
    Value literal;
};

struct Token {
    enum Kind { LParen, RParen, Text, Word, End } kind = End;
    std::string text;
    size_t pos = 0;
};

std::vector<Token> Tokenize(const std::string& s)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '(' || c == ')') {
            tokens.push_back({c == '(' ? Token::LParen : Token::RParen, std::string(1, c), i});
            ++i;
        } else if (c == '\'') {
            const size_t start = i++;
            std::string value;
            bool closed = false;
            while (i < s.size()) {
                if (s[i] == '\'') {
                    // A doubled quote stands for one quote inside the text, so 'd''Or' reads as
                    // d'Or. It has to be tested before the quote is taken as the closing one.
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        value += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += s[i++];
            }
            if (!closed)
                throw QueryError("Syntax error: unterminated string literal at position " + std::to_string(start)
                                 + " in '" + s + "'.");
            tokens.push_back({Token::Text, value, start});
        } else {
            const size_t start = i;
            // A word runs up to the next blank, parenthesis or quote, whatever it contains;
            // ParseOperand decides later whether it is a number, a date or a name.
            while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '\n' && s[i] != '('
                   && s[i] != ')' && s[i] != '\'')
                ++i;
            tokens.push_back({Token::Word, s.substr(start, i - start), start});
        }
    }
    // The parser relies on this last token: Peek reads without a bounds check, and Next never
    // moves past it.
    tokens.push_back({Token::End, "", s.size()});
    return tokens;
}

} // namespace

// A chain of terms joined by one operator is one node with all its terms, so that the depth
// of the tree (and of its evaluation and destruction) is that of the parentheses, not the
// number of terms.
struct Filter::Node {
    enum Kind { And, Or, Compare } kind = Compare;
    std::vector<std::unique_ptr<Node>> terms; // And, Or
    Op op = Op::Eq;
    // Used by Compare only. In And and Or nodes both keep isMember false, which lets
    // CollectMembers look at them without testing the kind.
    Operand lhs, rhs;
};

namespace {

// Bounds the recursion of parsing, evaluation and destruction: 64 nested parentheses are accepted,
// the 65th is an error.
constexpr int maxDepth = 64;

class Parser {
public:
    Parser(const std::string& text) : text_(text), tokens_(Tokenize(text)) {}

    std::unique_ptr<Filter::Node> ParseAll()
    {
        if (Peek().kind == Token::End) throw QueryError("Syntax error: the filter is empty.");
        auto node = ParseOr(0);
        // Without this test the rest of a text such as "a eq 1)" would be ignored silently.
        if (Peek().kind != Token::End) Fail("unexpected '" + Peek().text + "'");
        return node;
    }

private:
    const Token& Peek() const { return tokens_[pos_]; }
    Token Next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
    bool PeekWord(const char* word) const { return Peek().kind == Token::Word && Peek().text == word; }

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw QueryError("Syntax error: " + what + " at position " + std::to_string(Peek().pos) + " in '" + text_
                         + "'.");
    }

    // "or" binds more loosely than "and": in "a eq 1 or b eq 2 and c eq 3" the second term is the
    // And of the last two comparisons. A single term is returned as it is, without a node around
    // it.
    std::unique_ptr<Filter::Node> ParseOr(int depth)
    {
        auto first = ParseAnd(depth);
        if (!PeekWord("or")) return first;
        auto node = std::make_unique<Filter::Node>();
        node->kind = Filter::Node::Or;
        node->terms.push_back(std::move(first));
        while (PeekWord("or")) {
            Next();
            node->terms.push_back(ParseAnd(depth));
        }
        return node;
    }

    std::unique_ptr<Filter::Node> ParseAnd(int depth)
    {
        auto first = ParsePrimary(depth);
        if (!PeekWord("and")) return first;
        auto node = std::make_unique<Filter::Node>();
        node->kind = Filter::Node::And;
        node->terms.push_back(std::move(first));
        while (PeekWord("and")) {
            Next();
            node->terms.push_back(ParsePrimary(depth));
        }
        return node;
    }

    std::unique_ptr<Filter::Node> ParsePrimary(int depth)
    {
        if (Peek().kind == Token::LParen) {
            if (depth >= maxDepth) Fail("too many nested parentheses");
            Next();
            // Parentheses hold whole conditions, not operands: "(price) eq 1" fails because no
            // operator follows the name inside.
            auto inner = ParseOr(depth + 1);
            if (Peek().kind != Token::RParen) Fail("')' expected");
            Next();
            return inner;
        }
        auto node = std::make_unique<Filter::Node>();
        node->lhs = ParseOperand();
        // Checked before the token is consumed, so that the message gives the position of the
        // offending word and OpOf below surely has a value.
        if (Peek().kind != Token::Word || !OpOf(Peek().text)) Fail("comparison operator expected");
        node->op = *OpOf(Next().text);
        node->rhs = ParseOperand();
        // Either side may be the member, so "5 lt price" is valid while "1 eq 1" is not.
        if (!node->lhs.isMember && !node->rhs.isMember) Fail("a comparison needs a member");
        return node;
    }

    Operand ParseOperand()
    {
        // The reference stays valid after Next, since the token list does not change once it is
        // built.
        const Token& t = Peek();
        Operand o;
        if (t.kind == Token::Text) {
            o.literal.kind = Value::Text;
            o.literal.text = t.text;
            Next();
            return o;
        }
        if (t.kind != Token::Word) Fail("operand expected");
        const std::string& w = t.text;
        // Keywords and operators are sorted out ahead of names, because IsIdentifier would accept
        // them as members.
        if (w == "true" || w == "false") {
            o.literal.kind = Value::Bool;
            o.literal.boolean = w == "true";
        } else if (w == "null") {
            o.literal.kind = Value::Null;
        } else if (w == "and" || w == "or" || OpOf(w)) {
            Fail("operand expected");
        } else if (IsGuid(w)) {
            o.literal.kind = Value::Guid;
            o.literal.text = Lower(w);
        } else if (w.size() == 10 && ParseDate(w, o.literal.integer)) {
            o.literal.kind = Value::Date;
        } else if (w.size() > 10 && w[10] == 'T') {
            // A date-time literal must end in Z or an offset; only the text of a record may go
            // without.
            if (!ParseDateTime(w, o.literal.integer, false)) Fail("invalid date-time literal '" + w + "'");
            o.literal.kind = Value::DateTime;
        } else if (ParseNumber(w, o.literal.number)) {
            o.literal.kind = Value::Number;
        } else if (IsIdentifier(w)) {
            o.isMember = true;
            o.member = w;
        } else {
            Fail("unexpected '" + w + "'");
        }
        Next();
        return o;
    }

    std::string text_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

Value FromJson(const nlohmann::json& v, const std::string& member)
{
    Value out;
    if (v.is_null()) {
        out.kind = Value::Null;
    } else if (v.is_boolean()) {
        out.kind = Value::Bool;
        out.boolean = v.get<bool>();
    } else if (v.is_number()) {
        out.kind = Value::Number;
        out.number = v.get<double>();
    } else if (v.is_string()) {
        out.kind = Value::Text;
        out.text = v.get<std::string>();
    } else {
        // Arrays and objects have no comparable value, so a filter on such a member throws.
        throw QueryError("The member '" + member + "' cannot be compared.");
    }
    return out;
}

// Reads a record's text as the date or date-time kind of the literal it is compared with.
Value AsTimeLike(const Value& text, Value::Kind wanted)
{
    // The result need not be of the wanted kind: a date literal may meet a date-time text and the
    // reverse. CompareValues then lifts the date side to a date-time. Text that is neither, the
    // empty string included, throws.
    Value out;
    long long days = 0, micros = 0;
    if (wanted == Value::Date && ParseDate(text.text, days) && text.text.size() == 10) {
        out.kind = Value::Date;
        out.integer = days;
    } else if (ParseDateTime(text.text, micros, true)) {
        out.kind = Value::DateTime;
        out.integer = micros;
    } else if (text.text.size() == 10 && ParseDate(text.text, days)) {
        out.kind = Value::Date;
        out.integer = days;
    } else {
        throw QueryError("The value '" + text.text + "' is not a date.");
    }
    return out;
}

template <typename T>
bool Apply(Op op, const T& a, const T& b)
{
    switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return a != b;
    case Op::Gt: return a > b;
    case Op::Ge: return a >= b;
    case Op::Lt: return a < b;
    case Op::Le: return a <= b;
    }
    return false;
}

// Takes its values by copy because it converts them in place. Nulls are settled first, then dates
// and GUIDs are brought to a common kind, and whatever still differs after that is a type error.
bool CompareValues(Value a, Op op, Value b)
{
    if (a.kind == Value::Null || b.kind == Value::Null) {
        const bool bothNull = a.kind == Value::Null && b.kind == Value::Null;
        // Null equals only null, and the ordering operators are false as soon as one side is null:
        // "price lt 5" does not match a record without a price.
        if (op == Op::Eq) return bothNull;
        if (op == Op::Ne) return !bothNull;
        return false;
    }
    const auto timeLike = [](const Value& v) { return v.kind == Value::Date || v.kind == Value::DateTime; };
    // Records supply dates as text, so the literal on the other side decides that the text is to
    // be read as a time.
    if (timeLike(a) && b.kind == Value::Text) b = AsTimeLike(b, a.kind);
    if (timeLike(b) && a.kind == Value::Text) a = AsTimeLike(a, b.kind);
    if (timeLike(a) && timeLike(b) && a.kind != b.kind) {
        // A date against a date-time: the date is its midnight in UTC.
        Value& date = a.kind == Value::Date ? a : b;
        date.kind = Value::DateTime;
        // Turns days into microseconds: 1970-01-02 is 1 and becomes 86400000000. A date literal
        // with eq therefore matches only a date-time at exactly midnight UTC.
        date.integer *= 86400LL * 1000000LL;
    }
    if ((a.kind == Value::Guid && b.kind == Value::Text) || (a.kind == Value::Text && b.kind == Value::Guid)) {
        a.text = Lower(a.text);
        b.text = Lower(b.text);
        a.kind = b.kind = Value::Guid;
    }
    if (a.kind != b.kind) throw QueryError("A binary operator with incompatible types was detected.");
    switch (a.kind) {
    case Value::Bool:
        if (op != Op::Eq && op != Op::Ne) throw QueryError("Booleans can only be compared with eq and ne.");
        return Apply(op, a.boolean, b.boolean);
    case Value::Number: return Apply(op, a.number, b.number);
    case Value::Text:
    // Text is compared byte by byte, case included; GUIDs have been lower-cased above.
    case Value::Guid: return Apply(op, a.text, b.text);
    case Value::Date:
    case Value::DateTime: return Apply(op, a.integer, b.integer);
    case Value::Null: break;
    }
    return false;
}

// Recurses only into parentheses (at most maxDepth levels).
bool Evaluate(const Filter::Node& node, const nlohmann::json& record, const FilterFields& fields)
{
    switch (node.kind) {
    case Filter::Node::And:
        // Stops at the first false term, so a type error in a later term does not show for this
        // record.
        for (const auto& term : node.terms)
            if (!Evaluate(*term, record, fields)) return false;
        return true;
    case Filter::Node::Or:
        for (const auto& term : node.terms)
            if (Evaluate(*term, record, fields)) return true;
        return false;
    case Filter::Node::Compare: break;
    }
    Value sides[2];
    const Operand* operands[2] = {&node.lhs, &node.rhs};
    for (int i = 0; i < 2; ++i) {
        const Operand& o = *operands[i];
        if (!o.isMember) {
            sides[i] = o.literal;
            continue;
        }
        std::string member = o.member;
        // Maps the name used in the filter to the record's own member; a name that is not in the
        // map is looked up unchanged.
        if (auto it = fields.find(member); it != fields.end()) {
            if (it->second.empty()) return true; // filter-only field: the server applies it elsewhere
            member = it->second;
        }
        // A record that is not an object has no members, so each name resolves to null.
        const auto found = record.is_object() ? record.find(member) : record.end();
        sides[i] = found == record.end() ? Value{} : FromJson(*found, member);
    }
    return CompareValues(sides[0], node.op, sides[1]);
}

} // namespace

Filter::Filter(std::unique_ptr<Node> root) : root_(std::move(root)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete Node to
// delete it. A filter that was moved from has no root and must not be matched.
Filter::Filter(Filter&&) noexcept = default;
Filter& Filter::operator=(Filter&&) noexcept = default;
Filter::~Filter() = default;

Filter Filter::Parse(const std::string& text)
{
    Parser parser(text);
    return Filter(parser.ParseAll());
}

bool Filter::Matches(const nlohmann::json& record, const FilterFields& fields) const
{
    return Evaluate(*root_, record, fields);
}

namespace {
void CollectMembers(const Filter::Node& node, std::vector<std::string>& out)
{
    // Names come out once each, in order of first appearance and as the filter spells them, before
    // any field mapping: "price gt 1 and price lt 5" gives "price".
    for (const auto& term : node.terms) CollectMembers(*term, out);
    for (const Operand* o : {&node.lhs, &node.rhs})
        if (o->isMember && std::find(out.begin(), out.end(), o->member) == out.end()) out.push_back(o->member);
}
} // namespace

std::vector<std::string> Filter::Members() const
{
    std::vector<std::string> out;
    CollectMembers(*root_, out);
    return out;
}

std::vector<OrderKey> ParseOrderBy(const std::string& text)
{
    std::vector<OrderKey> keys;
    size_t start = 0;
    // The "<=" gives an empty text or a trailing comma one more round with an empty part, which
    // the check below refuses.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string part = text.substr(start, comma - start);
        std::vector<std::string> words;
        size_t i = 0;
        while (i < part.size()) {
            while (i < part.size() && part[i] == ' ') ++i;
            size_t j = i;
            while (j < part.size() && part[j] != ' ') ++j;
            if (j > i) words.push_back(part.substr(i, j - i));
            i = j;
        }
        if (words.empty() || words.size() > 2 || !IsIdentifier(words[0])
            || (words.size() == 2 && words[1] != "asc" && words[1] != "desc"))
            throw QueryError("Syntax error in $orderby '" + text + "'.");
        // The second field is true for descending; without a direction the key is ascending.
        keys.push_back({words[0], words.size() == 2 && words[1] == "desc"});
        start = comma + 1;
    }
    return keys;
}

int CompareForOrder(const nlohmann::json& a, const nlohmann::json& b)
{
    // Values of different types are ordered by type: null, boolean, number, string, then arrays
    // and objects. Within a type the switch below decides, with false before true.
    const auto rank = [](const nlohmann::json& v) {
        if (v.is_null()) return 0;
        if (v.is_boolean()) return 1;
        if (v.is_number()) return 2;
        if (v.is_string()) return 3;
        return 4;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
    case 1: return a.get<bool>() == b.get<bool>() ? 0 : (a.get<bool>() ? 1 : -1);
    case 2: {
        const double x = a.get<double>(), y = b.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 3: return a.get_ref<const std::string&>().compare(b.get_ref<const std::string&>()) < 0 ? -1 : (a == b ? 0 : 1);
    case 4: {
        // Arrays and objects have no natural order; their serialized text gives a repeatable one.
        const std::string x = a.dump(), y = b.dump();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    default: return 0;
    }
}

bool ParseDate(const std::string& text, long long& days)
{
    return text.size() == 10 && DatePart(text, days);
}

bool ParseDateTime(const std::string& text, long long& micros, bool allowNoOffset)
{
    long long days = 0;
    // The shortest form, "2025-01-31T08:30", has 16 characters, so the indexes 10 and 13 exist.
    // The seconds are optional.
    if (text.size() < 16 || !DatePart(text, days) || text[10] != 'T' || text[13] != ':') return false;
    bool ok = true;
    const int hh = Digits(text, 11, 2, ok);
    const int mm = Digits(text, 14, 2, ok);
    int ss = 0;
    long long fraction = 0;
    size_t i = 16;
    if (i < text.size() && text[i] == ':') {
        ss = Digits(text, i + 1, 2, ok);
        // This may step past the end when digits are missing, but ok is false by then and the
        // function returns before text[i] is read.
        i += 3;
        if (i < text.size() && text[i] == '.') {
            ++i;
            // The first decimal is worth 100000 microseconds, so ".5" gives 500000. After six
            // decimals the scale is 0, and further digits are read without effect.
            long long scale = 100000;
            const size_t start = i;
            while (i < text.size() && IsDigit(text[i])) {
                fraction += (text[i] - '0') * scale;
                scale /= 10;
                ++i;
            }
            if (i == start) return false;
        }
    }
    if (!ok || hh > 23 || mm > 59 || ss > 59) return false;
    long long offsetMinutes = 0;
    if (i == text.size()) {
        // Where a missing offset is allowed, it stays 0 and the time counts as UTC.
        if (!allowNoOffset) return false;
    } else if (text[i] == 'Z' && i + 1 == text.size()) {
    } else if ((text[i] == '+' || text[i] == '-') && i + 6 == text.size() && text[i + 3] == ':') {
        const int oh = Digits(text, i + 1, 2, ok);
        const int om = Digits(text, i + 4, 2, ok);
        if (!ok || oh > 23 || om > 59) return false;
        offsetMinutes = (oh * 60 + om) * (text[i] == '+' ? 1 : -1);
    } else {
        return false;
    }
    // The offset is subtracted to reach UTC: 10:00+02:00 becomes 08:00.
    const long long seconds = days * 86400LL + hh * 3600LL + mm * 60LL + ss - offsetMinutes * 60;
    micros = seconds * 1000000LL + fraction;
    return true;
}

} // namespace fakebc
