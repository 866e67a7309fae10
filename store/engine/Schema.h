#pragma once
// The schema of a handle's file: the SQL texts of each class, the tables, lists and indexes,
// their evolution when the program's classes changed, the access of a migration to the old
// tables, and the trigram indexes of the FullText fields (FullText.cpp: their tables, their
// evolution, the queue of changed rows and the terms a query asks them for). Private to the
// engine.
//
// Invariants:
// - After RegisterClasses(), every class of the configuration has one entry in
//   `classesByName` and one in `sql`, and every link or list field targets one of them (a
//   StoreError otherwise); `incoming` lists, for each class, every link and list field that
//   points to it. The SQL texts are built once and never change (the statement cache finds
//   them by address).
// - The schema is created, evolved and migrated only inside a write transaction of the
//   connection; `oldTables` names the old tables only during an evolution, and `migrating` is
//   true only while the migration callback and its flush run.
// - A file at the program's version whose tables, columns and indexes are those of the classes
//   (SchemaIsCurrent) is opened without writing; one that lacks only indexes other than the
//   keys' (a first download that stopped before making them) gets them without an evolution.

#include "Connection.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Store {

// The table of the file's schema version.
inline const char* const kMeta = "\"__store_meta\"";

QString Fold(const QString& s);
QByteArray FoldedUtf8(const QString& s);
std::string Quote(const QString& identifier);
std::string ListTable(const ClassInfo& c, const FieldInfo& f);
QString FoldedColumn(const FieldInfo& f);
// The column beside a date-time's that holds its offset from UTC (null: UTC).
QString OffsetColumn(const FieldInfo& f);

// Fields by class (indexes in the field table).
using FieldSet = std::map<const ClassInfo*, std::vector<int>>;

// SQL texts of one class.
struct ClassSql {
    std::string table;   // quoted
    std::string columns; // "_id", the stored columns (lists and folded copies left out), the offsets
    std::string insert;
    std::string update; // every column but the key
    std::string updateWithKey;
    std::string upsert; // the insert, or the update of every column but the key of the row with that key
    std::string findKey;
    std::string findNullKey;
    std::string rowOfKey;
    std::string rowOfNullKey;
    std::string byRow;
    std::string selectT0;          // the same columns qualified by the alias t0, for queries
    std::vector<int> columnFields; // field index of each selected column after _id
    // Per field: its quoted column name, and the quoted name of its folded copy (Search texts).
    std::vector<std::string> quoted, quotedFolded;
    bool hasLists = false;
    // The date-time fields whose offset columns follow those, in this order.
    std::vector<int> offsetFields;
    std::string rowExists;
    std::vector<std::string> listLoad, listDelete, listInsert; // per field (empty for non-lists)
    // Per list field: a whole list in one statement, its targets a JSON array.
    std::vector<std::string> listInsertAll;
    // The trigram index of the FullText fields (empty when the class has none): the quoted
    // table, its name, the fields, its CREATE statement; the queue of the rows changed since the
    // index was last brought up to date (filled by triggers), its triggers (name, statement) and
    // the statements that bring the index up to date. The index's mark (a row of the meta table)
    // is the highest row id it was brought up to date with: rows above it are new to the index
    // and go into it without passing through the queue.
    std::string fullText;
    QString fullTextName;
    std::vector<int> fullTextFields;
    std::string fullTextCreate;
    std::string fullTextQueue;
    QString fullTextQueueName;
    std::string fullTextQueueCreate;
    std::vector<std::pair<QString, std::string>> fullTextTriggers;
    std::string fullTextQueued, fullTextPending, fullTextRows, fullTextRemoveOld, fullTextAddNew, fullTextRebuild,
        fullTextClear;
    std::string fullTextMark, fullTextTop, fullTextAbove, fullTextAddAbove, fullTextSetMark;
};

// The SQL of a class's trigram index (FullText.cpp); throws on a FullText field without Search.
void PrepareFullText(const ClassInfo& c, ClassSql& s);

struct Schema : Connection {
    std::uint64_t version = 0;
    std::map<QString, const ClassInfo*> classesByName;
    std::unordered_map<const ClassInfo*, ClassSql> sql;
    // For each class, the (class, field) pairs of links and lists that point to it.
    std::unordered_map<const ClassInfo*, std::vector<std::pair<const ClassInfo*, int>>> incoming;
    // During a migration: the class name → table of the old file.
    std::map<QString, std::string> oldTables;
    bool migrating = false;
    // Set in a write transaction whose commit leaves the text indexes' queues to a later one
    // (LeaveTextIndexesForLater); cleared at its end.
    bool fullTextLater = false;

    void RegisterClasses();
    // A new file: the meta table and every class's tables, lists and indexes.
    void CreateAll();
    void CreateClass(const ClassInfo& c);
    void CreateLists(const ClassInfo& c);
    void CreateIndexes(const ClassInfo& c);
    // Drops the class's indexes other than its key's when its table holds no row (they are
    // then made at once from all the rows by CreateIndexes, instead of row by row).
    void DropIndexesWhileEmpty(const ClassInfo& c);
    void CheckKeys(const ClassInfo& c);
    // Evolves the tables to the program's classes; `migrate` runs the migration callback once
    // the tables and the text indexes are right, before the old tables are dropped and the keys
    // checked.
    void Evolve(std::uint64_t oldVersion, const std::function<void()>& migrate);
    std::vector<std::pair<QString, QString>> TableColumns(const std::string& quotedTable);
    std::vector<std::pair<QString, QString>> ExpectedColumns(const ClassInfo& c) const;
    bool TableExists(const QString& name);
    // The schema as the program declares it: the tables, columns and text indexes (but the
    // SQL indexes), then the SQL indexes.
    enum class Indexes { Current, OthersMissing, KeyMissing };
    bool TablesAreCurrent();
    Indexes IndexesPresent();
    bool SchemaIsCurrent() { return TablesAreCurrent() && IndexesPresent() == Indexes::Current; }
    void WriteVersion(std::uint64_t v);

    // Trigram indexes (FullText.cpp): made (and filled from the rows when `fill`) with their
    // queues and triggers; the tables they add to the schema; whether they are as the program
    // declares them; their evolution (`rebuilt`: classes whose table was made again, with the
    // triggers found before they were dropped); bringing
    // them up to date with the rows (all of them, or those a query's conditions use); whether
    // a queue holds rows (left by a program that does not know the index).
    void CreateFullText(const ClassInfo& c, bool fill);
    void AddFullTextTables(std::set<QString>& expected) const;
    bool FullTextIsCurrent();
    std::map<QString, QString> DropFullTextTriggers(); // answers them (name → statement)
    void EvolveFullText(const std::set<const ClassInfo*>& rebuilt, const std::map<QString, QString>& triggersBefore);
    void SyncFullText();
    void SyncFullText(const ClassInfo& c);
    void SyncFullTextFor(const std::vector<Cond>& where);
    bool FullTextQueued();
    bool FullTextQueued(const ClassInfo& c);
    // Makes a class's index again from its rows: its queue emptied, its mark at the last row.
    void RebuildFullText(const ClassInfo& c);
    // The index terms of a text match on `fields` whose pattern holds the literal `runs`
    // (folded): none when the fields are not all indexed, no run is long enough, or the index
    // has changed rows still to take in (a commit left them for later: the exact tests alone
    // then give the right rows). The
    // pre-selection of the rows that hold all the terms: "<alias>._id IN (...)", one parameter.
    QStringList FullTextTerms(const ClassInfo& c, const std::vector<int>& fields, const QStringList& runs) const;
    std::string FullTextIn(const ClassInfo& c, const QStringList& terms, const std::string& alias,
                           std::vector<Value>& params) const;
};

} // namespace Store
