// The SQLite connection of a handle and its statement cache.
#include "Connection.h"

namespace Store {

// Runs SQL on one SQLite connection, handing out prepared statements that are reset or finalized
// when their StmtUse ends. ClassStmt looks a statement up by the address of its text and falls
// back to Stmt, which looks it up by content and prepares what is missing. ReadScope takes its
// BEGIN, COMMIT and ROLLBACK from the same cache, and SQLite errors reach the caller as
// StoreError.
StmtUse::~StmtUse()
{
    if (!st_) return;
    if (owned_) sqlite3_finalize(st_);
    else sqlite3_reset(st_); // every use binds all its parameters again
}

ReadScope::ReadScope(Connection& c, bool wanted)
{
    // With c_ left null the destructor does nothing, so a scope inside an open transaction leaves
    // its end to whoever began it.
    if (!wanted || c.InSqlTransaction()) return;
    // Static because ClassStmt keys on the string's address, which must stay the same for every
    // call.
    static const std::string begin = "BEGIN";
    auto st = c.ClassStmt(begin);
    c.StepDone(st, "Cannot begin a read");
    c_ = &c;
}

ReadScope::~ReadScope()
{
    if (!c_ || !c_->InSqlTransaction()) return;
    static const std::string commit = "COMMIT";
    static const std::string rollback = "ROLLBACK";
    {
        // The inner block releases, and so resets, the COMMIT statement before ROLLBACK is
        // stepped.
        auto st = c_->ClassStmt(commit);
        if (sqlite3_step(st) == SQLITE_DONE) return;
    }
    // A read has nothing to keep: the transaction is let go whatever happens.
    auto st = c_->ClassStmt(rollback);
    sqlite3_step(st);
}

Connection::~Connection()
{
    for (auto& [sql, st] : stmts) sqlite3_finalize(st);
    if (db) sqlite3_close_v2(db);
}

void Connection::CheckThread() const
{
    if (std::this_thread::get_id() != thread)
        throw StoreError("The database handle of " + config.path
                         + " was used from another thread than the one that opened it; open a handle on this thread");
}

void Connection::Fail(const QString& what, int rc) const
{
    // With a connection open, rc is ignored and the text is that of its latest error, so call this
    // before any other SQLite call.
    QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw StoreError(what + " (" + config.path + "): " + detail);
}

void Connection::Exec(const std::string& sql)
{
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        QString message = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw StoreError("SQL failed (" + config.path + "): " + message);
    }
}

StmtUse Connection::Stmt(const std::string& sql)
{
    TILL_ASSERT(db, "the connection is open");
    auto it = stmts.find(sql);
    if (it != stmts.end() && !sqlite3_stmt_busy(it->second)) return StmtUse(it->second, false);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) Fail("Cannot prepare " + QString::fromStdString(sql), rc);
    // For example, a loop still stepping a query whose body asks for the same text gets this
    // second statement, and the loop keeps its position.
    if (it != stmts.end()) return StmtUse(st, true); // the cached one is in use
    stmts.emplace(sql, st);
    return StmtUse(st, false);
}

StmtUse Connection::ClassStmt(const std::string& sql)
{
    auto it = classStmts.find(&sql);
    TILL_ASSERT(it == classStmts.end() || (stmts.count(sql) && stmts.at(sql) == it->second),
                "a class statement is the cached statement of its text");
    if (it != classStmts.end() && !sqlite3_stmt_busy(it->second)) return StmtUse(it->second, false);
    StmtUse use = Stmt(sql);
    // A statement made for a nested use is finalized at its release, so recording it here would
    // leave a dangling pointer.
    if (it == classStmts.end() && stmts.count(sql) && stmts.at(sql) == use.get()) classStmts.emplace(&sql, use.get());
    return use;
}

void Connection::Bind(sqlite3_stmt* st, int index, const Value& v)
{
    switch (v.index()) {
    case 0: sqlite3_bind_null(st, index); break;
    case 1: sqlite3_bind_int64(st, index, std::get<1>(v)); break;
    case 2: sqlite3_bind_double(st, index, std::get<2>(v)); break;
    case 3: {
        QByteArray u = std::get<3>(v).toUtf8();
        // SQLite must copy the bytes, since u is destroyed at the end of this case, before the
        // statement is stepped.
        sqlite3_bind_text(st, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

void Connection::StepDone(sqlite3_stmt* st, const char* what)
{
    int rc = sqlite3_step(st);
    // A row counts as success too; further rows are not stepped through.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(QString::fromUtf8(what), rc);
}

} // namespace Store
