// Changes of many stored records by link at once: the lists or a field of a whole class rebuilt
// in one pass cost a few statements for all the records instead of one to three for each.
#include "DatabaseImpl.h"

#include <unordered_map>

namespace Store {

namespace {

// Owners whose lists one insert writes.
constexpr std::size_t kBlock = 2048;
// Records whose value one update writes (four parameters each at most: under the 999 of older
// SQLite builds).
constexpr std::size_t kValueBlock = 240;

// The owners as a JSON array, for `IN (SELECT value FROM json_each(?))`.
std::string JsonArray(const std::vector<std::int64_t>& rows)
{
    std::string array = "[";
    array.reserve(rows.size() * 8 + 2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) array += ',';
        array += std::to_string(rows[i]);
    }
    array += ']';
    return array;
}

} // namespace

void Database::WriteStoredValues(const ClassInfo& c, int field, const std::vector<StoredValue>& values)
{
    d->RequireWrite("A change by link");
    if (values.empty()) return;
    const FieldInfo& f = c.Fields().at(std::size_t(field));
    if (f.key) throw StoreError(c.Name() + ": the key of a stored record cannot change");

    // The rows, in the order given; a record given twice keeps its last value.
    std::vector<std::int64_t> rows;
    rows.reserve(values.size());
    std::unordered_map<std::int64_t, std::size_t> lastOf;
    lastOf.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const LinkBase& record = *values[i].record;
        const std::int64_t row = Internals::Row(record);
        if (!row) throw StoreError("A change by link needs a link to a stored " + c.Name());
        if (!Internals::Of(record, this))
            throw StoreError("A change by link needs a stored " + c.Name() + " of this handle");
        const auto [at, added] = lastOf.emplace(row, i);
        if (added) rows.push_back(row);
        else at->second = i;
    }

    // One update for a block of records: their rows and values as a VALUES list joined by row.
    const bool folded = (f.flags & Search) && f.type == FieldType::Text;
    const bool dateTime = f.type == FieldType::DateTime;
    const int width = 2 + int(folded) + int(dateTime);
    const auto updateOf = [&](std::size_t n) {
        const std::string& table = d->sql.at(&c).table;
        std::string text = "UPDATE " + table + " SET " + Quote(f.name) + " = v.\"column2\"";
        int column = 3;
        if (folded) text += ", " + Quote(FoldedColumn(f)) + " = v.\"column" + std::to_string(column++) + "\"";
        if (dateTime) text += ", " + Quote(OffsetColumn(f)) + " = v.\"column" + std::to_string(column++) + "\"";
        text += " FROM (VALUES ";
        std::string one = "(?";
        for (int k = 1; k < width; ++k) one += ",?";
        one += ')';
        for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + one;
        return text + ") AS v WHERE " + table + ".\"_id\" = v.\"column1\"";
    };
    std::vector<QByteArray> texts; // the folded copies of a block, read by SQLite in place
    texts.reserve(kValueBlock);
    const auto write = [&](std::size_t from, std::size_t n) {
        auto st = d->Stmt(updateOf(n));
        texts.clear();
        int index = 1;
        for (std::size_t i = from; i < from + n; ++i) {
            const StoredValue& v = values[lastOf.at(rows[i])];
            sqlite3_bind_int64(st, index++, rows[i]);
            DatabaseImpl::Bind(st, index++, v.value);
            if (folded) {
                if (const auto* text = std::get_if<QString>(&v.value)) {
                    texts.push_back(FoldedUtf8(*text));
                    sqlite3_bind_text(st, index++, texts.back().constData(), int(texts.back().size()), SQLITE_STATIC);
                } else {
                    sqlite3_bind_null(st, index++);
                }
            }
            if (dateTime) DatabaseImpl::Bind(st, index++, v.offset);
        }
        d->StepDone(st, "Cannot write a record");
        if (std::size_t(sqlite3_changes(d->db)) != n)
            throw StoreError("A change by link to a " + c.Name() + " that is not stored");
    };
    std::size_t at = 0;
    for (; at + kValueBlock <= rows.size(); at += kValueBlock) write(at, kValueBlock);
    // The rest one by one: one statement text more at most.
    for (; at < rows.size(); ++at) write(at, 1);
}

void Database::WriteStoredLists(const ClassInfo& c, int field,
                                const std::vector<std::pair<const LinkBase*, std::vector<const LinkBase*>>>& lists)
{
    d->RequireWrite("A change by link");
    if (lists.empty()) return;
    const auto& s = d->sql.at(&c);
    const FieldInfo& f = c.Fields().at(std::size_t(field));

    // The rows of the owners, in the order given; an owner given twice keeps its last list.
    std::vector<std::int64_t> owners;
    owners.reserve(lists.size());
    std::unordered_map<std::int64_t, std::size_t> lastOf;
    lastOf.reserve(lists.size());
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const LinkBase& record = *lists[i].first;
        const std::int64_t row = Internals::Row(record);
        if (!row) throw StoreError("A change by link needs a link to a stored " + c.Name());
        if (!Internals::Of(record, this))
            throw StoreError("A change by link needs a stored " + c.Name() + " of this handle");
        const auto [at, added] = lastOf.emplace(row, i);
        if (added) owners.push_back(row);
        else at->second = i;
        for (const LinkBase* l : lists[i].second)
            if (!Internals::Row(*l) || !Internals::Of(*l, this))
                throw StoreError(c.Name() + "." + f.name
                                 + ": a list set by link holds stored records of this handle only");
    }
    const std::string array = JsonArray(owners);
    {
        auto st = d->Stmt("SELECT COUNT(*) FROM " + s.table + " WHERE \"_id\" IN (SELECT \"value\" FROM json_each(?))");
        sqlite3_bind_text(st, 1, array.data(), int(array.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_ROW) d->Fail("Cannot write a list");
        if (std::size_t(sqlite3_column_int64(st, 0)) != owners.size())
            throw StoreError("A change by link to a " + c.Name() + " that is not stored");
    }
    {
        auto del = d->Stmt("DELETE FROM " + ListTable(c, f)
                           + " WHERE \"owner\" IN (SELECT \"value\" FROM json_each(?))");
        sqlite3_bind_text(del, 1, array.data(), int(array.size()), SQLITE_STATIC);
        d->StepDone(del, "Cannot write a list");
    }
    // The places of the lists, by blocks of owners in one statement each: a JSON array of
    // [owner, [target, ...]], each list's places its indexes.
    auto ins = d->Stmt("INSERT INTO " + ListTable(c, f)
                       + " (\"owner\", \"pos\", \"target\") SELECT o.\"value\" ->> 0, t.\"key\", t.\"value\""
                         " FROM json_each(?) AS o, json_each(o.\"value\" -> 1) AS t");
    std::string block;
    std::size_t inBlock = 0;
    const auto flush = [&] {
        if (!inBlock) return;
        block += ']';
        sqlite3_bind_text(ins, 1, block.data(), int(block.size()), SQLITE_STATIC);
        d->StepDone(ins, "Cannot write a list");
        sqlite3_reset(ins);
        block.clear();
        inBlock = 0;
    };
    for (const std::int64_t owner : owners) {
        const auto& links = lists[lastOf.at(owner)].second;
        if (links.empty()) continue;
        block += inBlock++ ? ",[" : "[[";
        block += std::to_string(owner);
        block += ",[";
        for (std::size_t p = 0; p < links.size(); ++p) {
            if (p) block += ',';
            block += std::to_string(Internals::Row(*links[p]));
        }
        block += "]]";
        if (inBlock == kBlock) flush();
    }
    flush();
}

} // namespace Store
