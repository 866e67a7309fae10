// Loading the lists of many records at once: one statement per list field for all the records
// a read has materialized, instead of one per record.

#include "IdentityMap.h"

#include <algorithm>
#include <string>

namespace Store {

void IdentityMap::LoadListsOf(const ClassInfo& c, const std::vector<std::shared_ptr<Object>>& objects)
{
    if (objects.empty()) return;
    if (objects.size() == 1) {
        LoadLists(c, *objects.front());
        return;
    }
    const auto& s = sql.at(&c);
    const auto& fields = c.Fields();
    bool hasLists = false;
    for (const auto& f : fields) hasLists = hasLists || f.type == FieldType::List;
    if (!hasLists) return;

    // The records by row, in the order the lists come (by owner).
    std::vector<std::pair<std::int64_t, Object*>> byRow;
    byRow.reserve(objects.size());
    for (const auto& o : objects) byRow.emplace_back(o->rowid_, o.get());
    std::sort(byRow.begin(), byRow.end());
    const std::int64_t first = byRow.front().first, last = byRow.back().first;
    // Owners that fill most of their range of rows (a whole table, a large part of it) are read
    // by one pass over the range; scattered ones (a search) by looking each one up.
    const bool range = std::uint64_t(last - first) < 4 * std::uint64_t(objects.size());
    std::string owners;
    if (!range) {
        owners.reserve(objects.size() * 8 + 2);
        owners += '[';
        for (const auto& [row, o] : byRow) {
            if (owners.size() > 1) owners += ',';
            owners += std::to_string(row);
        }
        owners += ']';
    }

    auto shared = Shared();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        if (f.type != FieldType::List) continue;
        for (const auto& o : objects) f.access->ListClear(*o);
        auto st = ClassStmt(range ? s.listLoadRange[i] : s.listLoadMany[i]);
        if (range) {
            sqlite3_bind_int64(st, 1, first);
            sqlite3_bind_int64(st, 2, last);
        } else {
            sqlite3_bind_text(st, 1, owners.data(), int(owners.size()), SQLITE_STATIC);
        }
        // The rows come by owner: each list is set once, at its full length.
        std::vector<std::int64_t> targets;
        std::int64_t owner = 0;
        Object* target = nullptr;
        std::size_t next = 0; // in byRow
        auto flush = [&] {
            if (target) f.access->ListAssignStored(*target, targets.data(), targets.size(), shared);
            targets.clear();
        };
        bool started = false;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const std::int64_t row = sqlite3_column_int64(st, 0);
            if (!started || row != owner) {
                flush();
                started = true;
                owner = row;
                while (next < byRow.size() && byRow[next].first < row) ++next;
                target = next < byRow.size() && byRow[next].first == row ? byRow[next].second : nullptr;
            }
            if (target) targets.push_back(sqlite3_column_int64(st, 1));
        }
        if (rc != SQLITE_DONE) Fail("Cannot read the lists of " + c.Name() + " records", rc);
        flush();
    }
}

void IdentityMap::FinishFresh(const ClassInfo& c, const std::vector<std::shared_ptr<Object>>& fresh)
{
    for (const auto& o : fresh) TakeSnapshot(c, *o);
}

} // namespace Store
