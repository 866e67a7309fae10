// Opening a handle, and the handle's entry points for writes, finds and removals.
#include "DatabaseImpl.h"

#include "PrivateFiles.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <mutex>

namespace Store {

namespace {

// Handles open in this process: a file is compacted only when it has none, and a handle that
// commits has the others of its thread and file read the lists they left in the store first.
// Never destroyed, so that handles kept in statics can still close after main() returns.
std::mutex& RegistryMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::vector<DatabaseImpl*>& HandleList()
{
    static auto* handles = new std::vector<DatabaseImpl*>;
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

// SQLite keeps memory statistics (which nothing here reads) by taking a process-wide mutex at
// every allocation and free: about a tenth of writing a downloaded row. They can only be turned
// off before the library initializes, hence when this library is loaded, before main().
[[maybe_unused]] const bool kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

bool HasEventLoop()
{
    return QCoreApplication::instance() && QThread::currentThread()->eventDispatcher() != nullptr;
}

} // namespace

void RegisterFunctions(sqlite3* db)
{
    sqlite3_create_function_v2(db, "till_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FoldFunction, nullptr,
                               nullptr, nullptr);
    RegisterAggregates(db);
    RegisterListPlaces(db);
}

// ---------------------------------------------------------------------------------------------
// Opening

Database::Database() : d(std::make_unique<DatabaseImpl>()) {}

Database::~Database()
{
    if (d->workerTail.joinable()) {
        if (d->workerTail.get_id() == std::this_thread::get_id()) d->workerTail.detach();
        else d->workerTail.join();
    }
    // Lists still in the store keep what they would have shown.
    try {
        d->LoadAllStoredLists();
    } catch (...) {
        // Closed on another thread or a broken file: those lists are plain and empty.
    }
    for (auto& [c, map] : d->live)
        for (auto& [row, weak] : map)
            if (auto o = weak.lock()) {
                o->db_ = nullptr;
                o->snapshot_.reset();
            }
    if (d->registered) {
        std::lock_guard lock(RegistryMutex());
        auto& list = HandleList();
        list.erase(std::remove(list.begin(), list.end(), d.get()), list.end());
    }
}

const FileConfig& Database::Config() const
{
    return d->config;
}
std::uint64_t Database::SchemaVersion() const
{
    return d->version;
}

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
    // The file and its side files are readable by their owner only (an earlier file is
    // tightened); a missing folder is made the same way.
    if (!exists) PrivateFiles::CreateFolder(QFileInfo(d.canonicalPath).absolutePath());
    PrivateFiles::PrepareDatabase(config.path);
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (exists ? 0 : SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(QFile::encodeName(config.path).constData(), &d.db, flags, nullptr);
    if (rc != SQLITE_OK) d.Fail("Cannot open the store file", rc);
    sqlite3_extended_result_codes(d.db, 1);
    sqlite3_busy_timeout(d.db, config.busyTimeoutMs);
    // Plans never depend on bound values: a statement is not prepared again at each new
    // pattern of a text match.
    sqlite3_db_config(d.db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
    RegisterFunctions(d.db);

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
                if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "__store_meta")
                    hasMeta = true;
            }
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE) d.Fail("The file is not a store file or cannot be read", rc);
        }
        if (!hasMeta && tableCount > 0)
            throw StoreError("The file " + config.path + " is not a store file (it has no schema version)");
        if (hasMeta) {
            auto st = d.Stmt(std::string("SELECT \"value\" FROM ") + kMeta + " WHERE \"key\" = 'schemaVersion'");
            if (sqlite3_step(st) != SQLITE_ROW)
                throw StoreError("The store file " + config.path + " has no schema version");
            fileVersion = static_cast<std::uint64_t>(sqlite3_column_int64(st, 0));
            if (fileVersion > config.schemaVersion)
                throw StoreError(QString("The store file %1 has the schema version %2, newer than this program's %3")
                                     .arg(config.path)
                                     .arg(fileVersion)
                                     .arg(config.schemaVersion));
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
    // Removed rows are overwritten, not only unlinked: the hashes of sign-in codes a download
    // replaces must not stay readable in free pages, whatever the system SQLite's default.
    d.Exec("PRAGMA secure_delete = ON");

    {
        std::lock_guard lock(RegistryMutex());
        const auto& open = HandleList();
        const bool alone = std::none_of(open.begin(), open.end(),
                                        [&](const DatabaseImpl* h) { return h->canonicalPath == d.canonicalPath; });
        if (alone && hasMeta && config.shouldCompact) {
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
                    throw StoreError(QString("The store file cannot be compacted: ") + e.what());
                }
            }
        }
        d.registered = true;
        HandleList().push_back(&d);
    }

    // A file at the program's version and schema opens without writing.
    const bool tablesCurrent = hasMeta && fileVersion == config.schemaVersion && d.TablesAreCurrent();
    const Schema::Indexes indexes = tablesCurrent ? d.IndexesPresent() : Schema::Indexes::KeyMissing;
    if (tablesCurrent && indexes != Schema::Indexes::KeyMissing) {
        d.version = fileVersion;
        // Indexes left for the end of a first download that did not reach it are made (also
        // while that download goes on elsewhere: it then writes its rows through them), and rows
        // that a program without the text indexes changed are worked into them.
        if (indexes == Schema::Indexes::OthersMissing || d.FullTextQueued()) {
            d.Exec("BEGIN IMMEDIATE");
            d.StartTransaction();
            try {
                if (indexes == Schema::Indexes::OthersMissing)
                    for (const ClassInfo* c : config.classes) d.CreateIndexes(*c);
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
            d.CreateAll();
            d.WriteVersion(config.schemaVersion);
        } else {
            d.version = fileVersion;
            DatabaseImpl* impl = &d;
            d.Evolve(fileVersion, [impl, fileVersion] { impl->Migrate(fileVersion); });
            if (fileVersion != config.schemaVersion) d.WriteVersion(config.schemaVersion);
        }
        d.Commit();
    } catch (const std::exception& e) {
        d.Rollback();
        throw StoreError(
            QString("The store file %1 cannot be opened: %2").arg(config.path, QString::fromUtf8(e.what())));
    }
    return h;
}

void DatabaseImpl::Migrate(std::uint64_t oldVersion)
{
    TILL_ASSERT(migrating && inTx, "the migration callback runs inside the opening's write transaction");
    Migration m(*self, oldVersion);
    config.migration(m, oldVersion);
    Flush();
}

const ClassInfo& Database::ClassNamed(const QString& name) const
{
    auto it = d->classesByName.find(name);
    if (it == d->classesByName.end()) throw StoreError("The store has no class named " + name);
    return *it->second;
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

void Database::LeaveTextIndexesForLater()
{
    d->CheckThread();
    TILL_ASSERT(d->inTx, "the text indexes are left for later by a write transaction");
    d->fullTextLater = true;
}

void Database::LeaveIndexesForLater(const ClassInfo& c)
{
    d->RequireWrite("Leaving indexes for later");
    if (!d->sql.count(&c)) throw StoreError(c.Name() + " is not a class of this file");
    d->DropIndexesWhileEmpty(c);
}

void Database::MakeIndexes(const ClassInfo& c)
{
    d->RequireWrite("Making indexes");
    if (!d->sql.count(&c)) throw StoreError(c.Name() + " is not a class of this file");
    d->CreateIndexes(c);
}

bool Database::IsInTransaction() const
{
    d->CheckThread();
    return d->inTx;
}

void Database::AfterCommit(std::function<void()> f)
{
    d->CheckThread();
    if (!d->inTx) {
        f();
        return;
    }
    d->afterCommit.push_back(std::move(f));
}

void Database::Write(const std::function<void()>& body, Durability durability)
{
    d->CheckThread();
    if (d->inTx) {
        d->Nested(body);
        return;
    }
    d->Begin(durability == Durability::Relaxed);
    try {
        body();
        d->RequireNotLost();
        d->Commit();
    } catch (...) {
        if (d->inTx) d->Rollback();
        d->txLost = false;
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
            d->Nested(*body);
            co_return;
        }
        if (d->TryBegin()) break;
        if (waited.elapsed() > d->config.busyTimeoutMs)
            throw StoreError("The write lock of " + d->config.path + " stayed taken by another handle");
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    try {
        (*body)();
        d->RequireNotLost();
        d->Commit();
    } catch (...) {
        if (d->inTx) d->Rollback();
        d->txLost = false;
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

Database::WriteMark Database::WritesSeen()
{
    d->CheckThread();
    return {DataVersion(*d), sqlite3_total_changes64(d->db)};
}

QCoro::Task<void> Database::WriteOnWorkerTask(std::shared_ptr<Database> self,
                                              std::shared_ptr<std::function<void(Database&)>> body)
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
    // The commit of a large worker write can leave a log of tens of megabytes: the worker
    // checkpoints it once the caller has resumed, rather than inside the commit. The commit
    // itself syncs as any other.
    std::thread previous = std::move(self->d->workerTail);
    self->d->workerTail = std::thread([config, body, promise, error, previous = std::move(previous)]() mutable {
        std::shared_ptr<Database> handle;
        bool committed = false;
        try {
            handle = Database::Open(config);
            handle->d->Exec("PRAGMA wal_autocheckpoint = 0");
            handle->Write([&] { (*body)(*handle); });
            committed = true;
        } catch (...) {
            *error = std::current_exception();
        }
        // What the body holds is released by the caller's thread.
        body.reset();
        promise->finish();
        promise.reset();
        // The previous worker's tail ends first: the handle's close waits for the last one only.
        if (previous.joinable()) previous.join();
        // Passive: it never waits for the handles that read or write meanwhile (nor blocks
        // them); what it leaves, their own commits checkpoint later.
        if (committed) sqlite3_wal_checkpoint_v2(handle->d->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        handle.reset();
    });
    co_await done;
    // The live records are reloaded only when another handle committed a change meanwhile.
    if (self->d->inTx || DataVersion(*self->d) != before) self->Refresh();
    else self->d->CheckUnsavedChanges();
    if (*error) std::rethrow_exception(*error);
}

void IdentityMap::LoadOtherHandlesLists()
{
    const auto& me = static_cast<const DatabaseImpl&>(*this);
    // Held throughout: no handle of the list closes meanwhile.
    std::lock_guard lock(RegistryMutex());
    for (DatabaseImpl* h : HandleList()) {
        if (h == &me || h->thread != thread || h->canonicalPath != me.canonicalPath) continue;
        try {
            h->LoadAllStoredLists();
        } catch (const StoreError&) {
            // That handle cannot read now: its lists show the file as it is when first used.
        }
    }
}

} // namespace Store
