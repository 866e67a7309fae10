// The item catalogue at full size (100,000 items, 200,000 references, 1,000,000 price-list lines
// from the stand-in server's generators) in a temporary store file: the download of the whole
// catalogue through the records' TreatResponse on pages of 1,000 records (beside parsing the same
// pages alone), the relation rebuild, the lookup by barcode, a two-word search and the price
// lookup of one line (each beside the same read in plain SQLite on the same file).
//
// The catalogue is built once per run. TILL_BENCH_SCALE (e.g. 0.1) scales every size down for a
// quick run.

#include "Catalogue.h"
#include "Item.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "PriceListLine.h"
#include "Query.h"
#include "SalesPriceLookup.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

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

double Scale()
{
    const char* text = std::getenv("TILL_BENCH_SCALE");
    const double scale = text ? std::atof(text) : 1.0;
    return scale > 0 && scale <= 1 ? scale : 1.0;
}

struct Catalogue {
    int items = 0;
    std::vector<std::string> barcodes;   // every reference number
    std::vector<std::string> numbers;    // every item number
    std::map<std::string, std::vector<std::string>> pages; // entity set -> page texts
    std::map<std::string, long> records;                   // entity set -> records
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
        for (std::size_t i = at; i < std::min(values.size(), at + kPage); ++i) page["value"].push_back(values[i]);
        c.pages[set].push_back(page.dump());
    }
    c.records[set] += long(values.size());
}

// The server's catalogue as the pages of its replies.
void MakeCatalogue(int count)
{
    Catalogue& c = TheCatalogue();
    c.items = count;
    const json items = fakebc::SampleItems(count);
    const json references = fakebc::SampleItemReferences(items);
    for (const auto& item : items) c.numbers.push_back(item.value("no", ""));
    for (const auto& reference : references) c.barcodes.push_back(reference.value("itemReferenceNo", ""));
    AddPages(c, "items", items);
    AddPages(c, "itemReferences", references);
    // The price lines in slices of items, so that only one slice is held as JSON at a time;
    // the quantity-break ids are made unique per slice.
    const json sampleLines = fakebc::SamplePriceListLines(items);
    AddPages(c, "priceListLines", sampleLines);
    std::size_t slice = 10000;
    int sliceNo = 0;
    for (std::size_t at = 0; at < items.size(); at += slice, ++sliceNo) {
        json part = json::array();
        for (std::size_t i = at; i < std::min(items.size(), at + slice); ++i) part.push_back(items[i]);
        json breaks = fakebc::CataloguePriceBreaks(part, sampleLines);
        for (auto& line : breaks) {
            std::string id = line["id"];
            id.replace(0, 8, "f" + std::to_string(1000000 + sliceNo).substr(0, 7));
            line["id"] = id;
        }
        AddPages(c, "priceListLines", breaks);
    }
}

void TreatPage(const std::string& set, const json& body, const QString& stamp)
{
    const QString get = QStringLiteral("GET");
    if (set == "items") Item::TreatResponse(get, body, stamp, {}, true);
    else if (set == "itemReferences") ItemCrossReference::TreatResponse(get, body, stamp);
    else PriceListLine::TreatResponse(get, body, stamp);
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

const std::string& RandomOf(const std::vector<std::string>& values, std::mt19937& rng) { return values[rng() % values.size()]; }

// ---- benchmarks ----

void BarcodeLookup(benchmark::State& state)
{
    auto db = ORCRealmConfig::realm();
    std::mt19937 rng(1);
    for (auto _ : state) {
        const QString code = QString::fromStdString(RandomOf(TheCatalogue().barcodes, rng));
        auto reference = db->All<ItemCrossReference>().Where(Store::Field(&ItemCrossReference::ItemReferenceNo) == code).First();
        if (!reference || !reference->Item.get()) state.SkipWithError("barcode not found");
        benchmark::DoNotOptimize(reference);
    }
}

void PlainBarcodeLookup(benchmark::State& state)
{
    sqlite3_stmt* st = Prepare("SELECT i.* FROM \"ItemCrossReference\" r JOIN \"Item\" i ON i.\"Id\" = r.\"RelatedItemId\""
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

void Search(benchmark::State& state)
{
    const QString text = QString::fromUtf8(kSearches[state.range(0)]);
    std::size_t found = 0;
    for (auto _ : state) {
        auto items = Item::FindArticlesFromSearch(text);
        found = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["found"] = double(found);
    state.SetLabel(kSearches[state.range(0)]);
}

void PlainSearch(benchmark::State& state)
{
    sqlite3_stmt* st = Prepare("SELECT * FROM \"Item\" WHERE \"Blocked\" = 0"
                               " AND (\"No\" LIKE ?1 OR \"Description\" LIKE ?1 OR \"GTIN\" LIKE ?1)"
                               " AND (\"No\" LIKE ?2 OR \"Description\" LIKE ?2 OR \"GTIN\" LIKE ?2) ORDER BY \"No\"");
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
    state.counters["found"] = found;
    state.SetLabel(kSearches[state.range(0)]);
}

// The items whose price is looked up, read once (the lookup starts from an item in hand).
const std::vector<std::shared_ptr<Item>>& PricedItems()
{
    static std::vector<std::shared_ptr<Item>> items = [] {
        std::vector<std::shared_ptr<Item>> v;
        std::mt19937 rng(3);
        for (int i = 0; i < 1000; ++i) v.push_back(Item::FindArticle(QString::fromStdString(RandomOf(TheCatalogue().numbers, rng))));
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
BENCHMARK(PriceLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(PriceLookupCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainPriceLookup)->Unit(benchmark::kMicrosecond);

// Keeps the real time per iteration of each benchmark (by full name) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void PrintRatio(const RatioReporter& r, const std::string& store, const std::string& plain)
{
    const auto a = r.times.find(store);
    const auto b = r.times.find(plain);
    if (a != r.times.end() && b != r.times.end() && b->second > 0)
        std::printf("%s / %s: %.2f\n", store.c_str(), plain.c_str(), a->second / b->second);
}

double Seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    Platform::SetLocalDataFolder(folder.path());
    ORCRealmConfig::Reset();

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

    // The download: the items first, then their references and price lines, as the till does.
    auto db = ORCRealmConfig::realm();
    const QString stamp = QStringLiteral("27122026120000");
    std::map<std::string, double> perSet;
    timer.restart();
    for (const char* set : {"items", "itemReferences", "priceListLines"}) {
        QElapsedTimer one;
        one.start();
        for (const auto& page : c.pages.at(set)) TreatPage(set, json::parse(page), stamp);
        perSet[set] = Seconds(one);
    }
    const double download = Seconds(timer);
    for (const auto& [set, seconds] : perSet)
        std::printf("download %s: %ld records in %.2f s, %.0f records/s\n", set.c_str(), c.records.at(set), seconds,
                    c.records.at(set) / seconds);
    std::printf("download of the whole catalogue: %ld records in %.2f s, %.0f records/s (aim: at least 50000)\n", total,
                download, total / download);
    std::printf("download / plain parsing: %.2f (plain parsing %.2f s)\n", download / parsing, parsing);

    for (int run = 1; run <= 2; ++run) {
        timer.restart();
        const BaseResult result = QCoro::waitFor(Item::UpdateSalesPriceSalesDiscountLineRelShp());
        std::printf("relation rebuild (%s): %.2f s%s (aim: under 5 s)\n", run == 1 ? "first" : "again", Seconds(timer),
                    result.success ? "" : qPrintable(" FAILED: " + result.error));
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("aims: barcode lookup under 50 us, search under 30 ms, price lookup under 100 us\n");
    PrintRatio(reporter, "BarcodeLookup", "PlainBarcodeLookup");
    PrintRatio(reporter, "Search/0", "PlainSearch/0");
    PrintRatio(reporter, "Search/1", "PlainSearch/1");
    PrintRatio(reporter, "PriceLookup", "PlainPriceLookup");
    PrintRatio(reporter, "PriceLookupCold", "PlainPriceLookup");
    benchmark::Shutdown();
    db.reset();
    if (Plain()) sqlite3_close(Plain());
    ORCRealmConfig::Reset();
    return 0;
}
