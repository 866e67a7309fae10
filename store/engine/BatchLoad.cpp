// Loading the lists of many records at once: one statement per list field for all the records
// a read has materialized, instead of one per record.

#include "DatabaseImpl.h"

#include <string>

namespace Store {

void DatabaseImpl::LoadListsOf(const ClassInfo& c, const std::vector<std::shared_ptr<Object>>& objects)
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

    // The owners as a JSON array of row numbers, read by json_each.
    std::string owners;
    owners.reserve(objects.size() * 8 + 2);
    owners += '[';
    std::unordered_map<std::int64_t, Object*> byRow;
    byRow.reserve(objects.size());
    for (const auto& o : objects) {
        if (owners.size() > 1) owners += ',';
        owners += std::to_string(o->rowid_);
        byRow.emplace(o->rowid_, o.get());
    }
    owners += ']';

    auto shared = Shared();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        if (f.type != FieldType::List) continue;
        for (const auto& o : objects) f.access->ListClear(*o);
        auto st = ClassStmt(s.listLoadMany[i]);
        sqlite3_bind_text(st, 1, owners.data(), int(owners.size()), SQLITE_STATIC);
        std::int64_t owner = 0;
        Object* target = nullptr;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const std::int64_t row = sqlite3_column_int64(st, 0);
            if (row != owner || !target) {
                owner = row;
                auto it = byRow.find(row);
                target = it == byRow.end() ? nullptr : it->second;
            }
            if (target) f.access->ListAppendStored(*target, sqlite3_column_int64(st, 1), shared);
        }
        if (rc != SQLITE_DONE) Fail("Cannot read the lists of " + c.Name() + " records", rc);
    }
}

void DatabaseImpl::FinishFresh(const ClassInfo& c, const std::vector<std::shared_ptr<Object>>& fresh)
{
    LoadListsOf(c, fresh);
    for (const auto& o : fresh) o->snapshot_ = c.Clone(*o);
}

} // namespace Store
