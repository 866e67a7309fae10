// The live records of a handle: found by class and row, read when first asked for, reloaded.
#include "IdentityMap.h"

#include <algorithm>

namespace Store {

// A null answer means that no record of this row is in memory, not that the row is missing. The
// map holds weak pointers, so an entry whose record is gone is erased when it is met here.
std::shared_ptr<Object> IdentityMap::LiveObject(const ClassInfo& c, std::int64_t row)
{
    auto& map = live[&c];
    auto it = map.find(row);
    if (it == map.end()) return nullptr;
    auto o = it->second.lock();
    if (!o) map.erase(it);
    else CheckEntry(c, row, *o);
    return o;
}

void IdentityMap::CheckEntry([[maybe_unused]] const ClassInfo& c, [[maybe_unused]] std::int64_t row,
                             [[maybe_unused]] const Object& o) const
{
    TILL_ASSERT(o.db_ == self && o.rowid_ == row && o.class_ == &c,
                "a live record is the handle's record of its class and row");
    TILL_ASSERT(!o.removed_, "a removed record leaves the identity map");
}

// Strong pointers in txHeld keep the records from being destroyed although the map itself is weak.
// While `holding` is set, Manage and Materialize add the records that appear later.
void IdentityMap::HoldAll()
{
    TILL_ASSERT(!holding && txHeld.empty(), "records are held by one transaction at a time");
    holding = true;
    for (auto& [c, map] : live)
        for (auto& [row, weak] : map)
            if (auto o = weak.lock()) txHeld.push_back(std::move(o));
}

void IdentityMap::Hold(std::vector<std::shared_ptr<Object>> records)
{
    TILL_ASSERT(!holding && txHeld.empty(), "records are held by one transaction at a time");
    holding = true;
    txHeld = std::move(records);
}

void IdentityMap::ReleaseHeld()
{
    holding = false;
    // Moved out first, so that txHeld is already empty when the deleters run.
    auto held = std::move(txHeld);
    txHeld.clear();
    releasingClean = true; // records nobody else holds go now, saved or reloaded
    // Cleared by hand while releasingClean is set: left to the end of the scope, the records would
    // go after the flag was reset, and NoteDropped would examine them for lost changes.
    held.clear();
    releasingClean = false;
}

// Expects the row id in column 0, then the columns of s.columnFields in their order, then those of
// s.offsetFields. With 5 column fields, the values are columns 1 to 5 and the offsets start at 6.
void IdentityMap::ReadColumns(const ClassInfo& c, sqlite3_stmt* st, Object& o, TextCache* texts)
{
    const auto& s = sql.at(&c);
    const auto& fields = c.Fields();
    std::shared_ptr<Database> shared;
    if (texts && texts->last.size() < s.columnFields.size()) texts->last.resize(s.columnFields.size());
    for (std::size_t i = 0; i < s.columnFields.size(); ++i) {
        const FieldInfo& f = fields[s.columnFields[i]];
        const int column = int(i) + 1;
        if (f.type == FieldType::Text) {
            // A NULL, or any value not stored as text, takes the plain Read below and leaves the
            // cached text as it is.
            if (texts && sqlite3_column_type(st, column) == SQLITE_TEXT) {
                // Many columns repeat from row to row (units, groups, stamps): share the text.
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
                // The length is asked for after sqlite3_column_text, so that it counts the bytes
                // of the UTF-8 form that p points to.
                const QUtf8StringView bytes(p, sqlite3_column_bytes(st, column));
                QString& last = texts->last[i];
                // For rows holding "kg", "kg", "g", the first is read and remembered, the second
                // takes the remembered text, and the third is read and replaces it. Empty texts go
                // through Read and are not remembered.
                if (!bytes.isEmpty() && !last.isEmpty() && QAnyStringView::equal(bytes, last)) {
                    f.access->SetText(o, last);
                } else {
                    f.access->Read(st, column, o, shared);
                    if (!bytes.isEmpty()) last = std::get<QString>(f.access->Get(o));
                }
                continue;
            }
        } else if (f.type == FieldType::Link && !shared) {
            // Fetched at the first link field and reused for the rest of the row; a class without
            // links does without it.
            shared = Shared();
        }
        f.access->Read(st, column, o, shared);
    }
    int column = int(s.columnFields.size()) + 1;
    for (int i : s.offsetFields) fields[std::size_t(i)].access->ReadOffset(st, column++, o);
}

// Makes an object that already exists the live record of `row`. The snapshot is a clone of its
// present fields, so it counts as unchanged from here on. An expired entry for the row is simply
// replaced.
void IdentityMap::Manage(const ClassInfo& c, const std::shared_ptr<Object>& o, std::int64_t row)
{
    o->db_ = self;
    o->rowid_ = row;
    o->removed_ = false;
    o->class_ = &c;
    o->snapshot_ = c.Clone(*o);
    auto& entry = live[&c][row];
    TILL_ASSERT(entry.expired() || entry.lock() == o, "one live record per row");
    entry = o;
    if (holding) txHeld.push_back(o);
}

// Called by the deleter while the fields can still be read. A deleter must not throw, so the loss
// is only put down in lostChanges, and the next CheckUnsavedChanges raises the error.
void IdentityMap::NoteDropped(const Object& o)
{
    if (releasingClean || holding || !o.snapshot_ || !o.class_ || o.db_ != self) return;
    if (Unchanged(*o.class_, o)) return;
    auto changed = ChangedFields(*o.class_, o);
    QStringList names;
    for (int f : changed) names << o.class_->Fields()[f].name;
    lostChanges << Describe(*o.class_, o) + " (" + names.join(", ") + ")";
}

void IdentityMap::Unmanage(const ClassInfo& c, Object& o)
{
    auto& map = live[&c];
    auto it = map.find(o.rowid_);
    // Erased only if the entry is this very object: another record may stand under the same row
    // id. This must come before rowid_ is reset.
    if (it != map.end() && it->second.lock().get() == &o) map.erase(it);
    o.db_ = nullptr;
    o.rowid_ = 0;
    o.removed_ = false;
    o.snapshot_.reset();
}

// A row that is already live is answered as it stands, without reading its columns, so its unsaved
// changes survive a query. A new record put into `fresh` has no snapshot yet, and until it gets
// one it counts as unchanged.
std::shared_ptr<Object> IdentityMap::Materialize(const ClassInfo& c, sqlite3_stmt* st,
                                                 std::vector<std::shared_ptr<Object>>* fresh, TextCache* texts)
{
    std::int64_t row = sqlite3_column_int64(st, 0);
    auto& map = live[&c];
    auto slot = map.try_emplace(row).first;
    if (auto o = slot->second.lock()) {
        CheckEntry(c, row, *o);
        return o;
    }
    // Records loaded here report, when dropped, changes that were never saved.
    // The map lives as long as the handle, which the weak pointer checks.
    struct Deleter {
        std::weak_ptr<Database> db;
        IdentityMap* map;
        std::thread::id thread;
        void operator()(Object* o) const
        {
            // The lock comes first because `map` may be used only while the handle exists. A
            // record dropped on another thread is deleted without a note, as lostChanges is filled
            // without a lock.
            if (auto h = db.lock(); h && o->IsManaged() && std::this_thread::get_id() == thread) map->NoteDropped(*o);
            delete o;
        }
    };
    std::shared_ptr<Object> o(c.CreateRaw(), Deleter{weakSelf, this, thread});
    o->rowid_ = row;
    o->class_ = &c;
    ReadColumns(c, st, *o, texts);
    // Set only after the columns were read: if reading throws, NoteDropped does not take the
    // half-filled object for a record of this handle.
    o->db_ = self;
    slot->second = o;
    if (holding) txHeld.push_back(o);
    if (fresh) fresh->push_back(o);
    else TakeSnapshot(c, *o);
    return o;
}

std::shared_ptr<Object> IdentityMap::LoadRow(const ClassInfo& c, std::int64_t row)
{
    CheckThread();
    if (auto o = LiveObject(c, row)) return o;
    std::shared_ptr<Object> o;
    {
        auto st = ClassStmt(sql.at(&c).byRow);
        sqlite3_bind_int64(st, 1, row);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) return nullptr;
        if (rc != SQLITE_ROW) Fail("Cannot read a " + c.Name(), rc);
        o = Materialize(c, st, nullptr);
    }
    return o;
}

// Overwrites the fields of the same object, so every holder sees the stored values and unsaved
// changes are lost. False means that the row is gone; the object is then left untouched.
bool IdentityMap::Reload(const ClassInfo& c, Object& o)
{
    {
        auto st = ClassStmt(sql.at(&c).byRow);
        sqlite3_bind_int64(st, 1, o.rowid_);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) return false;
        if (rc != SQLITE_ROW) Fail("Cannot read a " + c.Name(), rc);
        ReadColumns(c, st, o);
    }
    TakeSnapshot(c, o);
    return true;
}

std::int64_t IdentityMap::RowOfKey(const ClassInfo& c, const QString& key)
{
    const auto& s = sql.at(&c);
    // In SQL a comparison with NULL is not true for any row, so a null key needs its own
    // statement. An empty key that is not null is looked up as a text.
    auto st = ClassStmt(key.isNull() ? s.rowOfNullKey : s.rowOfKey);
    if (!key.isNull()) Bind(st, 1, Value(key));
    return sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
}

QString IdentityMap::Describe(const ClassInfo& c, const Object& o) const
{
    if (const FieldInfo* k = c.Key()) {
        Value v = k->access->Get(o);
        if (auto* s = std::get_if<QString>(&v)) return c.Name() + " '" + *s + "'";
        return c.Name() + " with a null key";
    }
    return c.Name();
}

std::vector<int> IdentityMap::ChangedFields(const ClassInfo& c, const Object& o) const
{
    std::vector<int> changed;
    if (!o.snapshot_) return changed;
    const auto& fields = c.Fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!fields[i].access->Equal(o, *o.snapshot_)) changed.push_back(int(i));
    return changed;
}

// The same test as ChangedFields, but it stops at the first difference and builds no list.
bool IdentityMap::Unchanged(const ClassInfo& c, const Object& o) const
{
    if (!o.snapshot_) return true;
    for (const auto& f : c.Fields())
        if (!f.access->Equal(o, *o.snapshot_)) return false;
    return true;
}

// Changes made to live records outside a write transaction are refused: they are undone, and
// the error names them.
void IdentityMap::CheckUnsavedChanges(std::vector<std::shared_ptr<Object>>* liveRecords)
{
    // Taken and cleared before anything can throw, so each lost change is reported once.
    QStringList culprits = lostChanges;
    lostChanges.clear();
    for (auto& [c, map] : live)
        for (auto& [row, weak] : map) {
            auto o = weak.lock();
            if (!o) continue;
            // Added before the tests below, so the list also holds removed records.
            if (liveRecords) liveRecords->push_back(o);
            if (o->removed_ || Unchanged(*c, *o)) continue;
            auto changed = ChangedFields(*c, *o);
            if (changed.empty()) continue;
            QStringList names;
            for (int f : changed) names << c->Fields()[f].name;
            culprits << Describe(*c, *o) + " (" + names.join(", ") + ")";
            // With the snapshot copied back, the record counts as unchanged again. The error is
            // thrown after the loops, so the changes of every live record are undone, not just
            // those of the first one found.
            c->CopyFields(*o->snapshot_, *o);
        }
    if (!culprits.isEmpty())
        throw StoreError("Records were changed outside a write transaction; the changes were undone: "
                         + culprits.join("; "));
}

// The strong pointers gathered per class keep the records alive during the reload, and let the
// second loop erase entries without disturbing an iteration over the map.
void IdentityMap::RefreshAll()
{
    for (auto& [c, map] : live) {
        std::vector<std::shared_ptr<Object>> objects;
        for (auto it = map.begin(); it != map.end();) {
            if (auto o = it->second.lock()) {
                objects.push_back(std::move(o));
                ++it;
            } else {
                it = map.erase(it);
            }
        }
        // Many records of a class: one pass over its table and lists; else one by one.
        if (ReloadMany(*c, map, objects)) continue;
        for (auto& o : objects) {
            if (o->removed_) continue;
            if (!Reload(*c, *o)) {
                // The entry goes because the row id may be used again, and its new row must get a
                // record of its own. Holders keep the old object, marked as removed.
                map.erase(o->rowid_);
                o->removed_ = true;
            }
        }
    }
}

} // namespace Store
