// Compiling query conditions into SQL with bound parameters.
#include "QueryCompiler.h"

#include <algorithm>

namespace Store {

namespace {

// GLOB pattern of a folded text: '*' and '?' keep their meaning unless `literal`; '[' is literal.
QString GlobPattern(const QString& text, bool literal)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar ch : text) {
        if (ch == u'[') out += QStringLiteral("[[]");
        else if (literal && ch == u'*') out += QStringLiteral("[*]");
        else if (literal && ch == u'?') out += QStringLiteral("[?]");
        else out += ch;
    }
    return out;
}

// The texts of a Like pattern between its wildcards.
QStringList LiteralRuns(const QString& pattern)
{
    QStringList runs;
    QString run;
    for (QChar ch : pattern) {
        if (ch == u'*' || ch == u'?') {
            if (!run.isEmpty()) runs << run;
            run.clear();
        } else {
            run += ch;
        }
    }
    if (!run.isEmpty()) runs << run;
    return runs;
}

// The "?" placeholders of an SQL text, those inside quoted names and string literals left out
// (for the invariant that every value is bound).
[[maybe_unused]] std::size_t Placeholders(const std::string& sql)
{
    std::size_t count = 0;
    char quote = 0;
    for (char ch : sql) {
        if (quote) {
            if (ch == quote) quote = 0; // a doubled quote closes and opens again
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '?') {
            ++count;
        }
    }
    return count;
}

// The fields a text match tests: one, or those of an AnyLike.
std::vector<int> MatchFields(const CondNode& n)
{
    return n.fields.empty() ? std::vector<int>{n.field} : n.fields;
}

} // namespace

// The index terms of a text match: the literal runs of its pattern (a prefix is one run).
QStringList QueryCompiler::FullTextTermsOf(const CondNode& n) const
{
    if (n.kind != CondNode::Like && n.kind != CondNode::StartsWith) return {};
    const QString folded = Fold(n.pattern);
    return schema_.FullTextTerms(*n.cls, MatchFields(n),
                                 n.kind == CondNode::StartsWith ? QStringList{folded} : LiteralRuns(folded));
}

namespace {
// The nodes of a condition, to compile it without index pre-selection (as if already merged).
std::set<const CondNode*> AllNodes(const CondNode& n)
{
    std::set<const CondNode*> out{&n};
    for (const auto& child : n.children) out.merge(AllNodes(*child));
    return out;
}
} // namespace

void QueryCompiler::Compile(const CondNode& n, const std::string& alias, std::string& out, std::vector<Value>& params,
                            int& depth, const std::set<const CondNode*>* merged) const
{
    const ClassSql& names = schema_.sql.at(n.cls);
    auto column = [&](int field) { return alias + "." + names.quoted[std::size_t(field)]; };
    const FieldInfo* f = n.field >= 0 ? &n.cls->Fields()[n.field] : nullptr;
    switch (n.kind) {
    case CondNode::Compare:
        out += column(n.field) + " " + n.op + " ?";
        params.push_back(n.value);
        break;
    case CondNode::IsNull:
    case CondNode::NotNull:
        if (f->type == FieldType::List)
            out += std::string(n.kind == CondNode::IsNull ? "NOT " : "") + "EXISTS (SELECT 1 FROM "
                + ListTable(*n.cls, *f) + " WHERE \"owner\" = " + alias + ".\"_id\")";
        else out += column(n.field) + (n.kind == CondNode::IsNull ? " IS NULL" : " IS NOT NULL");
        break;
    case CondNode::StartsWith:
    case CondNode::Like: {
        const std::vector<int> fields = MatchFields(n);
        const QString folded = Fold(n.pattern);
        const QString pattern = n.kind == CondNode::StartsWith ? GlobPattern(folded, true) + "*"
                                                               : GlobPattern(folded, false);
        out += "(";
        // The text index pre-selects the rows; the exact tests decide.
        if (textIndex_ && (!merged || !merged->count(&n)))
            if (const QStringList terms = FullTextTermsOf(n); !terms.isEmpty())
                out += schema_.FullTextIn(*n.cls, terms, alias, params) + " AND ";
        if (fields.size() > 1) out += "(";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const FieldInfo& fi = n.cls->Fields()[fields[i]];
            if (fi.type != FieldType::Text) throw StoreError("StartsWith and Like apply to texts");
            // "+column": the folded copies have no index to use.
            const std::size_t at = std::size_t(fields[i]);
            std::string target = (fi.flags & Search) ? "+" + alias + "." + names.quotedFolded[at]
                                                     : "till_fold(" + alias + "." + names.quoted[at] + ")";
            out += (i ? " OR " : "") + target + " GLOB ?";
            params.push_back(Value(pattern));
        }
        if (fields.size() > 1) out += ")";
        out += ")";
        break;
    }
    case CondNode::In:
        if (n.values.empty()) {
            out += "0";
            break;
        }
        out += column(n.field) + " IN (";
        for (std::size_t i = 0; i < n.values.size(); ++i) {
            out += i ? ", ?" : "?";
            params.push_back(n.values[i]);
        }
        out += ")";
        break;
    case CondNode::LinkWhere: {
        const CondNode& child = *n.children.front();
        if (child.cls != f->target()) throw StoreError("The condition on a link must be on the linked class");
        std::string sub = "t" + std::to_string(++depth);
        out += column(n.field) + " IN (SELECT " + sub + ".\"_id\" FROM " + schema_.sql.at(child.cls).table + " AS "
            + sub + " WHERE ";
        Compile(child, sub, out, params, depth);
        out += ")";
        break;
    }
    case CondNode::ListContains:
        out += "EXISTS (SELECT 1 FROM " + ListTable(*n.cls, *f) + " WHERE \"owner\" = " + alias
            + ".\"_id\" AND \"target\" = ?)";
        params.push_back(n.value);
        break;
    case CondNode::ListAny: {
        const CondNode& child = *n.children.front();
        if (child.cls != f->target()) throw StoreError("The condition on a list must be on the listed class");
        std::string sub = "t" + std::to_string(++depth);
        std::string l = "l" + std::to_string(depth);
        out += "EXISTS (SELECT 1 FROM " + ListTable(*n.cls, *f) + " AS " + l + " JOIN "
            + schema_.sql.at(child.cls).table + " AS " + sub + " ON " + sub + ".\"_id\" = " + l + ".\"target\" WHERE "
            + l + ".\"owner\" = " + alias + ".\"_id\" AND (";
        Compile(child, sub, out, params, depth);
        out += "))";
        break;
    }
    case CondNode::And:
    case CondNode::Or:
        out += "(";
        // Text matches under an OR are never merged into the WHERE clause's index terms, so
        // `merged` only tells them what a negation above them excludes.
        Compile(*n.children[0], alias, out, params, depth, merged);
        out += n.kind == CondNode::And ? " AND " : " OR ";
        Compile(*n.children[1], alias, out, params, depth, merged);
        out += ")";
        break;
    case CondNode::Not: {
        // No index pre-selection under a negation: "NOT (false AND NULL)" would take the
        // records whose text is null, which the plain test leaves out.
        const std::set<const CondNode*> everything = AllNodes(*n.children[0]);
        out += "NOT (";
        Compile(*n.children[0], alias, out, params, depth, &everything);
        out += ")";
        break;
    }
    }
}

namespace {
// The text matches that every record of a WHERE clause must pass: its conditions and the parts
// of their AND chains.
void RequiredMatches(const CondNode& n, std::vector<const CondNode*>& out)
{
    if (n.kind == CondNode::Like || n.kind == CondNode::StartsWith) out.push_back(&n);
    else if (n.kind == CondNode::And)
        for (const auto& child : n.children) RequiredMatches(*child, out);
}
} // namespace

std::string QueryCompiler::WhereSql(const ClassInfo& c, const std::vector<Cond>& where,
                                    std::vector<Value>& params) const
{
    if (where.empty()) return {};
    [[maybe_unused]] const std::size_t paramsBefore = params.size();
    std::string out = " WHERE ";
    // Several required text matches on the indexed fields ask the index once for all their
    // terms, so that it hands over only the rows that can pass them all.
    std::vector<const CondNode*> required;
    for (const auto& w : where)
        if (w.Class() == &c) RequiredMatches(w.Node(), required);
    std::set<const CondNode*> merged;
    QStringList terms;
    for (const CondNode* n : required) {
        if (n->cls != &c) continue;
        const QStringList own = FullTextTermsOf(*n);
        if (own.isEmpty()) continue;
        merged.insert(n);
        for (const QString& t : own)
            if (!terms.contains(t)) terms << t;
    }
    if (textIndex_ && merged.size() > 1) out += schema_.FullTextIn(c, terms, "t0", params) + " AND ";
    else merged.clear();
    int depth = 0;
    for (std::size_t i = 0; i < where.size(); ++i) {
        if (where[i].Class() != &c)
            throw StoreError("A condition on " + where[i].Class()->Name() + " was used in a query of " + c.Name());
        if (i) out += " AND ";
        Compile(where[i].Node(), "t0", out, params, depth, &merged);
    }
    TILL_ASSERT(Placeholders(out) == params.size() - paramsBefore,
                "every value of a condition is bound, one parameter per placeholder");
    return out;
}

namespace {
void TextMatches(const CondNode& n, std::vector<const CondNode*>& out)
{
    if (n.kind == CondNode::Like || n.kind == CondNode::StartsWith) out.push_back(&n);
    for (const auto& child : n.children) TextMatches(*child, out);
}
} // namespace

QueryCompiler::TextIndexUse QueryCompiler::TextIndexOf(const ClassInfo& c, const std::vector<Cond>& where) const
{
    TextIndexUse use;
    std::vector<const CondNode*> all, required;
    for (const auto& w : where) {
        TextMatches(w.Node(), all);
        if (w.Class() == &c) RequiredMatches(w.Node(), required);
    }
    for (const CondNode* n : all)
        if (!FullTextTermsOf(*n).isEmpty()) use.any = true;
    for (const CondNode* n : required) {
        if (n->cls != &c) continue;
        for (const QString& t : FullTextTermsOf(*n))
            if (!use.required.contains(t)) use.required << t;
    }
    return use;
}

namespace {
void CollectFields(const CondNode& n, FieldSet& out)
{
    if (n.cls && n.field >= 0) {
        auto& v = out[n.cls];
        if (std::find(v.begin(), v.end(), n.field) == v.end()) v.push_back(n.field);
        for (int f : n.fields)
            if (std::find(v.begin(), v.end(), f) == v.end()) v.push_back(f);
    }
    for (const auto& child : n.children) CollectFields(*child, out);
}
} // namespace

// What a query reads of the live records: the fields of its conditions and its sort keys.
FieldSet QueryCompiler::QueryFields(const ClassInfo& c, const std::vector<Cond>& where,
                                    const std::vector<std::pair<int, bool>>& order, int extra)
{
    FieldSet out;
    for (const auto& w : where) CollectFields(w.Node(), out);
    auto add = [&](int f) {
        auto& v = out[&c];
        if (std::find(v.begin(), v.end(), f) == v.end()) v.push_back(f);
    };
    for (const auto& [f, ascending] : order) add(f);
    if (extra >= 0) add(extra);
    return out;
}

} // namespace Store
