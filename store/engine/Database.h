#pragma once
// A handle of one store file: live records (one object per stored record on a handle), write
// transactions, queries, migrations and the asynchronous write forms. A handle belongs to the
// thread that opened it.

#include "Query.h"
#include "Record.h"

#include <QCoro/QCoroTask>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

namespace Store {

class Migration;
struct DatabaseImpl;

// How a file is opened.
struct FileConfig {
    QString path;                          // absolute path of the file
    std::uint64_t schemaVersion = 0;       // the program's version of the schema
    std::vector<const ClassInfo*> classes; // every class of the file (Store::Classes<...>())
    // Called once, inside the opening, when the file's version is lower than schemaVersion,
    // after the schema has evolved: added fields hold their defaults, removed fields are gone.
    std::function<void(Migration& migration, std::uint64_t oldVersion)> migration;
    // Called before opening when the process holds no handle of the file, with the file's total
    // and used bytes; answering true compacts the file.
    std::function<bool(std::uint64_t totalBytes, std::uint64_t usedBytes)> shouldCompact;
    int busyTimeoutMs = 10000; // how long a write waits for another's lock
};

template <class... T>
std::vector<const ClassInfo*> Classes()
{
    return {&T::Class()...};
}

// How a write transaction's commit reaches the disk. `Full`: synced before the commit returns,
// so it survives a power loss. `Relaxed`: written to the file's log without waiting for the
// disk; it survives the program's crash, and a power loss or a crash of the system may undo it
// (and the relaxed commits before it) but never leaves the file damaged. The next `Full` commit
// on the file syncs the log, relaxed commits before it included. For data that is fetched
// again when it is lost (the pages of a download before its last), never for a sale.
enum class Durability { Full, Relaxed };

class Database : public std::enable_shared_from_this<Database> {
public:
    // Opens (creates, compacts, migrates) the file. Throws StoreError when the file cannot be
    // opened, is newer than the program, or cannot be compacted or migrated; such a file is
    // neither deleted nor recreated.
    static std::shared_ptr<Database> Open(const FileConfig& config);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const FileConfig& Config() const;
    std::uint64_t SchemaVersion() const;

    // ---- Write transactions ----
    // Runs `body` in a write transaction and commits it. When the body throws, the transaction
    // is rolled back: the handle's live records take back their stored values and records added
    // in it become plain values again; the exception goes on. Inside an open transaction of
    // this handle the body runs in a savepoint of it (and commits with its durability): when it
    // throws, only what it changed is undone (rows, lists, live records as they were when it
    // began) and the exception goes on; a caller that catches it lets the open transaction
    // commit the rest. A `Durability::Relaxed` commit is not synced to disk (see Durability);
    // the handle is back to durable commits after it.
    void Write(const std::function<void()>& body, Durability durability = Durability::Full);
    bool IsInTransaction() const;
    // What this handle has seen written to the file: it changes with every row this handle
    // writes (kept or rolled back) and with every commit of another connection to the file.
    // Two equal marks: nothing was written to the file in between.
    struct WriteMark {
        std::int64_t others = 0;
        std::int64_t own = 0;
        bool operator==(const WriteMark&) const = default;
    };
    WriteMark WritesSeen();
    // Runs `f` once the open write transaction has committed (at once outside one), after the
    // others given to it, in order: for what must not happen before the changes are durable
    // (telling others of a record's new key). Dropped when the transaction rolls back, or the
    // nested write it was given in. `f` should not throw: a failure ends the write with it,
    // after the commit, and the callbacks after it do not run.
    void AfterCommit(std::function<void()> f);
    // Inside a write transaction: its commit leaves the text indexes to the next commit that
    // does not (the pages of a download before its last). Until then, a query of a transaction
    // brings the indexes it uses up to date first and the others do without them.
    void LeaveTextIndexesForLater();
    // Inside a write transaction: when the class's table holds no row (the first page of a
    // first download), its indexes other than the key's are dropped, so that MakeIndexes (at
    // the last page) makes them at once from all the rows instead of row by row. Queries are
    // right without them, only slower; a file that lacks them gets them back when it is next
    // opened, so a download that stops in between leaves nothing wrong.
    void LeaveIndexesForLater(const ClassInfo& c);
    // Inside a write transaction: makes the class's declared indexes that the file lacks.
    void MakeIndexes(const ClassInfo& c);
    // A write transaction that changes only `records` (live records of this handle): `body`
    // changes fields of these records and nothing else. Only they are checked and saved, so the
    // cost does not grow with the number of live records on the handle, as Write's does. Rollback
    // as in Write. Inside an open transaction, when the body throws, the records take back the
    // values they had and the exception goes on (the open transaction may commit the rest); a
    // body that had rows written (a query saving other records) and throws takes the whole
    // transaction with it: the outermost write fails. With a record of a class
    // that has a change hook, it is Write.
    void WriteRecords(const std::vector<Object*>& records, const std::function<void()>& body);
    // The same without blocking the calling thread while another handle holds the write lock:
    // the wait is on the event loop, the body then runs here on this handle. On a thread
    // without an event loop, or inside an open transaction, it is Write.
    QCoro::Task<void> WriteAsync(std::function<void()> body);
    // Runs `body` in a write transaction on a worker thread, with a handle of its own opened
    // from the same configuration, then refreshes this handle so that its live records show
    // the result. The body must not touch this handle's records: it reads its own through the
    // handle it is given. On a thread without an event loop the body runs synchronously on this
    // handle. Not allowed inside an open transaction.
    QCoro::Task<void> WriteOnWorker(std::function<void(Database&)> body);
    // Reloads every live record from the file (to see what other handles committed).
    void Refresh();

    // ---- Changes (inside a write transaction) ----
    // Stores a new record; a record with the same key is an error. Unstored records that it
    // links to are stored with it. Answers the record, now live.
    template <class T>
    std::shared_ptr<T> Add(const std::shared_ptr<T>& record)
    {
        return std::static_pointer_cast<T>(AddObject(T::Class(), record, false));
    }
    // Stores a record, or overwrites every field of the stored record with the same key in
    // place (same identity, same place in store order). Answers the live record: `record`
    // itself, or the live object of the stored record when another one was already loaded.
    template <class T>
    std::shared_ptr<T> AddOrUpdate(const std::shared_ptr<T>& record)
    {
        return std::static_pointer_cast<T>(AddObject(T::Class(), record, true));
    }
    // Stores a record as AddOrUpdate does (added, or every field of the stored record with the
    // same key overwritten in place), but leaves `record` a plain value: for records that the
    // caller does not keep, such as those of a downloaded page, the handle keeps neither a live
    // object nor the stored values for them. The live record of the same key, when one is
    // loaded, takes the new values. A live record given is stored as by AddOrUpdate.
    template <class T>
    void Put(T& record)
    {
        PutObject(T::Class(), record);
    }
    // A link to the stored record with `key` (null when none is stored), loaded when followed:
    // linking to a record without loading it.
    template <class T>
    Link<T> StoredLink(const QString& key)
    {
        Link<T> link;
        LinkToStored(T::Class(), key, link);
        return link;
    }
    // The links StoredLink gives for each of `keys`, in their order (a key given twice gives
    // the same link twice): the rows of many keys found in a few reads instead of one per key.
    template <class T>
    std::vector<Link<T>> StoredLinks(const std::vector<QString>& keys)
    {
        std::vector<Link<T>> links(keys.size());
        std::vector<LinkBase*> out;
        out.reserve(links.size());
        for (auto& link : links) out.push_back(&link);
        LinksToStored(T::Class(), keys, out);
        return links;
    }
    // Removes a stored record; lists lose it and links to it become null.
    template <class T>
    void Remove(const std::shared_ptr<T>& record)
    {
        RemoveObject(T::Class(), record);
    }
    template <class T>
    std::size_t RemoveAll()
    {
        return All<T>().Remove();
    }

    // ---- Changes by link, without loading the record (inside a write transaction) ----
    // Sets a field or a list of the stored record a link points to (a link of RowSet::LinkAt).
    // When the record is live on this handle, or its class has a change hook (it is then
    // loaded), the live record is changed and saved at the commit like any change; otherwise its
    // row is written at once. The links of a list must point to stored records.
    template <class T, class M>
    void SetStored(const Link<T>& record, M T::*member, const M& value)
    {
        static_assert(FieldTypeOf<M>::value != FieldType::Link, "set a link on the loaded record");
        const ClassInfo& c = T::Class();
        const int field = c.FieldIndexAt(MemberOffset(member));
        if (auto live = LiveForChange(c, field, record)) {
            static_cast<T&>(*live).*member = value;
            return;
        }
        if constexpr (FieldTypeOf<M>::value == FieldType::List) {
            std::vector<const LinkBase*> links;
            links.reserve(value.size());
            for (const auto& l : value) links.push_back(&l);
            WriteStoredList(c, field, record, links);
        } else {
            Value offset;
            if constexpr (std::is_same_v<M, QDateTime>) offset = DateTimeOffset(value);
            WriteStoredValue(c, field, record, ToValue(value), offset);
        }
    }

    // The same for one list field of many records at once (a pass that rebuilds the lists of a
    // whole class): each pair as SetStored(pair.first, member, pair.second), in that order, the
    // rows of the records that are not live written in a few statements for all of them.
    template <class T, class U>
    void SetStoredLists(List<U> T::*member, const std::vector<std::pair<Link<T>, List<U>>>& lists)
    {
        const ClassInfo& c = T::Class();
        const int field = c.FieldIndexAt(MemberOffset(member));
        std::vector<std::pair<const LinkBase*, std::vector<const LinkBase*>>> rows;
        for (const auto& [record, value] : lists) {
            if (auto live = LiveForChange(c, field, record)) {
                static_cast<T&>(*live).*member = value;
                continue;
            }
            auto& links = rows.emplace_back(&record, std::vector<const LinkBase*>()).second;
            links.reserve(value.size());
            for (const auto& l : value) links.push_back(&l);
        }
        WriteStoredLists(c, field, rows);
    }

    // The same for one field (not a list nor a link) of many records at once: each pair as
    // SetStored(pair.first, member, pair.second), in that order, the rows of the records that are
    // not live written in one statement per block of records.
    template <class T, class M>
    void SetStoredValues(M T::*member, const std::vector<std::pair<Link<T>, M>>& values)
    {
        static_assert(FieldTypeOf<M>::value != FieldType::Link && FieldTypeOf<M>::value != FieldType::List,
                      "set links and lists on the loaded record or with SetStoredLists");
        const ClassInfo& c = T::Class();
        const int field = c.FieldIndexAt(MemberOffset(member));
        std::vector<StoredValue> rows;
        for (const auto& [record, value] : values) {
            if (auto live = LiveForChange(c, field, record)) {
                static_cast<T&>(*live).*member = value;
                continue;
            }
            Value offset;
            if constexpr (std::is_same_v<M, QDateTime>) offset = DateTimeOffset(value);
            rows.push_back(StoredValue{&record, ToValue(value), offset});
        }
        WriteStoredValues(c, field, rows);
    }

    // ---- Reading ----
    template <class T>
    Query<T> All()
    {
        return Query<T>(shared_from_this());
    }
    template <class T>
    std::shared_ptr<T> Find(const QString& key)
    {
        return std::static_pointer_cast<T>(FindObject(T::Class(), key));
    }

    // Loads the stored targets of the links of `list` that are not loaded yet, in one read
    // (instead of one read per link when each is first followed). Loaded links are left as they
    // are; a link whose target was removed meanwhile stays unloaded and still gives none. Links
    // read through another handle are refused (StoreError) and nothing is loaded.
    template <class T>
    void Load(const List<T>& list)
    {
        std::vector<const LinkBase*> links;
        links.reserve(list.size());
        for (const auto& link : list) links.push_back(&link);
        LoadLinks(T::Class(), links);
    }

    // ---- Untyped access by class and field name (migrations, tools) ----
    std::shared_ptr<Object> FindObject(const ClassInfo& c, const QString& key);
    std::shared_ptr<Object> AddObject(const ClassInfo& c, const std::shared_ptr<Object>& o, bool update);
    void RemoveObject(const ClassInfo& c, const std::shared_ptr<Object>& o);
    void LoadLinks(const ClassInfo& target, const std::vector<const LinkBase*>& links);
    void PutObject(const ClassInfo& c, Object& o);
    void LinkToStored(const ClassInfo& c, const QString& key, LinkBase& link);
    // `links[i]` as LinkToStored(c, keys[i], *links[i]); the two have the same size.
    void LinksToStored(const ClassInfo& c, const std::vector<QString>& keys, const std::vector<LinkBase*>& links);
    const ClassInfo& ClassNamed(const QString& name) const;
    // The parts of SetStored: the live record to change (none: write the row), the row writes.
    std::shared_ptr<Object> LiveForChange(const ClassInfo& c, int field, const LinkBase& record);
    // `offset`: a date-time's offset column (DateTimeOffset).
    void WriteStoredValue(const ClassInfo& c, int field, const LinkBase& record, const Value& value,
                          const Value& offset);
    void WriteStoredList(const ClassInfo& c, int field, const LinkBase& record,
                         const std::vector<const LinkBase*>& links);
    // A value of a record not live on the handle, for WriteStoredValues.
    struct StoredValue {
        const LinkBase* record;
        Value value;
        Value offset;
    };
    // The values of one field of several records not live on the handle (BulkWrites.cpp).
    void WriteStoredValues(const ClassInfo& c, int field, const std::vector<StoredValue>& values);
    // The lists of several records not live on the handle (BulkWrites.cpp).
    void WriteStoredLists(const ClassInfo& c, int field,
                          const std::vector<std::pair<const LinkBase*, std::vector<const LinkBase*>>>& lists);

private:
    static QCoro::Task<void> WriteAsyncTask(std::shared_ptr<Database> self,
                                            std::shared_ptr<std::function<void()>> body);
    static QCoro::Task<void> WriteOnWorkerTask(std::shared_ptr<Database> self,
                                               std::shared_ptr<std::function<void(Database&)>> body);
    friend struct DatabaseImpl;
    friend class QueryBase;
    friend class ResultsBase;
    friend class LinkBase;
    friend class Migration;
    friend class ReadTransaction;
    friend struct Internals;
    Database();
    std::unique_ptr<DatabaseImpl> d;
};

// One record of the old file, read by field name.
class OldRecord {
public:
    QVariant Get(const QString& field) const; // null QVariant for a null value
    QString Text(const QString& field) const; // null text for a null value
    std::int64_t Int(const QString& field) const;
    double Double(const QString& field) const;
    bool Bool(const QString& field) const;
    QDateTime DateTime(const QString& field) const;
    std::int64_t Row() const { return row_; }

private:
    friend class OldClass;
    std::shared_ptr<struct OldTable> table_;
    std::int64_t row_ = 0;
};

// The records of one class of the old file, in their old store order.
class OldClass {
public:
    std::size_t Count() const;
    OldRecord At(std::size_t index) const;
    QStringList FieldNames() const;

private:
    friend class Migration;
    std::shared_ptr<struct OldTable> table_;
};

// What a migration callback gets: the old file's records by class and field name (read only)
// and the handle of the new schema (inside its write transaction).
class Migration {
public:
    std::uint64_t OldVersion() const { return oldVersion_; }
    bool HasOldClass(const QString& className) const;
    OldClass Old(const QString& className) const;
    Database& New() { return db_; }

private:
    friend struct DatabaseImpl;
    Migration(Database& db, std::uint64_t oldVersion) : db_(db), oldVersion_(oldVersion) {}
    Database& db_;
    std::uint64_t oldVersion_;
};

} // namespace Store
