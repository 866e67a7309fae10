// Items and item references through the record API: the downloads with blocking and the links
// they carry over, the relation rebuild on its worker thread, the item queries and the search.
#include "Item.h"
#include "ItemSync.h"
#include "Query.h"
#include "StoreTestFixture.h"
#include "Telemetry.h"

#include <QFile>
#include <QStringList>

#include <unordered_set>

#include <sqlite3.h>

using nlohmann::json;

namespace {

json Page(const json& values)
{
    return json{{"@odata.context", "x"}, {"value", values}};
}

json ServerItem(const std::string& id, const std::string& no, const std::string& description,
                json extra = json::object())
{
    json item = {{"id", id}, {"no", no}, {"description", description}, {"unitPrice", 2.5}, {"gtin", "3000000" + no}};
    item.update(extra);
    return item;
}

json CustomFieldsText(const std::vector<std::string>& values)
{
    json fields = json::array();
    for (std::size_t i = 0; i < values.size(); ++i)
        fields.push_back({{"name", "F" + std::to_string(i)}, {"caption", "Champ"}, {"value", values[i]}});
    return fields.dump();
}

template <class Items>
QStringList Numbers(const Items& items)
{
    QStringList numbers;
    for (const auto& item : items) numbers << item->No;
    return numbers;
}

QStringList LineIds(const Item& item)
{
    QStringList ids;
    for (const auto& link : item.SalesPrices) ids << (link.get() ? link.get()->Id : QStringLiteral("<none>"));
    return ids;
}

class ItemTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        db = ORCRealmConfig::realm();
        ctx->Provide<TelemetryClient>(telemetry);
    }
    void TearDown() override
    {
        db.reset();
        StoreTest::TearDown();
    }
    std::shared_ptr<Item> ByNo(const QString& no)
    {
        return db->All<Item>().Where(Store::Field(&Item::No) == no).First();
    }
    void AddLine(const QString& id, const QString& assetType, const QString& assetNo)
    {
        auto line = std::make_shared<PriceListLine>();
        line->Id = id;
        line->assetType = assetType;
        line->assetNo = assetNo;
        line->amountType = QStringLiteral("Price & Discount");
        line->sourceType = QStringLiteral("All Customers");
        db->Write([&] { db->Add(line); });
    }
    BaseResult Rebuild() { return RunTask(Item::UpdateSalesPriceSalesDiscountLineRelShp()); }

    std::shared_ptr<Store::Database> db;
    std::shared_ptr<RecordingTelemetryClient> telemetry = std::make_shared<RecordingTelemetryClient>();
};

} // namespace

TEST_F(ItemTest, DownloadRefusesMissingBodyAndOtherMethods)
{
    try {
        ItemSync::TreatResponse("GET", json(), "s", {}, true);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "TreatResponse:Body cannot be null");
    }
    for (const char* method : {"get", "POST"}) {
        try {
            ItemSync::TreatResponse(method, Page(json::array({ServerItem("i1", "A", "x")})), "s", {}, true);
            FAIL();
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Not implemented parameter requestMethod: ") + method);
        }
    }
    // A broken record abandons the whole page.
    EXPECT_ANY_THROW(ItemSync::TreatResponse(
        "GET", Page(json::array({ServerItem("i1", "A", "x"), ServerItem("i2", "B", "y", {{"unitPrice", "cher"}})})),
        "s", {}, true));
    EXPECT_THROW(ItemCrossReferenceSync::TreatResponse("get", Page(json::array()), "s"), TreatResponseError);
    EXPECT_THROW(ItemCrossReferenceSync::TreatResponse("GET", json(), "s"), TreatResponseError);
    EXPECT_EQ(db->All<Item>().Count(), 0u);
}

TEST_F(ItemTest, EachPageOfAFullDownloadBlocksWhatCameInSinceThePreviousOne)
{
    const auto blocked = [&](const char* id) { return db->Find<Item>(id)->Blocked; };
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i1", "A", "a")})), "run", {}, true);
    // Between two pages: a reply of another run, then an item stored by another writer.
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i2", "B", "b")})), "bg", {}, false);
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i3", "C", "c")})), "run", {}, true);
    EXPECT_TRUE(blocked("i2"));
    db->Write([&] {
        auto other = std::make_shared<Item>();
        other->Id = "i4";
        other->No = "D";
        db->Add(other);
    });
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i5", "E", "e")})), "run", {}, true);
    EXPECT_TRUE(blocked("i4"));
    for (const char* id : {"i1", "i3", "i5"}) EXPECT_FALSE(blocked(id)) << id;
    // A page rolled back leaves the next one to block.
    EXPECT_ANY_THROW(ItemSync::TreatResponse(
        "GET", Page(json::array({ServerItem("i6", "F", "f", {{"unitPrice", "x"}})})), "run2", {}, true));
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i7", "G", "g")})), "run2", {}, true);
    for (const char* id : {"i1", "i3", "i4", "i5"}) EXPECT_TRUE(blocked(id)) << id;
}

// A run that began on an empty table keeps the count of its items from page to page: an item
// stored by another writer between two pages is still blocked by the next page, whatever the
// page before brought back of the run's own items.
TEST_F(ItemTest, AnItemAddedBetweenThePagesOfARunIsBlockedWhateverThePagesRepeat)
{
    const auto morePages = [](json page) {
        page["@odata.nextLink"] = "items?$skiptoken=x";
        return page;
    };
    struct Case {
        const char* name;
        json second; // the run's second page, after {i1 A, i2 B}
        bool otherHandle;
    } cases[] = {
        {"new items", json::array({ServerItem("i3", "C", "c")}), false},
        {"a stored item again", json::array({ServerItem("i1", "A", "a"), ServerItem("i3", "C", "c")}), false},
        {"a stored id under another number", json::array({ServerItem("i1", "C", "c")}), false},
        {"a stored number under a new id", json::array({ServerItem("i3", "A", "a")}), false},
        {"an id twice", json::array({ServerItem("i3", "C", "c"), ServerItem("i3", "D", "d")}), false},
        {"a stored item again, the other writer on another handle", json::array({ServerItem("i2", "B", "b")}), true},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->Write([&] { db->RemoveAll<Item>(); });
        const QString stamp = QStringLiteral("run%1").arg(++run);
        ItemSync::TreatResponse("GET",
                                morePages(Page(json::array({ServerItem("i1", "A", "a"), ServerItem("i2", "B", "b")}))),
                                stamp, {}, true);
        ItemSync::TreatResponse("GET", morePages(Page(c.second)), stamp, {}, true);
        const auto addOther = [](Store::Database& writer) {
            writer.Write([&] {
                auto other = std::make_shared<Item>();
                other->Id = "x";
                other->No = "X";
                writer.Add(other);
            });
        };
        if (c.otherHandle) addOther(*Store::Database::Open(ORCRealmConfig::GetConfig()));
        else addOther(*db);
        ItemSync::TreatResponse("GET", morePages(Page(json::array({ServerItem("i9", "Z", "z")}))), stamp, {}, true);
        ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i8", "Y", "y")})), stamp, {}, true);
        db->Refresh();
        EXPECT_TRUE(db->Find<Item>("x")->Blocked);
        for (const auto& item : db->All<Item>().ToList()) {
            if (item->Id == "x") continue;
            EXPECT_FALSE(item->Blocked) << item->Id.toStdString();
        }
    }
}

// The pages of a download that announce another one leave the text index to the last page:
// a search between two pages finds what they stored all the same.
TEST_F(ItemTest, TheTextIndexIsBroughtUpToDateByTheLastPageOfADownload)
{
    json first = Page(json::array({ServerItem("i1", "1001", "Coca-Cola 33cl"), ServerItem("i2", "1002", "Eau")}));
    first["@odata.nextLink"] = "items?$skiptoken=2";
    ItemSync::TreatResponse("GET", first, "run", {}, true);
    EXPECT_EQ(Numbers(Item::FindArticlesFromSearch("coca")), QStringList{"1001"});
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i3", "1003", "Coca-Cola 50cl")})), "run", {}, true);
    EXPECT_EQ(Numbers(Item::FindArticlesFromSearch("coca")), (QStringList{"1001", "1003"}));
    // The last page's commit left nothing to take in.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(ORCRealmConfig::GetConfig().path).constData(), &raw,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM \"__fts:Item:queue\"", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 0);
    sqlite3_finalize(st);
    sqlite3_close(raw);
}

// The same for the pages of references: found by their number between two pages and after the
// last, whose commit takes them all into the index.
TEST_F(ItemTest, ReferencePagesLeaveTheTextIndexToTheLastPage)
{
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i1", "A", "x")})), "s", {}, true);
    const auto reference = [](const char* id, const char* number) {
        return json{{"id", id}, {"itemReferenceNo", number}, {"relatedItemId", "i1"}};
    };
    // The references that the text index holds with the trigram "000", read from the file.
    const auto indexed = [] {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(ORCRealmConfig::GetConfig().path).constData(), &raw, SQLITE_OPEN_READONLY,
                        nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw,
                           "SELECT COUNT(*) FROM \"__fts:ItemCrossReference\" WHERE \"__fts:ItemCrossReference\" "
                           "MATCH '\"000\"'",
                           -1, &st, nullptr);
        const int count = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return count;
    };
    json first = Page(json::array({reference("r1", "4000123"), reference("r2", "5000")}));
    first["@odata.nextLink"] = "itemReferences?$skiptoken=2";
    ItemCrossReferenceSync::TreatResponse("GET", first, "s");
    EXPECT_EQ(indexed(), 0);
    const auto a = db->Find<Item>("i1");
    using Items = std::vector<std::shared_ptr<Item>>;
    EXPECT_EQ(ItemCrossReference::FindArticlesFromReferencePart("0012"), (Items{a}));
    ItemCrossReferenceSync::TreatResponse("GET", Page(json::array({reference("r3", "6000123")})), "s");
    EXPECT_EQ(indexed(), 3);
    EXPECT_EQ(ItemCrossReference::FindArticlesFromReferencePart("0012"), (Items{a, a}));
}

TEST_F(ItemTest, FullDownloadBlocksWhatItDidNotBringAndANewIdTakesOverTheLocalState)
{
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i1", "A", "Alpha"), ServerItem("i2", "B", "Beta")})),
                            "run1", {}, true);
    AddLine("L1", "Item", "A");
    ASSERT_TRUE(Rebuild().success);
    auto oldA = db->Find<Item>("i1");
    db->Write([&] { oldA->PayableInPoints = true; });
    ASSERT_EQ(LineIds(*oldA), QStringList{"L1"});

    // A background page never blocks; the same id keeps its links and loyalty flag.
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i1", "A", "Alpha 2")})), "bg", {}, false);
    EXPECT_EQ(oldA->Description, "Alpha 2");
    EXPECT_TRUE(oldA->PayableInPoints);
    EXPECT_EQ(LineIds(*oldA), QStringList{"L1"});
    EXPECT_FALSE(db->Find<Item>("i2")->Blocked);

    // A full run: A comes back under a new id, B only on its second page.
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i9", "A", "Alpha 3")})), "run2", {}, true);
    const auto newA = db->Find<Item>("i9");
    ASSERT_TRUE(newA);
    EXPECT_TRUE(newA->PayableInPoints);
    EXPECT_EQ(LineIds(*newA), QStringList{"L1"});
    EXPECT_FALSE(newA->Blocked);
    EXPECT_TRUE(oldA->Blocked);
    EXPECT_TRUE(db->Find<Item>("i2")->Blocked);
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i2", "B", "Beta")})), "run2", {}, true);
    EXPECT_FALSE(db->Find<Item>("i2")->Blocked);
    EXPECT_TRUE(oldA->Blocked);
    EXPECT_EQ(newA->lastsync, "run2");
    EXPECT_EQ(Item::FindArticle("A"), newA);
}

TEST_F(ItemTest, LinksAreHandedOverInPageOrderWhenAPageRenumbersOrRepeats)
{
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i1", "A", "Alpha"), ServerItem("i2", "B", "Beta")})),
                            "run1", {}, true);
    AddLine("LA", "Item", "A");
    AddLine("LB", "Item", "B");
    ASSERT_TRUE(Rebuild().success);
    // i1 becomes C before i3 asks for A: no item is stored under A any more, so i3 gets no
    // links; i4 and i5 both find i2, the first item stored under B.
    ItemSync::TreatResponse("GET",
                            Page(json::array({ServerItem("i1", "C", "Gamma"), ServerItem("i3", "A", "Alpha 2"),
                                              ServerItem("i4", "B", "Beta 2"), ServerItem("i5", "B", "Beta 3")})),
                            "run2", {}, true);
    EXPECT_EQ(LineIds(*db->Find<Item>("i1")), QStringList{});
    EXPECT_EQ(LineIds(*db->Find<Item>("i3")), QStringList{});
    EXPECT_EQ(LineIds(*db->Find<Item>("i4")), QStringList{"LB"});
    EXPECT_EQ(LineIds(*db->Find<Item>("i5")), QStringList{"LB"});
    EXPECT_TRUE(db->Find<Item>("i2")->Blocked);
}

TEST_F(ItemTest, RebuildLinksItemAndDiscountGroupLinesInStoreOrderAndIsIdempotent)
{
    ItemSync::TreatResponse(
        "GET",
        Page(json::array(
            {ServerItem("i1", "A", "Alpha",
                        {{"itemDiscGroup", "G"}, {"customFieldsPayload", CustomFieldsText({"A", "B", "C"})}}),
             ServerItem("i2", "B", "Beta", {{"customFieldsPayload", ""}, {"itemDiscGroup", ""}}),
             ServerItem("i3", "G", "Named like the group", {{"itemDiscGroup", "G"}})})),
        "s", {}, true);
    AddLine("L1", "Item Discount Group", "G");
    AddLine("L2", "Item", "A");
    AddLine("L3", "Item", "G");                 // an item line whose asset is the group code
    AddLine("L4", "Item Price Group KST", "A"); // never linked
    AddLine("L5", "Item", "B");
    AddLine("L6", "item", "A");               // type compared exactly
    AddLine("L7", "Item Discount Group", ""); // names no group: B, without one, stays out
    auto a = db->Find<Item>("i1");
    auto b = db->Find<Item>("i2");
    db->Write([&] { b->CustomFieldsData = "kept "; });
    EXPECT_TRUE(a->CustomFieldsData.isNull());

    const auto first = Rebuild();
    ASSERT_TRUE(first.success) << first.error.toStdString();
    // The caller's live records show the worker's result.
    EXPECT_EQ(LineIds(*a), (QStringList{"L1", "L2", "L3"}));
    EXPECT_EQ(a->CustomFieldsData, "A B ");
    EXPECT_EQ(LineIds(*b), QStringList{"L5"});
    EXPECT_EQ(b->CustomFieldsData, "kept ");
    EXPECT_EQ(LineIds(*db->Find<Item>("i3")), (QStringList{"L1", "L3"}));

    ASSERT_TRUE(Rebuild().success);
    EXPECT_EQ(LineIds(*a), (QStringList{"L1", "L2", "L3"}));
    EXPECT_EQ(a->CustomFieldsData, "A B ");

    // A line removed from the store leaves the lists at the next rebuild; a new download of the
    // item empties its search text until then.
    db->Write([&] { db->All<PriceListLine>().Where(Store::Field(&PriceListLine::Id) == QString("L2")).Remove(); });
    ItemSync::TreatResponse(
        "GET",
        Page(json::array({ServerItem("i1", "A", "Alpha",
                                     {{"itemDiscGroup", "G"}, {"customFieldsPayload", CustomFieldsText({"X"})}})})),
        "t", {}, false);
    EXPECT_TRUE(a->CustomFieldsData.isNull());
    ASSERT_TRUE(Rebuild().success);
    EXPECT_EQ(LineIds(*a), (QStringList{"L1", "L3"}));
    EXPECT_EQ(a->CustomFieldsData, "X ");
    EXPECT_TRUE(telemetry->events.empty());
}

TEST_F(ItemTest, RebuildFailureRollsBackAndIsReported)
{
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i1", "A", "Alpha"), ServerItem("i2", "B", "Beta")})),
                            "s", {}, true);
    AddLine("L1", "Item", "A");
    AddLine("L2", "Item", "B");
    ctx->Provide(std::make_shared<ItemRebuildObserver>([](const Item& item) {
        if (item.No == "B") throw std::runtime_error("disque plein");
    }));
    const auto result = Rebuild();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, "disque plein");
    EXPECT_TRUE(db->Find<Item>("i1")->SalesPrices.empty());
    EXPECT_TRUE(db->Find<Item>("i2")->SalesPrices.empty());
    ASSERT_EQ(telemetry->events.size(), 1u);
    EXPECT_EQ(telemetry->events[0].name, "Exception");
    EXPECT_EQ(telemetry->events[0].Property("className"), "Item");
    EXPECT_EQ(telemetry->events[0].Property("functionName"), "UpdateSalesPriceSalesDiscountLineRelShp");

    ctx->Provide<ItemRebuildObserver>(nullptr);
    ASSERT_TRUE(Rebuild().success);
    EXPECT_EQ(LineIds(*db->Find<Item>("i1")), QStringList{"L1"});

    // Not allowed inside an open transaction of the caller: reported, not thrown.
    BaseResult inside;
    db->Write([&] { inside = Rebuild(); });
    EXPECT_FALSE(inside.success);
    EXPECT_FALSE(inside.error.isEmpty());
}

TEST_F(ItemTest, RebuildFailsAndRollsBackOnABrokenCustomFieldsPayload)
{
    ItemSync::TreatResponse(
        "GET",
        Page(json::array({ServerItem("i1", "A", "Alpha", {{"customFieldsPayload", CustomFieldsText({"Zeste"})}}),
                          ServerItem("i2", "B", "Beta")})),
        "s", {}, true);
    ASSERT_TRUE(Rebuild().success);
    AddLine("L1", "Item", "A");
    const auto a = db->Find<Item>("i1");
    for (const char* broken : {R"([{"name": "F0", "value": "Zeste")", R"({"value": "Zeste"})", R"(["Zeste"])"}) {
        db->Write([&] { a->CustomFieldsPayload = QString::fromUtf8(broken); });
        const auto result = Rebuild();
        EXPECT_FALSE(result.success) << broken;
        EXPECT_TRUE(result.error.startsWith("Item A: ")) << result.error.toStdString();
        EXPECT_TRUE(a->SalesPrices.empty()) << broken; // the links of the rebuild are rolled back
    }
    db->Write([&] { a->CustomFieldsPayload = QString::fromStdString(CustomFieldsText({"Zeste", "Vert"})); });
    ASSERT_TRUE(Rebuild().success);
    EXPECT_EQ(a->CustomFieldsData, "Zeste Vert ");
    EXPECT_EQ(LineIds(*a), QStringList{"L1"});
}

TEST_F(ItemTest, SearchMatchesEveryWordInNumberDescriptionBarcodeOrFirstTwoCustomFields)
{
    ItemSync::TreatResponse(
        "GET",
        Page(json::array(
            {ServerItem("i1", "1001", "Coca-Cola 33cl"), ServerItem("i2", "1002", "Coca-Cola 50cl"),
             ServerItem("i3", "1003", "Limonade 35cl", {{"customFieldsPayload", CustomFieldsText({"ZESTE"})}}),
             ServerItem("i4", "1004", "Crème brûlée",
                        {{"customFieldsPayload", CustomFieldsText({"Dessert", "Vanille", "Caramel"})}}),
             ServerItem("i5", "1005", "Éclair 100% cacao_noir"), ServerItem("i6", "1006", "Coca-Cola 33cl bloqué"),
             ServerItem("i7", "0999", "Eau", {{"gtin", nullptr}})})),
        "s", {}, true);
    ItemSync::TreatResponse("GET", Page(json::array()), "s2", {}, false);
    db->Write([&] { db->Find<Item>("i6")->Blocked = true; });
    ASSERT_TRUE(Rebuild().success);

    const std::vector<std::pair<QString, QStringList>> cases = {
        {"coca 33", {"1001"}},
        {"COCA  33", {"1001"}}, // case, two blanks in a row
        {"  ", {"0999", "1001", "1002", "1003", "1004", "1005"}},
        {"", {"0999", "1001", "1002", "1003", "1004", "1005"}},
        {"3?cl", {"1001", "1003"}},
        {"coca*cl", {"1001", "1002"}},
        {"vanille", {"1004"}}, // second custom field
        {"zeste", {"1003"}},   // a 'Z' folds too
        {"caramel", {}},       // third custom field
        {"CRÈME", {"1004"}},   // non-ASCII letters fold too
        {"éclair", {"1005"}},
        {"100%", {"1005"}}, // '%' and '_' are literal
        {"0%", {"1005"}},
        {"c_c", {}}, // would match "coc" and "cac" if '_' were a wildcard
        {"cacao_", {"1005"}},
        {"30000001003", {"1003"}}, // barcode
        {"100 33", {"1001"}},
        {"zzz", {}},
    };
    for (const auto& [search, expected] : cases)
        EXPECT_EQ(Numbers(Item::FindArticlesFromSearch(search)), expected) << search.toStdString();
    EXPECT_EQ(Numbers(Item::FindArticlesFromSearch(QString())).size(), 6);
    EXPECT_EQ(Numbers(Item::GetAllArticles()), (QStringList{"0999", "1001", "1002", "1003", "1004", "1005"}));
}

TEST_F(ItemTest, LookupsByNumberLeaveBlockedItemsOut)
{
    ItemSync::TreatResponse("GET",
                            Page(json::array({ServerItem("i1", "B", "x"), ServerItem("i2", "A", "y"),
                                              ServerItem("i3", "C", "z"), ServerItem("i4", "x1", "w")})),
                            "s", {}, true);
    db->Write([&] { db->Find<Item>("i3")->Blocked = true; });

    EXPECT_EQ(Item::FindArticle("A"), db->Find<Item>("i2"));
    EXPECT_FALSE(Item::FindArticle("X1")); // exact, case included
    EXPECT_FALSE(Item::FindArticle("C"));
    EXPECT_FALSE(Item::FindArticle("Z"));

    EXPECT_FALSE(Item::FindItemsFromList(std::nullopt));
    EXPECT_FALSE(Item::FindItemsFromList(QStringList()));
    const auto found = Item::FindItemsFromList(QStringList{"C", "B", "A", "Q"});
    ASSERT_TRUE(found);
    EXPECT_EQ(Numbers(*found), (QStringList{"A", "B"}));
    const auto blockedOnly = Item::FindItemsFromList(QStringList{"C"});
    ASSERT_TRUE(blockedOnly);
    EXPECT_TRUE(blockedOnly->empty());
}

TEST_F(ItemTest, ReferencesLinkTheirItemAndFindItOncePerMatchBlockedOrNot)
{
    ItemSync::TreatResponse("GET", Page(json::array({ServerItem("i1", "A", "x"), ServerItem("i2", "B", "y")})), "s", {},
                            true);
    db->Write([&] { db->Find<Item>("i2")->Blocked = true; });
    const json refs = json::array({
        {{"id", "r1"},
         {"itemNo", "A"},
         {"itemReferenceNo", "123456"},
         {"unitOfMeasure", "PCE"},
         {"relatedItemId", "i1"}},
        {{"id", "r2"},
         {"itemNo", "A"},
         {"itemReferenceNo", "1234567"},
         {"unitOfMeasure", "CARTON"},
         {"relatedItemId", "i1"}},
        {{"id", "r3"}, {"itemNo", "B"}, {"itemReferenceNo", "AB-1234"}, {"relatedItemId", "i2"}},
        {{"id", "r4"}, {"itemNo", "Z"}, {"itemReferenceNo", "991234"}, {"relatedItemId", "unknown"}},
        {{"id", "r5"}, {"itemNo", "Z"}, {"itemReferenceNo", "881234"}},
        {{"id", "r6"}, {"itemNo", "A"}, {"relatedItemId", "i1"}},
    });
    ItemCrossReferenceSync::TreatResponse("GET", Page(refs), "s");
    const auto r1 = db->Find<ItemCrossReference>("r1");
    ASSERT_TRUE(r1);
    EXPECT_EQ(r1->Item.get(), db->Find<Item>("i1").get());
    EXPECT_EQ(r1->UnitOfMeasure, "PCE");
    EXPECT_EQ(r1->lastsync, "s");
    EXPECT_FALSE(db->Find<ItemCrossReference>("r4")->Item);
    EXPECT_FALSE(db->Find<ItemCrossReference>("r5")->Item);

    const auto a = db->Find<Item>("i1");
    const auto b = db->Find<Item>("i2");
    using Items = std::vector<std::shared_ptr<Item>>;
    EXPECT_EQ(ItemCrossReference::FindArticlesFromReferencePart("1234"), (Items{a, a, b}));
    EXPECT_EQ(ItemCrossReference::FindArticlesFromReferencePart("ab-"), (Items{b}));
    EXPECT_EQ(ItemCrossReference::FindArticlesFromReferencePart("12?4567"), (Items{a}));
    EXPECT_EQ(ItemCrossReference::FindArticlesFromReferencePart(""), (Items{a, a, b}));
    EXPECT_EQ(ItemCrossReference::FindArticlesFromReferencePart(QString()), (Items{a, a, b}));
    EXPECT_TRUE(ItemCrossReference::FindArticlesFromReferencePart("%").empty());

    // Replaced in place by a later download; all removed by DeleteAll.
    ItemCrossReferenceSync::TreatResponse(
        "GET", Page(json::array({{{"id", "r4"}, {"itemReferenceNo", "991234"}, {"relatedItemId", "i2"}}})), "t");
    EXPECT_EQ(db->Find<ItemCrossReference>("r4")->Item.get(), b.get());
    // An answer that is not a collection changes nothing.
    for (const json& body : {json{{"@odata.context", "x"}}, json::array(), json("page")})
        ItemCrossReferenceSync::TreatResponse("GET", body, "u");
    EXPECT_EQ(db->All<ItemCrossReference>().Where(Store::Field(&ItemCrossReference::lastsync) == "u").Count(), 0u);
    RunTask(ItemCrossReference::DeleteAll());
    EXPECT_EQ(db->All<ItemCrossReference>().Count(), 0u);
    EXPECT_EQ(db->All<Item>().Count(), 2u);
}

TEST_F(ItemTest, CustomFieldValuesAndEqualityByNumber)
{
    Item item;
    EXPECT_FALSE(item.CustomFields());
    EXPECT_EQ(item.CustomFields1Value(), "");
    item.CustomFieldsPayload = "";
    EXPECT_FALSE(item.CustomFields());
    item.CustomFieldsPayload = QString::fromStdString(CustomFieldsText({"Rouge"}));
    ASSERT_TRUE(item.CustomFields());
    EXPECT_EQ(item.CustomFields1Value(), "Rouge");
    EXPECT_EQ(item.CustomFields2Value(), "");
    EXPECT_TRUE(item.CustomFields2Value().isEmpty() && !item.CustomFields2Value().isNull());

    auto x = std::make_shared<Item>();
    x->Id = "1";
    x->No = "A";
    auto y = std::make_shared<Item>();
    y->Id = "2";
    y->No = "A";
    auto z = std::make_shared<Item>();
    z->No = "a";
    EXPECT_TRUE(Item::Equals(x, y));
    EXPECT_FALSE(Item::Equals(x, z));
    EXPECT_FALSE(Item::Equals(x, nullptr));
    EXPECT_FALSE(Item::Equals(std::shared_ptr<Item>(), nullptr));
    EXPECT_EQ(Item::GetHashCode(x), y->GetHashCode());
    std::unordered_set<std::shared_ptr<Item>, ItemNoHash, ItemNoEqual> set{x, y, z};
    EXPECT_EQ(set.size(), 2u);
}
