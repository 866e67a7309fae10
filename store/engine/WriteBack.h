#pragma once
// Write transactions and the write-back of live records: begin, commit and rollback; the
// flush that compares each live record with its snapshot and writes the changed columns and
// lists (FlushWrites.cpp), calling the change hooks; storing, putting (DatabasePut.cpp) and
// removing records (Writes.cpp); working off the text indexes' queue before a query and at the
// commit. Private to the engine.
//
// Invariants:
// - `inTx` is true exactly while a write transaction is open on the connection, and then the
//   identity map holds every live record (`holding`); outside one, `txAdded`, `txRemoved` and
//   `txHeld` are empty. Every change of the file starts with RequireWrite().
// - A flush does not run inside another (`inFlush`); when a full flush returns, every live
//   record equals its snapshot, so the commit that follows writes everything that changed.
// - A stored record's key never changes (but in a migration): a flush that finds one changed
//   puts it back and throws.
// - The text indexes' queues are empty when a transaction commits.
// - A rollback leaves the live records as their rows are: the records added in the transaction
//   are plain values again, the removed ones are live again, the others are reloaded.
// - `relaxed` is true only while a write transaction opened for a relaxed commit is open (the
//   connection then at synchronous = NORMAL, `syncNormal`); every other transaction begins at
//   FULL, so nothing but a relaxed write commits without a sync.
// - `storing` holds the records being stored by a Store or Put under way (the cycle guard):
//   it is empty between two calls.
// - A write inside an open one (Nested) runs in a savepoint, entered with every live record
//   saved (so equal to its row): a failed body rolls back to it, its added records become plain
//   values, its removed ones live again, and the live records are reloaded, so they are as
//   they were when it began. `savepoints` counts the open ones. When the savepoint cannot be
//   restored the whole transaction is rolled back and `txLost` stays set until the outermost
//   write that began it ends (with an error): no write begins in the meantime.

#include "IdentityMap.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Store {

struct WriteBack : IdentityMap {
    bool inTx = false;
    bool inFlush = false;
    // A transaction of WriteRecords: only the records it holds are saved.
    bool txPartial = false;
    bool txLost = false;
    int savepoints = 0;
    // The connection's count of changed rows when the open transaction began.
    sqlite3_int64 changesAtBegin = 0;
    // What runs once the open transaction has committed (AfterCommit), in order; dropped by a
    // rollback, and by a rollback to a savepoint for what was added after it.
    std::vector<std::function<void()>> afterCommit;
    bool relaxed = false;    // the open transaction commits without a sync to disk
    bool syncNormal = false; // the connection is at synchronous = NORMAL
    std::vector<std::weak_ptr<Object>> txAdded, txRemoved;
    std::set<const Object*> storing; // records being stored (cycle guard)
    // Refuses a record that cannot be stored through this handle and marks it as being stored
    // while it lives, so that a cycle of unstored links is caught.
    struct StoringMark {
        StoringMark(WriteBack& d, const ClassInfo& c, const Object& o);
        ~StoringMark();
        StoringMark(const StoringMark&) = delete;
        StoringMark& operator=(const StoringMark&) = delete;
        std::set<const Object*>& storing;
        const Object* record;
    };
    // The UTF-8 texts of the row being bound (BindRow), read by SQLite in place at the step.
    std::string bindText;
    struct TextParam {
        int index;
        std::size_t offset, size;
    };
    std::vector<TextParam> bindTextParams;

    void RequireWrite(const char* what) const;

    // Transactions
    // With `relaxedCommit`, the transaction's commit is not synced to disk (synchronous =
    // NORMAL in WAL mode: the next durable commit syncs the log with it); the connection is back
    // to FULL when it ends, committed or rolled back.
    void Begin(bool relaxedCommit = false);
    // After BEGIN: the transaction's state, holding every live record, or only `records`.
    void StartTransaction();
    void StartTransactionOf(std::vector<std::shared_ptr<Object>> records);
    void EndTransaction();
    // The connection's sync of commits, FULL (`durable`) or NORMAL, set outside a transaction:
    // SetDurable throws when it cannot, TrySetDurable (back to FULL as a transaction ends) leaves
    // it to the next begin.
    bool SetSync(bool durable);
    void SetDurable(bool durable);
    void TrySetDurable();
    bool TryBegin();
    void Commit();
    void CommitFlushed();
    void Rollback();
    // Runs `body` inside the open transaction, in a savepoint: when it throws, what it changed
    // is undone (rows, lists, text-index queues, live records) and the exception goes on.
    void Nested(const std::function<void()>& body);
    // The same for a body that changes only the fields of `records` (WriteRecords inside an open
    // transaction): their values are kept aside instead of every live record being saved; when
    // the body throws having written no row, they take them back; a body that wrote rows and
    // throws takes the whole transaction with it (`txLost`).
    void NestedRecords(const std::vector<Object*>& records, const std::function<void()>& body);
    // Throws when a failed savepoint took the open transaction with it (see `txLost`).
    void RequireNotLost() const;
    // Saves the changed live records; with `only`, those whose listed fields changed.
    void Flush(const FieldSet* only = nullptr);
    // Before a query inside a transaction: the live records it reads are saved and the text
    // indexes it uses are brought up to date.
    void PrepareQuery(const FieldSet& fields, const std::vector<Cond>& where);

    // Writing rows
    void BindRow(sqlite3_stmt* st, const ClassInfo& c, const Object& o, bool skipKey = false);
    void WriteLists(const ClassInfo& c, const Object& o, bool replace, const std::vector<int>* onlyFields = nullptr);
    // At a flush, for a stored record whose snapshot holds what the file holds: writes the given
    // value fields (not lists) of its row, and the given lists.
    void SaveChanged(const ClassInfo& c, Object& o, const std::vector<int>& fields);
    void UpdateColumns(const ClassInfo& c, const Object& o, const std::vector<int>& valueFields);
    void WriteChangedLists(const ClassInfo& c, const Object& o, const std::vector<int>& listFields);
    void UpdateRow(const ClassInfo& c, const Object& o, const std::vector<int>* changedFields = nullptr);
    void StoreTargets(const ClassInfo& c, Object& o, bool update);
    void StoreInto(const ClassInfo& c, const Object& from, Object& live);
    std::shared_ptr<Object> Store(const ClassInfo& c, const std::shared_ptr<Object>& o, bool update);
    void Put(const ClassInfo& c, Object& o);
    // Removes the rows listed in temp.__rm, with their list entries and the links to them.
    std::size_t RemoveStaged(const ClassInfo& c);
    void ForgetRows(const ClassInfo& c, const std::unordered_set<std::int64_t>& rows);

    // The invariants of the transaction state (debug builds): `open` tells whether one is open.
    void CheckTransactionState(bool open) const;
    // Every live record equals its snapshot (debug builds, after a full flush).
    void CheckAllSaved() const;
};

} // namespace Store
