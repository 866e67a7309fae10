#include "DatabaseImpl.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QStringEncoder>
#include <QThread>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <mutex>

namespace Store {

namespace {

const char* const kMeta = "\"__store_meta\"";
const char* const kOldPrefix = "__old_";

// Handles open in this process, by file: compaction only happens when there are none. Never
// destroyed, so that handles kept in statics can still close after main() returns.
std::mutex& RegistryMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::map<QString, int>& OpenHandles()
{
    static auto* handles = new std::map<QString, int>;
    return *handles;
}

void FoldFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    QByteArray folded = Fold(QString::fromUtf8(p, sqlite3_value_bytes(argv[0]))).toUtf8();
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

const char* DeclaredType(FieldType t)
{
    switch (t) {
    case FieldType::Text: return "TEXT";
    case FieldType::Int: return "INTEGER";
    case FieldType::Double: return "REAL";
    case FieldType::Bool: return "BOOLEAN";
    case FieldType::DateTime: return "DATETIME";
    case FieldType::Link: return "LINK";
    case FieldType::List: return "";
    }
    return "";
}

bool HasEventLoop()
{
    return QCoreApplication::instance() && QThread::currentThread()->eventDispatcher() != nullptr;
}

// GLOB pattern of a folded text: '*' and '?' keep their meaning unless `literal`; '[' is literal.
QString GlobPattern(const QString& text, bool literal)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar ch : text) {
        if (ch == u'[') out += QStringLiteral("[[]");
        else if (literal && ch == u'*') out += QStringLiteral("[*]");
        else if (literal && ch == u'?') out += QStringLiteral("[?]");
        else out += ch;
    }
    return out;
}

// The texts of a Like pattern between its wildcards.
QStringList LiteralRuns(const QString& pattern)
{
    QStringList runs;
    QString run;
    for (QChar ch : pattern) {
        if (ch == u'*' || ch == u'?') {
            if (!run.isEmpty()) runs << run;
            run.clear();
        } else {
            run += ch;
        }
    }
    if (!run.isEmpty()) runs << run;
    return runs;
}

} // namespace

QString Fold(const QString& s) { return s.toCaseFolded(); }

QByteArray FoldedUtf8(const QString& s)
{
    QByteArray u = s.toUtf8();
    for (char& c : u) {
        if (static_cast<unsigned char>(c) >= 0x80) return Fold(s).toUtf8();
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    }
    return u;
}

std::string Quote(const QString& identifier)
{
    QString q = identifier;
    q.replace(u'"', QStringLiteral("\"\""));
    return ("\"" + q + "\"").toStdString();
}

std::string ListTable(const ClassInfo& c, const FieldInfo& f) { return Quote(c.Name() + ":" + f.name); }
QString FoldedColumn(const FieldInfo& f) { return f.name + "__folded"; }

// ---------------------------------------------------------------------------------------------
// Field tables and links

const FieldInfo* ClassInfo::FindField(const QString& name) const
{
    for (const auto& f : fields_)
        if (f.name == name) return &f;
    return nullptr;
}

int ClassInfo::FieldIndexAt(std::ptrdiff_t offset) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].offset == offset) return int(i);
    throw StoreError(name_ + ": this member is not in the field table of the class");
}

int ClassInfo::JsonFieldIndex(std::string_view member, std::size_t& hint) const
{
    // A few dozen names at most: a scan without copying the member beats a hashed lookup.
    const std::size_t n = json_.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = hint + k < n ? hint + k : hint + k - n;
        const auto& [lower, index] = json_[at];
        if (lower.size() != member.size()) continue;
        std::size_t i = 0;
        for (; i < member.size(); ++i) {
            char c = member[i];
            if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
            if (c != lower[i]) break;
        }
        if (i == member.size()) {
            hint = at + 1 < n ? at + 1 : 0;
            return index;
        }
    }
    return -1;
}

void ClassInfo::CopyFields(const Object& from, Object& to) const
{
    for (const auto& f : fields_) f.access->Copy(from, to);
}

std::int64_t LinkBase::TargetRow() const { return ptr_ ? Internals::Row(*ptr_) : rowid_; }

Object* LinkBase::Resolve(const ClassInfo& target) const
{
    if (ptr_) return ptr_.get();
    if (!rowid_) return nullptr;
    auto db = db_.lock();
    if (!db) throw StoreError("A link of a " + target.Name() + " was followed after its database handle was closed");
    ptr_ = db->d->LoadRow(target, rowid_);
    return ptr_.get();
}

bool SameTarget(const LinkBase& a, const LinkBase& b)
{
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    if (a.ptr_ && a.ptr_ == b.ptr_) return true;
    std::int64_t ra = a.TargetRow();
    std::int64_t rb = b.TargetRow();
    if (ra == 0 || rb == 0) return false;
    return ra == rb;
}

Cond Cond::Combine(CondNode::Kind k, const Cond& a, const Cond& b)
{
    if (a.node_->cls != b.node_->cls) throw StoreError("Conditions on two different classes cannot be combined");
    auto n = std::make_shared<CondNode>();
    n->kind = k;
    n->cls = a.node_->cls;
    n->children = {a.node_, b.node_};
    return Cond(n);
}

std::int64_t StoredRowForQuery(const Object& o)
{
    std::int64_t row = Internals::Row(o);
    // An unstored record matches nothing.
    return row ? row : -1;
}

// ---------------------------------------------------------------------------------------------
// Statements

StmtUse::~StmtUse()
{
    if (!st_) return;
    if (owned_) sqlite3_finalize(st_);
    else sqlite3_reset(st_);   // every use binds all its parameters again
}

DatabaseImpl::~DatabaseImpl()
{
    for (auto& [sql, st] : stmts) sqlite3_finalize(st);
    if (db) sqlite3_close_v2(db);
}

void DatabaseImpl::CheckThread() const
{
    if (std::this_thread::get_id() != thread)
        throw StoreError("The database handle of " + config.path
                         + " was used from another thread than the one that opened it; open a handle on this thread");
}

void DatabaseImpl::RequireWrite(const char* what) const
{
    CheckThread();
    if (!inTx)
        throw StoreError(QString("%1 outside a write transaction: every change of the store happens inside Write()").arg(what));
}

void DatabaseImpl::Fail(const QString& what, int rc) const
{
    QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw StoreError(what + " (" + config.path + "): " + detail);
}

void DatabaseImpl::Exec(const std::string& sql)
{
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        QString message = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw StoreError("SQL failed (" + config.path + "): " + message);
    }
}

StmtUse DatabaseImpl::Stmt(const std::string& sql)
{
    auto it = stmts.find(sql);
    if (it != stmts.end() && !sqlite3_stmt_busy(it->second)) return StmtUse(it->second, false);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) Fail("Cannot prepare " + QString::fromStdString(sql), rc);
    if (it != stmts.end()) return StmtUse(st, true);   // the cached one is in use
    stmts.emplace(sql, st);
    return StmtUse(st, false);
}

StmtUse DatabaseImpl::ClassStmt(const std::string& sql)
{
    auto it = classStmts.find(&sql);
    if (it != classStmts.end() && !sqlite3_stmt_busy(it->second)) return StmtUse(it->second, false);
    StmtUse use = Stmt(sql);
    if (it == classStmts.end() && stmts.count(sql) && stmts.at(sql) == use.get()) classStmts.emplace(&sql, use.get());
    return use;
}

void DatabaseImpl::Bind(sqlite3_stmt* st, int index, const Value& v)
{
    switch (v.index()) {
    case 0: sqlite3_bind_null(st, index); break;
    case 1: sqlite3_bind_int64(st, index, std::get<1>(v)); break;
    case 2: sqlite3_bind_double(st, index, std::get<2>(v)); break;
    case 3: {
        QByteArray u = std::get<3>(v).toUtf8();
        sqlite3_bind_text(st, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

void DatabaseImpl::StepDone(sqlite3_stmt* st, const char* what)
{
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(QString::fromUtf8(what), rc);
}

// ---------------------------------------------------------------------------------------------
// Schema

void DatabaseImpl::RegisterClasses()
{
    if (config.classes.empty()) throw StoreError("The configuration of " + config.path + " names no record class");
    for (const ClassInfo* c : config.classes) {
        if (c->Name().isEmpty() || c->Name().startsWith("__") || c->Name().contains(u':'))
            throw StoreError("Invalid record class name '" + c->Name() + "'");
        if (!classesByName.emplace(c->Name(), c).second) throw StoreError("The record class " + c->Name() + " is listed twice");
    }
    for (const ClassInfo* c : config.classes) {
        ClassSql s;
        s.table = Quote(c->Name());
        std::string cols = "\"_id\"";
        std::string insertCols, insertVals, updates, updatesWithKey;
        const auto& fields = c->Fields();
        s.listLoad.resize(fields.size());
        s.listDelete.resize(fields.size());
        s.listInsert.resize(fields.size());
        s.listLoadMany.resize(fields.size());
        s.listLoadRange.resize(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const auto& f = fields[i];
            if (f.IsLinkOrList()) {
                const ClassInfo* t = f.target();
                auto found = classesByName.find(t->Name());
                if (found == classesByName.end() || found->second != t)
                    throw StoreError(c->Name() + "." + f.name + " links to " + t->Name() + ", which is not a class of this file");
                incoming[t].emplace_back(c, int(i));
            }
            if (f.type == FieldType::List) {
                std::string lt = ListTable(*c, f);
                s.listLoad[i] = "SELECT \"target\" FROM " + lt + " WHERE \"owner\" = ? ORDER BY \"pos\"";
                s.listDelete[i] = "DELETE FROM " + lt + " WHERE \"owner\" = ?";
                s.listInsert[i] = "INSERT INTO " + lt + " (\"owner\", \"pos\", \"target\") VALUES (?, ?, ?)";
                s.listLoadMany[i] = "SELECT \"owner\", \"target\" FROM " + lt
                    + " WHERE \"owner\" IN (SELECT \"value\" FROM json_each(?)) ORDER BY \"owner\", \"pos\"";
                s.listLoadRange[i] = "SELECT \"owner\", \"target\" FROM " + lt + " WHERE \"owner\" BETWEEN ? AND ? ORDER BY \"owner\", \"pos\"";
                continue;
            }
            std::string q = Quote(f.name);
            cols += ", " + q;
            s.columnFields.push_back(int(i));
            auto add = [&](const std::string& col) {
                if (!insertCols.empty()) {
                    insertCols += ", ";
                    insertVals += ", ";
                }
                insertCols += col;
                insertVals += "?";
                updatesWithKey += (updatesWithKey.empty() ? "" : ", ") + col + " = ?";
                // A stored key never changes (but in a migration): leaving it out spares the
                // key's index.
                if (!f.key) updates += (updates.empty() ? "" : ", ") + col + " = ?";
            };
            add(q);
            if ((f.flags & Search) && f.type == FieldType::Text) add(Quote(FoldedColumn(f)));
        }
        s.columns = cols;
        if (insertCols.empty()) s.insert = "INSERT INTO " + s.table + " DEFAULT VALUES";
        else s.insert = "INSERT INTO " + s.table + " (" + insertCols + ") VALUES (" + insertVals + ")";
        s.update = updates.empty() ? std::string() : "UPDATE " + s.table + " SET " + updates + " WHERE \"_id\" = ?";
        s.updateWithKey = updatesWithKey.empty() ? std::string() : "UPDATE " + s.table + " SET " + updatesWithKey + " WHERE \"_id\" = ?";
        s.byRow = "SELECT " + cols + " FROM " + s.table + " WHERE \"_id\" = ?";
        if (const FieldInfo* k = c->Key()) {
            std::string kq = Quote(k->name);
            s.findKey = "SELECT " + cols + " FROM " + s.table + " WHERE " + kq + " = ?";
            s.findNullKey = "SELECT " + cols + " FROM " + s.table + " WHERE " + kq + " IS NULL ORDER BY \"_id\" LIMIT 1";
            s.rowOfKey = "SELECT \"_id\" FROM " + s.table + " WHERE " + kq + " = ?";
            s.rowOfNullKey = "SELECT \"_id\" FROM " + s.table + " WHERE " + kq + " IS NULL ORDER BY \"_id\" LIMIT 1";
            if (k->type != FieldType::Text) throw StoreError(c->Name() + ": the key must be a text");
        }
        PrepareFullText(*c, s);
        sql.emplace(c, std::move(s));
    }
}

std::vector<std::pair<QString, QString>> DatabaseImpl::ExpectedColumns(const ClassInfo& c) const
{
    std::vector<std::pair<QString, QString>> cols{{"_id", "INTEGER"}};
    for (const auto& f : c.Fields()) {
        if (f.type == FieldType::List) continue;
        cols.emplace_back(f.name, DeclaredType(f.type));
        if ((f.flags & Search) && f.type == FieldType::Text) cols.emplace_back(FoldedColumn(f), "TEXT");
    }
    return cols;
}

std::vector<std::pair<QString, QString>> DatabaseImpl::TableColumns(const std::string& quotedTable)
{
    std::vector<std::pair<QString, QString>> cols;
    auto st = Stmt("PRAGMA table_info(" + quotedTable + ")");
    while (sqlite3_step(st) == SQLITE_ROW)
        cols.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                          QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))).toUpper());
    return cols;
}

bool DatabaseImpl::TableExists(const QString& name)
{
    auto st = Stmt("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    Bind(st, 1, Value(name));
    return sqlite3_step(st) == SQLITE_ROW;
}

void DatabaseImpl::CreateClass(const ClassInfo& c)
{
    std::string ddl = "CREATE TABLE " + sql.at(&c).table + " (\"_id\" INTEGER PRIMARY KEY";
    for (const auto& [name, type] : ExpectedColumns(c)) {
        if (name == "_id") continue;
        ddl += ", " + Quote(name) + " " + type.toStdString();
    }
    Exec(ddl + ")");
}

void DatabaseImpl::CreateLists(const ClassInfo& c)
{
    for (const auto& f : c.Fields()) {
        if (f.type != FieldType::List) continue;
        std::string lt = ListTable(c, f);
        Exec("CREATE TABLE IF NOT EXISTS " + lt
             + " (\"owner\" INTEGER NOT NULL, \"pos\" INTEGER NOT NULL, \"target\" INTEGER NOT NULL, PRIMARY KEY (\"owner\", \"pos\")) WITHOUT ROWID");
        Exec("CREATE INDEX IF NOT EXISTS " + Quote(c.Name() + ":" + f.name + "__target") + " ON " + lt + " (\"target\")");
    }
}

void DatabaseImpl::CreateIndexes(const ClassInfo& c)
{
    const std::string& t = sql.at(&c).table;
    for (const auto& f : c.Fields()) {
        if (f.type == FieldType::List) continue;
        if (f.key) Exec("CREATE UNIQUE INDEX IF NOT EXISTS " + Quote(c.Name() + "__key") + " ON " + t + " (" + Quote(f.name) + ")");
        else if ((f.flags & Indexed) || f.type == FieldType::Link)
            Exec("CREATE INDEX IF NOT EXISTS " + Quote(c.Name() + "__" + f.name) + " ON " + t + " (" + Quote(f.name) + ")");
    }
}

void DatabaseImpl::CheckKeys(const ClassInfo& c)
{
    const FieldInfo* k = c.Key();
    if (!k) return;
    auto st = Stmt("SELECT " + Quote(k->name) + ", COUNT(*) FROM " + sql.at(&c).table + " GROUP BY " + Quote(k->name)
                   + " HAVING COUNT(*) > 1 LIMIT 1");
    if (sqlite3_step(st) == SQLITE_ROW) {
        QString key = sqlite3_column_type(st, 0) == SQLITE_NULL
            ? QStringLiteral("null")
            : "'" + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "'";
        throw StoreError(QString("%1: the key %2 is held by %3 records after the migration")
                             .arg(c.Name(), key)
                             .arg(sqlite3_column_int64(st, 1)));
    }
}

bool DatabaseImpl::SchemaIsCurrent()
{
    std::set<QString> tables;
    {
        auto st = Stmt("SELECT name FROM sqlite_master WHERE type = 'table'");
        while (sqlite3_step(st) == SQLITE_ROW)
            tables.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    }
    std::set<QString> expected{"__store_meta"};
    for (const ClassInfo* c : config.classes) {
        expected.insert(c->Name());
        for (const auto& f : c->Fields())
            if (f.type == FieldType::List) expected.insert(c->Name() + ":" + f.name);
        if (!tables.count(c->Name())) return false;
        auto have = TableColumns(sql.at(c).table);
        auto want = ExpectedColumns(*c);
        std::sort(have.begin(), have.end());
        std::sort(want.begin(), want.end());
        if (have != want) return false;
    }
    AddFullTextTables(expected);
    for (const QString& t : tables)
        if (!t.startsWith("sqlite_") && !expected.count(t)) return false;
    if (tables.size() < expected.size()) return false;
    // Indexes asked for later (a field newly flagged Indexed) are made by an evolution.
    std::set<QString> indexes;
    {
        auto st = Stmt("SELECT name FROM sqlite_master WHERE type = 'index'");
        while (sqlite3_step(st) == SQLITE_ROW)
            indexes.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    }
    for (const ClassInfo* c : config.classes)
        for (const auto& f : c->Fields()) {
            if (f.type == FieldType::List) continue;
            if (f.key && !indexes.count(c->Name() + "__key")) return false;
            if (!f.key && ((f.flags & Indexed) || f.type == FieldType::Link) && !indexes.count(c->Name() + "__" + f.name)) return false;
        }
    return FullTextIsCurrent();
}

void DatabaseImpl::WriteVersion(std::uint64_t v)
{
    auto st = Stmt(std::string("INSERT OR REPLACE INTO ") + kMeta + " (\"key\", \"value\") VALUES ('schemaVersion', ?)");
    sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(v));
    StepDone(st, "Cannot write the schema version");
    version = v;
}

void DatabaseImpl::Evolve(std::uint64_t oldVersion)
{
    std::set<QString> tables;
    {
        auto st = Stmt("SELECT name FROM sqlite_master WHERE type = 'table'");
        while (sqlite3_step(st) == SQLITE_ROW)
            tables.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    }
    std::vector<std::string> dropAfter;
    // The triggers of the trigram indexes are made again once the tables are right.
    const auto fullTextTriggers = DropFullTextTriggers();
    std::set<const ClassInfo*> rebuilt;
    // Classes of the program.
    for (const ClassInfo* c : config.classes) {
        const ClassSql& s = sql.at(c);
        if (!tables.count(c->Name())) {
            CreateClass(*c);
            CreateLists(*c);
            rebuilt.insert(c);
            continue;
        }
        auto have = TableColumns(s.table);
        auto want = ExpectedColumns(*c);
        auto sorted = [](auto v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        if (sorted(have) != sorted(want)) {
            QString oldName = kOldPrefix + c->Name();
            // Indexes follow a renamed table: drop ours first, they are made again below.
            std::vector<std::string> indexes;
            {
                auto st = Stmt("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
                Bind(st, 1, Value(c->Name()));
                while (sqlite3_step(st) == SQLITE_ROW)
                    indexes.push_back(Quote(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))));
            }
            for (const auto& i : indexes) Exec("DROP INDEX " + i);
            Exec("ALTER TABLE " + s.table + " RENAME TO " + Quote(oldName));
            CreateClass(*c);
            std::string into = "\"_id\"", from = "\"_id\"";
            std::map<QString, QString> haveTypes(have.begin(), have.end());
            for (const auto& f : c->Fields()) {
                if (f.type == FieldType::List) continue;
                auto h = haveTypes.find(f.name);
                if (h == haveTypes.end() || h->second != DeclaredType(f.type)) continue;   // added or retyped: default
                into += ", " + Quote(f.name);
                from += ", " + Quote(f.name);
                if ((f.flags & Search) && f.type == FieldType::Text) {
                    into += ", " + Quote(FoldedColumn(f));
                    from += ", till_fold(" + Quote(f.name) + ")";
                }
            }
            Exec("INSERT INTO " + s.table + " (" + into + ") SELECT " + from + " FROM " + Quote(oldName) + " ORDER BY \"_id\"");
            oldTables[c->Name()] = Quote(oldName);
            dropAfter.push_back(Quote(oldName));
            rebuilt.insert(c);
        } else {
            oldTables[c->Name()] = s.table;
        }
        CreateLists(*c);
    }
    // Tables that the program no longer has: removed classes and removed lists.
    for (const QString& t : tables) {
        if (t.startsWith("__") || t.startsWith("sqlite_")) continue;   // also the trigram indexes
        int colon = int(t.indexOf(u':'));
        if (colon < 0) {
            if (classesByName.count(t)) continue;
            QString oldName = kOldPrefix + t;
            Exec("ALTER TABLE " + Quote(t) + " RENAME TO " + Quote(oldName));
            oldTables[t] = Quote(oldName);
            dropAfter.push_back(Quote(oldName));
        } else {
            auto c = classesByName.find(t.left(colon));
            const FieldInfo* f = c == classesByName.end() ? nullptr : c->second->FindField(t.mid(colon + 1));
            if (!f || f->type != FieldType::List) dropAfter.push_back(Quote(t));
        }
    }
    // Before the migration, so that its changes reach the indexes.
    EvolveFullText(rebuilt, fullTextTriggers);
    if (oldVersion < config.schemaVersion && config.migration) {
        migrating = true;
        Migration m(*self, oldVersion);
        try {
            config.migration(m, oldVersion);
            Flush();
        } catch (...) {
            migrating = false;
            throw;
        }
        migrating = false;
    }
    oldTables.clear();
    for (const auto& t : dropAfter) Exec("DROP TABLE IF EXISTS " + t);
    for (const ClassInfo* c : config.classes) {
        CheckKeys(*c);
        // The key may have moved to another field: its index is made again.
        Exec("DROP INDEX IF EXISTS " + Quote(c->Name() + "__key"));
        CreateIndexes(*c);
    }
}

// ---------------------------------------------------------------------------------------------
// Opening

Database::Database() : d(std::make_unique<DatabaseImpl>()) {}

Database::~Database()
{
    for (auto& [c, map] : d->live)
        for (auto& [row, weak] : map)
            if (auto o = weak.lock()) {
                o->db_ = nullptr;
                o->snapshot_.reset();
            }
    if (d->registered) {
        std::lock_guard lock(RegistryMutex());
        if (--OpenHandles()[d->canonicalPath] <= 0) OpenHandles().erase(d->canonicalPath);
    }
}

const FileConfig& Database::Config() const { return d->config; }
std::uint64_t Database::SchemaVersion() const { return d->version; }

std::shared_ptr<Database> Database::Open(const FileConfig& config)
{
    std::shared_ptr<Database> h(new Database());
    DatabaseImpl& d = *h->d;
    d.self = h.get();
    d.weakSelf = h;
    d.config = config;
    d.thread = std::this_thread::get_id();
    if (config.path.isEmpty()) throw StoreError("A store file needs a path");
    d.canonicalPath = QDir::cleanPath(QFileInfo(config.path).absoluteFilePath());
    d.RegisterClasses();

    const bool exists = QFileInfo::exists(config.path);
    if (!exists) QDir().mkpath(QFileInfo(d.canonicalPath).absolutePath());
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (exists ? 0 : SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(QFile::encodeName(config.path).constData(), &d.db, flags, nullptr);
    if (rc != SQLITE_OK) d.Fail("Cannot open the store file", rc);
    sqlite3_extended_result_codes(d.db, 1);
    sqlite3_busy_timeout(d.db, config.busyTimeoutMs);
    // Plans never depend on bound values: a statement is not prepared again at each new
    // pattern of a text match.
    sqlite3_db_config(d.db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
    sqlite3_create_function_v2(d.db, "till_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FoldFunction, nullptr, nullptr, nullptr);

    // Read what the file is before anything writes to it.
    bool hasMeta = false;
    std::uint64_t fileVersion = 0;
    auto readVersion = [&] {
        int tableCount = 0;
        {
            sqlite3_stmt* st = nullptr;
            rc = sqlite3_prepare_v2(d.db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
            if (rc != SQLITE_OK) d.Fail("The file is not a store file or cannot be read", rc);
            hasMeta = false;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                ++tableCount;
                if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "__store_meta") hasMeta = true;
            }
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE) d.Fail("The file is not a store file or cannot be read", rc);
        }
        if (!hasMeta && tableCount > 0) throw StoreError("The file " + config.path + " is not a store file (it has no schema version)");
        if (hasMeta) {
            auto st = d.Stmt(std::string("SELECT \"value\" FROM ") + kMeta + " WHERE \"key\" = 'schemaVersion'");
            if (sqlite3_step(st) != SQLITE_ROW) throw StoreError("The store file " + config.path + " has no schema version");
            fileVersion = static_cast<std::uint64_t>(sqlite3_column_int64(st, 0));
            if (fileVersion > config.schemaVersion)
                throw StoreError(QString("The store file %1 has the schema version %2, newer than this program's %3")
                                     .arg(config.path).arg(fileVersion).arg(config.schemaVersion));
        }
    };
    readVersion();

    d.Exec("PRAGMA journal_mode = WAL");
    d.Exec("PRAGMA synchronous = FULL");
    d.Exec("PRAGMA temp_store = MEMORY");
    // Searches scan whole tables: map the file (a full catalogue passes 256 MB) and keep a
    // larger page cache.
    d.Exec("PRAGMA mmap_size = 1073741824");
    d.Exec("PRAGMA cache_size = -16384");
    d.Exec("PRAGMA foreign_keys = OFF");

    {
        std::lock_guard lock(RegistryMutex());
        int& count = OpenHandles()[d.canonicalPath];
        if (count == 0 && hasMeta && config.shouldCompact) {
            auto pragma = [&](const char* name) {
                auto st = d.Stmt(std::string("PRAGMA ") + name);
                if (sqlite3_step(st) != SQLITE_ROW) d.Fail(QString("Cannot read ") + name);
                return static_cast<std::uint64_t>(sqlite3_column_int64(st, 0));
            };
            std::uint64_t pageSize = pragma("page_size");
            std::uint64_t pages = pragma("page_count");
            std::uint64_t freePages = pragma("freelist_count");
            if (config.shouldCompact(pages * pageSize, (pages - freePages) * pageSize)) {
                try {
                    d.Exec("VACUUM");
                    d.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
                } catch (const StoreError& e) {
                    if (count == 0) OpenHandles().erase(d.canonicalPath);
                    throw StoreError(QString("The store file cannot be compacted: ") + e.what());
                }
            }
        }
        ++count;
        d.registered = true;
    }

    // A file at the program's version and schema opens without writing.
    if (hasMeta && fileVersion == config.schemaVersion && d.SchemaIsCurrent()) {
        d.version = fileVersion;
        // Rows that a program without the text indexes changed are worked into them.
        if (d.FullTextQueued()) {
            d.Exec("BEGIN IMMEDIATE");
            d.StartTransaction();
            try {
                d.Commit();
            } catch (...) {
                d.Rollback();
                throw;
            }
        }
        return h;
    }
    // Create or migrate under the write lock; another process may have done it meanwhile.
    d.Exec("BEGIN IMMEDIATE");
    d.StartTransaction();
    try {
        readVersion();
        if (!hasMeta) {
            d.Exec(std::string("CREATE TABLE ") + kMeta + " (\"key\" TEXT PRIMARY KEY, \"value\")");
            for (const ClassInfo* c : config.classes) {
                d.CreateClass(*c);
                d.CreateLists(*c);
                d.CreateIndexes(*c);
                d.CreateFullText(*c, false);
            }
            d.WriteVersion(config.schemaVersion);
        } else {
            d.version = fileVersion;
            d.Evolve(fileVersion);
            if (fileVersion != config.schemaVersion) d.WriteVersion(config.schemaVersion);
        }
        d.Commit();
    } catch (const std::exception& e) {
        d.Rollback();
        throw StoreError(QString("The store file %1 cannot be opened: %2").arg(config.path, QString::fromUtf8(e.what())));
    }
    return h;
}

const ClassInfo& Database::ClassNamed(const QString& name) const
{
    auto it = d->classesByName.find(name);
    if (it == d->classesByName.end()) throw StoreError("The store has no class named " + name);
    return *it->second;
}

// ---------------------------------------------------------------------------------------------
// Objects

std::shared_ptr<Object> DatabaseImpl::LiveObject(const ClassInfo& c, std::int64_t row)
{
    auto& map = live[&c];
    auto it = map.find(row);
    if (it == map.end()) return nullptr;
    auto o = it->second.lock();
    if (!o) map.erase(it);
    return o;
}

void DatabaseImpl::ReadColumns(const ClassInfo& c, sqlite3_stmt* st, Object& o, TextCache* texts)
{
    const auto& s = sql.at(&c);
    const auto& fields = c.Fields();
    std::shared_ptr<Database> shared;
    if (texts && texts->last.size() < s.columnFields.size()) texts->last.resize(s.columnFields.size());
    for (std::size_t i = 0; i < s.columnFields.size(); ++i) {
        const FieldInfo& f = fields[s.columnFields[i]];
        const int column = int(i) + 1;
        if (f.type == FieldType::Text) {
            if (texts && sqlite3_column_type(st, column) == SQLITE_TEXT) {
                // Many columns repeat from row to row (units, groups, stamps): share the text.
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
                const QUtf8StringView bytes(p, sqlite3_column_bytes(st, column));
                QString& last = texts->last[i];
                if (!bytes.isEmpty() && !last.isEmpty() && QAnyStringView::equal(bytes, last)) {
                    f.access->SetText(o, last);
                } else {
                    f.access->Read(st, column, o, shared);
                    if (!bytes.isEmpty()) last = std::get<QString>(f.access->Get(o));
                }
                continue;
            }
        } else if (f.type == FieldType::Link && !shared) {
            shared = Shared();
        }
        f.access->Read(st, column, o, shared);
    }
}

void DatabaseImpl::LoadLists(const ClassInfo& c, Object& o)
{
    const auto& s = sql.at(&c);
    auto shared = Shared();
    for (std::size_t i = 0; i < c.Fields().size(); ++i) {
        const auto& f = c.Fields()[i];
        if (f.type != FieldType::List) continue;
        f.access->ListClear(o);
        auto st = ClassStmt(s.listLoad[i]);
        sqlite3_bind_int64(st, 1, o.rowid_);
        while (sqlite3_step(st) == SQLITE_ROW) f.access->ListAppendStored(o, sqlite3_column_int64(st, 0), shared);
    }
}

void DatabaseImpl::Manage(const ClassInfo& c, const std::shared_ptr<Object>& o, std::int64_t row)
{
    o->db_ = self;
    o->rowid_ = row;
    o->removed_ = false;
    o->class_ = &c;
    o->snapshot_ = c.Clone(*o);
    live[&c][row] = o;
    if (inTx) txHeld.push_back(o);
}

void DatabaseImpl::NoteDropped(const Object& o)
{
    if (releasingClean || inTx || !o.snapshot_ || !o.class_ || o.db_ != self) return;
    auto changed = ChangedFields(*o.class_, o);
    if (changed.empty()) return;
    QStringList names;
    for (int f : changed) names << o.class_->Fields()[f].name;
    lostChanges << Describe(*o.class_, o) + " (" + names.join(", ") + ")";
}

void DatabaseImpl::Unmanage(const ClassInfo& c, Object& o)
{
    auto& map = live[&c];
    auto it = map.find(o.rowid_);
    if (it != map.end() && it->second.lock().get() == &o) map.erase(it);
    o.db_ = nullptr;
    o.rowid_ = 0;
    o.removed_ = false;
    o.snapshot_.reset();
}

std::shared_ptr<Object> DatabaseImpl::Materialize(const ClassInfo& c, sqlite3_stmt* st, std::vector<std::shared_ptr<Object>>* fresh,
                                                  TextCache* texts)
{
    std::int64_t row = sqlite3_column_int64(st, 0);
    auto& map = live[&c];
    auto slot = map.try_emplace(row).first;
    if (auto o = slot->second.lock()) return o;
    // Records loaded here report, when dropped, changes that were never saved.
    struct Deleter {
        std::weak_ptr<Database> db;
        std::thread::id thread;
        void operator()(Object* o) const
        {
            if (auto h = db.lock(); h && o->IsManaged() && std::this_thread::get_id() == thread) h->d->NoteDropped(*o);
            delete o;
        }
    };
    std::shared_ptr<Object> o(c.CreateRaw(), Deleter{weakSelf, thread});
    o->rowid_ = row;
    o->class_ = &c;
    ReadColumns(c, st, *o, texts);
    o->db_ = self;
    slot->second = o;
    if (inTx) txHeld.push_back(o);
    if (fresh) fresh->push_back(o);
    else {
        LoadLists(c, *o);
        o->snapshot_ = c.Clone(*o);
    }
    return o;
}

std::shared_ptr<Object> DatabaseImpl::LoadRow(const ClassInfo& c, std::int64_t row)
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

bool DatabaseImpl::Reload(const ClassInfo& c, Object& o)
{
    {
        auto st = ClassStmt(sql.at(&c).byRow);
        sqlite3_bind_int64(st, 1, o.rowid_);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) return false;
        if (rc != SQLITE_ROW) Fail("Cannot read a " + c.Name(), rc);
        ReadColumns(c, st, o);
    }
    LoadLists(c, o);
    o.snapshot_ = c.Clone(o);
    return true;
}

std::int64_t DatabaseImpl::RowOfKey(const ClassInfo& c, const QString& key)
{
    const auto& s = sql.at(&c);
    auto st = ClassStmt(key.isNull() ? s.rowOfNullKey : s.rowOfKey);
    if (!key.isNull()) Bind(st, 1, Value(key));
    return sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
}

void DatabaseImpl::BindRow(sqlite3_stmt* st, const ClassInfo& c, const Object& o, bool skipKey)
{
    // Texts are bound as UTF-8 from one buffer: SQLite neither converts nor copies them.
    bindText.clear();
    bindTextParams.clear();
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const auto append = [&](int index, const QString& text) {
        const std::size_t at = bindText.size();
        bindText.resize(at + std::size_t(utf8.requiredSpace(text.size())));
        char* end = utf8.appendToBuffer(bindText.data() + at, text);
        bindText.resize(std::size_t(end - bindText.data()));
        bindTextParams.push_back({index, at, bindText.size() - at});
        return at;
    };
    int index = 1;
    for (const auto& f : c.Fields()) {
        if (f.type == FieldType::List || (skipKey && f.key)) continue;
        if (f.type != FieldType::Text) {
            f.access->Bind(st, index++, o);
            continue;
        }
        const Value v = f.access->Get(o);
        const QString* text = std::get_if<QString>(&v);
        const bool folded = f.flags & Search;
        if (!text) {
            sqlite3_bind_null(st, index++);
            if (folded) sqlite3_bind_null(st, index++);
            continue;
        }
        const std::size_t at = append(index++, *text);
        if (!folded) continue;
        // The folded copy: ASCII letters lowered in place of a full case folding when there is
        // nothing else.
        const std::size_t size = bindText.size() - at;
        bool ascii = true;
        for (std::size_t i = at; i < at + size && ascii; ++i) ascii = static_cast<unsigned char>(bindText[i]) < 0x80;
        if (ascii) {
            const std::size_t copy = bindText.size();
            bindText.append(bindText, at, size);
            for (std::size_t i = copy; i < bindText.size(); ++i)
                if (bindText[i] >= 'A' && bindText[i] <= 'Z') bindText[i] = char(bindText[i] + ('a' - 'A'));
            bindTextParams.push_back({index++, copy, size});
        } else {
            append(index++, Fold(*text));
        }
    }
    for (const auto& p : bindTextParams)
        sqlite3_bind_text(st, p.index, bindText.data() + p.offset, int(p.size), SQLITE_STATIC);
}

void DatabaseImpl::WriteLists(const ClassInfo& c, const Object& o, bool replace, const std::vector<int>* onlyFields)
{
    const auto& s = sql.at(&c);
    for (std::size_t i = 0; i < c.Fields().size(); ++i) {
        const auto& f = c.Fields()[i];
        if (f.type != FieldType::List) continue;
        if (onlyFields && std::find(onlyFields->begin(), onlyFields->end(), int(i)) == onlyFields->end()) continue;
        if (replace) {
            auto del = ClassStmt(s.listDelete[i]);
            sqlite3_bind_int64(del, 1, o.rowid_);
            StepDone(del, "Cannot write a list");
        }
        Object& mo = const_cast<Object&>(o);
        std::size_t n = f.access->LinkCount(o);
        if (n == 0) continue;
        auto ins = ClassStmt(s.listInsert[i]);
        sqlite3_bind_int64(ins, 1, o.rowid_);
        for (std::size_t p = 0; p < n; ++p) {
            sqlite3_bind_int64(ins, 2, std::int64_t(p));
            sqlite3_bind_int64(ins, 3, Internals::Row(*f.access->LinkAt(mo, p)));
            StepDone(ins, "Cannot write a list");
            sqlite3_reset(ins);
        }
    }
}

void DatabaseImpl::UpdateRow(const ClassInfo& c, const Object& o, const std::vector<int>* changedFields)
{
    const auto& s = sql.at(&c);
    const std::string& text = migrating ? s.updateWithKey : s.update;
    if (!text.empty()) {
        auto st = ClassStmt(text);
        BindRow(st, c, o, !migrating);
        sqlite3_bind_int64(st, sqlite3_bind_parameter_count(st), o.rowid_);
        StepDone(st, "Cannot write a record");
    }
    WriteLists(c, o, true, changedFields);
}

void DatabaseImpl::StoreTargets(const ClassInfo& c, Object& o, bool update)
{
    for (const auto& f : c.Fields()) {
        if (!f.IsLinkOrList()) continue;
        std::size_t n = f.access->LinkCount(o);
        for (std::size_t i = 0; i < n; ++i) {
            LinkBase* l = f.access->LinkAt(o, i);
            const auto& target = Internals::LoadedShared(*l);
            if (!target || target->IsManaged()) {
                if (target && target->db_ != self)
                    throw StoreError(c.Name() + "." + f.name + " links to a record of another database handle");
                continue;
            }
            if (target->removed_) throw StoreError(c.Name() + "." + f.name + " links to a removed record");
            auto stored = Store(f.Target(), target, update);
            if (stored != target) Internals::SetLink(*l, stored);
        }
    }
}

QString DatabaseImpl::Describe(const ClassInfo& c, const Object& o) const
{
    if (const FieldInfo* k = c.Key()) {
        Value v = k->access->Get(o);
        if (auto* s = std::get_if<QString>(&v)) return c.Name() + " '" + *s + "'";
        return c.Name() + " with a null key";
    }
    return c.Name();
}

DatabaseImpl::StoringMark::StoringMark(DatabaseImpl& d, const ClassInfo& c, const Object& o) : storing(d.storing), record(&o)
{
    if (o.db_ && !o.removed_) throw StoreError(d.Describe(c, o) + " belongs to another database handle");
    if (o.removed_) throw StoreError(d.Describe(c, o) + " was removed and cannot be stored again; store a copy");
    if (!storing.insert(&o).second) throw StoreError(d.Describe(c, o) + " links back to itself through unstored records");
}

DatabaseImpl::StoringMark::~StoringMark() { storing.erase(record); }

// The values of a record written over the live record of the same key.
void DatabaseImpl::StoreInto(const ClassInfo& c, const Object& from, Object& live)
{
    c.CopyFields(from, live);
    UpdateRow(c, live);
    live.snapshot_ = c.Clone(live);
}

std::shared_ptr<Object> DatabaseImpl::Store(const ClassInfo& c, const std::shared_ptr<Object>& o, bool update)
{
    if (!o) throw StoreError("A null " + c.Name() + " cannot be stored");
    if (!c.IsInstance(*o)) throw StoreError("The record given is not a " + c.Name());
    if (o->db_ == self && !o->removed_) {
        if (update) {
            StoreTargets(c, *o, update);
            UpdateRow(c, *o);
            o->snapshot_ = c.Clone(*o);
        }
        return o;
    }
    const StoringMark mark(*this, c, *o);

    const FieldInfo* k = c.Key();
    if (!k && update) throw StoreError(c.Name() + " has no key: add its records, they cannot be added or updated");
    StoreTargets(c, *o, update);
    std::int64_t existing = 0;
    if (k) {
        Value key = k->access->Get(*o);
        existing = RowOfKey(c, std::holds_alternative<QString>(key) ? std::get<QString>(key) : QString());
        if (existing && !update) throw StoreError(Describe(c, *o) + " is already stored");
    }
    if (existing) {
        if (auto liveObject = LiveObject(c, existing); liveObject && liveObject != o) {
            StoreInto(c, *o, *liveObject);
            return liveObject;
        }
        o->rowid_ = existing;
        UpdateRow(c, *o);
        Manage(c, o, existing);
        return o;
    }
    {
        auto st = ClassStmt(sql.at(&c).insert);
        BindRow(st, c, *o);
        StepDone(st, "Cannot add a record");
    }
    std::int64_t row = sqlite3_last_insert_rowid(db);
    o->rowid_ = row;
    WriteLists(c, *o, false);
    Manage(c, o, row);
    txAdded.push_back(o);
    return o;
}

std::shared_ptr<Object> Database::AddObject(const ClassInfo& c, const std::shared_ptr<Object>& o, bool update)
{
    d->RequireWrite(update ? "AddOrUpdate" : "Add");
    return d->Store(c, o, update);
}

std::shared_ptr<Object> Database::FindObject(const ClassInfo& c, const QString& key)
{
    d->CheckThread();
    if (!c.Key()) throw StoreError(c.Name() + " has no key");
    const auto& s = d->sql.at(&c);
    std::vector<std::shared_ptr<Object>> fresh;
    std::shared_ptr<Object> o;
    {
        auto st = d->ClassStmt(key.isNull() ? s.findNullKey : s.findKey);
        if (!key.isNull()) DatabaseImpl::Bind(st, 1, Value(key));
        int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) return nullptr;
        if (rc != SQLITE_ROW) d->Fail("Cannot read a " + c.Name(), rc);
        o = d->Materialize(c, st, &fresh);
    }
    d->FinishFresh(c, fresh);
    return o;
}

void Database::RemoveObject(const ClassInfo& c, const std::shared_ptr<Object>& o)
{
    d->RequireWrite("Remove");
    if (!o || !c.IsInstance(*o)) throw StoreError("Remove needs a stored " + c.Name());
    if (o->removed_) return;
    if (o->db_ != this) throw StoreError(d->Describe(c, *o) + " is not stored through this handle");
    d->Exec("CREATE TEMP TABLE IF NOT EXISTS \"__rm\" (\"id\" INTEGER PRIMARY KEY)");
    d->Exec("DELETE FROM temp.\"__rm\"");
    {
        auto st = d->Stmt("INSERT INTO temp.\"__rm\" (\"id\") VALUES (?)");
        sqlite3_bind_int64(st, 1, o->rowid_);
        d->StepDone(st, "Cannot remove a record");
    }
    d->RemoveStaged(c);
}

// Removes the rows listed in temp.__rm, with their list entries and the links to them.
std::size_t DatabaseImpl::RemoveStaged(const ClassInfo& c)
{
    const std::string ids = "(SELECT \"id\" FROM temp.\"__rm\")";
    const auto& s = sql.at(&c);
    std::unordered_set<std::int64_t> rows;
    {
        auto st = Stmt("SELECT \"id\" FROM temp.\"__rm\"");
        while (sqlite3_step(st) == SQLITE_ROW) rows.insert(sqlite3_column_int64(st, 0));
    }
    if (rows.empty()) return 0;
    Exec("DELETE FROM " + s.table + " WHERE \"_id\" IN " + ids);
    for (const auto& f : c.Fields())
        if (f.type == FieldType::List) Exec("DELETE FROM " + ListTable(c, f) + " WHERE \"owner\" IN " + ids);
    for (const auto& [owner, index] : incoming[&c]) {
        const FieldInfo& f = owner->Fields()[index];
        if (f.type == FieldType::List) Exec("DELETE FROM " + ListTable(*owner, f) + " WHERE \"target\" IN " + ids);
        else Exec("UPDATE " + sql.at(owner).table + " SET " + Quote(f.name) + " = NULL WHERE " + Quote(f.name) + " IN " + ids);
    }
    ForgetRows(c, rows);
    return rows.size();
}

void DatabaseImpl::ForgetRows(const ClassInfo& c, const std::unordered_set<std::int64_t>& rows)
{
    auto& map = live[&c];
    std::vector<std::shared_ptr<Object>> gone;
    if (map.size() < rows.size()) {
        for (auto& [row, weak] : map)
            if (rows.count(row))
                if (auto o = weak.lock()) gone.push_back(o);
    } else {
        for (auto row : rows) {
            auto it = map.find(row);
            if (it != map.end())
                if (auto o = it->second.lock()) gone.push_back(o);
        }
    }
    for (auto& o : gone) {
        map.erase(o->rowid_);
        o->removed_ = true;
        txRemoved.push_back(o);
    }
    // Live records that link to the removed ones lose the links, in memory and in their
    // snapshot, as the rows did.
    for (const auto& [owner, index] : incoming[&c]) {
        const FieldInfo& f = owner->Fields()[index];
        for (auto& [row, weak] : live[owner]) {
            auto o = weak.lock();
            if (!o) continue;
            for (Object* target : {o.get(), o->snapshot_.get()}) {
                if (!target) continue;
                for (std::size_t i = f.access->LinkCount(*target); i-- > 0;) {
                    LinkBase* l = f.access->LinkAt(*target, i);
                    Object* loaded = Internals::Loaded(*l);
                    bool hit = loaded ? (loaded->removed_ && loaded->db_ == self && rows.count(loaded->rowid_))
                                      : rows.count(Internals::Row(*l)) > 0;
                    if (!hit) continue;
                    if (f.type == FieldType::List) f.access->ListErase(*target, i);
                    else Internals::SetLink(*l, nullptr);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Transactions

std::vector<int> DatabaseImpl::ChangedFields(const ClassInfo& c, const Object& o) const
{
    std::vector<int> changed;
    if (!o.snapshot_) return changed;
    const auto& fields = c.Fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!fields[i].access->Equal(o, *o.snapshot_)) changed.push_back(int(i));
    return changed;
}

// Writes the changed fields of live records and calls the change hooks, until nothing changes.
// Writes the changed fields of one live record: only its changed columns and changed lists.
void DatabaseImpl::SaveChanged(const ClassInfo& c, Object& o, const std::vector<int>& fields)
{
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
void DatabaseImpl::PrepareQuery(const FieldSet& fields, const std::vector<Cond>& where)
{
    Flush(&fields);
    SyncFullTextFor(where);
}

void DatabaseImpl::Flush(const FieldSet* only)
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
                auto changed = ChangedFields(*c, *o);
                if (!changed.empty()) dirty.push_back({c, std::move(o), std::move(changed)});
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

// Changes made to live records outside a write transaction are refused: they are undone, and
// the error names them.
void DatabaseImpl::CheckUnsavedChanges()
{
    QStringList culprits = lostChanges;
    lostChanges.clear();
    for (auto& [c, map] : live)
        for (auto& [row, weak] : map) {
            auto o = weak.lock();
            if (!o || o->removed_) continue;
            auto changed = ChangedFields(*c, *o);
            if (changed.empty()) continue;
            QStringList names;
            for (int f : changed) names << c->Fields()[f].name;
            culprits << Describe(*c, *o) + " (" + names.join(", ") + ")";
            c->CopyFields(*o->snapshot_, *o);
        }
    if (!culprits.isEmpty())
        throw StoreError("Records were changed outside a write transaction; the changes were undone: " + culprits.join("; "));
}

void DatabaseImpl::Begin(bool wait)
{
    CheckThread();
    if (inTx) throw StoreError("A write transaction is already open on this handle");
    CheckUnsavedChanges();
    (void)wait;
    Exec("BEGIN IMMEDIATE");
    StartTransaction();
}

void DatabaseImpl::StartTransaction()
{
    inTx = true;
    txAdded.clear();
    txRemoved.clear();
    txHeld.clear();
    for (auto& [c, map] : live)
        for (auto& [row, weak] : map)
            if (auto o = weak.lock()) txHeld.push_back(std::move(o));
}

void DatabaseImpl::EndTransaction()
{
    inTx = false;
    txAdded.clear();
    txRemoved.clear();
    auto held = std::move(txHeld);
    txHeld.clear();
    releasingClean = true;   // records nobody else holds go now, saved or reloaded
    held.clear();
    releasingClean = false;
}

bool DatabaseImpl::TryBegin()
{
    CheckThread();
    if (inTx) throw StoreError("A write transaction is already open on this handle");
    CheckUnsavedChanges();
    sqlite3_busy_timeout(db, 0);
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, config.busyTimeoutMs);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return false;
    if (rc != SQLITE_OK) Fail("Cannot begin a write transaction", rc);
    StartTransaction();
    return true;
}

void DatabaseImpl::Commit()
{
    Flush();
    CommitFlushed();
}

// Commits a transaction whose records are saved: the text indexes are brought up to date first.
void DatabaseImpl::CommitFlushed()
{
    SyncFullText();
    int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail("Cannot commit", rc);
    EndTransaction();
}

void DatabaseImpl::Rollback()
{
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    inTx = false;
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

void DatabaseImpl::RefreshAll()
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
                map.erase(o->rowid_);
                o->removed_ = true;
            }
        }
    }
}

bool Database::IsInTransaction() const
{
    d->CheckThread();
    return d->inTx;
}

void Database::Write(const std::function<void()>& body)
{
    d->CheckThread();
    if (d->inTx) {
        body();
        return;
    }
    d->Begin(true);
    try {
        body();
        d->Commit();
    } catch (...) {
        if (d->inTx) d->Rollback();
        throw;
    }
}

void Database::Refresh()
{
    d->CheckThread();
    if (d->inTx) throw StoreError("Refresh inside a write transaction");
    // A change made outside a transaction is refused here too, not silently overwritten.
    d->CheckUnsavedChanges();
    d->RefreshAll();
}

// The bodies travel to the coroutines in shared pointers: g++ 12 destroys twice a by-value
// argument that was a temporary of the caller's co_await expression.
QCoro::Task<void> Database::WriteAsync(std::function<void()> body)
{
    d->CheckThread();
    return WriteAsyncTask(shared_from_this(), std::make_shared<std::function<void()>>(std::move(body)));
}

QCoro::Task<void> Database::WriteAsyncTask(std::shared_ptr<Database> self, std::shared_ptr<std::function<void()>> body)
{
    DatabaseImpl* d = self->d.get();
    if (d->inTx || !HasEventLoop()) {
        self->Write(*body);
        co_return;
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // A transaction of this handle opened while we waited (a nested event loop): the body
        // joins it and leaves its commit to its owner.
        if (d->inTx) {
            (*body)();
            co_return;
        }
        if (d->TryBegin()) break;
        if (waited.elapsed() > d->config.busyTimeoutMs)
            throw StoreError("The write lock of " + d->config.path + " stayed taken by another handle");
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    try {
        (*body)();
        d->Commit();
    } catch (...) {
        if (d->inTx) d->Rollback();
        throw;
    }
}

QCoro::Task<void> Database::WriteOnWorker(std::function<void(Database&)> body)
{
    d->CheckThread();
    if (d->inTx) throw StoreError("A write on a worker thread cannot join this handle's open transaction");
    return WriteOnWorkerTask(shared_from_this(), std::make_shared<std::function<void(Database&)>>(std::move(body)));
}

namespace {
// Changes whenever another connection commits to the file.
std::int64_t DataVersion(DatabaseImpl& d)
{
    auto st = d.Stmt("PRAGMA data_version");
    if (sqlite3_step(st) != SQLITE_ROW) d.Fail("Cannot read the data version");
    return sqlite3_column_int64(st, 0);
}
} // namespace

QCoro::Task<void> Database::WriteOnWorkerTask(std::shared_ptr<Database> self, std::shared_ptr<std::function<void(Database&)>> body)
{
    if (!HasEventLoop()) {
        self->Write([&] { (*body)(*self); });
        co_return;
    }
    FileConfig config = self->d->config;
    config.migration = nullptr;
    config.shouldCompact = nullptr;
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    auto error = std::make_shared<std::exception_ptr>();
    const std::int64_t before = DataVersion(*self->d);
    std::thread([config, body, promise, error] {
        try {
            auto handle = Database::Open(config);
            handle->Write([&] { (*body)(*handle); });
        } catch (...) {
            *error = std::current_exception();
        }
        promise->finish();
    }).detach();
    co_await done;
    // The live records are reloaded only when another handle committed a change meanwhile.
    if (self->d->inTx || DataVersion(*self->d) != before) self->Refresh();
    else self->d->CheckUnsavedChanges();
    if (*error) std::rethrow_exception(*error);
}

// ---------------------------------------------------------------------------------------------
// Queries

namespace {
std::vector<int> MatchFields(const CondNode& n) { return n.fields.empty() ? std::vector<int>{n.field} : n.fields; }
} // namespace

// The index terms of a text match: the literal runs of its pattern (a prefix is one run).
QStringList DatabaseImpl::FullTextTermsOf(const CondNode& n) const
{
    if (n.kind != CondNode::Like && n.kind != CondNode::StartsWith) return {};
    const QString folded = Fold(n.pattern);
    return FullTextTerms(*n.cls, MatchFields(n), n.kind == CondNode::StartsWith ? QStringList{folded} : LiteralRuns(folded));
}

namespace {
// The nodes of a condition, to compile it without index pre-selection (as if already merged).
std::set<const CondNode*> AllNodes(const CondNode& n)
{
    std::set<const CondNode*> out{&n};
    for (const auto& child : n.children) out.merge(AllNodes(*child));
    return out;
}
} // namespace

void DatabaseImpl::Compile(const CondNode& n, const std::string& alias, std::string& out, std::vector<Value>& params, int& depth,
                           const std::set<const CondNode*>* merged) const
{
    auto column = [&](int field) { return alias + "." + Quote(n.cls->Fields()[field].name); };
    const FieldInfo* f = n.field >= 0 ? &n.cls->Fields()[n.field] : nullptr;
    switch (n.kind) {
    case CondNode::Compare:
        out += column(n.field) + " " + n.op + " ?";
        params.push_back(n.value);
        break;
    case CondNode::IsNull:
    case CondNode::NotNull:
        if (f->type == FieldType::List)
            out += std::string(n.kind == CondNode::IsNull ? "NOT " : "") + "EXISTS (SELECT 1 FROM " + ListTable(*n.cls, *f)
                + " WHERE \"owner\" = " + alias + ".\"_id\")";
        else
            out += column(n.field) + (n.kind == CondNode::IsNull ? " IS NULL" : " IS NOT NULL");
        break;
    case CondNode::StartsWith:
    case CondNode::Like: {
        const std::vector<int> fields = MatchFields(n);
        const QString folded = Fold(n.pattern);
        const QString pattern = n.kind == CondNode::StartsWith ? GlobPattern(folded, true) + "*" : GlobPattern(folded, false);
        out += "(";
        // The text index pre-selects the rows; the exact tests decide.
        if (!merged || !merged->count(&n))
            if (const QStringList terms = FullTextTermsOf(n); !terms.isEmpty()) out += FullTextIn(*n.cls, terms, alias, params) + " AND ";
        if (fields.size() > 1) out += "(";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const FieldInfo& fi = n.cls->Fields()[fields[i]];
            if (fi.type != FieldType::Text) throw StoreError("StartsWith and Like apply to texts");
            // "+column": the folded copies have no index to use.
            std::string target = (fi.flags & Search) ? "+" + alias + "." + Quote(FoldedColumn(fi))
                                                     : "till_fold(" + alias + "." + Quote(fi.name) + ")";
            out += (i ? " OR " : "") + target + " GLOB ?";
            params.push_back(Value(pattern));
        }
        if (fields.size() > 1) out += ")";
        out += ")";
        break;
    }
    case CondNode::In:
        if (n.values.empty()) {
            out += "0";
            break;
        }
        out += column(n.field) + " IN (";
        for (std::size_t i = 0; i < n.values.size(); ++i) {
            out += i ? ", ?" : "?";
            params.push_back(n.values[i]);
        }
        out += ")";
        break;
    case CondNode::LinkWhere: {
        const CondNode& child = *n.children.front();
        if (child.cls != f->target()) throw StoreError("The condition on a link must be on the linked class");
        std::string sub = "t" + std::to_string(++depth);
        out += column(n.field) + " IN (SELECT " + sub + ".\"_id\" FROM " + sql.at(child.cls).table + " AS " + sub + " WHERE ";
        Compile(child, sub, out, params, depth);
        out += ")";
        break;
    }
    case CondNode::ListContains:
        out += "EXISTS (SELECT 1 FROM " + ListTable(*n.cls, *f) + " WHERE \"owner\" = " + alias + ".\"_id\" AND \"target\" = ?)";
        params.push_back(n.value);
        break;
    case CondNode::ListAny: {
        const CondNode& child = *n.children.front();
        if (child.cls != f->target()) throw StoreError("The condition on a list must be on the listed class");
        std::string sub = "t" + std::to_string(++depth);
        std::string l = "l" + std::to_string(depth);
        out += "EXISTS (SELECT 1 FROM " + ListTable(*n.cls, *f) + " AS " + l + " JOIN " + sql.at(child.cls).table + " AS " + sub + " ON "
            + sub + ".\"_id\" = " + l + ".\"target\" WHERE " + l + ".\"owner\" = " + alias + ".\"_id\" AND (";
        Compile(child, sub, out, params, depth);
        out += "))";
        break;
    }
    case CondNode::And:
    case CondNode::Or:
        out += "(";
        // Text matches under an OR are never merged into the WHERE clause's index terms, so
        // `merged` only tells them what a negation above them excludes.
        Compile(*n.children[0], alias, out, params, depth, merged);
        out += n.kind == CondNode::And ? " AND " : " OR ";
        Compile(*n.children[1], alias, out, params, depth, merged);
        out += ")";
        break;
    case CondNode::Not: {
        // No index pre-selection under a negation: "NOT (false AND NULL)" would take the
        // records whose text is null, which the plain test leaves out.
        const std::set<const CondNode*> everything = AllNodes(*n.children[0]);
        out += "NOT (";
        Compile(*n.children[0], alias, out, params, depth, &everything);
        out += ")";
        break;
    }
    }
}

namespace {
// The text matches that every record of a WHERE clause must pass: its conditions and the parts
// of their AND chains.
void RequiredMatches(const CondNode& n, std::vector<const CondNode*>& out)
{
    if (n.kind == CondNode::Like || n.kind == CondNode::StartsWith) out.push_back(&n);
    else if (n.kind == CondNode::And)
        for (const auto& child : n.children) RequiredMatches(*child, out);
}
} // namespace

std::string DatabaseImpl::WhereSql(const ClassInfo& c, const std::vector<Cond>& where, std::vector<Value>& params) const
{
    if (where.empty()) return {};
    std::string out = " WHERE ";
    // Several required text matches on the indexed fields ask the index once for all their
    // terms, so that it hands over only the rows that can pass them all.
    std::vector<const CondNode*> required;
    for (const auto& w : where)
        if (w.Class() == &c) RequiredMatches(w.Node(), required);
    std::set<const CondNode*> merged;
    QStringList terms;
    for (const CondNode* n : required) {
        if (n->cls != &c) continue;
        const QStringList own = FullTextTermsOf(*n);
        if (own.isEmpty()) continue;
        merged.insert(n);
        for (const QString& t : own)
            if (!terms.contains(t)) terms << t;
    }
    if (merged.size() > 1) out += FullTextIn(c, terms, "t0", params) + " AND ";
    else merged.clear();
    int depth = 0;
    for (std::size_t i = 0; i < where.size(); ++i) {
        if (where[i].Class() != &c) throw StoreError("A condition on " + where[i].Class()->Name() + " was used in a query of " + c.Name());
        if (i) out += " AND ";
        Compile(where[i].Node(), "t0", out, params, depth, &merged);
    }
    return out;
}

void QueryBase::AddWhere(const Cond& c) { where_.push_back(c); }

namespace {
void CollectFields(const CondNode& n, FieldSet& out)
{
    if (n.cls && n.field >= 0) {
        auto& v = out[n.cls];
        if (std::find(v.begin(), v.end(), n.field) == v.end()) v.push_back(n.field);
        for (int f : n.fields)
            if (std::find(v.begin(), v.end(), f) == v.end()) v.push_back(f);
    }
    for (const auto& child : n.children) CollectFields(*child, out);
}
} // namespace

// What a query reads of the live records: the fields of its conditions and its sort keys.
FieldSet QueryFields(const ClassInfo& c, const std::vector<Cond>& where, const std::vector<std::pair<int, bool>>& order, int extra = -1)
{
    FieldSet out;
    for (const auto& w : where) CollectFields(w.Node(), out);
    auto add = [&](int f) {
        auto& v = out[&c];
        if (std::find(v.begin(), v.end(), f) == v.end()) v.push_back(f);
    };
    for (const auto& [f, ascending] : order) add(f);
    if (extra >= 0) add(extra);
    return out;
}

std::vector<std::shared_ptr<Object>> QueryBase::Run(std::int64_t limit, std::int64_t offset) const
{
    DatabaseImpl& d = *db_->d;
    d.CheckThread();
    if (d.inTx) {
        FieldSet fields = QueryFields(*cls_, where_, order_);
        d.PrepareQuery(fields, where_);
    }
    const auto& s = d.sql.at(cls_);
    std::vector<Value> params;
    std::string text = "SELECT ";
    {
        // the selected columns, qualified
        std::string cols = "t0.\"_id\"";
        for (int f : s.columnFields) cols += ", t0." + Quote(cls_->Fields()[f].name);
        text += cols;
    }
    text += " FROM " + s.table + " AS t0" + d.WhereSql(*cls_, where_, params) + " ORDER BY ";
    for (const auto& [field, ascending] : order_) {
        const FieldInfo& f = cls_->Fields()[field];
        if (f.type == FieldType::List) throw StoreError("A query cannot be ordered by a list");
        text += "t0." + Quote(f.name) + (ascending ? " ASC, " : " DESC, ");
    }
    text += "t0.\"_id\"";
    if (limit >= 0 || offset > 0) text += " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
    std::vector<std::shared_ptr<Object>> result;
    std::vector<std::shared_ptr<Object>> fresh;
    {
        auto st = d.Stmt(text);
        for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
        int rc;
        DatabaseImpl::TextCache texts;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) result.push_back(d.Materialize(*cls_, st, &fresh, &texts));
        if (rc != SQLITE_DONE) d.Fail("A query of " + cls_->Name() + " failed", rc);
    }
    d.FinishFresh(*cls_, fresh);
    return result;
}

std::size_t QueryBase::Count() const
{
    DatabaseImpl& d = *db_->d;
    d.CheckThread();
    if (d.inTx) {
        FieldSet fields = QueryFields(*cls_, where_, {});
        d.PrepareQuery(fields, where_);
    }
    std::vector<Value> params;
    std::string text = "SELECT COUNT(*) FROM " + d.sql.at(cls_).table + " AS t0" + d.WhereSql(*cls_, where_, params);
    auto st = d.Stmt(text);
    for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
    if (sqlite3_step(st) != SQLITE_ROW) d.Fail("A count of " + cls_->Name() + " failed");
    return std::size_t(sqlite3_column_int64(st, 0));
}

Value QueryBase::MaxOf(int field) const
{
    DatabaseImpl& d = *db_->d;
    d.CheckThread();
    if (d.inTx) {
        FieldSet fields = QueryFields(*cls_, where_, {}, field);
        d.PrepareQuery(fields, where_);
    }
    const FieldInfo& f = cls_->Fields()[field];
    if (f.IsLinkOrList()) throw StoreError("Max applies to values, not to links");
    std::vector<Value> params;
    std::string text = "SELECT MAX(t0." + Quote(f.name) + ") FROM " + d.sql.at(cls_).table + " AS t0" + d.WhereSql(*cls_, where_, params);
    auto st = d.Stmt(text);
    for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
    if (sqlite3_step(st) != SQLITE_ROW) d.Fail("A maximum of " + cls_->Name() + " failed");
    switch (sqlite3_column_type(st, 0)) {
    case SQLITE_INTEGER: return Value(std::int64_t(sqlite3_column_int64(st, 0)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(st, 0));
    case SQLITE_TEXT: return Value(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0)));
    default: return Value();
    }
}

std::size_t QueryBase::Remove() const
{
    DatabaseImpl& d = *db_->d;
    d.RequireWrite("Remove");
    FieldSet fields = QueryFields(*cls_, where_, {});
    d.PrepareQuery(fields, where_);
    std::vector<Value> params;
    d.Exec("CREATE TEMP TABLE IF NOT EXISTS \"__rm\" (\"id\" INTEGER PRIMARY KEY)");
    d.Exec("DELETE FROM temp.\"__rm\"");
    {
        std::string text = "INSERT INTO temp.\"__rm\" (\"id\") SELECT t0.\"_id\" FROM " + d.sql.at(cls_).table + " AS t0"
            + d.WhereSql(*cls_, where_, params);
        auto st = d.Stmt(text);
        for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
        d.StepDone(st, "Cannot remove records");
    }
    return d.RemoveStaged(*cls_);
}

} // namespace Store
