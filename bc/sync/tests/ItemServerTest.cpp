// The item and item-reference downloads against the stand-in server's generated catalogue,
// through the $batch engine and its reply dispatch, paged, then the relation rebuild and the
// queries on what was stored.
#include "BatchEngine.h"
#include "Clock.h"
#include "DataProvider.h"
#include "FakeBc.h"
#include "Item.h"
#include "ItemSets.h"
#include "Query.h"
#include "RecordHandlers.h"
#include "ServerTestSupport.h"
#include "ServiceSettings.h"
#include "StoreTestFixture.h"
#include "Telemetry.h"

#include <QCoreApplication>

#include <set>

using nlohmann::json;

namespace {

const char* kCompany = "c0c0c0c0-0000-4000-8000-000000000002";
constexpr int kItems = 40;

// Starts with empty sets; SetUp adds the sample items. The entry under filterFields names a field
// that requests filter on although it is not part of the listed records.
json Fixture()
{
    return ServerFixture("d0d0d0d0-0000-4000-8000-000000000002", kCompany,
                         {{"items", {{"filterFields", {{"locationFilter_FilterOnly", ""}}}, {"value", json::array()}}},
                          {"itemReferences", json::array()}});
}

// Runs the real batch engine and record handlers against a fake server in the test process, with a
// fixed clock and recorded telemetry, so the tests see stored records and not single calls.
class ItemServerTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The server gets its data and settings before it starts, and the till is pointed at it
        // only afterwards.
        json fixture = Fixture();
        fakebc::AddSampleItems(fixture, kItems);
        server.LoadFixture(fixture);
        // With 40 items this gives six pages, five of 7 and a last one of 5, so each full item
        // download has to follow next links.
        server.SetPageSize(7);
        server.SetAcceptAbsoluteBatchUrls(true); // on-premises next links are absolute
        server.Start();
        ctx->Provide<TelemetryClient>(telemetry);
        ctx->Provide<IClock>(clock);
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-000000000002", kCompany);
        db = ORCRealmConfig::realm();
    }
    void TearDown() override
    {
        DisconnectFromServer(server);
        // The handle is given back before the base class tears down the store it belongs to.
        db.reset();
        StoreTest::TearDown();
    }
    // Sends one GET through the batch engine and lets the record handlers store the answer. With
    // full set, items the server did not deliver get blocked; without it the answer counts as
    // partial and blocks nothing.
    bool Download(OrvaneAPIs api, const QString& filter, bool full)
    {
        // Pages are recognised as belonging together by their run stamp. If two downloads shared
        // one, the second could not tell its own items from those of the first.
        clock->Advance(60 * 1000); // a run stamp of its own for each run
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest("GET", api, filter, kCompany));
        const bool ok = RunTask(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, full, nullptr, 600));
        // A recorded exception becomes a test failure with its message, because the returned bool
        // would not tell the cause.
        for (const auto& e : telemetry->events)
            if (e.name == "Exception") ADD_FAILURE() << e.Property("message").toStdString();
        return ok;
    }
    std::size_t BlockedCount() { return db->All<Item>().Where(Store::Field(&Item::Blocked) == true).Count(); }

    fakebc::FakeBc server;
    BatchHandlers handlers = RecordHandlers();
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(
        QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
    std::shared_ptr<Store::Database> db;
    std::shared_ptr<RecordingTelemetryClient> telemetry = std::make_shared<RecordingTelemetryClient>();
};

} // namespace

// The steps depend on each other: items first, then the references that link to them, then the
// rebuild that fills the search text.
TEST_F(ItemServerTest, CatalogueDownloadsPagedAndIsSearchable)
{
    ASSERT_TRUE(Download(OrvaneAPIs::items, "?$filter=locationFilter_FilterOnly eq 'MAGASIN'", true));
    ASSERT_EQ(db->All<Item>().Count(), std::size_t(kItems));
    EXPECT_EQ(BlockedCount(), 0u); // items of later pages were unblocked again
    const auto first = Item::FindArticle("70001");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Description, "Coca-Cola 33cl");
    EXPECT_EQ(first->SalesUoM, "PCE");
    EXPECT_EQ(first->VatProdPostingGroup, "TVA5_5");
    EXPECT_EQ(first->DRMItemFamily, "Bottled");
    EXPECT_DOUBLE_EQ(first->UnitPrice, 1.20);
    EXPECT_TRUE(first->modifiedAt.isValid());
    // A download leaves the search text null; the rebuild further down fills it from the custom
    // fields.
    EXPECT_TRUE(first->CustomFieldsData.isNull());

    RunTask(ItemCrossReference::DeleteAll());
    ASSERT_TRUE(Download(OrvaneAPIs::itemReferences, QString(), true));
    // Two references per item, so 80. The table was emptied before, so the count is what this
    // download brought.
    EXPECT_EQ(db->All<ItemCrossReference>().Count(), std::size_t(2 * kItems));
    // A reference gets its link only if its item is already stored, which is why the items are
    // downloaded first.
    EXPECT_EQ(db->All<ItemCrossReference>().Where(Store::Field(&ItemCrossReference::Item) == nullptr).Count(), 0u);
    const auto byBarcode = db->All<ItemCrossReference>()
                               .Where(Store::Field(&ItemCrossReference::ItemReferenceNo) == first->GTIN)
                               .First();
    ASSERT_TRUE(byBarcode);
    // Compares addresses: the link and the query must give the same live object, not two copies of
    // one record.
    EXPECT_EQ(byBarcode->Item.get(), first.get());
    EXPECT_EQ(ItemCrossReference::FindArticlesFromReferencePart(first->GTIN),
              std::vector<std::shared_ptr<Item>>{first});

    // The custom fields become searchable with the rebuild.
    EXPECT_TRUE(Item::FindArticlesFromSearch("kestrani coca").empty());
    const auto rebuilt = RunTask(Item::UpdateSalesPriceSalesDiscountLineRelShp());
    ASSERT_TRUE(rebuilt.success) << rebuilt.error.toStdString();
    const auto found = Item::FindArticlesFromSearch("kestrani coca");
    ASSERT_FALSE(found.empty());
    for (const auto& item : found) EXPECT_TRUE(item->Description.startsWith("Coca-Cola")) << item->No.toStdString();
    // Case is ignored and the result comes in order of number, so 70001 leads.
    EXPECT_EQ(Item::FindArticlesFromSearch("COCA 33CL").front(), first);
}

// Checks the generator itself, without server or store, because the download tests rely on its
// barcodes being distinct and its links being right.
TEST(ItemSampleCatalogue, BarcodesAreValidEan13AndEveryReferenceNamesItsItem)
{
    const json items = fakebc::SampleItems(120);
    const json references = fakebc::SampleItemReferences(items);
    ASSERT_EQ(references.size(), 2 * items.size());
    std::set<std::string> codes;
    for (const auto& reference : references) {
        const std::string code = reference["itemReferenceNo"];
        // ASSERT, since the digits are read by index below and a shorter code would be read past
        // its end.
        ASSERT_EQ(code.size(), 13u) << code;
        int sum = 0;
        // EAN-13 weighs the first twelve digits 1, 3, 1, 3 and so on; the check digit brings the
        // sum up to a multiple of ten. A sum of 89 gives 10 - 9 = 1. A sum of 90 gives 10 - 0 =
        // 10, which the outer remainder turns into 0.
        for (int i = 0; i < 12; ++i) sum += (code[i] - '0') * (i % 2 == 0 ? 1 : 3);
        EXPECT_EQ(code[12] - '0', (10 - sum % 10) % 10) << code;
        codes.insert(code);
    }
    EXPECT_EQ(codes.size(), references.size()); // no barcode names two things
    EXPECT_EQ(references[0]["relatedItemId"], items[0]["id"]);
    EXPECT_EQ(references[0]["itemReferenceNo"], items[0]["gtin"]);
    EXPECT_EQ(fakebc::SampleItems(120), items); // the same at every call
}

// A partial download cannot tell a deleted item from an unchanged one, so only a full download may
// block. The test runs both against the same changed server.
TEST_F(ItemServerTest, FullDownloadBlocksItemsGoneFromTheServerAndBackgroundDownloadDoesNot)
{
    ASSERT_TRUE(Download(OrvaneAPIs::items, QString(), true));
    ASSERT_EQ(db->All<Item>().Count(), std::size_t(kItems));

    // Two items leave the server; one changes.
    json items = server.EntitySet(kCompany, "items");
    // Removes 70001 and 70002, so items[0] is now 70003 and receives the changes below.
    items.erase(items.begin(), items.begin() + 2);
    items[0]["description"] = "Eau minérale 1,5L - nouvelle";
    // Later than the newest date stored so far, so that the changed item passes the filter of the
    // background download.
    items[0]["modifiedAt"] = "2026-06-01T10:00:00Z";
    server.SetEntitySet(kCompany, "items", items, fakebc::posGroup, "id", {}, {{"locationFilter_FilterOnly", ""}});

    const auto newest = db->All<Item>().Max(&Item::modifiedAt);
    ASSERT_TRUE(newest);
    // Converted to UTC first, so the text ends in Z and compares with the server's dates whatever
    // the local time zone.
    const QString since = "?$filter=modifiedAt gt " + newest->toUTC().toString(Qt::ISODate);
    ASSERT_TRUE(Download(OrvaneAPIs::items, since, false));
    // Still 0 although two items are gone: their absence from a filtered answer proves nothing.
    EXPECT_EQ(BlockedCount(), 0u);
    EXPECT_EQ(db->Find<Item>(QString::fromStdString(items[0]["id"].get<std::string>()))->Description,
              "Eau minérale 1,5L - nouvelle");

    ASSERT_TRUE(Download(OrvaneAPIs::items, QString(), true));
    // Blocked, not deleted: both records stay stored, while the lookup by number and the article
    // list leave them out and return 38.
    EXPECT_EQ(BlockedCount(), 2u);
    EXPECT_FALSE(Item::FindArticle("70001"));
    EXPECT_FALSE(Item::FindArticle("70002"));
    EXPECT_TRUE(Item::FindArticle("70003"));
    EXPECT_EQ(Item::GetAllArticles().size(), std::size_t(kItems - 2));
}

// Treating such an answer as an empty catalogue would block all 40 items and leave the till with
// nothing to sell.
TEST_F(ItemServerTest, FullDownloadWhoseAnswerIsNotACollectionStoresAndBlocksNothing)
{
    ASSERT_TRUE(Download(OrvaneAPIs::items, QString(), true));
    ASSERT_EQ(db->All<Item>().Count(), std::size_t(kItems));
    // A successful answer without "value", then one that is not an object at all.
    for (const json& body : {json{{"@odata.context", "$metadata#items"}}, json::array()}) {
        fakebc::Fault fault;
        fault.method = "GET";
        fault.target = "items";
        // The status says success, so only the shape of the body can show that this is no page of
        // items.
        fault.status = 200;
        fault.body = body;
        server.AddFault(fault);
        // The run itself still succeeds; the unusable answer is passed over and not reported as an
        // error.
        EXPECT_TRUE(Download(OrvaneAPIs::items, QString(), true)) << body.dump();
        EXPECT_EQ(db->All<Item>().Count(), std::size_t(kItems));
        EXPECT_EQ(BlockedCount(), 0u) << body.dump();
    }
    EXPECT_EQ(Item::GetAllArticles().size(), std::size_t(kItems));
}
