#pragma once
// The SQLite connection of a handle and its statement cache. Private to the engine; the lowest
// of the handle's parts (Connection ← Schema ← IdentityMap ← WriteBack ← DatabaseImpl), each of
// which uses only the parts below it.
//
// Invariants:
// - `config` is the configuration the handle was opened with; it does not change afterwards.
// - Every use happens on `thread`, the thread that opened the handle: the entry points of the
//   handle call CheckThread() first (a StoreError otherwise, in every build).
// - `db` is open from the opening until the part is destroyed, which finalizes every cached
//   statement before it closes the connection.
// - A cached statement is keyed by its exact SQL text and handed out only when it is not
//   running; a statement handed out is reset when its StmtUse is released, so the next use
//   finds it ready (every use binds all its parameters again). A text whose cached statement is
//   running (a nested use) gets a statement of its own, finalized at its release.
// - `classStmts` (found by the address of a class's SQL text, which never moves) only names
//   statements that `stmts` holds under that same text.

#include "Database.h"
#include "Invariant.h"

#include <sqlite3.h>

#include <string>
#include <thread>
#include <unordered_map>

namespace Store {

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

struct Connection;

// One read transaction around the statements of one read (records and their lists), so that
// the file is locked once and they see one state of it; nothing when a transaction is open.
class ReadScope {
public:
    explicit ReadScope(Connection& c, bool wanted = true);
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
    ~ReadScope();

private:
    Connection* c_ = nullptr;
};

struct Connection {
    sqlite3* db = nullptr;
    FileConfig config;
    std::thread::id thread;
    std::unordered_map<std::string, sqlite3_stmt*> stmts;
    // The statements of the class SQL texts, found by the text's address (those never move).
    std::unordered_map<const std::string*, sqlite3_stmt*> classStmts;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    void CheckThread() const;
    [[noreturn]] void Fail(const QString& what, int rc = SQLITE_ERROR) const;
    void Exec(const std::string& sql);
    StmtUse Stmt(const std::string& sql);
    StmtUse ClassStmt(const std::string& sql);
    static void Bind(sqlite3_stmt* st, int index, const Value& v);
    void StepDone(sqlite3_stmt* st, const char* what);
    // Whether a transaction is open on the connection (for the invariants of the parts above).
    bool InSqlTransaction() const { return db && !sqlite3_get_autocommit(db); }
};

} // namespace Store
