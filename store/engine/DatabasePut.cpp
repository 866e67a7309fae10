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

void Database::LinksToStored(const ClassInfo& c, const std::vector<QString>& keys, const std::vector<LinkBase*>& links)
{
    d->CheckThread();
    const FieldInfo* k = c.Key();
    if (!k) throw StoreError(c.Name() + " has no key");
    if (keys.size() != links.size()) throw StoreError("LinksToStored: as many links as keys are needed");
    // The keys as the column holds them (UTF-8), each distinct one looked up once. A null key is
    // found as LinkToStored finds it (the first row of a null key).
    std::vector<QByteArray> texts(keys.size());
    std::unordered_map<QByteArray, std::int64_t> rows;
    std::vector<const QByteArray*> distinct;
    std::int64_t nullRow = -1;
    const ReadScope read(*d);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].isNull()) {
            if (nullRow < 0) nullRow = d->RowOfKey(c, QString());
            continue;
        }
        texts[i] = keys[i].toUtf8();
        if (rows.emplace(texts[i], 0).second) distinct.push_back(&texts[i]);
    }
    // Blocks of a power of two of keys (the last one filled up with its last key), so that a
    // class needs a few statements at most, each far under SQLite's limit of parameters.
    const std::size_t limit = std::size_t(std::max(1, sqlite3_limit(d->db, SQLITE_LIMIT_VARIABLE_NUMBER, -1)));
    const std::size_t largest = std::min<std::size_t>(512, limit);
    for (std::size_t at = 0; at < distinct.size();) {
        std::size_t block = 1;
        while (block < distinct.size() - at && block * 2 <= largest) block *= 2;
        std::string sql = "SELECT " + Quote(k->name) + ", \"_id\" FROM " + d->sql.at(&c).table + " WHERE "
            + Quote(k->name) + " IN (?";
        for (std::size_t i = 1; i < block; ++i) sql += ", ?";
        sql += ")";
        auto st = d->Stmt(sql);
        const std::size_t count = std::min(block, distinct.size() - at);
        for (std::size_t i = 0; i < block; ++i) {
            const QByteArray& text = *distinct[at + std::min(i, count - 1)];
            sqlite3_bind_text(st, int(i + 1), text.constData(), int(text.size()), SQLITE_STATIC);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const auto* text = static_cast<const char*>(sqlite3_column_blob(st, 0));
            const auto found = rows.find(QByteArray::fromRawData(text, sqlite3_column_bytes(st, 0)));
            if (found != rows.end()) found->second = sqlite3_column_int64(st, 1);
        }
        if (rc != SQLITE_DONE) d->Fail("Cannot read the rows of keys", rc);
        at += count;
    }
    const auto shared = d->Shared();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::int64_t row = keys[i].isNull() ? nullRow : rows.at(texts[i]);
        if (row) Internals::SetStoredLink(*links[i], row, shared);
        else Internals::SetLink(*links[i], nullptr);
    }
}

} // namespace Store
