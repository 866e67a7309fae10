#pragma once
// Inside of a database handle: the SQLite connection, statements, the identity map and the
// transaction state. Private to the engine.

#include "Database.h"

#include <sqlite3.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace Store {

QString Fold(const QString& s);
QByteArray FoldedUtf8(const QString& s);
std::string Quote(const QString& identifier);
std::string ListTable(const ClassInfo& c, const FieldInfo& f);
QString FoldedColumn(const FieldInfo& f);
// The SQL of a class's trigram index (FullText.cpp); throws on a FullText field without Search.
void PrepareFullText(const ClassInfo& c, struct ClassSql& s);

// Fields by class (indexes in the field table).
using FieldSet = std::map<const ClassInfo*, std::vector<int>>;

// SQL texts of one class.
struct ClassSql {
    std::string table;        // quoted
    std::string columns;      // "_id", then the stored columns (lists and folded copies left out)
    std::string insert;
    std::string update;          // every column but the key
    std::string updateWithKey;
    std::string findKey;
    std::string findNullKey;
    std::string rowOfKey;
    std::string rowOfNullKey;
    std::string byRow;
    std::vector<int> columnFields;   // field index of each selected column after _id
    std::vector<std::string> listLoad, listDelete, listInsert;   // per field (empty for non-lists)
    // Per list field: the lists of the owners of a JSON array, and of a range of owners.
    std::vector<std::string> listLoadMany, listLoadRange;
    // The trigram index of the FullText fields (empty when the class has none): the quoted
    // table, its name, the fields, its CREATE statement; the queue of the rows changed since the
    // index was last brought up to date (filled by triggers), its triggers (name, statement) and
    // the statements that bring the index up to date.
    std::string fullText;
    QString fullTextName;
    std::vector<int> fullTextFields;
    std::string fullTextCreate;
    std::string fullTextQueue;
    QString fullTextQueueName;
    std::string fullTextQueueCreate;
    std::vector<std::pair<QString, std::string>> fullTextTriggers;
    std::string fullTextQueued, fullTextRows, fullTextRemoveOld, fullTextAddNew, fullTextRebuild, fullTextClear;
};

// A cached statement in use; reset when released.
class StmtUse {
public:
    StmtUse(sqlite3_stmt* st, bool owned) : st_(st), owned_(owned) {}
    StmtUse(StmtUse&& o) noexcept : st_(o.st_), owned_(o.owned_) { o.st_ = nullptr; }
    ~StmtUse();
    sqlite3_stmt* get() const { return st_; }
    operator sqlite3_stmt*() const { return st_; }

private:
    sqlite3_stmt* st_;
    bool owned_;
};

struct OldTable {
    struct DatabaseImpl* impl = nullptr;
    std::weak_ptr<Database> db;
    QString className;
    std::string table;                        // quoted
    QStringList columns;
    mutable std::vector<std::int64_t> rows;
    mutable bool loaded = false;
    void Load() const;
};

struct DatabaseImpl {
    Database* self = nullptr;
    std::weak_ptr<Database> weakSelf;
    sqlite3* db = nullptr;
    FileConfig config;
    QString canonicalPath;
    bool registered = false;
    std::thread::id thread;
    std::uint64_t version = 0;

    std::map<QString, const ClassInfo*> classesByName;
    std::unordered_map<const ClassInfo*, ClassSql> sql;
    // For each class, the (class, field) pairs of links and lists that point to it.
    std::unordered_map<const ClassInfo*, std::vector<std::pair<const ClassInfo*, int>>> incoming;
    std::unordered_map<const ClassInfo*, std::unordered_map<std::int64_t, std::weak_ptr<Object>>> live;
    std::unordered_map<std::string, sqlite3_stmt*> stmts;
    // The statements of the class SQL texts, found by the text's address (those never move).
    std::unordered_map<const std::string*, sqlite3_stmt*> classStmts;

    bool inTx = false;
    bool inFlush = false;
    std::vector<std::weak_ptr<Object>> txAdded, txRemoved;
    // Every live record is held while a write transaction is open, so that a record changed
    // and then dropped inside it is still saved at the commit.
    std::vector<std::shared_ptr<Object>> txHeld;
    // Loaded records that were changed outside a write transaction and then dropped.
    QStringList lostChanges;
    bool releasingClean = false;
    std::set<const Object*> storing;          // records being stored (cycle guard)
    // Refuses a record that cannot be stored through this handle and marks it as being stored
    // while it lives, so that a cycle of unstored links is caught.
    struct StoringMark {
        StoringMark(DatabaseImpl& d, const ClassInfo& c, const Object& o);
        ~StoringMark();
        StoringMark(const StoringMark&) = delete;
        StoringMark& operator=(const StoringMark&) = delete;
        std::set<const Object*>& storing;
        const Object* record;
    };
    void StoreInto(const ClassInfo& c, const Object& from, Object& live);
    // The UTF-8 texts of the row being bound (BindRow), read by SQLite in place at the step.
    std::string bindText;
    struct TextParam {
        int index;
        std::size_t offset, size;
    };
    std::vector<TextParam> bindTextParams;

    // During a migration: the class name → table of the old file.
    std::map<QString, std::string> oldTables;
    bool migrating = false;

    ~DatabaseImpl();

    void CheckThread() const;
    void RequireWrite(const char* what) const;
    [[noreturn]] void Fail(const QString& what, int rc = SQLITE_ERROR) const;
    void Exec(const std::string& sql);
    StmtUse Stmt(const std::string& sql);
    StmtUse ClassStmt(const std::string& sql);
    static void Bind(sqlite3_stmt* st, int index, const Value& v);
    void StepDone(sqlite3_stmt* st, const char* what);
    std::shared_ptr<Database> Shared() const { return weakSelf.lock(); }

    // Schema
    void RegisterClasses();
    void CreateClass(const ClassInfo& c);
    void CreateLists(const ClassInfo& c);
    void CreateIndexes(const ClassInfo& c);
    void CheckKeys(const ClassInfo& c);
    // Trigram indexes (FullText.cpp): made (and filled from the rows when `fill`) with their
    // queues and triggers; the tables they add to the schema; whether they are as the program
    // declares them; their evolution (`rebuilt`: classes whose table was made again, with the
    // triggers found before they were dropped); bringing
    // them up to date with the rows (all of them, or those a query's conditions use); whether
    // a queue holds rows (left by a program that does not know the index).
    void CreateFullText(const ClassInfo& c, bool fill);
    void AddFullTextTables(std::set<QString>& expected) const;
    bool FullTextIsCurrent();
    std::map<QString, QString> DropFullTextTriggers();   // answers them (name → statement)
    void EvolveFullText(const std::set<const ClassInfo*>& rebuilt, const std::map<QString, QString>& triggersBefore);
    void SyncFullText();
    void SyncFullText(const ClassInfo& c);
    void SyncFullTextFor(const std::vector<Cond>& where);
    void PrepareQuery(const FieldSet& fields, const std::vector<Cond>& where);
    bool FullTextQueued();
    // The index terms of a text match on `fields` whose pattern holds the literal `runs`
    // (folded): none when the fields are not all indexed or no run is long enough. The
    // pre-selection of the rows that hold all the terms: "<alias>._id IN (...)", one parameter.
    QStringList FullTextTerms(const ClassInfo& c, const std::vector<int>& fields, const QStringList& runs) const;
    std::string FullTextIn(const ClassInfo& c, const QStringList& terms, const std::string& alias, std::vector<Value>& params) const;
    void Evolve(std::uint64_t oldVersion);
    std::vector<std::pair<QString, QString>> TableColumns(const std::string& quotedTable);
    std::vector<std::pair<QString, QString>> ExpectedColumns(const ClassInfo& c) const;
    bool TableExists(const QString& name);
    bool SchemaIsCurrent();
    void WriteVersion(std::uint64_t v);

    // Objects
    std::shared_ptr<Object> LiveObject(const ClassInfo& c, std::int64_t row);
    // The texts last read per column by one statement: a row that repeats one shares it.
    struct TextCache {
        std::vector<QString> last;
    };
    std::shared_ptr<Object> Materialize(const ClassInfo& c, sqlite3_stmt* st, std::vector<std::shared_ptr<Object>>* fresh,
                                        TextCache* texts = nullptr);
    void ReadColumns(const ClassInfo& c, sqlite3_stmt* st, Object& o, TextCache* texts = nullptr);
    void LoadLists(const ClassInfo& c, Object& o);
    // The lists of many records at once, one statement per list field (BatchLoad.cpp).
    void LoadListsOf(const ClassInfo& c, const std::vector<std::shared_ptr<Object>>& objects);
    // Lists and snapshots of the records a read has just materialized.
    void FinishFresh(const ClassInfo& c, const std::vector<std::shared_ptr<Object>>& fresh);
    std::shared_ptr<Object> LoadRow(const ClassInfo& c, std::int64_t row);
    // The live records of `count` rows into `out` (live ones as they are, the others read in
    // blocks, lists included); a row that is not stored leaves its place null (Results.cpp).
    void BuildRows(const ClassInfo& c, const std::int64_t* rows, std::size_t count, std::shared_ptr<Object>* out);
    // What an entry of a query's results gives for a row no longer stored: a removed record.
    static std::shared_ptr<Object> RemovedRecord(const ClassInfo& c);
    bool Reload(const ClassInfo& c, Object& o);
    void Manage(const ClassInfo& c, const std::shared_ptr<Object>& o, std::int64_t row);
    void Unmanage(const ClassInfo& c, Object& o);
    std::int64_t RowOfKey(const ClassInfo& c, const QString& key);
    void BindRow(sqlite3_stmt* st, const ClassInfo& c, const Object& o, bool skipKey = false);
    void WriteLists(const ClassInfo& c, const Object& o, bool replace, const std::vector<int>* onlyFields = nullptr);
    // At a flush, for a stored record whose snapshot holds what the file holds: writes the given
    // value fields (not lists) of its row, and the given lists.
    void SaveChanged(const ClassInfo& c, Object& o, const std::vector<int>& fields);
    void UpdateColumns(const ClassInfo& c, const Object& o, const std::vector<int>& valueFields);
    void WriteChangedLists(const ClassInfo& c, const Object& o, const std::vector<int>& listFields);
    void UpdateRow(const ClassInfo& c, const Object& o, const std::vector<int>* changedFields = nullptr);
    void StoreTargets(const ClassInfo& c, Object& o, bool update);
    std::shared_ptr<Object> Store(const ClassInfo& c, const std::shared_ptr<Object>& o, bool update);
    void Put(const ClassInfo& c, Object& o);
    std::size_t RemoveStaged(const ClassInfo& c);
    void ForgetRows(const ClassInfo& c, const std::unordered_set<std::int64_t>& rows);
    std::vector<int> ChangedFields(const ClassInfo& c, const Object& o) const;
    QString Describe(const ClassInfo& c, const Object& o) const;

    // Transactions
    void Begin(bool wait);
    void StartTransaction();
    void EndTransaction();
    void NoteDropped(const Object& o);
    bool TryBegin();
    void Commit();
    void CommitFlushed();
    void Rollback();
    // Saves the changed live records; with `only`, those whose listed fields changed.
    void Flush(const FieldSet* only = nullptr);
    void CheckUnsavedChanges();
    void RefreshAll();
    // Reloads the given live records of one class (of `map`) in one pass over the table and its
    // lists when they are many; false when reloading them one by one is cheaper.
    bool ReloadMany(const ClassInfo& c, std::unordered_map<std::int64_t, std::weak_ptr<Object>>& map,
                    const std::vector<std::shared_ptr<Object>>& objects);

    // Queries
    // `merged`: text matches whose index terms the WHERE clause already asks for.
    void Compile(const CondNode& n, const std::string& alias, std::string& sql, std::vector<Value>& params, int& depth,
                 const std::set<const CondNode*>* merged = nullptr) const;
    QStringList FullTextTermsOf(const CondNode& n) const;
    std::string WhereSql(const ClassInfo& c, const std::vector<Cond>& where, std::vector<Value>& params) const;
};

} // namespace Store
