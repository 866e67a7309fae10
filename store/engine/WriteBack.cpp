// Write transactions: begin, commit, rollback, and the flush that writes what changed in the
// live records back to their rows.
#include "WriteBack.h"

#include <algorithm>

namespace Store {

void WriteBack::RequireWrite(const char* what) const
{
    CheckThread();
    if (!inTx)
        throw StoreError(
            QString("%1 outside a write transaction: every change of the store happens inside Write()").arg(what));
}

// Writes the changed fields of one live record: only its changed columns and changed lists.
void WriteBack::SaveChanged(const ClassInfo& c, Object& o, const std::vector<int>& fields)
{
    TILL_ASSERT(inTx, "rows are written inside a write transaction of the handle");
    if (!migrating && c.KeyIndex() >= 0 && std::find(fields.begin(), fields.end(), c.KeyIndex()) != fields.end()) {
        c.Key()->access->Copy(*o.snapshot_, o);
        throw StoreError(Describe(c, o) + ": the key of a stored record cannot change");
    }
    StoreTargets(c, o, false);
    std::vector<int> values, lists;
    for (int f : fields) (c.Fields()[f].type == FieldType::List ? lists : values).push_back(f);
    if (!values.empty()) UpdateColumns(c, o, values);
    if (!lists.empty()) WriteChangedLists(c, o, lists);
    // The other fields of the snapshot already hold the stored values.
    for (int f : fields) c.Fields()[f].access->Copy(o, *o.snapshot_);
}

// Before a query inside a transaction: the live records it reads are saved and the text
// indexes it uses are brought up to date.
void WriteBack::PrepareQuery(const FieldSet& fields, const std::vector<Cond>& where)
{
    Flush(&fields);
    SyncFullTextFor(where);
}

// Writes the changed fields of live records and calls the change hooks, until nothing changes.
void WriteBack::Flush(const FieldSet* only)
{
    if (!inTx || inFlush) return;
    if (only && only->empty()) return;
    inFlush = true;
    struct Reset {
        bool& b;
        ~Reset() { b = false; }
    } reset{inFlush};
    for (int round = 0; round < 16; ++round) {
        struct Dirty {
            const ClassInfo* c;
            std::shared_ptr<Object> o;
            std::vector<int> fields;
        };
        std::vector<Dirty> dirty;
        for (auto& [c, map] : live) {
            const std::vector<int>* fields = nullptr;
            if (only) {
                auto wanted = only->find(c);
                if (wanted == only->end()) continue;
                fields = &wanted->second;
            }
            for (auto it = map.begin(); it != map.end();) {
                auto o = it->second.lock();
                if (!o) {
                    it = map.erase(it);
                    continue;
                }
                ++it;
                if (o->removed_ || !o->snapshot_) continue;
                if (fields) {
                    // Only records whose queried fields changed need saving before the query.
                    bool differs = false;
                    for (int f : *fields)
                        if (!c->Fields()[f].access->Equal(*o, *o->snapshot_)) {
                            differs = true;
                            break;
                        }
                    if (!differs) continue;
                }
                if (Unchanged(*c, *o)) continue;
                dirty.push_back({c, o, ChangedFields(*c, *o)});
            }
        }
        if (dirty.empty()) return;
        // In store order: the rows and list entries are then written in the order of their pages.
        std::sort(dirty.begin(), dirty.end(), [](const Dirty& a, const Dirty& b) {
            return a.c != b.c ? std::less<const ClassInfo*>()(a.c, b.c) : a.o->rowid_ < b.o->rowid_;
        });
        for (auto& x : dirty) SaveChanged(*x.c, *x.o, x.fields);
        for (auto& x : dirty) {
            const auto& hook = x.c->ChangeHook();
            if (!hook) continue;
            for (int f : x.fields) hook(*self, *x.o, x.c->Fields()[f].name);
        }
    }
    throw StoreError("Change hooks keep changing records; giving up");
}

void WriteBack::Begin(bool relaxedCommit)
{
    CheckThread();
    if (inTx) throw StoreError("A write transaction is already open on this handle");
    RequireNotLost();
    std::vector<std::shared_ptr<Object>> held;
    CheckUnsavedChanges(&held);
    // The sync level can only change outside a transaction; it holds for the commit.
    SetDurable(!relaxedCommit);
    try {
        Exec("BEGIN IMMEDIATE");
    } catch (...) {
        TrySetDurable();
        throw;
    }
    relaxed = relaxedCommit; // before the state's check: the handle syncs less from here
    StartTransactionOf(std::move(held));
}

bool WriteBack::SetSync(bool durable)
{
    // In WAL mode, NORMAL still syncs the log before each checkpoint and the file after it; a
    // later FULL commit syncs the whole log, the frames of the relaxed commits before it too.
    // Relaxed commits (the pages of a download) also checkpoint less often: a page of rows with
    // random keys dirties hundreds of index pages, so the usual threshold (1,000 pages) would
    // copy and sync the file after nearly every page, the same index pages again and again. The
    // next durable commit checkpoints at the usual threshold.
    if (syncNormal == !durable) return true;
    auto st = Stmt(durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    if (sqlite3_step(st) != SQLITE_DONE) return false;
    syncNormal = !durable;
    // Only how often the log is copied: its outcome changes nothing that is kept.
    auto checkpoints = Stmt(durable ? "PRAGMA wal_autocheckpoint = 1000" : "PRAGMA wal_autocheckpoint = 10000");
    sqlite3_step(checkpoints);
    return true;
}

void WriteBack::SetDurable(bool durable)
{
    if (!SetSync(durable)) Fail("Cannot set how commits reach the disk");
}

void WriteBack::TrySetDurable()
{
    // Failing here (never seen: the level changes outside a transaction) leaves it to the next
    // begin, which sets it again before anything commits.
    SetSync(true);
}

void WriteBack::CheckTransactionState([[maybe_unused]] bool open) const
{
    TILL_ASSERT(inTx == open && holding == open, "the handle's transaction state follows its begin and end");
    TILL_ASSERT(InSqlTransaction() == open, "a write transaction of the handle is one of its connection");
    TILL_ASSERT(open || (txAdded.empty() && txRemoved.empty() && txHeld.empty()),
                "no transaction state outside a transaction");
    TILL_ASSERT(storing.empty(), "no record is being stored between two calls");
    TILL_ASSERT(open || !relaxed, "a relaxed commit is one of an open transaction");
    TILL_ASSERT(relaxed || !syncNormal || !open, "only a relaxed transaction commits without a sync");
}

void WriteBack::CheckAllSaved() const
{
#if TILL_INVARIANTS_CHECKED
    for (const auto& [c, map] : live)
        for (const auto& [row, weak] : map)
            if (auto o = weak.lock(); o && !o->removed_ && o->snapshot_)
                TILL_ASSERT(Unchanged(*c, *o), "after a full flush every live record equals its snapshot");
#endif
}

void WriteBack::StartTransaction()
{
    TILL_ASSERT(!inTx && txAdded.empty() && txRemoved.empty(), "one write transaction at a time");
    inTx = true;
    changesAtBegin = sqlite3_total_changes64(db);
    HoldAll();
    CheckTransactionState(true);
}

void WriteBack::StartTransactionOf(std::vector<std::shared_ptr<Object>> records)
{
    TILL_ASSERT(!inTx && txAdded.empty() && txRemoved.empty(), "one write transaction at a time");
    inTx = true;
    changesAtBegin = sqlite3_total_changes64(db);
    Hold(std::move(records));
    CheckTransactionState(true);
}

void WriteBack::EndTransaction()
{
    inTx = false;
    txPartial = false;
    savepoints = 0;
    fullTextLater = false;
    if (relaxed) {
        relaxed = false;
        TrySetDurable();
    }
    txAdded.clear();
    txRemoved.clear();
    ReleaseHeld();
    CheckTransactionState(false);
}

bool WriteBack::TryBegin()
{
    CheckThread();
    if (inTx) throw StoreError("A write transaction is already open on this handle");
    RequireNotLost();
    std::vector<std::shared_ptr<Object>> held;
    CheckUnsavedChanges(&held);
    SetDurable(true);
    sqlite3_busy_timeout(db, 0);
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, config.busyTimeoutMs);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return false;
    if (rc != SQLITE_OK) Fail("Cannot begin a write transaction", rc);
    StartTransactionOf(std::move(held));
    return true;
}

void WriteBack::Commit()
{
    Flush();
    CheckAllSaved();
    CommitFlushed();
}

// Commits a transaction whose records are saved: the text indexes are brought up to date first.
void WriteBack::CommitFlushed()
{
    CheckTransactionState(true);
    SyncFullText();
    TILL_ASSERT(fullTextLater || !FullTextQueued(), "the text indexes are up to date at the commit");
    LoadOtherHandlesLists();
    int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail("Cannot commit", rc);
    auto committed = std::move(afterCommit);
    afterCommit.clear();
    EndTransaction();
    for (const auto& f : committed) f();
}

void WriteBack::Rollback()
{
    TILL_ASSERT(inTx, "a rollback ends an open transaction");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    inTx = false;
    afterCommit.clear();
    for (auto& weak : txRemoved)
        if (auto o = weak.lock(); o && o->db_ == self && o->class_) {
            o->removed_ = false;
            live[o->class_][o->rowid_] = o;
        }
    for (auto& weak : txAdded)
        if (auto o = weak.lock(); o && o->db_ == self && o->class_) Unmanage(*o->class_, *o);
    try {
        RefreshAll();
    } catch (...) {
        // The records keep what they had; the rollback itself has happened.
    }
    EndTransaction();
}

void WriteBack::NestedRecords(const std::vector<Object*>& records, const std::function<void()>& body)
{
    TILL_ASSERT(inTx, "a nested write runs inside an open transaction");
    if (inFlush) {
        body();
        return;
    }
    std::vector<std::pair<Object*, std::shared_ptr<Object>>> kept;
    kept.reserve(records.size());
    for (Object* o : records) {
        // A hook may change other records; a record that is not live has no row to keep.
        if (!o || !o->IsManaged() || o->db_ != self || o->removed_ || !o->class_ || o->class_->ChangeHook()) {
            Nested(body);
            return;
        }
        kept.emplace_back(o, o->class_->Clone(*o));
    }
    const sqlite3_int64 written = sqlite3_total_changes64(db);
    const std::size_t callbacks = afterCommit.size();
    const bool later = fullTextLater;
    try {
        body();
    } catch (...) {
        if (!inTx) throw;
        if (sqlite3_total_changes64(db) == written) {
            // Nothing reached the file: the records take back the values they had.
            for (const auto& [o, values] : kept)
                if (o->IsManaged() && !o->removed_) o->class_->CopyFields(*values, *o);
            afterCommit.resize(callbacks);
            fullTextLater = later;
        } else {
            // Rows written since (a query saved other records) cannot be told from the
            // transaction's earlier changes: the whole transaction goes.
            Rollback();
            txLost = true;
        }
        throw;
    }
    RequireNotLost();
}

void WriteBack::RequireNotLost() const
{
    if (txLost)
        throw StoreError("The write transaction was rolled back after a nested write could not be undone alone");
}

void WriteBack::Nested(const std::function<void()>& body)
{
    TILL_ASSERT(inTx, "a nested write runs inside an open transaction");
    // A change hook's write joins the flush under way: the records are not all saved yet.
    if (inFlush) {
        body();
        return;
    }
    // Every live record equal to its row first: a rollback to the savepoint then reloads them
    // as they are now.
    if (txPartial) {
        for (std::size_t i = 0; i < txHeld.size(); ++i) {
            const auto o = txHeld[i];
            if (o->removed_ || !o->snapshot_ || !o->class_ || Unchanged(*o->class_, *o)) continue;
            SaveChanged(*o->class_, *o, ChangedFields(*o->class_, *o));
        }
    } else {
        Flush();
    }
    const std::size_t added = txAdded.size();
    const std::size_t removed = txRemoved.size();
    const std::size_t callbacks = afterCommit.size();
    const bool later = fullTextLater;
    const std::string name = "till_nested_" + std::to_string(++savepoints);
    Exec("SAVEPOINT " + name);
    try {
        body();
    } catch (...) {
        // A savepoint inside this one could not be undone and took the transaction with it.
        if (!inTx) throw;
        --savepoints;
        const std::string undo = "ROLLBACK TO " + name + "; RELEASE " + name;
        bool restored = sqlite3_exec(db, undo.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        if (restored) {
            for (std::size_t i = removed; i < txRemoved.size(); ++i)
                if (auto o = txRemoved[i].lock(); o && o->db_ == self && o->class_) {
                    o->removed_ = false;
                    live[o->class_][o->rowid_] = o;
                }
            for (std::size_t i = added; i < txAdded.size(); ++i)
                if (auto o = txAdded[i].lock(); o && o->db_ == self && o->class_) Unmanage(*o->class_, *o);
            txRemoved.resize(removed);
            txAdded.resize(added);
            afterCommit.resize(callbacks);
            fullTextLater = later;
            try {
                if (txPartial) {
                    // Only the held records are this transaction's: the others keep what they have.
                    for (std::size_t i = 0; i < txHeld.size(); ++i) {
                        const auto o = txHeld[i];
                        if (o->removed_ || !o->IsManaged() || o->db_ != self || !o->class_) continue;
                        if (!Reload(*o->class_, *o)) {
                            live[o->class_].erase(o->rowid_);
                            o->removed_ = true;
                        }
                    }
                } else {
                    RefreshAll();
                }
            } catch (...) {
                restored = false;
            }
        }
        if (!restored) {
            // The live records may hold the failed body's changes: the whole transaction goes,
            // and the write that began it fails.
            Rollback();
            txLost = true;
        }
        throw;
    }
    // The body caught the failure of a savepoint that took the transaction with it.
    RequireNotLost();
    --savepoints;
    Exec("RELEASE " + name);
}

} // namespace Store
