// The pages of the large sets read in the exchange threads (each set's decoder) against the same
// download with every page read on the UI thread: the same records stored, the same failure on a
// page with a record that cannot be read.
#include "BatchEngine.h"
#include "Clock.h"
#include "DecodedRecords.h"
#include "FakeBc.h"
#include "Item.h"
#include "ItemSets.h"
#include "PriceListLine.h"
#include "PriceSets.h"
#include "RecordHandlers.h"
#include "ServerTestSupport.h"
#include "StoreTestFixture.h"
#include "Telemetry.h"

#include <atomic>
#include <map>

using nlohmann::json;

namespace {

const char* kCompany = "c0c0c0c0-0000-4000-8000-000000000040";
constexpr int kItems = 30;

// Every stored record of a class by key: its JSON and what the download gives it locally.
template <class T, class Local>
std::map<QString, std::string> Snapshot(Store::Database& db, Local local)
{
    std::map<QString, std::string> out;
    for (const auto& record : db.All<T>().ToList()) out[record->Id] = Store::ToJson(*record).dump() + local(*record);
    return out;
}

struct Stored {
    bool ok = false;
    std::map<QString, std::string> items, references, lines;
    std::vector<QString> log;
    int decodedPages = 0;
};

class DecodedPagesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        json fixture = ServerFixture("d0d0d0d0-0000-4000-8000-000000000040", kCompany,
                                     {{"items", json::array()}, {"itemReferences", json::array()}});
        fakebc::AddSampleItems(fixture, kItems);
        const json& items = fixture["entitySets"][kCompany]["ziduvazodadezi"]["items"];
        fixture["entitySets"][kCompany]["ziduvazodadezi"]["priceListLines"] = fakebc::SamplePriceListLines(items);
        server.LoadFixture(fixture);
        server.SetPageSize(7);
        server.SetAcceptAbsoluteBatchUrls(true);
        server.Start();
        ctx->Provide<TelemetryClient>(std::make_shared<RecordingTelemetryClient>());
        ctx->Provide<IClock>(clock);
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-000000000040", kCompany);
        db = ORCRealmConfig::realm();
    }
    void TearDown() override
    {
        DisconnectFromServer(server);
        db.reset();
        StoreTest::TearDown();
    }

    // A full download of the three sets into an emptied file, with the decoders of RecordHandlers()
    // (counting the pages they read) or with none.
    Stored Download(bool decoders)
    {
        db->Write([&] {
            db->RemoveAll<Item>();
            db->RemoveAll<ItemCrossReference>();
            db->RemoveAll<PriceListLine>();
        });
        auto& log = static_cast<RecordingSyncLog&>(Services::Get<ISyncLog>());
        log.entries.clear();
        BatchHandlers handlers = RecordHandlers();
        auto pages = std::make_shared<std::atomic<int>>(0);
        for (OrvaneAPIs api : {OrvaneAPIs::items, OrvaneAPIs::itemReferences, OrvaneAPIs::priceListLines}) {
            PageDecoder decoder;
            if (decoders)
                decoder = [pages, inner = handlers.Decoder(api)](const simdjson::dom::array& values) {
                    auto page = inner(values);
                    ++*pages;
                    return page;
                };
            handlers.SetDecoder(api, std::move(decoder));
        }
        BatchRequests batch;
        for (OrvaneAPIs api : {OrvaneAPIs::items, OrvaneAPIs::itemReferences, OrvaneAPIs::priceListLines})
            batch.Add(BatchRequest::CreateBatchRequest("GET", api, QString(), kCompany));
        Stored stored;
        stored.ok = RunTask(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, true, nullptr, 600));
        stored.items = Snapshot<Item>(*db, [](const Item& i) {
            return i.lastsync.toStdString() + (i.Blocked ? " blocked" : "");
        });
        stored.references = Snapshot<ItemCrossReference>(*db, [](const ItemCrossReference& r) {
            return r.lastsync.toStdString() + " " + (r.Item ? r.Item->Id.toStdString() : std::string("-"));
        });
        stored.lines = Snapshot<PriceListLine>(*db, [](const PriceListLine& l) {
            return l.lastsync.toStdString() + " " + l.startingDateDTO.toString(Qt::ISODate).toStdString() + " "
                + l.endingDateDTO.toString(Qt::ISODate).toStdString();
        });
        for (const auto& entry : log.entries) stored.log.push_back(entry.exception);
        stored.decodedPages = *pages;
        return stored;
    }

    void ExpectSame(const Stored& decoded, const Stored& plain)
    {
        EXPECT_EQ(decoded.ok, plain.ok);
        EXPECT_EQ(decoded.items, plain.items);
        EXPECT_EQ(decoded.references, plain.references);
        EXPECT_EQ(decoded.lines, plain.lines);
        EXPECT_EQ(decoded.log, plain.log);
        EXPECT_EQ(plain.decodedPages, 0);
    }

    fakebc::FakeBc server;
    std::shared_ptr<FixedClock> clock =
        std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
    std::shared_ptr<Store::Database> db;
};

} // namespace

TEST_F(DecodedPagesTest, DecodedPagesStoreWhatTheUiThreadReadingStores)
{
    const Stored plain = Download(false);
    ASSERT_TRUE(plain.ok);
    ASSERT_EQ(plain.items.size(), std::size_t(kItems));
    ASSERT_EQ(plain.references.size(), std::size_t(2 * kItems));
    ASSERT_FALSE(plain.lines.empty());
    const Stored decoded = Download(true);
    ExpectSame(decoded, plain);
    // Every page is decoded: the first of each set in the $batch reply, the others with single GETs.
    const auto pagesOf = [](std::size_t records) { return int((records + 6) / 7); };
    EXPECT_EQ(decoded.decodedPages, pagesOf(kItems) + pagesOf(2 * kItems) + pagesOf(plain.lines.size()));
}

TEST_F(DecodedPagesTest, PageWithARecordThatCannotBeReadFailsAsBefore)
{
    // A record of the second page of items and one of the third page of lines that cannot be read.
    json items = server.EntitySet(kCompany, "items");
    items[9]["unitPrice"] = "cher";
    server.SetEntitySet(kCompany, "items", items);
    json lines = server.EntitySet(kCompany, "priceListLines");
    lines[15]["startingDate"] = 20240101;
    server.SetEntitySet(kCompany, "priceListLines", lines);

    const Stored plain = Download(false);
    EXPECT_FALSE(plain.ok);
    EXPECT_FALSE(plain.log.empty());
    const Stored decoded = Download(true);
    ExpectSame(decoded, plain);
}
