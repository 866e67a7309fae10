#pragma once
// The live records of a handle: one object per stored row, found by class and row, read from
// the file when first asked for, reloaded by a refresh or a rollback. Private to the engine.
//
// Invariants:
// - One live object per (class, row): `live[c][row]`, while that object lives, is the only
//   object of the handle for the row. It is managed (`db_` is the handle, `rowid_` is `row`,
//   `class_` is `c`) and not removed: a removed record leaves the map at once (the open
//   transaction's list of removals keeps it, to bring it back at a rollback).
// - A live record's snapshot (`snapshot_`) holds the values last read from or written to its
//   row; a record differs from its row exactly where it differs from its snapshot. A record
//   read by a query in blocks gets its snapshot in FinishFresh(), before the read answers.
// - A list of a live record not used since the record was read (or refreshed) is left in the
//   store (`ListPending`): it equals its snapshot, and its first use reads the list rows into
//   both. Those rows are what the record's row held when read: the handle reads them before
//   it removes the record, before it closes, and before another handle of the file on its
//   thread commits.
// - While `holding` (a write transaction is open), `txHeld` holds every live record, so that a
//   record changed and then dropped is still saved at the commit. Outside it `txHeld` is empty,
//   and a record dropped with changes that were never saved is noted in `lostChanges`, which
//   the next write transaction reports.

#include "Schema.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Store {

struct IdentityMap : Schema {
    Database* self = nullptr;
    std::weak_ptr<Database> weakSelf;
    std::unordered_map<const ClassInfo*, std::unordered_map<std::int64_t, std::weak_ptr<Object>>> live;
    bool holding = false;
    std::vector<std::shared_ptr<Object>> txHeld;
    // Loaded records that were changed outside a write transaction and then dropped.
    QStringList lostChanges;
    bool releasingClean = false;

    std::shared_ptr<Database> Shared() const { return weakSelf.lock(); }

    std::shared_ptr<Object> LiveObject(const ClassInfo& c, std::int64_t row);
    // The texts last read per column by one statement: a row that repeats one shares it.
    struct TextCache {
        std::vector<QString> last;
    };
    // The live record of the statement's current row (column 0 the row, then the class's
    // columns): the loaded one, or a new one read from the row. With `fresh`, a new record is
    // added to it and its snapshot waits for FinishFresh().
    std::shared_ptr<Object> Materialize(const ClassInfo& c, sqlite3_stmt* st,
                                        std::vector<std::shared_ptr<Object>>* fresh, TextCache* texts = nullptr);
    void ReadColumns(const ClassInfo& c, sqlite3_stmt* st, Object& o, TextCache* texts = nullptr);
    // Takes the snapshot of a record just read (its columns are set) and leaves its lists in
    // the store, read when first used: they then show what the row held when it was read.
    void TakeSnapshot(const ClassInfo& c, Object& o);
    // Reads the links of the list `field` of a live record left in the store, into the record
    // and its snapshot (ListLoading.cpp).
    void LoadStoredList(const ClassInfo& c, Object& o, int field);
    // Reads every list still in the store of this handle's live records (before another handle
    // of this thread commits to the file, and before this one closes).
    void LoadAllStoredLists();
    // The same for the other handles of the file on this thread (Database.cpp).
    void LoadOtherHandlesLists();
    // Snapshots of the records a read has just materialized (BatchLoad.cpp).
    void FinishFresh(const ClassInfo& c, const std::vector<std::shared_ptr<Object>>& fresh);
    std::shared_ptr<Object> LoadRow(const ClassInfo& c, std::int64_t row);
    // The live records of `count` rows into `out` (live ones as they are, the others read in
    // blocks, lists included); a row that is not stored leaves its place null (Results.cpp).
    void BuildRows(const ClassInfo& c, const std::int64_t* rows, std::size_t count, std::shared_ptr<Object>* out);
    // What an entry of a query's results gives for a row no longer stored: a removed record.
    static std::shared_ptr<Object> RemovedRecord(const ClassInfo& c);
    bool Reload(const ClassInfo& c, Object& o);
    // Makes `o` the live record of `row`, its snapshot taken from its values.
    void Manage(const ClassInfo& c, const std::shared_ptr<Object>& o, std::int64_t row);
    // Makes a live record a plain value again.
    void Unmanage(const ClassInfo& c, Object& o);
    std::int64_t RowOfKey(const ClassInfo& c, const QString& key);
    std::vector<int> ChangedFields(const ClassInfo& c, const Object& o) const;
    // Whether a live record equals its snapshot: stops at the first field that differs, and a
    // field still sharing its value with the snapshot costs no comparison of its contents.
    bool Unchanged(const ClassInfo& c, const Object& o) const;
    QString Describe(const ClassInfo& c, const Object& o) const;
    void NoteDropped(const Object& o);
    // Refuses the changes made to live records outside a write transaction: undoes them and
    // throws an error naming them (and those of records dropped since). With `live`, gives every
    // live record it went over, for a transaction about to begin to hold (one pass for both).
    void CheckUnsavedChanges(std::vector<std::shared_ptr<Object>>* liveRecords = nullptr);
    // Holding every live record (a write transaction starts), or only `records` (one of
    // WriteRecords); letting them go (it ends).
    void HoldAll();
    void Hold(std::vector<std::shared_ptr<Object>> records);
    void ReleaseHeld();
    void RefreshAll();
    // Reloads the given live records of one class (of `map`) in one pass over the table and its
    // lists when they are many; false when reloading them one by one is cheaper (Refresh.cpp).
    bool ReloadMany(const ClassInfo& c, std::unordered_map<std::int64_t, std::weak_ptr<Object>>& map,
                    const std::vector<std::shared_ptr<Object>>& objects);
    // Checks the invariants of one entry of the map (debug builds).
    void CheckEntry(const ClassInfo& c, std::int64_t row, const Object& o) const;
};

} // namespace Store
