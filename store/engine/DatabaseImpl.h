#pragma once
// Inside of a database handle: its parts stacked by job, each using only those below it —
// Connection (the SQLite connection and statement cache) ← Schema (tables, evolution, text
// indexes) ← IdentityMap (the live records) ← WriteBack (transactions and writing changes back)
// ← DatabaseImpl (the opening and the migration callback). The query compiler
// (QueryCompiler.h) reads the schema beside them. Each part's header states its invariants.
// Private to the engine.

#include "WriteBack.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Store {

struct DatabaseImpl : WriteBack {
    QString canonicalPath;
    bool registered = false; // counted in the process's open handles of the file
    // The thread of the last write on a worker (Database::WriteOnWorker): after its commit it
    // checkpoints the log and closes its handle. The next worker write and this handle's close
    // wait for it.
    std::thread workerTail;

    // Runs the configuration's migration callback inside the opening's transaction.
    void Migrate(std::uint64_t oldVersion);
};

// Registers the engine's SQL functions (till_fold and those below) on a connection.
void RegisterFunctions(sqlite3* db);
// Registers the engine's SQL aggregates on a connection: till_sum(x), a compensated sum, 0 for
// no rows (Aggregates.cpp).
void RegisterAggregates(sqlite3* db);
// Registers till_places(?) on a connection: the rows (owner, pos, target) of a C++ array of list
// places bound as a pointer, for inserting many list rows without building SQL text (BulkWrites.cpp).
void RegisterListPlaces(sqlite3* db);

struct OldTable {
    DatabaseImpl* impl = nullptr;
    std::weak_ptr<Database> db;
    QString className;
    std::string table; // quoted
    QStringList columns;
    QStringList offsetColumns; // of the date-times (a file written before offsets were kept has none)
    mutable std::vector<std::int64_t> rows;
    mutable bool loaded = false;
    void Load() const;
};

} // namespace Store
