// Opening files: versions, refusals that leave the file untouched, migrations, compaction and
// crash safety.
#include "TestRecords.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>

using Store::Field;

namespace {

// The schema of version 1 of the migrated class.
struct LineV1 : Store::Object {
    // Carried over as Line::Id by the migration callback. The two names differ, so the store does
    // not pair them by itself.
    QString LineId;
    QString TicketEntryNo;
    QString Kept;
    // MakeV1File stores 7 here, so a migration that reads the old value can be told from one that
    // gets the default 0.
    int Removed = 0;
    static const Store::ClassInfo& Class()
    {
        // clang-format off
        static const Store::ClassInfo info = Store::ClassBuilder<LineV1>("Line")
                                                 .Key(&LineV1::LineId, "LineId")
                                                 .Field(&LineV1::TicketEntryNo, "TicketEntryNo")
                                                 .Field(&LineV1::Kept, "Kept")
                                                 .Field(&LineV1::Removed, "Removed")
                                                 .Build();
        // clang-format on
        return info;
    }
};
// Has no key, just one plain field. V1 lists it and V2 does not, so opening at version 2 drops its
// table, while a migration can still read its records through Old("Gone").
struct Gone : Store::Object {
    QString Code;
    static const Store::ClassInfo& Class()
    {
        static const Store::ClassInfo info = Store::ClassBuilder<Gone>("Gone").Field(&Gone::Code, "Code").Build();
        return info;
    }
};
// Version 2: LineId became Id (the key), TicketEntryNo became ReceiptNo, Removed is gone, Added
// and AddedText are new, Kept is now searchable; the class Gone is dropped.
struct Line : Store::Object {
    // Null in every record when the migration starts, because no version 1 field had this name.
    // The callback has to give each record its own value before it returns.
    QString Id;
    QString ReceiptNo;
    QString Kept;
    int Added = 0;
    QString AddedText;
    static const Store::ClassInfo& Class()
    {
        // clang-format off
        static const Store::ClassInfo info = Store::ClassBuilder<Line>("Line")
                                                 .Key(&Line::Id, "Id")
                                                 .Field(&Line::ReceiptNo, "ReceiptNo")
                                                 .Field(&Line::Kept, "Kept", {}, Store::Search)
                                                 .Field(&Line::Added, "Added")
                                                 .Field(&Line::AddedText, "AddedText")
                                                 .Build();
        // clang-format on
        return info;
    }
};

Store::FileConfig V1(const QString& path)
{
    Store::FileConfig c;
    c.path = path;
    c.schemaVersion = 1;
    c.classes = Store::Classes<Tag, LineV1, Gone>();
    return c;
}
// Sets no migration. The tests put their callback on the returned copy before they open the file
// with it.
Store::FileConfig V2(const QString& path)
{
    Store::FileConfig c;
    c.path = path;
    c.schemaVersion = 2;
    c.classes = Store::Classes<Tag, Line>();
    return c;
}

// Reads the main file alone, without a -wal file beside it, so the tests call it once the handles
// on that file are closed.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QStringList Columns(const QString& path, const char* table)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (std::string("PRAGMA table_info(\"") + table + "\")").c_str(), -1, &st, nullptr);
    QStringList cols;
    while (sqlite3_step(st) == SQLITE_ROW)
        cols << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return cols;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and a
// path where no file exists yet.
class FileTest : public ::testing::Test {
protected:
    // Leaves a version 1 file with the lines L0 to L2, one Gone and one Tag. The handle is local
    // and closes on return, so the next opening meets a file that nobody holds.
    void MakeV1File()
    {
        auto db = Store::Database::Open(V1(path));
        db->Write([&] {
            for (int i = 0; i < 3; ++i) {
                auto l = std::make_shared<LineV1>();
                l->LineId = QString("L%1").arg(i);
                l->TicketEntryNo = QString("T%1").arg(i);
                // The accented capital matters: after the migration the record is searched as
                // "élan 1", which finds it only if the new search data was built from the old text
                // and folds its case.
                l->Kept = QString::fromUtf8("Élan %1").arg(i);
                l->Removed = 7;
                db->Add(l);
            }
            auto g = std::make_shared<Gone>();
            g->Code = "old";
            db->Add(g);
            auto t = std::make_shared<Tag>();
            t->Id = "t";
            db->Add(t);
        });
    }
    // Declared before path, whose initializer calls File() on it; members are initialized in the
    // order of their declaration.
    TempFolder folder;
    QString path = folder.File("file.db");
};

// Runs one migration from version 1 to 2 and checks both sides of it: what the callback sees
// through Old() and New(), then what the opened database and the raw table layout hold afterwards.
TEST_F(FileTest, AMigrationReadsTheOldRecordsByClassAndFieldName)
{
    MakeV1File();
    int calls = 0;
    auto config = V2(path);
    config.migration = [&](Store::Migration& m, std::uint64_t oldVersion) {
        ++calls;
        EXPECT_EQ(oldVersion, 1u);
        EXPECT_EQ(m.OldVersion(), 1u);
        // Gone is not among the classes of V2, yet its records are readable for as long as the
        // callback runs.
        EXPECT_EQ(m.Old("Gone").At(0).Text("Code"), "old");
        // A field name the old class does not have is an error, not an empty value, so a misspelt
        // name in a migration cannot pass for missing data.
        EXPECT_THROW(m.Old("Line").At(0).Get("Nope"), Store::StoreError);
        auto old = m.Old("Line");
        EXPECT_TRUE(old.FieldNames().contains("TicketEntryNo"));
        // Pair the records by position, as the till's migrations do.
        for (std::size_t i = 0; i < m.New().All<Line>().Count(); ++i) {
            // New and old records stand in the same order, so index i is the same record on both
            // sides: for i = 2 the new line gets Id "L2" and ReceiptNo "T2".
            auto line = m.New().All<Line>().At(i);
            EXPECT_EQ(line->Added, 0); // added fields hold their defaults
            EXPECT_TRUE(line->AddedText.isNull());
            EXPECT_TRUE(line->Id.isNull());
            // Until this runs for all three lines, several of them share the null key. Uniqueness
            // therefore cannot be demanded during the callback, only after it.
            line->Id = old.At(i).Text("LineId");
            line->ReceiptNo = old.At(i).Text("TicketEntryNo");
            // The new class has no such field, so the old record is the one place where the value
            // can still be read.
            EXPECT_EQ(old.At(i).Int("Removed"), 7);
        }
    };
    auto db = Store::Database::Open(config);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(db->SchemaVersion(), 2u);
    auto lines = db->All<Line>().ToList();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]->Id, "L2");
    EXPECT_EQ(lines[2]->ReceiptNo, "T2");
    EXPECT_EQ(lines[2]->Kept, QString::fromUtf8("Élan 2")); // kept, and searchable now
    // Finds a record whose text was written before the field was searchable, so the migration must
    // have filled the search data for existing rows too.
    EXPECT_EQ(db->All<Line>().Where(Field(&Line::Kept).StartsWith(QString::fromUtf8("élan 1"))).First()->Id, "L1");
    EXPECT_EQ(db->Find<Line>("L1")->ReceiptNo, "T1");
    EXPECT_NE(db->Find<Tag>("t"), nullptr);
    // Closes the store's handle before the table layout is read through a separate SQLite
    // connection.
    db.reset();
    EXPECT_FALSE(Columns(path, "Line").contains("Removed"));
    EXPECT_TRUE(Columns(path, "Gone").isEmpty());
    // At the current version no callback runs.
    Store::Database::Open(config);
    EXPECT_EQ(calls, 1);
}

// Covers two ways to fail: a callback that returns normally but leaves invalid data, and one that
// throws. Either way Open must throw and undo all of it, the dropped class included.
TEST_F(FileTest, AFailedMigrationLeavesTheOldFile)
{
    MakeV1File();
    auto config = V2(path);
    config.migration = [](Store::Migration& m, std::uint64_t) {
        for (auto& line : m.New().All<Line>().ToList()) line->Id = "same"; // a broken key
    };
    try {
        Store::Database::Open(config);
        FAIL() << "a duplicate key was accepted";
    } catch (const Store::StoreError& e) {
        // The count of 3 shows that the keys are checked after the callback has changed all the
        // lines, not at the second assignment.
        EXPECT_NE(std::string(e.what()).find("Line: the key 'same' is held by 3 records"), std::string::npos)
            << e.what();
    }
    // The callback throws a plain std::runtime_error, but the caller of Open gets a StoreError, so
    // callers have one type to catch.
    config.migration = [](Store::Migration&, std::uint64_t) { throw std::runtime_error("callback failed"); };
    EXPECT_THROW(Store::Database::Open(config), Store::StoreError);
    // Nothing changed: version 1 opens with its data.
    auto db = Store::Database::Open(V1(path));
    EXPECT_EQ(db->SchemaVersion(), 1u);
    EXPECT_EQ(db->Find<LineV1>("L1")->TicketEntryNo, "T1");
    EXPECT_EQ(db->All<Gone>().Count(), 1u);
}

// Builds the old layout by removing the offset columns from a current file, then follows one value
// through two migrations: first without an offset, then with one.
TEST_F(FileTest, DateTimesWrittenWithoutTheirOffsetAreReadInUtc)
{
    // A file of the layout that kept date-times as UTC milliseconds only.
    {
        auto db = Store::Database::Open(TestConfig(path));
        db->Write([&] {
            auto p = std::make_shared<Product>();
            p->Id = "old";
            db->Add(p);
        });
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // 1719829815250 is in milliseconds since 1970 and stands for 2024-07-01 10:30:15.250 UTC,
        // the same moment as stored below.
        EXPECT_EQ(sqlite3_exec(db,
                               "ALTER TABLE \"Product\" DROP COLUMN \"ModifiedAt__offset\";"
                               "ALTER TABLE \"Product\" DROP COLUMN \"ValidFrom__offset\";"
                               "UPDATE \"Product\" SET \"ModifiedAt\" = 1719829815250",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const QDateTime stored(QDate(2024, 7, 1), QTime(10, 30, 15, 250), Qt::UTC);
    // The higher version makes the callback run, so the value is checked as a migration reads it
    // as well as in the opened database.
    auto config = TestConfig(path, 2);
    QDateTime seenByMigration;
    config.migration = [&](Store::Migration& m, std::uint64_t) {
        seenByMigration = m.Old("Product").At(0).DateTime("ModifiedAt");
    };
    {
        auto db = Store::Database::Open(config);
        EXPECT_EQ(seenByMigration, stored);
        // Comparing two QDateTime values compares the moments they stand for, so the time spec
        // needs a check of its own.
        EXPECT_EQ(seenByMigration.timeSpec(), Qt::UTC);
        auto p = db->Find<Product>("old");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->ModifiedAt, stored);
        EXPECT_EQ(p->ModifiedAt.timeSpec(), Qt::UTC);
        // Was never set, and must stay invalid rather than turn into some date now that its offset
        // column is gone.
        EXPECT_FALSE(p->ValidFrom.isValid());
        // The file keeps offsets from then on, also for the migrations that read it.
        db->Write([&] { p->ModifiedAt = stored.toOffsetFromUtc(3600); });
    }
    config = TestConfig(path, 3);
    config.migration = [&](Store::Migration& m, std::uint64_t) {
        seenByMigration = m.Old("Product").At(0).DateTime("ModifiedAt");
    };
    auto db = Store::Database::Open(config);
    // Compared as text because the text shows the offset. 10:30:15.250 UTC at an offset of 3600
    // seconds reads 11:30:15.250+01:00, while == would also accept the UTC form.
    EXPECT_EQ(seenByMigration.toString(Qt::ISODateWithMs), "2024-07-01T11:30:15.250+01:00");
    EXPECT_EQ(db->Find<Product>("old")->ModifiedAt.toString(Qt::ISODateWithMs), "2024-07-01T11:30:15.250+01:00");
}

TEST_F(FileTest, FilesThatCannotBeOpenedAreLeftAlone)
{
    // A file of a newer program.
    {
        auto config = TestConfig(path, 5);
        // The handle is a temporary that closes at the end of this statement, before the file's
        // bytes are taken for the comparison.
        Store::Database::Open(config)->Write([] {});
    }
    const QByteArray newer = Bytes(path);
    try {
        Store::Database::Open(TestConfig(path, 4));
        FAIL() << "a newer file was opened";
    } catch (const Store::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("schema version 5, newer than this program's 4"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Bytes(path), newer);
    // The refused opening did no harm: the program version that wrote the file can still open it.
    EXPECT_EQ(Store::Database::Open(TestConfig(path, 5))->SchemaVersion(), 5u);

    // Not a database at all, and a database that is not a store file.
    const QString text = folder.File("text.db");
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(4096, 'x'));
    }
    EXPECT_THROW(Store::Database::Open(TestConfig(text)), Store::StoreError);
    EXPECT_EQ(Bytes(text), QByteArray(4096, 'x'));
    const QString foreign = folder.File("foreign.db");
    {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(foreign).constData(), &db);
        // A valid SQLite file, so it has to be refused for what it contains and not for its
        // format.
        sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const QByteArray before = Bytes(foreign);
    EXPECT_THROW(Store::Database::Open(TestConfig(foreign)), Store::StoreError);
    EXPECT_EQ(Bytes(foreign), before);
}

TEST_F(FileTest, CompactionIsDecidedFromTotalAndUsedBytes)
{
    {
        auto db = Store::Database::Open(TestConfig(path));
        db->Write([&] {
            for (int i = 0; i < 2000; ++i) {
                auto p = std::make_shared<Product>();
                p->Id = QString::number(i);
                p->Description = QString(1000, u'x');
                db->Add(p);
            }
        });
        // Removes 1999 of the 2000 records. The pages they filled stay in the file as free space,
        // which gives a large total with little of it used.
        db->Write([&] { db->All<Product>().Where(Field(&Product::Id) != QString("1")).Remove(); });
    }
    const qint64 before = QFileInfo(path).size();
    std::uint64_t total = 0, used = 0;
    int calls = 0;
    auto config = TestConfig(path);
    // Captured by reference, so changing it later changes the reply of the same config without
    // building a new one.
    bool answer = false;
    config.shouldCompact = [&](std::uint64_t t, std::uint64_t u) {
        ++calls;
        total = t;
        used = u;
        return answer;
    };
    Store::Database::Open(config); // asked, answered no
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(total, std::uint64_t(before));
    EXPECT_LT(used * 10, total);
    EXPECT_EQ(QFileInfo(path).size(), before);

    answer = true;
    {
        auto first = Store::Database::Open(config);
        EXPECT_EQ(calls, 2);
        // Measured while the handle is open, so the file has already shrunk by the time Open
        // returns.
        EXPECT_LT(QFileInfo(path).size() * 10, before);
        EXPECT_EQ(first->Find<Product>("1")->Description.size(), 1000);
        Store::Database::Open(config); // a handle is open: no compaction, not even asked
        EXPECT_EQ(calls, 2);
    }
    // The first handle is gone by now, so the question is asked again.
    Store::Database::Open(config);
    EXPECT_EQ(calls, 3);
}

// By default SQLite may leave the bytes of a deleted row in the file's free space. This test
// demands that they are gone once the handle is closed.
TEST_F(FileTest, RemovedValuesDoNotStayInTheFile)
{
    const QString removed = QStringLiteral("pbkdf2-hash-that-was-replaced");
    {
        auto db = Store::Database::Open(TestConfig(path));
        db->Write([&] {
            for (int i = 0; i < 3; ++i) {
                auto p = std::make_shared<Product>();
                p->Id = QString::number(i);
                p->Description = i == 1 ? removed : QStringLiteral("kept");
                db->Add(p);
            }
        });
        db->Write([&] { db->All<Product>().Where(Field(&Product::Id) == QString("1")).Remove(); });
    }
    EXPECT_FALSE(Bytes(path).contains(removed.toUtf8()));
    // Guards the check above: it shows that texts are stored in a form this search can find, so
    // the missing value was really removed.
    EXPECT_TRUE(Bytes(path).contains("kept"));
}

// A write interrupted by a kill leaves the file at its last commit.
TEST_F(FileTest, AKilledWriterLeavesTheLastCommit)
{
    {
        // The writer is a separate process so that SIGKILL can end it with no destructor or
        // rollback having run.
        QProcess helper;
        helper.start(STORE_CRASH_HELPER, {path, "open-transaction"});
        ASSERT_TRUE(helper.waitForStarted());
        // Waits for the helper's line before the kill, so that the kill does not come while the
        // helper is still starting.
        ASSERT_TRUE(helper.waitForReadyRead(60000));
        EXPECT_EQ(helper.readLine().trimmed(), "ready");
        ::kill(pid_t(helper.processId()), SIGKILL);
        helper.waitForFinished();
    }
    {
        auto db = Store::Database::Open(TestConfig(path));
        // Both counts must be 100: the first shows that no record was added or lost, the second
        // that none kept a change from the open transaction.
        EXPECT_EQ(db->All<Product>().Count(), 100u);
        EXPECT_EQ(db->All<Product>().Where(Field(&Product::No) == QString("committed")).Count(), 100u);
    }
    const QString counterPath = folder.File("counter.db");
    QProcess helper;
    helper.start(STORE_CRASH_HELPER, {counterPath, "commits"});
    ASSERT_TRUE(helper.waitForStarted());
    QByteArray out;
    while (out.count('\n') < 50 && helper.waitForReadyRead(60000)) out += helper.readAll();
    ::kill(pid_t(helper.processId()), SIGKILL);
    helper.waitForFinished();
    // Collects what the helper printed between the last read and its end; without it the last
    // reported number could be too low.
    out += helper.readAll();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    const int printed = lines.last().toInt();
    auto db = Store::Database::Open(TestConfig(counterPath));
    // If the last printed line is 57, the file may hold 57, or 58 when the kill came after a
    // commit but before its line was printed.
    const int stored = int(db->Find<Quote>("counter")->Total);
    // Every commit that returned is there; at most the one under way when killed is extra.
    EXPECT_GE(stored, printed);
    EXPECT_LE(stored, printed + 1);
    // The counter and the number of notes must agree, so no commit is present by half.
    EXPECT_EQ(db->All<Note>().Count(), std::size_t(stored));
}

// Handles still open when the program ends (the till keeps its process-wide handle in a static)
// close cleanly after main() returns.
// The indexes of a class downloaded into its empty table are made once, with the last page; a
// file left without them (a download that stopped) gets them back when it is next opened, without
// an evolution.
TEST_F(FileTest, IndexesLeftForLaterAreMadeAtTheEndOrAtTheNextOpening)
{
    // Reads the index names through a separate read-only connection, so it sees what is committed
    // in the file. The names are sorted byte by byte, capitals first, which is the order of the
    // lists below.
    auto indexes = [&] {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw,
                           "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Product' ORDER BY name",
                           -1, &st, nullptr);
        QStringList names;
        while (sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return names;
    };
    const QStringList all{"Product__MainTag", "Product__No", "Product__key"};
    const QStringList keyOnly{"Product__key"};
    auto db = Store::Database::Open(TestConfig(path));
    // One page of a download, written in one transaction. A page that is not the last puts the
    // indexes off before its Put, since that has an effect while the table is empty; the last page
    // makes them after its Put, in a durable write.
    auto page = [&](int id, bool last) {
        db->Write(
            [&] {
                if (!last) db->LeaveIndexesForLater(Product::Class());
                Product p;
                p.Id = QString::number(id);
                p.No = "N" + p.Id;
                db->Put(p);
                if (last) db->MakeIndexes(Product::Class());
            },
            last ? Store::Durability::Full : Store::Durability::Relaxed);
    };
    EXPECT_EQ(indexes(), all);
    page(1, false);
    EXPECT_EQ(indexes(), keyOnly);
    // The table now holds a row, but its indexes are already put off, and asking again leaves it
    // so.
    page(2, false);
    EXPECT_EQ(db->All<Product>().Where(Field(&Product::No) == QString("N2")).Count(), 1u); // right without them
    page(3, true);
    EXPECT_EQ(indexes(), all);
    // A table that holds rows keeps them.
    page(4, false);
    EXPECT_EQ(indexes(), all);
    // A failed page leaves them as they were.
    db->Write([&] { db->RemoveAll<Product>(); });
    // The table was emptied first because on one with rows the call changes nothing, and the
    // rollback would have nothing to restore.
    EXPECT_THROW(db->Write([&] {
        db->LeaveIndexesForLater(Product::Class());
        throw std::runtime_error("failed page");
    }),
                 std::runtime_error);
    EXPECT_EQ(indexes(), all);
    // A download that stops after its first page: the next opening makes them.
    page(5, false);
    EXPECT_EQ(indexes(), keyOnly);
    db.reset();
    db = Store::Database::Open(TestConfig(path));
    EXPECT_EQ(indexes(), all);
    EXPECT_EQ(db->All<Product>().Where(Field(&Product::No) == QString("N5")).Count(), 1u);
    // Opened while such a download goes on, another handle makes them; the download goes on
    // through them.
    db->Write([&] { db->RemoveAll<Product>(); });
    page(6, false);
    EXPECT_EQ(indexes(), keyOnly);
    auto other = Store::Database::Open(TestConfig(path));
    EXPECT_EQ(indexes(), all);
    // The table holds row 6, so the call to put the indexes off leaves the ones the other handle
    // made, and the last page then has to accept that they exist.
    page(7, false);
    page(8, true);
    EXPECT_EQ(indexes(), all);
    EXPECT_EQ(other->All<Product>().Where(Field(&Product::No) == QString("N7")).Count(), 1u);
    // Records 6, 7 and 8, those written since the table was last emptied.
    EXPECT_EQ(db->All<Product>().Count(), 3u);
}

TEST_F(FileTest, HandlesKeptInStaticsCloseAtExit)
{
    QProcess helper;
    helper.start(STORE_CRASH_HELPER, {folder.File("static.db"), "static-handle"});
    ASSERT_TRUE(helper.waitForFinished(60000));
    // Checked apart from the exit code because a crash while the static handle is destroyed shows
    // here, and the exit code means nothing after a crash.
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
}

} // namespace
