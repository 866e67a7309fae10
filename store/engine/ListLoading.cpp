// Loading the targets of many links at once: one statement for every unloaded link of a list
// instead of one statement and one materialization per link as each is first followed.
#include "DatabaseImpl.h"

#include <algorithm>

namespace Store {

namespace {

// Rows asked per statement; the unused places are bound to null, which matches no row, so that
// one prepared statement serves every list.
constexpr int kRowsPerRead = 32;

// The text depends on the class alone, so it is shared by every handle of the thread.
const std::string& RowsText(const ClassInfo& c, const ClassSql& s)
{
    thread_local std::unordered_map<const ClassInfo*, std::string> texts;
    auto& text = texts[&c];
    if (text.empty()) {
        text = "SELECT " + s.columns + " FROM " + s.table + " WHERE \"_id\" IN (?";
        for (int i = 1; i < kRowsPerRead; ++i) text += ", ?";
        text += ")";
    }
    return text;
}

} // namespace

void Database::LoadLinks(const ClassInfo& target, const std::vector<const LinkBase*>& links)
{
    d->CheckThread();
    std::vector<const LinkBase*> pending;
    for (const LinkBase* link : links) {
        if (!link || link->ptr_ || link->rowid_ == 0) continue;
        const auto owner = link->db_.lock();
        if (!owner)
            throw StoreError("Links to " + target.Name()
                             + " records were loaded after their database handle was closed");
        if (owner.get() != this)
            throw StoreError("Links to " + target.Name()
                             + " records of another database handle cannot be loaded through this one");
        pending.push_back(link);
    }
    if (pending.empty()) return;

    // Targets already live on this handle are taken as they are; the others are read.
    std::vector<std::int64_t> rows;
    for (const LinkBase* link : pending) {
        if (auto live = d->LiveObject(target, link->rowid_)) link->ptr_ = std::move(live);
        else rows.push_back(link->rowid_);
    }
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    const auto& s = d->sql.at(&target);
    const std::string& text = RowsText(target, s);
    std::vector<std::shared_ptr<Object>> loaded;
    std::vector<std::shared_ptr<Object>> fresh;
    loaded.reserve(rows.size());
    for (std::size_t at = 0; at < rows.size(); at += kRowsPerRead) {
        auto st = d->Stmt(text);
        for (int i = 0; i < kRowsPerRead; ++i) {
            const std::size_t r = at + std::size_t(i);
            if (r < rows.size()) sqlite3_bind_int64(st, i + 1, rows[r]);
            else sqlite3_bind_null(st, i + 1);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) loaded.push_back(d->Materialize(target, st, &fresh));
        if (rc != SQLITE_DONE) d->Fail("Cannot read " + target.Name() + " records", rc);
    }
    // As for any read: the lists of new records and their stored values once the read is over.
    d->FinishFresh(target, fresh);
    // Links whose target is gone stay unloaded.
    std::sort(loaded.begin(), loaded.end(), [](const auto& a, const auto& b) { return a->rowid_ < b->rowid_; });
    for (const LinkBase* link : pending) {
        if (link->ptr_) continue;
        auto found = std::lower_bound(loaded.begin(), loaded.end(), link->rowid_,
                                      [](const auto& o, std::int64_t row) { return o->rowid_ < row; });
        if (found != loaded.end() && (*found)->rowid_ == link->rowid_) link->ptr_ = *found;
    }
}

void ListBase::LoadStored() const
{
    Object* owner = owner_;
    const int field = field_;
    Internals::LoadList(*owner, field);
}

void Internals::LoadList(Object& owner, int field)
{
    Database* db = owner.db_;
    if (!db || !owner.class_ || owner.removed_) {
        // No handle to read it from any more: a plain empty list.
        owner.class_->Fields()[std::size_t(field)].access->ListLeaveStored(owner, -1);
        return;
    }
    db->d->LoadStoredList(*owner.class_, owner, field);
}

void IdentityMap::TakeSnapshot(const ClassInfo& c, Object& o)
{
    const auto& s = sql.at(&c);
    if (!s.hasLists) {
        o.snapshot_ = c.Clone(o);
        return;
    }
    const auto& fields = c.Fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].type == FieldType::List) fields[i].access->ListLeaveStored(o, -1);
    o.snapshot_ = c.Clone(o);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].type == FieldType::List) fields[i].access->ListLeaveStored(o, int(i));
}

void IdentityMap::LoadStoredList(const ClassInfo& c, Object& o, int field)
{
    CheckThread();
    const FieldInfo& f = c.Fields()[std::size_t(field)];
    std::vector<std::int64_t> rows;
    {
        ReadScope read(*this);
        auto st = ClassStmt(sql.at(&c).listLoad[std::size_t(field)]);
        sqlite3_bind_int64(st, 1, o.rowid_);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(st, 0));
        if (rc != SQLITE_DONE) Fail("Cannot read the lists of " + c.Name() + " records", rc);
    }
    const auto shared = Shared();
    f.access->ListFill(o, rows.data(), rows.size(), shared);
    if (o.snapshot_) f.access->ListFill(*o.snapshot_, rows.data(), rows.size(), shared);
}

void IdentityMap::LoadAllStoredLists()
{
    for (auto& [c, map] : live) {
        if (!sql.at(c).hasLists) continue;
        const auto& fields = c->Fields();
        for (auto& [row, weak] : map) {
            const auto o = weak.lock();
            if (!o || o->removed_) continue;
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].type == FieldType::List && fields[i].access->ListPending(*o))
                    LoadStoredList(*c, *o, int(i));
        }
    }
}

} // namespace Store
