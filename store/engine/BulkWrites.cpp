// Changes of many stored records by link at once: the lists of a whole class rebuilt in one
// pass cost a few statements for all the records instead of three for each.
#include "DatabaseImpl.h"

#include <unordered_map>

namespace Store {

namespace {

// Owners whose lists one insert writes.
constexpr std::size_t kBlock = 2048;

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
