// The item catalogue at full size (100,000 items, 200,000 references, 1,000,005 price-list lines,
// the stand-in server's generated catalogue of `fakebc --catalogue`) in a temporary store file:
// the download of the whole catalogue from the stand-in server on loopback through the till's
// client and $batch engine (pages of 1,000, beside the time spent in TreatResponse and parsing
// the same pages alone), the same pages handed straight to TreatResponse (into an empty file,
// then again over the stored catalogue), each beside a plain SQLite upsert of the same rows into
// a file of the same schema (the handlers within 1.5 x of it is an aim), the relation rebuild,
// the lookup by barcode, a two-word search (alone and with the first screen of its records
// read), the list of all items and the price lookup of one line (each beside the same read in
// plain SQLite on the same file).
//
// The catalogue is built once per run. TILL_BENCH_SCALE (e.g. 0.1) scales every size down for a
// quick run; TILL_BENCH_SKIP=server,rebuild,again leaves those steps out.

#include "BatchDispatch.h"
#include "BatchEngine.h"
#include "Catalogue.h"
#include "Context.h"
#include "DataProvider.h"
#include "DecodedRecords.h"
#include "FakeBc.h"
#include "Item.h"
#include "ItemSync.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "PriceListLine.h"
#include "Query.h"
#include "SalesPriceLookup.h"
#include "ServiceSettings.h"
#include "SyncLog.h"
#include "SyncSupport.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

constexpr int kPage = 1000;

double Seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

double Scale()
{
    const char* text = std::getenv("TILL_BENCH_SCALE");
    const double scale = text ? std::atof(text) : 1.0;
    return scale > 0 && scale <= 1 ? scale : 1.0;
}

// TILL_BENCH_SKIP names timed steps of main() to leave out while working on another figure:
// "server" (the download from the stand-in server), "rebuild" (the relation rebuild), "again"
// (the pages handed to TreatResponse a second time, over the stored catalogue).
bool Skipped(const char* step)
{
    const char* text = std::getenv("TILL_BENCH_SKIP");
    return text && QString::fromUtf8(text).split(QLatin1Char(',')).contains(QString::fromUtf8(step));
}

struct Catalogue {
    int items = 0;
    std::vector<std::string> barcodes;                     // every reference number
    std::vector<std::string> numbers;                      // every item number
    std::map<std::string, std::vector<std::string>> pages; // entity set -> page texts
    std::map<std::string, long> records;                   // entity set -> records
    json fixture;                                          // the server's data, until it is served
};

Catalogue& TheCatalogue()
{
    static Catalogue c;
    return c;
}

void AddPages(Catalogue& c, const std::string& set, const json& values)
{
    for (std::size_t at = 0; at < values.size(); at += kPage) {
        json page = {{"@odata.context", "$metadata#" + set}, {"value", json::array()}};
        // Every page but the last announces the next, as the server's do.
        if (at + kPage < values.size())
            page["@odata.nextLink"] = set + "?$skiptoken=" + std::to_string(at + kPage);
        for (std::size_t i = at; i < std::min(values.size(), at + kPage); ++i) page["value"].push_back(values[i]);
        c.pages[set].push_back(page.dump());
    }
    c.records[set] += long(values.size());
}

// The records of an entity set of the fixture's first company.
json& FixtureSet(json& fixture, const std::string& set)
{
    for (auto& [company, groups] : fixture["entitySets"].items()) {
        json& def = groups["ziduvazodadezi"][set];
        return def.is_object() ? def["value"] : def;
    }
    throw std::runtime_error("the fixture has no company");
}

// The sample company with the generated catalogue, as `fakebc --catalogue` serves it, and the
// pages of the server's replies.
void MakeCatalogue(int count)
{
    Catalogue& c = TheCatalogue();
    c.items = count;
    c.fixture = fakebc::FakeBc::SampleFixture();
    fakebc::AddLargeCatalogue(c.fixture, count);
    const json& items = FixtureSet(c.fixture, "items");
    const json& references = FixtureSet(c.fixture, "itemReferences");
    for (const auto& item : items) c.numbers.push_back(item.value("no", ""));
    for (const auto& reference : references) c.barcodes.push_back(reference.value("itemReferenceNo", ""));
    AddPages(c, "items", items);
    AddPages(c, "itemReferences", references);
    AddPages(c, "priceListLines", FixtureSet(c.fixture, "priceListLines"));
}

void TreatPage(const std::string& set, const json& body, const QString& stamp)
{
    const QString get = QStringLiteral("GET");
    if (set == "items") ItemSync::TreatResponse(get, body, stamp, {}, true);
    else if (set == "itemReferences") ItemCrossReferenceSync::TreatResponse(get, body, stamp);
    else PriceListLineSync::TreatResponse(get, body, stamp);
}

// ---- the download from the stand-in server ----

const char* const kSets[] = {"items", "itemReferences", "priceListLines"};

struct ServerDownload {
    double seconds = 0;                   // end to end, all sets
    double server = 0;                    // answering requests, in the stand-in server
    std::map<std::string, double> perSet; // end to end, per set
    std::map<std::string, double> treat;  // inside TreatResponse, per set
    std::map<std::string, long> stored;   // records in the store after the download
    bool ok = true;
};

// The records' own reply handlers, each timed inside the reply dispatch.
BatchHandlers TimedHandlers(std::map<std::string, double>& treat)
{
    BatchHandlers handlers;
    const auto timed = [&treat](const char* set, std::function<void(const QString&, const json&, const TreatArgs&)> f) {
        return [&treat, set, f](const QString& method, const json& body, const TreatArgs& args) {
            QElapsedTimer t;
            t.start();
            f(method, body, args);
            treat[set] += double(t.nsecsElapsed()) / 1e9;
        };
    };
    // With the decoders of RecordHandlers(): the pages' records are read in the exchange threads.
    handlers.Register(OrvaneAPIs::items, timed("items", [](const QString& m, const json& b, const TreatArgs& a) {
                          ItemSync::TreatResponse(m, b, a.stamp, a.localKey, a.throwexception,
                                                  DecodedRecordsOf<Item>(a.decoded));
                      }));
    handlers.SetDecoder(OrvaneAPIs::items, RecordsDecoder<Item>());
    handlers.Register(OrvaneAPIs::itemReferences,
                      timed("itemReferences", [](const QString& m, const json& b, const TreatArgs& a) {
                          ItemCrossReferenceSync::TreatResponse(m, b, a.stamp, a.localKey,
                                                                DecodedRecordsOf<ItemCrossReference>(a.decoded));
                      }));
    handlers.SetDecoder(OrvaneAPIs::itemReferences, RecordsDecoder<ItemCrossReference>());
    handlers.Register(OrvaneAPIs::priceListLines,
                      timed("priceListLines",
                            [](const QString& m, const json& b, const TreatArgs& a) {
                                PriceListLineSync::TreatResponse(m, b, a.stamp, a.localKey,
                                                                 DecodedRecordsOf<PriceListLine>(a.decoded));
                            }),
                      [](const QString& lastsync) { PriceListLine::Purge(lastsync); });
    handlers.SetDecoder(OrvaneAPIs::priceListLines, RecordsDecoder<PriceListLine>());
    return handlers;
}

// The run's records and failure dialogs are not part of the measure.
class DroppedSyncLog : public ISyncLog {
protected:
    void Write(const QString&, const std::optional<QString>&, const QString&) override {}
};
class NoBatchUi : public IBatchUi {
public:
    void HideSync() override {}
    void DisplayLastError(std::shared_ptr<IProgressPopup>) override {}
};

// The full download of the three sets from the stand-in server (on loopback, in a thread of this
// process) through the client and the $batch engine, into the per-service store file of a new
// service: the items first, then their references and price lines, each set in one envelope
// whose next pages the engine follows. The shared handle is then back on the file of no service.
ServerDownload DownloadFromServer(Catalogue& c)
{
    ServerDownload result;
    fakebc::FakeBc server;
    server.LoadFixture(c.fixture);
    c.fixture = json(); // the server holds its own copy
    fakebc::Credentials credentials = server.GetCredentials();
    credentials.password = "bench-password";
    server.SetCredentials(credentials);
    server.SetPageSize(kPage);
    server.SetAcceptAbsoluteBatchUrls(true); // on-premises next links are absolute
    server.Start();
    const QString companyId = QString::fromStdString(server.Companies()[0].value("id", ""));

    Context& context = Services::Current();
    context.Provide(std::make_shared<BcPasswordSource>(
        [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("bench-password"); }));
    context.Provide(std::make_shared<BcServiceSettingsSource>([]() -> std::optional<ServiceConnection> {
        const auto settings = ServiceSettings::GetServiceSettings();
        if (!settings) return std::nullopt;
        return ToConnection(*settings);
    }));
    context.Provide<ISyncLog>(std::make_shared<DroppedSyncLog>());
    context.Provide<IBatchUi>(std::make_shared<NoBatchUi>());
    auto settings = std::make_shared<ServiceSettings>();
    settings->Id = QStringLiteral("5e5e5e5e-0000-4000-8000-00000000bec4");
    settings->BaseUrl = QString::fromStdString(server.OnPremBaseUrl());
    settings->CompanyUrl = QString::fromStdString(server.OnPremCompanyUrl());
    settings->Tenant = QStringLiteral("default");
    settings->Username = QString::fromStdString(credentials.user);
    settings->Companyid = companyId;
    settings->LastModification = QDateTime::currentDateTimeUtc();
    auto master = ORCRealmConfig::MasterRealm();
    master->Write([&] { master->Add(settings); });
    auto db = ORCRealmConfig::ReopenRealm(); // the new service's own file
    const BatchHandlers handlers = TimedHandlers(result.treat);

    const std::map<std::string, std::pair<OrvaneAPIs, QString>> requests = {
        {"items", {OrvaneAPIs::items, QStringLiteral("?$filter=locationFilter_FilterOnly eq 'MAGASIN'")}},
        {"itemReferences", {OrvaneAPIs::itemReferences, QString()}},
        {"priceListLines", {OrvaneAPIs::priceListLines, QString()}},
    };
    QElapsedTimer all;
    all.start();
    for (const char* set : kSets) {
        QElapsedTimer one;
        one.start();
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("GET"), requests.at(set).first,
                                                   requests.at(set).second, companyId));
        result.ok = QCoro::waitFor(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, true, nullptr, 600))
            && result.ok;
        result.perSet[set] = double(one.nsecsElapsed()) / 1e9;
    }
    result.seconds = double(all.nsecsElapsed()) / 1e9;
    result.server = server.HandlingSeconds();
    result.stored["items"] = long(db->All<Item>().Count());
    result.stored["itemReferences"] = long(db->All<ItemCrossReference>().Count());
    result.stored["priceListLines"] = long(db->All<PriceListLine>().Count());

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.Stop();
    // Back to the file of no service, which the direct download filled, for the benchmarks.
    db.reset();
    master->Write([&] { master->Remove(settings); });
    ORCRealmConfig::ReopenRealm();
    return result;
}

// ---- the plain upsert of the same rows ----

// The store's tables of the three sets, in the order the till downloads them.
const char* const kTables[] = {"Item", "ItemCrossReference", "PriceListLine"};

struct PlainUpsert {
    std::map<std::string, double> perTable; // writing, per table
    double reading = 0;                     // reading the rows from the source file alone
    double seconds = 0;                     // writing, all tables
};

void PlainExec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::cerr << "plain SQLite: " << (error ? error : "") << " in " << sql << "\n";
        std::abort();
    }
}

std::vector<std::string> Columns(sqlite3* db, const char* table)
{
    std::vector<std::string> columns;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (std::string("PRAGMA table_info(\"") + table + "\")").c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        if (name != "_id") columns.push_back(name);
    }
    sqlite3_finalize(st);
    return columns;
}

// The rows of the store's file `source`, written to `target` (a file with the store's schema: its
// tables, indexes and text-index triggers, and the store's pragmas and opening flags) in plain
// prepared statements, `INSERT ... ON CONFLICT ("Id") DO UPDATE`, one transaction per page of
// 1,000, in store order.
// `relaxed`: the pages before the last of each table commit at synchronous = NORMAL, as the
// till's download does. The rows are read from the source as they are written (timed alone too).
PlainUpsert UpsertRows(const QString& source, const QString& target, bool relaxed)
{
    PlainUpsert result;
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    sqlite3_open_v2(QFile::encodeName(source).constData(), &from, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(QFile::encodeName(target).constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    for (const char* pragma : {"journal_mode = WAL", "synchronous = FULL", "temp_store = MEMORY",
                               "mmap_size = 1073741824", "cache_size = -16384", "foreign_keys = OFF",
                               "secure_delete = ON"})
        PlainExec(to, std::string("PRAGMA ") + pragma);
    for (const char* table : kTables) {
        const std::vector<std::string> columns = Columns(from, table);
        std::string list, params, updates;
        for (const auto& c : columns) {
            const std::string q = "\"" + c + "\"";
            list += (list.empty() ? "" : ", ") + q;
            params += params.empty() ? "?" : ", ?";
            if (c != "Id") updates += (updates.empty() ? "" : ", ") + q + " = excluded." + q;
        }
        const std::string select = "SELECT " + list + " FROM \"" + table + "\" ORDER BY \"_id\"";
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(from, select.c_str(), -1, &read, nullptr);
        long rows = 0;
        QElapsedTimer timer;
        timer.start();
        while (sqlite3_step(read) == SQLITE_ROW) {
            ++rows;
            for (int i = 0; i < int(columns.size()); ++i) benchmark::DoNotOptimize(sqlite3_column_value(read, i));
        }
        sqlite3_reset(read);
        result.reading += Seconds(timer);

        sqlite3_stmt* upsert = nullptr;
        const std::string sql = "INSERT INTO \"" + std::string(table) + "\" (" + list + ") VALUES (" + params
            + ") ON CONFLICT (\"Id\") DO UPDATE SET " + updates;
        if (sqlite3_prepare_v2(to, sql.c_str(), -1, &upsert, nullptr) != SQLITE_OK) {
            std::cerr << "plain SQLite: " << sqlite3_errmsg(to) << "\n";
            std::abort();
        }
        // As the till's download of references and price lines: into an empty table, the
        // indexes but the key's are made once, with the last page.
        std::vector<std::pair<std::string, std::string>> later; // name, statement
        const auto empty = [&] {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(to, ("SELECT EXISTS (SELECT 1 FROM \"" + std::string(table) + "\")").c_str(), -1, &st,
                               nullptr);
            const bool none = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 0;
            sqlite3_finalize(st);
            return none;
        };
        if (std::string(table) != "Item" && empty()) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(
                to, "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL", -1,
                &st, nullptr);
            sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                if (name != std::string(table) + "__key")
                    later.emplace_back(name, reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            }
            sqlite3_finalize(st);
        }
        timer.restart();
        for (long at = 0; at < rows; at += kPage) {
            const bool last = at + kPage >= rows;
            if (relaxed) PlainExec(to, last ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
            PlainExec(to, "BEGIN IMMEDIATE");
            if (at == 0 && !last)
                for (const auto& [name, create] : later) PlainExec(to, "DROP INDEX \"" + name + "\"");
            for (long i = at; i < std::min(rows, at + kPage); ++i) {
                if (sqlite3_step(read) != SQLITE_ROW) std::abort();
                for (int c = 0; c < int(columns.size()); ++c)
                    sqlite3_bind_value(upsert, c + 1, sqlite3_column_value(read, c));
                if (sqlite3_step(upsert) != SQLITE_DONE) {
                    std::cerr << "plain SQLite: " << sqlite3_errmsg(to) << "\n";
                    std::abort();
                }
                sqlite3_reset(upsert);
            }
            if (last && at != 0)
                for (const auto& [name, create] : later) PlainExec(to, create);
            PlainExec(to, "COMMIT");
        }
        result.perTable[table] = Seconds(timer);
        result.seconds += result.perTable[table];
        sqlite3_finalize(upsert);
        sqlite3_finalize(read);
    }
    sqlite3_close(to);
    sqlite3_close(from);
    return result;
}

// An empty file with the store's schema, beside the file of no service.
QString EmptyStoreFile()
{
    Store::FileConfig config = ORCRealmConfig::GetConfig();
    config.path += QStringLiteral(".plain");
    Store::Database::Open(config);
    return config.path;
}

void RemoveStoreFile(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QString::fromUtf8(suffix));
}

// ---- plain SQLite on the same file ----

sqlite3* Plain()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        const QByteArray path = QFile::encodeName(ORCRealmConfig::GetConfig().path);
        sqlite3_open_v2(path.constData(), &d, SQLITE_OPEN_READONLY, nullptr);
        return d;
    }();
    return db;
}

sqlite3_stmt* Prepare(const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(Plain(), sql, -1, &st, nullptr) != SQLITE_OK) {
        std::cerr << "plain SQLite: " << sqlite3_errmsg(Plain()) << "\n";
        std::abort();
    }
    return st;
}

// Steps through every row, reading every column as a store read would.
int ReadRows(sqlite3_stmt* st)
{
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int i = 0, n = sqlite3_column_count(st); i < n; ++i)
            if (sqlite3_column_type(st, i) == SQLITE_TEXT) benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            else benchmark::DoNotOptimize(sqlite3_column_double(st, i));
    }
    sqlite3_reset(st);
    return rows;
}

const std::string& RandomOf(const std::vector<std::string>& values, std::mt19937& rng)
{
    return values[rng() % values.size()];
}

// ---- benchmarks ----

void BarcodeLookup(benchmark::State& state)
{
    auto db = ORCRealmConfig::realm();
    std::mt19937 rng(1);
    for (auto _ : state) {
        const QString code = QString::fromStdString(RandomOf(TheCatalogue().barcodes, rng));
        // The reference and its item in one read, as the till's lookups do.
        Store::ReadTransaction read(db);
        auto reference = db->All<ItemCrossReference>()
                             .Where(Store::Field(&ItemCrossReference::ItemReferenceNo) == code)
                             .First();
        if (!reference || !reference->Item.get()) state.SkipWithError("barcode not found");
        benchmark::DoNotOptimize(reference);
    }
}

void PlainBarcodeLookup(benchmark::State& state)
{
    sqlite3_stmt* st = Prepare(
        "SELECT i.* FROM \"ItemCrossReference\" r JOIN \"Item\" i ON i.\"Id\" = r.\"RelatedItemId\""
        " WHERE r.\"ItemReferenceNo\" = ?");
    std::mt19937 rng(1);
    for (auto _ : state) {
        const std::string& code = RandomOf(TheCatalogue().barcodes, rng);
        sqlite3_bind_text(st, 1, code.c_str(), int(code.size()), SQLITE_STATIC);
        if (ReadRows(st) != 1) state.SkipWithError("barcode not found");
    }
    sqlite3_finalize(st);
}

void FindArticleByNumber(benchmark::State& state)
{
    std::mt19937 rng(2);
    for (auto _ : state) {
        auto item = Item::FindArticle(QString::fromStdString(RandomOf(TheCatalogue().numbers, rng)));
        if (!item) state.SkipWithError("item not found");
        benchmark::DoNotOptimize(item);
    }
}

const char* const kSearches[] = {"coca 33cl", "savon 7001"};

// What a screen of the search shows: the result and its first 50 records read.
constexpr std::size_t kScreen = 50;

// The search counted whole (`read` 0), or its first screen: the first `read` records of its
// result read, the count following once the screen is shown (outside the measure).
void SearchReading(benchmark::State& state, std::size_t read)
{
    const QString text = QString::fromUtf8(kSearches[state.range(0)]);
    for (auto _ : state) {
        auto items = Item::FindArticlesFromSearch(text);
        if (read == 0) benchmark::DoNotOptimize(items.size());
        for (std::size_t i = 0; i < std::min(items.KnownSize(), read); ++i) benchmark::DoNotOptimize(items[i]->No);
        benchmark::DoNotOptimize(items);
    }
    state.counters["found"] = double(Item::FindArticlesFromSearch(text).size());
    state.SetLabel(kSearches[state.range(0)]);
}

void Search(benchmark::State& state)
{
    SearchReading(state, 0);
}

// The plain twin of the search: LIKE over the same columns, `tail` after the ORDER BY.
void PlainSearchWith(benchmark::State& state, const char* tail, const char* counter)
{
    const std::string sql = std::string(
                                "SELECT * FROM \"Item\" WHERE \"Blocked\" = 0"
                                " AND (\"No\" LIKE ?1 OR \"Description\" LIKE ?1 OR \"GTIN\" LIKE ?1)"
                                " AND (\"No\" LIKE ?2 OR \"Description\" LIKE ?2 OR \"GTIN\" LIKE ?2) ORDER BY \"No\"")
        + tail;
    sqlite3_stmt* st = Prepare(sql.c_str());
    const std::string text = kSearches[state.range(0)];
    const std::string first = "%" + text.substr(0, text.find(' ')) + "%";
    const std::string second = "%" + text.substr(text.find(' ') + 1) + "%";
    int found = 0;
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, first.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, second.c_str(), -1, SQLITE_STATIC);
        found = ReadRows(st);
    }
    sqlite3_finalize(st);
    state.counters[counter] = found;
    state.SetLabel(kSearches[state.range(0)]);
}

void PlainSearch(benchmark::State& state)
{
    PlainSearchWith(state, "", "found");
}

void SearchFirst50(benchmark::State& state)
{
    SearchReading(state, kScreen);
}

void PlainSearchFirst50(benchmark::State& state)
{
    PlainSearchWith(state, " LIMIT 50", "read");
}

// The item browser's list: the result counted (0), and its first screen of 50 records read, the
// count following once it is shown (1).
void AllArticles(benchmark::State& state)
{
    const std::size_t read = state.range(0) ? kScreen : 0;
    for (auto _ : state) {
        auto items = Item::GetAllArticles();
        if (read == 0) benchmark::DoNotOptimize(items.size());
        for (std::size_t i = 0; i < std::min(items.KnownSize(), read); ++i) benchmark::DoNotOptimize(items[i]->No);
    }
    state.counters["found"] = double(Item::GetAllArticles().size());
}

// The same in plain SQLite: the rows in order (0), the first 50 whole rows (1).
void PlainAllArticles(benchmark::State& state)
{
    sqlite3_stmt* st = Prepare(state.range(0) ? "SELECT * FROM \"Item\" WHERE \"Blocked\" = 0 ORDER BY \"No\" LIMIT 50"
                                              : "SELECT \"_id\" FROM \"Item\" WHERE \"Blocked\" = 0 ORDER BY \"No\"");
    int found = 0;
    for (auto _ : state) found = ReadRows(st);
    sqlite3_finalize(st);
    state.counters["read"] = found;
}

// The items whose price is looked up, read once (the lookup starts from an item in hand).
const std::vector<std::shared_ptr<Item>>& PricedItems()
{
    static std::vector<std::shared_ptr<Item>> items = [] {
        std::vector<std::shared_ptr<Item>> v;
        std::mt19937 rng(3);
        for (int i = 0; i < 1000; ++i)
            v.push_back(Item::FindArticle(QString::fromStdString(RandomOf(TheCatalogue().numbers, rng))));
        return v;
    }();
    return items;
}

// Warm: the items stay in hand, so their links stay loaded from one lookup to the next.
void PriceLookup(benchmark::State& state)
{
    const auto& items = PricedItems();
    std::size_t i = 0;
    for (auto _ : state) {
        const Item& item = *items[i++ % items.size()];
        auto line = item.GetSalesPrice(1, nullptr, {}, nullptr);
        if (!line) state.SkipWithError("no price");
        benchmark::DoNotOptimize(line);
    }
}

// Cold, as when an item is rung up: the item is found by its number, then priced; neither it
// nor its lines are in memory before (other items than those of the warm lookup).
void PriceLookupCold(benchmark::State& state)
{
    std::mt19937 rng(4);
    for (auto _ : state) {
        auto item = Item::FindArticle(QString::fromStdString(RandomOf(TheCatalogue().numbers, rng)));
        if (!item) {
            state.SkipWithError("item not found");
            break;
        }
        auto line = item->GetSalesPrice(1, nullptr, {}, nullptr);
        if (!line) state.SkipWithError("no price");
        benchmark::DoNotOptimize(line);
    }
}

void PlainPriceLookup(benchmark::State& state)
{
    sqlite3_stmt* st = Prepare("SELECT * FROM \"PriceListLine\" WHERE \"assetNo\" = ?");
    const auto& items = PricedItems();
    std::size_t i = 0;
    for (auto _ : state) {
        const QByteArray no = items[i++ % items.size()]->No.toUtf8();
        sqlite3_bind_text(st, 1, no.constData(), int(no.size()), SQLITE_STATIC);
        if (ReadRows(st) == 0) state.SkipWithError("no price");
    }
    sqlite3_finalize(st);
}

BENCHMARK(BarcodeLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainBarcodeLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindArticleByNumber)->Unit(benchmark::kMicrosecond);
BENCHMARK(Search)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchFirst50)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSearchFirst50)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AllArticles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainAllArticles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PriceLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(PriceLookupCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainPriceLookup)->Unit(benchmark::kMicrosecond);

using Bench::RatioReporter;

void PrintRatio(const RatioReporter& r, const std::string& store, const std::string& plain)
{
    const auto a = r.times.find(store);
    const auto b = r.times.find(plain);
    if (a != r.times.end() && b != r.times.end() && b->second > 0)
        std::printf("%s / %s: %.2f\n", store.c_str(), plain.c_str(), a->second / b->second);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    auto context = std::make_shared<Context>();
    context->Provide(std::make_shared<LocalDataLocation>(LocalDataLocation{folder.path()}));
    Services::Installation installation(context);

    const double scale = Scale();
    const int count = std::max(1, int(100000 * scale));
    QElapsedTimer timer;
    timer.start();
    MakeCatalogue(count);
    const Catalogue& c = TheCatalogue();
    std::printf("scale %.3g: %d items, %ld references, %ld price-list lines (generated in %.1f s)\n", scale, count,
                c.records.at("itemReferences"), c.records.at("priceListLines"), Seconds(timer));

    // The plain twin of the download: parsing the same pages alone.
    long total = 0;
    timer.restart();
    for (const auto& [set, pages] : c.pages)
        for (const auto& page : pages) benchmark::DoNotOptimize(json::parse(page));
    const double parsing = Seconds(timer);
    for (const auto& [set, n] : c.records) total += n;
    // What the exchange threads do for the same pages: simdjson and the records' decoders.
    {
        const std::map<std::string, PageDecoder> decoders = {{"items", RecordsDecoder<Item>()},
                                                             {"itemReferences", RecordsDecoder<ItemCrossReference>()},
                                                             {"priceListLines", RecordsDecoder<PriceListLine>()}};
        simdjson::dom::parser parser;
        timer.restart();
        for (const auto& [set, pages] : c.pages)
            for (const auto& page : pages) {
                simdjson::dom::array values;
                if (parser.parse(page)["value"].get(values) != simdjson::SUCCESS) std::abort();
                benchmark::DoNotOptimize(decoders.at(set)(values));
            }
        std::printf("parsing the pages alone: nlohmann %.2f s; simdjson into records (the exchange threads' work) %.2f s\n",
                    parsing, Seconds(timer));
    }

    // The same pages handed straight to TreatResponse (the till's own cost, without the
    // exchange), into the file of no service: the items first, then their references and price
    // lines, as the till does. Then again over the stored catalogue (every record exists), unless
    // TILL_BENCH_SKIP has "again"; each beside the plain upsert of the same rows.
    double plainFirst = 0;
    for (int run = 1; run <= 2; ++run) {
        if (run == 2 && Skipped("again")) break;
        const char* which = run == 1 ? "" : " again";
        auto db = ORCRealmConfig::realm();
        const QString stamp = QStringLiteral("27122026120000");
        std::map<std::string, double> perSet;
        timer.restart();
        for (const char* set : kSets) {
            QElapsedTimer one;
            one.start();
            for (const auto& page : c.pages.at(set)) TreatPage(set, json::parse(page), stamp);
            perSet[set] = Seconds(one);
        }
        const double direct = Seconds(timer);
        for (const char* set : kSets)
            std::printf("pages to TreatResponse%s, %s: %ld records in %.2f s, %.0f records/s\n", which, set,
                        c.records.at(set), perSet[set], c.records.at(set) / perSet[set]);
        std::printf("pages to TreatResponse%s, whole catalogue: %ld records in %.2f s, %.0f records/s"
                    " (parsing included; / plain parsing: %.2f)\n",
                    which, total, direct, total / direct, direct / parsing);

        // The plain twin: the rows the handlers stored, upserted into an empty file with the same
        // schema and pragmas (first download), then over them again (every row exists).
        static QString plainFile;
        if (run == 1) plainFile = EmptyStoreFile();
        const PlainUpsert plain = UpsertRows(ORCRealmConfig::GetConfig().path, plainFile, true);
        std::printf("plain SQLite upsert of the same rows%s (%s file), pages before a table's last relaxed:"
                    " %.2f s (Item %.2f, ItemCrossReference %.2f, PriceListLine %.2f; reading the rows alone"
                    " %.2f s); TreatResponse / plain upsert: %.2f (aim: 1.5), without its parsing %.2f\n",
                    which, run == 1 ? "empty" : "full", plain.seconds, plain.perTable.at("Item"),
                    plain.perTable.at("ItemCrossReference"), plain.perTable.at("PriceListLine"), plain.reading,
                    direct / plain.seconds, (direct - parsing) / plain.seconds);
        if (run == 1) plainFirst = plain.seconds;
        if (run == 2 || Skipped("again")) RemoveStoreFile(plainFile);
    }

    // The download from the stand-in server, end to end, into a file of its own.
    if (!Skipped("server")) {
        const ServerDownload server = DownloadFromServer(TheCatalogue());
        long stored = 0;
        double treat = 0;
        for (const char* set : kSets) {
            stored += server.stored.at(set);
            treat += server.treat.at(set);
            std::printf("download %s from the server: %ld records in %.2f s, %.0f records/s (TreatResponse %.2f s)\n",
                        set, server.stored.at(set), server.perSet.at(set),
                        server.stored.at(set) / server.perSet.at(set), server.treat.at(set));
        }
        std::printf("download of the whole catalogue from the server: %ld records in %.2f s, %.0f records/s%s"
                    " (aim: at least 150000, TreatResponse within 1.5 x a plain SQLite upsert)\n",
                    stored, server.seconds, stored / server.seconds, server.ok && stored == total ? "" : " INCOMPLETE");
        // The server answers the next page while the till stores the current one: its time
        // overlaps the rest and is not subtracted.
        std::printf("download / plain parsing: %.2f; TreatResponse %.2f s (%.0f records/s), parsing the pages alone"
                    " %.2f s, the stand-in server answering %.2f s; TreatResponse / plain upsert (empty file): %.2f"
                    " (aim: 1.5)\n",
                    server.seconds / parsing, treat, stored / treat, parsing, server.server, treat / plainFirst);
    }
    auto db = ORCRealmConfig::realm();

    for (int run = 1; run <= 2 && !Skipped("rebuild"); ++run) {
        timer.restart();
        const BaseResult result = QCoro::waitFor(Item::UpdateSalesPriceSalesDiscountLineRelShp());
        std::printf("relation rebuild (%s): %.2f s%s (aim: under 2 s)\n", run == 1 ? "first" : "again", Seconds(timer),
                    result.success ? "" : qPrintable(" FAILED: " + result.error));
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("aims: barcode lookup within 1.2 x plain, the first screen of a search (SearchFirst50, also the"
                " empty box: AllArticles) under 3 ms, price lookup under 100 us\n");
    PrintRatio(reporter, "BarcodeLookup", "PlainBarcodeLookup");
    PrintRatio(reporter, "Search/0", "PlainSearch/0");
    PrintRatio(reporter, "Search/1", "PlainSearch/1");
    PrintRatio(reporter, "SearchFirst50/0", "PlainSearchFirst50/0");
    PrintRatio(reporter, "SearchFirst50/1", "PlainSearchFirst50/1");
    PrintRatio(reporter, "AllArticles/0", "PlainAllArticles/0");
    PrintRatio(reporter, "AllArticles/1", "PlainAllArticles/1");
    PrintRatio(reporter, "PriceLookup", "PlainPriceLookup");
    PrintRatio(reporter, "PriceLookupCold", "PlainPriceLookup");
    benchmark::Shutdown();
    db.reset();
    if (Plain()) sqlite3_close(Plain());
    ORCRealmConfig::Reset();
    return 0;
}
