// How commits reach the disk: a relaxed write is committed and seen without a sync of the log,
// every other write syncs it (the relaxed commits before it with it), also after a relaxed
// write that failed. The syncs are counted by a file layer put in front of SQLite's own.
#include "TestRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace {

// Counts the syncs of the write-ahead logs opened while it is SQLite's default file layer.
struct CountingFile {
    sqlite3_file base;
    bool log;
    bool main;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

int g_logSyncs = 0;
int g_fileSyncs = 0; // of the database files: a checkpoint
sqlite3_vfs* g_real = nullptr;

CountingFile* Of(sqlite3_file* f)
{
    return reinterpret_cast<CountingFile*>(f);
}

int Close(sqlite3_file* f)
{
    return Of(f)->real()->pMethods->xClose(Of(f)->real());
}
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at)
{
    return Of(f)->real()->pMethods->xRead(Of(f)->real(), p, n, at);
}
int WriteFile(sqlite3_file* f, const void* p, int n, sqlite3_int64 at)
{
    return Of(f)->real()->pMethods->xWrite(Of(f)->real(), p, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size)
{
    return Of(f)->real()->pMethods->xTruncate(Of(f)->real(), size);
}
int Sync(sqlite3_file* f, int flags)
{
    if (Of(f)->log) ++g_logSyncs;
    if (Of(f)->main) ++g_fileSyncs;
    return Of(f)->real()->pMethods->xSync(Of(f)->real(), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return Of(f)->real()->pMethods->xFileSize(Of(f)->real(), size);
}
int Lock(sqlite3_file* f, int level)
{
    return Of(f)->real()->pMethods->xLock(Of(f)->real(), level);
}
int Unlock(sqlite3_file* f, int level)
{
    return Of(f)->real()->pMethods->xUnlock(Of(f)->real(), level);
}
int CheckReservedLock(sqlite3_file* f, int* out)
{
    return Of(f)->real()->pMethods->xCheckReservedLock(Of(f)->real(), out);
}
int FileControl(sqlite3_file* f, int op, void* arg)
{
    return Of(f)->real()->pMethods->xFileControl(Of(f)->real(), op, arg);
}
int SectorSize(sqlite3_file* f)
{
    return Of(f)->real()->pMethods->xSectorSize(Of(f)->real());
}
int DeviceCharacteristics(sqlite3_file* f)
{
    return Of(f)->real()->pMethods->xDeviceCharacteristics(Of(f)->real());
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p)
{
    return Of(f)->real()->pMethods->xShmMap(Of(f)->real(), region, size, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return Of(f)->real()->pMethods->xShmLock(Of(f)->real(), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f)
{
    Of(f)->real()->pMethods->xShmBarrier(Of(f)->real());
}
int ShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return Of(f)->real()->pMethods->xShmUnmap(Of(f)->real(), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p)
{
    return Of(f)->real()->pMethods->xFetch(Of(f)->real(), at, n, p);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p)
{
    return Of(f)->real()->pMethods->xUnfetch(Of(f)->real(), at, p);
}

const sqlite3_io_methods kMethods = {3,         Close,     Read,        WriteFile,         Truncate,    Sync,
                                     FileSize,  Lock,      Unlock,      CheckReservedLock, FileControl, SectorSize,
                                     DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch};

int OpenFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = Of(f);
    std::memset(file, 0, sizeof(CountingFile));
    file->log = (flags & SQLITE_OPEN_WAL) != 0;
    file->main = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = g_real->xOpen(g_real, name, file->real(), flags, outFlags);
    // The methods are ours only once the real file is open: its close is then called through them.
    if (file->real()->pMethods) file->base.pMethods = &kMethods;
    return rc;
}

// SQLite's default file layer with the log syncs counted, the default while it lives.
class CountingVfs {
public:
    CountingVfs()
    {
        g_real = sqlite3_vfs_find(nullptr);
        vfs_ = *g_real;
        vfs_.zName = "till-counting";
        vfs_.szOsFile = int(sizeof(CountingFile)) + g_real->szOsFile;
        vfs_.xOpen = OpenFile;
        vfs_.pAppData = nullptr;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~CountingVfs()
    {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(g_real, 1);
    }

private:
    sqlite3_vfs vfs_{};
};

std::shared_ptr<Tag> NewTag(const char* id, const char* name)
{
    auto tag = std::make_shared<Tag>();
    tag->Id = id;
    tag->Name = name;
    return tag;
}

TEST(DurabilityTest, OnlyARelaxedWriteCommitsWithoutASync)
{
    CountingVfs counting;
    TempFolder folder;
    auto db = Store::Database::Open(TestConfig(folder.File("durability.db")));
    const auto syncsOf = [&](Store::Durability durability, const std::function<void()>& body) {
        const int before = g_logSyncs;
        db->Write(body, durability);
        return g_logSyncs - before;
    };

    // Committed and seen by another handle, without a sync of the log.
    EXPECT_EQ(syncsOf(Store::Durability::Relaxed, [&] { db->Add(NewTag("a", "relaxed")); }), 0);
    EXPECT_EQ(Store::Database::Open(TestConfig(folder.File("durability.db")))->Find<Tag>("a")->Name, "relaxed");
    // The next durable commit syncs the log, the relaxed commit's frames with it.
    EXPECT_GE(syncsOf(Store::Durability::Full, [&] { db->Add(NewTag("b", "full")); }), 1);

    // A relaxed write that fails rolls back; the handle is durable again after it.
    EXPECT_THROW(db->Write(
                     [&] {
                         db->Add(NewTag("c", "failed"));
                         throw std::runtime_error("failed page");
                     },
                     Store::Durability::Relaxed),
                 std::runtime_error);
    EXPECT_EQ(db->Find<Tag>("c"), nullptr);
    EXPECT_GE(syncsOf(Store::Durability::Full, [&] { db->Add(NewTag("d", "full")); }), 1);

    // A write nested in a relaxed one joins it; the commits around it keep their own durability.
    EXPECT_EQ(syncsOf(Store::Durability::Relaxed,
                      [&] {
                          db->Write([&] { db->Add(NewTag("e", "nested")); });
                          db->Add(NewTag("f", "relaxed"));
                      }),
              0);
    EXPECT_NE(db->Find<Tag>("e"), nullptr);
    EXPECT_GE(syncsOf(Store::Durability::Full, [&] { db->Find<Tag>("e")->Name = "changed"; }), 1);

    // A durable write's own commit syncs, with or without relaxed commits before it.
    EXPECT_GE(syncsOf(Store::Durability::Full, [&] { db->Find<Tag>("f")->Name = "changed"; }), 1);
    db.reset();
    EXPECT_EQ(Store::Database::Open(TestConfig(folder.File("durability.db")))->All<Tag>().Count(), 5u);
}

// The pages of a download write several thousand pages of log without a checkpoint (which
// would sync the log and the file); readers see each page once committed, and the durable
// commit at the end checkpoints.
TEST(DurabilityTest, RelaxedWritesLeaveTheCheckpointToADurableOne)
{
    CountingVfs counting;
    TempFolder folder;
    const QString path = folder.File("durability.db");
    auto db = Store::Database::Open(TestConfig(path));
    auto reader = Store::Database::Open(TestConfig(path));
    const QString name(400, u'x');
    const int logSyncs = g_logSyncs, fileSyncs = g_fileSyncs;
    int count = 0;
    for (int page = 0; page < 30; ++page) {
        db->Write(
            [&] {
                for (int i = 0; i < 500; ++i, ++count) {
                    Tag tag;
                    tag.Id = QString::number(count);
                    tag.Name = name + tag.Id;
                    db->Put(tag);
                }
            },
            Store::Durability::Relaxed);
        EXPECT_EQ(reader->All<Tag>().Count(), std::size_t(count));
    }
    EXPECT_EQ(g_logSyncs - logSyncs, 0);
    EXPECT_EQ(g_fileSyncs - fileSyncs, 0);
    db->Write([&] { db->Add(NewTag("last", "full")); });
    EXPECT_GE(g_logSyncs - logSyncs, 1);
    EXPECT_GE(g_fileSyncs - fileSyncs, 1);
    db.reset();
    reader.reset();
    EXPECT_EQ(Store::Database::Open(TestConfig(path))->All<Tag>().Count(), std::size_t(count + 1));
}

} // namespace

// The mark of what a handle has seen written: unchanged while nothing is written to the file,
// changed by the handle's own rows (also rolled back ones) and by another handle's commit.
TEST(DurabilityTest, TheWriteMarkChangesWithEveryWriteToTheFile)
{
    TempFolder folder;
    auto db = Store::Database::Open(TestConfig(folder.File("marks.db")));
    auto other = Store::Database::Open(TestConfig(folder.File("marks.db")));
    db->Write([&] { db->Add(NewTag("a", "first")); });
    auto mark = db->WritesSeen();
    db->Write([] {});
    EXPECT_EQ(db->Find<Tag>("a")->Name, "first");
    EXPECT_EQ(db->WritesSeen(), mark); // an empty write and a read leave it
    const std::function<void()> writes[] = {
        [&] { db->Write([&] { db->Find<Tag>("a")->Name = "own"; }); },
        [&] {
            EXPECT_THROW(db->Write([&] {
                db->Add(NewTag("b", "rolled back"));
                throw std::runtime_error("failed");
            }),
                         std::runtime_error);
        },
        [&] { other->Write([&] { other->Add(NewTag("c", "other")); }); },
    };
    for (std::size_t i = 0; i < std::size(writes); ++i) {
        writes[i]();
        const auto now = db->WritesSeen();
        EXPECT_NE(now, mark) << i;
        mark = now;
    }
}
