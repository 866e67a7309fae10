// Reloading many live records of one class at once, in one pass over its table (their lists are
// read when first used).
#include "IdentityMap.h"

namespace Store {

bool IdentityMap::ReloadMany(const ClassInfo& c, std::unordered_map<std::int64_t, std::weak_ptr<Object>>& map,
                             const std::vector<std::shared_ptr<Object>>& objects)
{
    // Worth it when the records are many and a fair part of the table.
    if (objects.size() < 64) return false;
    const auto& s = sql.at(&c);
    {
        auto st = Stmt("SELECT MAX(\"_id\") FROM " + s.table);
        if (sqlite3_step(st) != SQLITE_ROW) Fail("Cannot read the rows of " + c.Name());
        if (std::uint64_t(sqlite3_column_int64(st, 0)) > objects.size() * 8) return false;
    }
    struct Entry {
        Object* o;
        bool found;
    };
    std::unordered_map<std::int64_t, Entry> byRow;
    byRow.reserve(objects.size());
    for (const auto& o : objects)
        if (!o->removed_) byRow.emplace(o->rowid_, Entry{o.get(), false});
    {
        auto st = Stmt("SELECT " + s.columns + " FROM " + s.table);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const auto it = byRow.find(sqlite3_column_int64(st, 0));
            if (it == byRow.end()) continue;
            ReadColumns(c, st, *it->second.o);
            it->second.found = true;
        }
        if (rc != SQLITE_DONE) Fail("Cannot read the rows of " + c.Name(), rc);
    }
    for (auto& [row, entry] : byRow) {
        if (entry.found) {
            TakeSnapshot(c, *entry.o);
        } else {
            map.erase(row);
            entry.o->removed_ = true;
        }
    }
    return true;
}

} // namespace Store
