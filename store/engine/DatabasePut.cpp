// Storing records that the caller does not keep (downloaded pages): no live object, no stored
// values kept, and a new key found by the insert itself rather than by a lookup first.
#include "DatabaseImpl.h"

namespace Store {

namespace {

// Gives a plain value the row it is written to while its row and lists are written.
struct RowScope {
    Object& o;
    std::int64_t& rowid;
    RowScope(Object& object, std::int64_t& field, std::int64_t row) : o(object), rowid(field) { rowid = row; }
    ~RowScope() { rowid = 0; }
};

} // namespace

void WriteBack::Put(const ClassInfo& c, Object& o)
{
    TILL_ASSERT(inTx, "rows are written inside a write transaction of the handle");
    if (!c.IsInstance(o)) throw StoreError("The record given is not a " + c.Name());
    if (o.db_ == self && !o.removed_) {
        Store(c, LiveObject(c, o.rowid_), true);
        return;
    }
    const StoringMark mark(*this, c, o);
    const FieldInfo* k = c.Key();
    if (!k) throw StoreError(c.Name() + " has no key: add its records, they cannot be added or updated");

    StoreTargets(c, o, true);
    const Value key = k->access->Get(o);
    const QString* text = std::get_if<QString>(&key);
    const auto& s = sql.at(&c);
    // A text key: one statement adds the row or updates the row of that key (a first download
    // adds, a second one updates: no failed insert, no second write). Only an added row sets the
    // last inserted row (the text indexes' triggers leave it as it was); an updated one is then
    // found by its key. (A RETURNING clause would answer the row either way, but runs as a
    // trigger on every row: it costs more than the lookup.)
    if (text && !migrating && !s.upsert.empty()) {
        {
            auto st = ClassStmt(s.upsert);
            BindRow(st, c, o);
            sqlite3_set_last_insert_rowid(db, 0);
            StepDone(st, "Cannot add a record");
        }
        std::int64_t row = sqlite3_last_insert_rowid(db);
        const bool added = row != 0;
        if (!added) row = RowOfKey(c, *text);
        if (!row) Fail("Cannot add a record");
        if (added) {
            RowScope scope(o, o.rowid_, row);
            WriteLists(c, o, false);
            return;
        }
        // The stored row now holds the record's values; its lists are replaced, and a live
        // record of it takes the values (its snapshot what the file holds).
        if (auto live = LiveObject(c, row)) {
            c.CopyFields(o, *live);
            WriteLists(c, *live, true);
            live->snapshot_ = c.Clone(*live);
            return;
        }
        RowScope scope(o, o.rowid_, row);
        WriteLists(c, o, true);
        return;
    }
    // Several records may have a null key in the unique index: only a text key is inserted
    // blindly, its conflict telling that the record is stored.
    if (text) {
        int rc;
        {
            auto st = ClassStmt(s.insert);
            BindRow(st, c, o);
            rc = sqlite3_step(st);
        }
        if (rc == SQLITE_DONE) {
            RowScope scope(o, o.rowid_, sqlite3_last_insert_rowid(db));
            WriteLists(c, o, false);
            return;
        }
        if (rc != SQLITE_CONSTRAINT_UNIQUE) Fail("Cannot add a record", rc);
    }
    const std::int64_t existing = RowOfKey(c, text ? *text : QString());
    if (!existing) {
        {
            auto st = ClassStmt(s.insert);
            BindRow(st, c, o);
            StepDone(st, "Cannot add a record");
        }
        RowScope scope(o, o.rowid_, sqlite3_last_insert_rowid(db));
        WriteLists(c, o, false);
        return;
    }
    if (auto live = LiveObject(c, existing)) {
        StoreInto(c, o, *live);
        return;
    }
    RowScope scope(o, o.rowid_, existing);
    UpdateRow(c, o);
}

void Database::PutObject(const ClassInfo& c, Object& o)
{
    d->RequireWrite("Put");
    d->Put(c, o);
}

void Database::LinkToStored(const ClassInfo& c, const QString& key, LinkBase& link)
{
    d->CheckThread();
    if (!c.Key()) throw StoreError(c.Name() + " has no key");
    const std::int64_t row = d->RowOfKey(c, key);
    if (row) Internals::SetStoredLink(link, row, d->Shared());
    else Internals::SetLink(link, nullptr);
}

} // namespace Store
