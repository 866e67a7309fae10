// The object store beside the same work in plain SQLite, on 100,000 item-like records:
// add-or-update in one transaction, find by key, and a two-word case-insensitive wildcard search.
// After the figures, each store benchmark is printed as a ratio to its plain SQLite twin.

#include "Database.h"

#include <QDir>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <random>

namespace {

// Every record index runs from 0 to kRecords - 1, and the same generated records go into two
// files: one behind Store::Database, one behind raw sqlite3 calls. The write benchmarks start from
// empty files and then overwrite them; the read benchmarks call EnsureFilled first, so they also
// work when run alone. Inputs, Keys and TheFiles keep their data in function statics shared by
// both sides. main finally pairs the timings by name, so each store benchmark needs a plain twin
// with the same ending to get a ratio.
constexpr int kRecords = 100000;

// The fields stand in the same order as the columns of the plain table after _id. A new field has
// to be added in step to Class, MakeItem, the CREATE TABLE text, the upsert's column, value and
// update lists, its binds, and PlainRead, or the two sides no longer do equal work.
struct BenchItem : Store::Object {
    QString Id, No, Description, Description2, BaseUoM, SalesUoM, GTIN, VatProdPostingGroup;
    double UnitPrice = 0;
    bool PriceIncludesVAT = false;
    QString ItemDiscGroup;
    double Inventory = 0;
    QString CustomFieldsPayload;
    bool AllowInvoiceDisc = false;
    bool Blocked = false;
    QDateTime modifiedAt;
    QString lastsync;
    // Built once, on the first call, and shared afterwards. Description carries Store::Search and
    // Description2 does not; the two store search benchmarks depend on that difference.
    static const Store::ClassInfo& Class()
    {
        // clang-format off
        static const Store::ClassInfo info = Store::ClassBuilder<BenchItem>("Item")
                                                 .Key(&BenchItem::Id, "Id", "id")
                                                 .Field(&BenchItem::No, "No", "no", Store::Search)
                                                 .Field(&BenchItem::Description, "Description", "description", Store::Search)
                                                 .Field(&BenchItem::Description2, "Description2", "description2")
                                                 .Field(&BenchItem::BaseUoM, "BaseUoM", "baseUoM")
                                                 .Field(&BenchItem::SalesUoM, "SalesUoM", "salesUoM")
                                                 .Field(&BenchItem::GTIN, "GTIN", "gtin", Store::Search)
                                                 .Field(&BenchItem::VatProdPostingGroup, "VatProdPostingGroup", "vatProdPostingGroup")
                                                 .Field(&BenchItem::UnitPrice, "UnitPrice", "unitPrice")
                                                 .Field(&BenchItem::PriceIncludesVAT, "PriceIncludesVAT", "priceIncludesVAT")
                                                 .Field(&BenchItem::ItemDiscGroup, "ItemDiscGroup", "itemDiscGroup")
                                                 .Field(&BenchItem::Inventory, "Inventory", "inventory")
                                                 .Field(&BenchItem::CustomFieldsPayload, "CustomFieldsPayload", "customFieldsPayload")
                                                 .Field(&BenchItem::AllowInvoiceDisc, "AllowInvoiceDisc", "allowInvoiceDisc")
                                                 .Local(&BenchItem::Blocked, "Blocked")
                                                 .Field(&BenchItem::modifiedAt, "modifiedAt", "modifiedAt")
                                                 .Local(&BenchItem::lastsync, "lastsync")
                                                 .Build();
        // clang-format on
        return info;
    }
};

// Description draws with a modulus of 20, so that number must follow the length of this array.
// Some words hold accents, hence the fromUtf8 there.
const char* const kWords[] = {"Coca-Cola", "Limonade", "Eau",   "Bière", "Café", "Thé", "Jus",
                              "Sirop",     "Vin",      "Cidre", "33cl",  "50cl", "1L",  "75cl",
                              "bouteille", "canette",  "bio",   "light", "zéro", "pack"};

// Four words, repeats allowed, then the record's number, so no two records share a description.
QString Description(int i)
{
    // Seeding with the index makes the text depend on i alone: every round, and both files, get
    // the same description for a record, and search counts stay comparable between runs.
    std::mt19937 rng{unsigned(i)};
    QString d;
    for (int w = 0; w < 4; ++w) d += QString::fromUtf8(kWords[rng() % 20]) + " ";
    return d + QString::number(i);
}

// Only UnitPrice depends on the round, so storing a later round changes every row while keys and
// searched texts stay put. For i = 250 and round = 2 the price is 1.5 + 50 + 2 = 53.5.
std::shared_ptr<BenchItem> MakeItem(int i, int round)
{
    auto it = std::make_shared<BenchItem>();
    // Zero-padded to eight digits: 42 gives ID-00000042. Keys builds its strings with the same
    // pattern, and lookups would miss if the two differed.
    it->Id = QString("ID-%1").arg(i, 8, 10, QChar('0'));
    it->No = QString("N%1").arg(i);
    it->Description = Description(i);
    it->Description2 = "second line";
    it->BaseUoM = "PCE";
    it->SalesUoM = "PCE";
    it->GTIN = QString::number(3000000000000LL + i);
    it->VatProdPostingGroup = "TVA20";
    it->UnitPrice = 1.5 + i % 100 + round;
    it->PriceIncludesVAT = i % 2;
    it->ItemDiscGroup = "G1";
    it->Inventory = i % 7;
    it->CustomFieldsPayload = "[]";
    it->AllowInvoiceDisc = true;
    it->modifiedAt = QDateTime::fromMSecsSinceEpoch(1700000000000LL + i, Qt::UTC);
    it->lastsync = "27122026120000";
    return it;
}

// The downloaded records, made once: the benchmarks time storing them, not making them.
const std::vector<BenchItem>& Inputs(int round)
{
    // Each round asked for stays in memory until exit, 100,000 records apiece. A std::map does not
    // move its elements when it grows, so references handed out for earlier rounds stay valid.
    static std::map<int, std::vector<BenchItem>> inputs;
    auto& v = inputs[round];
    if (v.empty())
        for (int i = 0; i < kRecords; ++i) v.push_back(*MakeItem(i, round));
    return v;
}
const std::vector<QString>& Keys()
{
    // The fixed seed gives both lookup benchmarks the same sequence. Indexes are drawn below
    // kRecords, so every key exists in a filled file; some occur more than once.
    static std::vector<QString> keys = [] {
        std::vector<QString> k;
        std::mt19937 rng(7);
        // 1 << 16 is 65,536 keys, a power of two so that the lookup loops can wrap with & 0xffff
        // instead of a division. Changing the size means changing that mask.
        for (int i = 0; i < 1 << 16; ++i) k.push_back(QString("ID-%1").arg(int(rng() % kRecords), 8, 10, QChar('0')));
        return k;
    }();
    return keys;
}

// dir must stay the first member: members are initialised in declaration order and both paths are
// derived from it. Its destructor deletes the folder with both databases.
struct Files {
    QTemporaryDir dir;
    QString store = dir.filePath("store.db");
    QString plain = dir.filePath("plain.db");
};
Files& TheFiles()
{
    // Created on first use and kept until exit, so the files outlive each benchmark and later ones
    // find what earlier ones stored.
    static Files f;
    return f;
}

Store::FileConfig Config(const QString& path)
{
    Store::FileConfig c;
    c.path = path;
    c.schemaVersion = 1;
    c.classes = Store::Classes<BenchItem>();
    return c;
}

void RemoveFile(const QString& path)
{
    // In WAL mode SQLite keeps its log and shared-memory index beside the database. They go too,
    // so that a new file does not start next to the log of the old one. A file that does not exist
    // is simply passed over.
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + suffix);
}

// ---- Plain SQLite ----

sqlite3* OpenPlain(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // The store's own settings, so that both sides do the same work.
    sqlite3_exec(
        db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA mmap_size=268435456; PRAGMA cache_size=-16384;",
        nullptr, nullptr, nullptr);
    // An existing table and its rows are kept, so this also serves to reopen a filled file. UNIQUE
    // on Id creates the index that ON CONFLICT(Id) requires and that the lookup by key uses. _id
    // comes first, which is why PlainRead starts at column 1.
    sqlite3_exec(
        db,
        "CREATE TABLE IF NOT EXISTS Item (_id INTEGER PRIMARY KEY, Id TEXT UNIQUE, No TEXT, Description TEXT, Description2 TEXT,"
        " BaseUoM TEXT, SalesUoM TEXT, GTIN TEXT, VatProdPostingGroup TEXT, UnitPrice REAL, PriceIncludesVAT INTEGER,"
        " ItemDiscGroup TEXT, Inventory REAL, CustomFieldsPayload TEXT, AllowInvoiceDisc INTEGER, Blocked INTEGER,"
        " modifiedAt INTEGER, lastsync TEXT)",
        nullptr, nullptr, nullptr);
    return db;
}

void BindText(sqlite3_stmt* st, int i, const QString& s)
{
    QByteArray u = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy at once; the UTF-8 buffer is gone when this
    // function returns, before the statement is stepped.
    sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void PlainUpsert(sqlite3* db, int round)
{
    sqlite3_stmt* st = nullptr;
    // One prepared statement serves all records. On a known Id the DO UPDATE branch changes the
    // row in place and keeps its _id, whereas a REPLACE would delete and insert it again.
    sqlite3_prepare_v2(
        db,
        "INSERT INTO Item (Id, No, Description, Description2, BaseUoM, SalesUoM, GTIN, VatProdPostingGroup, UnitPrice,"
        " PriceIncludesVAT, ItemDiscGroup, Inventory, CustomFieldsPayload, AllowInvoiceDisc, Blocked, modifiedAt, lastsync)"
        " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(Id) DO UPDATE SET No=excluded.No,"
        " Description=excluded.Description, Description2=excluded.Description2, BaseUoM=excluded.BaseUoM,"
        " SalesUoM=excluded.SalesUoM, GTIN=excluded.GTIN, VatProdPostingGroup=excluded.VatProdPostingGroup,"
        " UnitPrice=excluded.UnitPrice, PriceIncludesVAT=excluded.PriceIncludesVAT, ItemDiscGroup=excluded.ItemDiscGroup,"
        " Inventory=excluded.Inventory, CustomFieldsPayload=excluded.CustomFieldsPayload,"
        " AllowInvoiceDisc=excluded.AllowInvoiceDisc, Blocked=excluded.Blocked, modifiedAt=excluded.modifiedAt,"
        " lastsync=excluded.lastsync",
        -1, &st, nullptr);
    // Timed callers request this round beforehand with the clock paused; otherwise the first use
    // would count the making of the records here.
    const auto& inputs = Inputs(round);
    // A single transaction around all records means one synced commit instead of 100,000, matching
    // the single Write call on the store side.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRecords; ++i) {
        const BenchItem* it = &inputs[i];
        // Parameters count from 1 and follow the column list of the INSERT, ending at 17 for
        // lastsync.
        BindText(st, 1, it->Id);
        BindText(st, 2, it->No);
        BindText(st, 3, it->Description);
        BindText(st, 4, it->Description2);
        BindText(st, 5, it->BaseUoM);
        BindText(st, 6, it->SalesUoM);
        BindText(st, 7, it->GTIN);
        BindText(st, 8, it->VatProdPostingGroup);
        sqlite3_bind_double(st, 9, it->UnitPrice);
        sqlite3_bind_int(st, 10, it->PriceIncludesVAT);
        BindText(st, 11, it->ItemDiscGroup);
        sqlite3_bind_double(st, 12, it->Inventory);
        BindText(st, 13, it->CustomFieldsPayload);
        sqlite3_bind_int(st, 14, it->AllowInvoiceDisc);
        sqlite3_bind_int(st, 15, it->Blocked);
        sqlite3_bind_int64(st, 16, it->modifiedAt.toMSecsSinceEpoch());
        BindText(st, 17, it->lastsync);
        sqlite3_step(st);
        // A stepped statement must be reset before it accepts new bindings. The old values remain
        // bound, which is harmless because all 17 are set again for the next record.
        sqlite3_reset(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
}

QString ColumnText(sqlite3_stmt* st, int c)
{
    // Keeps SQL NULL apart from empty text: NULL becomes a null QString.
    if (sqlite3_column_type(st, c) == SQLITE_NULL) return QString();
    // fromUtf8 copies the bytes, which is needed because SQLite's pointer is valid only until the
    // statement is stepped, reset or finalized.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
}

// Reads a row into a struct, as a hand-written data layer would.
std::shared_ptr<BenchItem> PlainRead(sqlite3_stmt* st)
{
    // The statement must stand on a row, and its query must be SELECT *, since the fields are
    // taken by position. Column 0, _id, is skipped.
    auto it = std::make_shared<BenchItem>();
    it->Id = ColumnText(st, 1);
    it->No = ColumnText(st, 2);
    it->Description = ColumnText(st, 3);
    it->Description2 = ColumnText(st, 4);
    it->BaseUoM = ColumnText(st, 5);
    it->SalesUoM = ColumnText(st, 6);
    it->GTIN = ColumnText(st, 7);
    it->VatProdPostingGroup = ColumnText(st, 8);
    it->UnitPrice = sqlite3_column_double(st, 9);
    it->PriceIncludesVAT = sqlite3_column_int(st, 10);
    it->ItemDiscGroup = ColumnText(st, 11);
    it->Inventory = sqlite3_column_double(st, 12);
    it->CustomFieldsPayload = ColumnText(st, 13);
    it->AllowInvoiceDisc = sqlite3_column_int(st, 14);
    it->Blocked = sqlite3_column_int(st, 15);
    it->modifiedAt = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(st, 16), Qt::UTC);
    it->lastsync = ColumnText(st, 17);
    return it;
}

// Both files hold the 100,000 records (when the write benchmarks did not run first).
void EnsureFilled()
{
    auto db = Store::Database::Open(Config(TheFiles().store));
    // Rows left by the overwrite benchmarks are kept: they differ from round 0 only in price,
    // which no read benchmark looks at. A partly filled file is completed, because AddOrUpdate
    // goes by key.
    if (db->All<BenchItem>().Count() < std::size_t(kRecords)) {
        const auto& inputs = Inputs(0);
        db->Write([&] {
            for (const auto& it : inputs) db->AddOrUpdate(std::make_shared<BenchItem>(it));
        });
    }
    sqlite3* plain = OpenPlain(TheFiles().plain);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(plain, "SELECT COUNT(*) FROM Item", -1, &st, nullptr);
    // COUNT(*) without grouping yields exactly one row, even on an empty table, so one step is
    // enough.
    sqlite3_step(st);
    const int count = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (count < kRecords) PlainUpsert(plain, 0);
    sqlite3_close(plain);
}

// ---- Benchmarks ----

void BM_Store_AddOrUpdate_New(benchmark::State& state)
{
    for (auto _ : state) {
        // Deleting, opening and making the inputs are kept off the clock, and each pass starts
        // from an empty file.
        state.PauseTiming();
        RemoveFile(TheFiles().store);
        auto db = Store::Database::Open(Config(TheFiles().store));
        const auto& inputs = Inputs(0);
        state.ResumeTiming();
        // The store receives a fresh copy of each record, so the cached inputs stay unchanged for
        // later passes. Those copies are part of the measured time.
        db->Write([&] {
            for (const auto& it : inputs) db->AddOrUpdate(std::make_shared<BenchItem>(it));
        });
    }
    // kIsRate divides the total by the measured time: 3 passes store 300,000 records, so 6 seconds
    // would show as 50,000 per second.
    state.counters["records/s"] = benchmark::Counter(double(kRecords) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_Plain_AddOrUpdate_New(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        RemoveFile(TheFiles().plain);
        sqlite3* db = OpenPlain(TheFiles().plain);
        // Called only to fill the cache before the clock resumes; PlainUpsert fetches the same
        // vector itself.
        Inputs(0);
        state.ResumeTiming();
        PlainUpsert(db, 0);
        // The close is inside the timing. As the last connection to a WAL database, it also moves
        // the log's content into the main file.
        sqlite3_close(db);
    }
    state.counters["records/s"] = benchmark::Counter(double(kRecords) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

// A second download of the same records: every stored row is overwritten in place.
void BM_Store_AddOrUpdate_Existing(benchmark::State& state)
{
    // The file is not filled here: the rows to overwrite come from BM_Store_AddOrUpdate_New, which
    // is registered earlier.
    auto db = Store::Database::Open(Config(TheFiles().store));
    // Round 0 is what the first download stored, so counting from 1 gives every pass a price that
    // differs from the stored one.
    int round = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const auto& inputs = Inputs(round++);
        state.ResumeTiming();
        db->Write([&] {
            for (const auto& it : inputs) db->AddOrUpdate(std::make_shared<BenchItem>(it));
        });
    }
    state.counters["records/s"] = benchmark::Counter(double(kRecords) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_Plain_AddOrUpdate_Existing(benchmark::State& state)
{
    // Relies likewise on BM_Plain_AddOrUpdate_New having filled the plain file.
    sqlite3* db = OpenPlain(TheFiles().plain);
    int round = 1;
    for (auto _ : state) {
        state.PauseTiming();
        Inputs(round);
        state.ResumeTiming();
        // The round advances only here, after the paused Inputs call has prepared that same round.
        PlainUpsert(db, round++);
    }
    sqlite3_close(db);
    state.counters["records/s"] = benchmark::Counter(double(kRecords) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_Store_FindByKey(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count;
    // once the files are full, this costs little more than two counts, outside the timed loop.
    EnsureFilled();
    auto db = Store::Database::Open(Config(TheFiles().store));
    const auto& keys = Keys();
    std::size_t k = 0;
    for (auto _ : state) {
        // The mask wraps the index: after key 65,535 the sequence begins again at 0.
        auto it = db->Find<BenchItem>(keys[k++ & 0xffff]);
        benchmark::DoNotOptimize(it);
    }
}

void BM_Plain_FindByKey(benchmark::State& state)
{
    EnsureFilled();
    sqlite3* db = OpenPlain(TheFiles().plain);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Item WHERE Id = ?", -1, &st, nullptr);
    const auto& keys = Keys();
    std::size_t k = 0;
    for (auto _ : state) {
        BindText(st, 1, keys[k++ & 0xffff]);
        std::shared_ptr<BenchItem> it;
        // The row is turned into a full object, so reading all the columns is part of the measured
        // lookup.
        if (sqlite3_step(st) == SQLITE_ROW) it = PlainRead(st);
        // Needed before the next BindText, which SQLite refuses on a statement still in progress.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(it);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_Store_Search(benchmark::State& state)
{
    EnsureFilled();
    auto db = Store::Database::Open(Config(TheFiles().store));
    std::size_t found = 0;
    for (auto _ : state) {
        // Matches "coca" followed later by "33". The latter can come from the word 33cl or from
        // the number at the end, as in a description ending in 1337.
        auto items = db->All<BenchItem>().Where(Store::Field(&BenchItem::Description).Like("*COCA*33*")).ToList();
        found = items.size();
        benchmark::DoNotOptimize(items);
    }
    // Shown beside the timing so that the result can be compared with the plain search, which
    // should find as many.
    state.counters["found"] = double(found);
}

// The same on a text without a folded copy: the folding runs on every row.
void BM_Store_SearchUnfolded(benchmark::State& state)
{
    EnsureFilled();
    auto db = Store::Database::Open(Config(TheFiles().store));
    std::size_t found = 0;
    for (auto _ : state) {
        // Every record has "second line" here, so the pattern matches all of them. Count is used
        // instead of ToList, so no list of results is built.
        auto items = db->All<BenchItem>().Where(Store::Field(&BenchItem::Description2).Like("*LINE*")).Count();
        found = items;
    }
    state.counters["found"] = double(found);
}

void BM_Plain_Search(benchmark::State& state)
{
    EnsureFilled();
    sqlite3* db = OpenPlain(TheFiles().plain);
    sqlite3_stmt* st = nullptr;
    // ASCII-only case folding: what plain SQLite offers.
    sqlite3_prepare_v2(db, "SELECT * FROM Item WHERE Description LIKE ? ORDER BY _id", -1, &st, nullptr);
    std::size_t found = 0;
    for (auto _ : state) {
        // The pattern is the store's with % for *. It is plain ASCII, so SQLite's limited case
        // folding finds the same rows. The leading % rules out an index, and the whole table is
        // scanned.
        BindText(st, 1, "%COCA%33%");
        std::vector<std::shared_ptr<BenchItem>> items;
        while (sqlite3_step(st) == SQLITE_ROW) items.push_back(PlainRead(st));
        sqlite3_reset(st);
        found = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["found"] = double(found);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Registration order is running order, and the New pair must precede the Existing pair that
// overwrites its rows. The fixed count of 3 also limits the cached inputs to rounds 0 to 3.
BENCHMARK(BM_Store_AddOrUpdate_New)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Plain_AddOrUpdate_New)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Store_AddOrUpdate_Existing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Plain_AddOrUpdate_Existing)->Unit(benchmark::kMillisecond)->Iterations(3);
// The read benchmarks set no iteration count and leave it to the library.
BENCHMARK(BM_Store_FindByKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_FindByKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Store_Search)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_Search)->Unit(benchmark::kMillisecond);
// It has no plain twin, so it appears among the figures but not in the ratio list.
BENCHMARK(BM_Store_SearchUnfolded)->Unit(benchmark::kMillisecond);

using Bench::RatioReporter;

} // namespace

int main(int argc, char** argv)
{
    // Takes the library's own flags, such as a name filter, out of the arguments, so it has to
    // come before the run.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nStore time / plain SQLite time:\n");
    for (const auto& [name, t] : reporter.times) {
        // rfind with position 0 tests for the prefix only, so the plain entries are passed over
        // and each pair is printed once.
        if (name.rfind("BM_Store_", 0) != 0) continue;
        // "BM_Store_" is 9 characters long. What follows must be identical in both names for the
        // pair to be found.
        std::string twin = "BM_Plain_" + name.substr(9);
        auto it = reporter.times.find(twin);
        // A twin may be absent, for instance when a filter left it out, and a zero time cannot be
        // divided by; such entries print nothing. Otherwise 30 against 20 prints 1.50, and a
        // figure under 1 means the store was faster.
        if (it != reporter.times.end() && it->second > 0)
            std::printf("  %-32s %.2f\n", name.substr(9).c_str(), t / it->second);
    }
    benchmark::Shutdown();
    return 0;
}
