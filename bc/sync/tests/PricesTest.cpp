// Price-list lines, the price and line-discount lookups, the VAT and general posting setups
// and the default groups of a document, through the record API on a real store file.
#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Contact.h"
#include "DraftReceipt.h"
#include "Item.h"
#include "ItemSync.h"
#include "PostingSetup.h"
#include "PriceListLine.h"
#include "ReferenceTables.h"
#include "SalesPriceLookup.h"
#include "StoreTestFixture.h"

#include <QFile>
#include <QTimeZone>

#include <sqlite3.h>

using nlohmann::json;

namespace {

// A ticket that is never stored: the document whose groups the lookups read.
using TestReceipt = CashRegisterReceiptHeader;

// Builds one price-list record that fits the fixture's item as it stands: item I1, unit PCS, every
// customer, no minimum quantity, no dates, net price 10. A test passes just the members that
// matter to it, so Line("b", {{"unitPrice", 11}}) differs from the default in its price alone.
json Line(const std::string& id, json fields)
{
    // The empty strings in startingDate and endingDate mean an undated line; the download turns
    // them into PriceListLine::OpenDate().
    json line = {{"id", id},
                 {"priceListCode", "P1"},
                 {"sourceType", "All Customers"},
                 {"sourceNo", ""},
                 {"amountType", "Price"},
                 {"assetType", "Item"},
                 {"assetNo", "I1"},
                 {"minimumQuantity", 0},
                 {"unitPrice", 10},
                 {"unitofMeasureCode", "PCS"},
                 {"lineDiscountPercent", 0},
                 {"allowLineDiscount", true},
                 {"priceIncludesVAT", false},
                 {"startingDate", ""},
                 {"endingDate", ""}};
    // An empty {} argument arrives as a JSON null, on which update() would throw, so it is
    // skipped. Keys are compared with their case: an override spelled differently is added beside
    // the default instead of replacing it.
    if (fields.is_object()) line.update(fields);
    return line;
}

// Gives each test a store with one selected register, a default contact and a fixed clock, plus an
// item that lives outside the store. Download and Vat fill the store through the same
// TreatResponse calls that take server answers; Price then asks the lookup and reports which line
// won. Register and contact are stored objects, so tests change them inside db->Write, while item
// is a plain value that they change directly.
class PricesTest : public StoreTest {
protected:
    // The base SetUp runs first because the store handle and ctx are used right after it. The
    // default contact has price group RETAIL and discount group DRETAIL, the groups that the tests
    // expect whenever a lookup falls back to it.
    void SetUp() override
    {
        StoreTest::SetUp();
        db = ORCRealmConfig::realm();
        // The clock stands at noon UTC on 15 July 2024, so a line that starts on 2024-08-01 is not
        // yet valid, whatever the day the tests run.
        ctx->Provide<IClock>(std::make_shared<FixedClock>(QDateTime(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC)));
        reg = std::make_shared<CashRegister>();
        reg->Id = QStringLiteral("R1");
        reg->Code = QStringLiteral("CAISSE01");
        reg->IsSelect = true;
        reg->defaultContactNo = QStringLiteral("DEF");
        reg->defaultPriceSource = QStringLiteral("Contact (else Default Contact)");
        reg->defaultDiscountSource = QStringLiteral("Contact (else Default Contact)");
        reg->defaultVatBusinessPostingGroup = QStringLiteral("NATIONAL");
        defaultContact = MakeContact("DEFAULT", "DEF", "", "RETAIL", "DRETAIL");
        db->Write([&] {
            // Keep the object that Add returns: tests later change settings through reg and
            // defaultContact, and the lookups have to see those changes in the store.
            reg = db->Add(reg);
            defaultContact = db->Add(defaultContact);
        });
        item.No = QStringLiteral("I1");
        // PCS is also the unit in Line's defaults. Price passes no unit unless a test names one,
        // so the item's own unit decides which lines fit.
        item.BaseUoM = QStringLiteral("PCS");
        item.VatProdPostingGroup = QStringLiteral("NORMAL");
        // Lines whose assetNo is G1 reach the item through this group rather than through its
        // number.
        item.ItemDiscGroup = QStringLiteral("G1");
    }
    void TearDown() override { StoreTest::TearDown(); }
    // Makes a contact in memory only; StoreContact stores it. An empty C string becomes an empty
    // QString, not a null one, and the price group lookup treats the two differently.
    static std::shared_ptr<Contact> MakeContact(const char* id, const char* no, const char* customerNo,
                                                const char* priceGroup, const char* discountGroup)
    {
        auto c = std::make_shared<Contact>();
        c->Id = QString::fromUtf8(id);
        c->No = QString::fromUtf8(no);
        c->CustomerNo = QString::fromUtf8(customerNo);
        c->CustomerPriceGroup = QString::fromUtf8(priceGroup);
        c->CustomerDiscountGroup = QString::fromUtf8(discountGroup);
        return c;
    }
    std::shared_ptr<Contact> StoreContact(std::shared_ptr<Contact> c)
    {
        // The parameter is replaced by the object that AddOrUpdate returns, so the caller gets the
        // stored contact and can change it in a later write.
        db->Write([&] { c = db->AddOrUpdate(c); });
        return c;
    }
    // Downloads the lines and links them all to the item, in order.
    void Download(std::vector<json> lines, const QString& stamp = QStringLiteral("S1"))
    {
        PriceListLineSync::TreatResponse(QStringLiteral("GET"), json{{"value", lines}}, stamp);
        // The old links are dropped first, then every line in the store is linked, not just those
        // of this call. A second Download therefore adds to the earlier lines: after "a" and "b",
        // downloading "c" leaves all three as candidates.
        item.SalesPrices.clear();
        for (const auto& l : db->All<PriceListLine>().ToList()) item.SalesPrices.emplace_back(l);
    }
    // Stores one VAT rate for a pair of business and product groups. The rate is a percentage, so
    // 20 turns a VAT-inclusive 12 into a net 10.
    void Vat(const char* id, const char* bus, const char* prod, double rate)
    {
        // The extra braces around the record make "value" an array with one object, the shape of a
        // downloaded page.
        VATPostingSetupSync::TreatResponse(
            QStringLiteral("GET"),
            json{{"value",
                  {{{"id", id}, {"vatBusPostingGroup", bus}, {"vatProdPostingGroup", prod}, {"vatPercentage", rate}}}}},
            QStringLiteral("S1"));
    }
    // Returns the id of the winning line, or "none" when the lookup gives no line, so an
    // expectation names the winner instead of comparing prices that may be equal.
    QString Price(double qty = 1, std::shared_ptr<Contact> contact = nullptr, const IReceipt* doc = nullptr,
                  const QString& uom = QString())
    {
        auto line = SalesPriceLookup::GetSalesPrice(item, qty, contact, uom, doc);
        return line ? line->Id : QStringLiteral("none");
    }
    std::shared_ptr<Store::Database> db;
    std::shared_ptr<CashRegister> reg;
    std::shared_ptr<Contact> defaultContact;
    PricedItem item;
};

// An ending date covers its whole day in UTC: 2024-07-31 becomes 23:59:59 of that day. The date
// 0001-01-01, a null and an empty string all become the open date.
TEST_F(PricesTest, DownloadTurnsDatesIntoUtcPointsAndOpenDates)
{
    Download({Line("a", {{"startingDate", "2024-07-01"}, {"endingDate", "2024-07-31"}}),
              Line("b", {{"startingDate", "0001-01-01"}, {"endingDate", nullptr}}), Line("c", {})});
    auto a = db->Find<PriceListLine>("a");
    EXPECT_EQ(a->startingDateDTO, QDateTime(QDate(2024, 7, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(a->endingDateDTO, QDateTime(QDate(2024, 7, 31), QTime(23, 59, 59), Qt::UTC));
    EXPECT_EQ(a->lastsync, "S1");
    for (const char* id : {"b", "c"}) {
        auto line = db->Find<PriceListLine>(id);
        EXPECT_EQ(line->startingDateDTO, PriceListLine::OpenDate()) << id;
        EXPECT_EQ(line->endingDateDTO, PriceListLine::OpenDate()) << id;
    }
    // At UTC+2 the line applies until 01:59:59 local time on 1 August.
    const QDateTime paris(QDate(2024, 8, 1), QTime(1, 59, 59), QTimeZone("Europe/Paris"));
    ctx->Provide<IClock>(std::make_shared<FixedClock>(paris));
    // With "b" and "c" at 20, line "a" wins at 10 by its price and not by its place. One second
    // later it has expired, and "b" wins the tie at 20 because it comes before "c".
    db->Write([&] {
        db->Find<PriceListLine>("c")->unitPrice = 20;
        db->Find<PriceListLine>("b")->unitPrice = 20;
    });
    EXPECT_EQ(Price(), "a");
    ctx->Provide<IClock>(std::make_shared<FixedClock>(paris.addSecs(1)));
    EXPECT_EQ(Price(), "b");
}

// The lookup writes its net conversion back to the stored line, here 12 / 1.2 = 10 with the VAT
// flag cleared. A new download of the same id has to overwrite both, or the line would keep a
// stale price.
TEST_F(PricesTest, DownloadMatchesMembersWithoutCaseAndReplacesAConvertedLine)
{
    Vat("v1", "NATIONAL", "NORMAL", 20);
    Download(
        {Line("a", {{"unitPrice", 12}, {"priceIncludesVAT", true}, {"vatBusinessPostingGroupPrice", "NATIONAL"}})});
    EXPECT_DOUBLE_EQ(SalesPriceLookup::GetUnitPrice(item, 1, nullptr, {}, nullptr), 10);
    EXPECT_FALSE(db->Find<PriceListLine>("a")->priceIncludesVAT);
    json again = Line("a", {{"unitPrice", 12}, {"priceIncludesVAT", true}});
    // The default spelling is removed so that the record carries the unit solely under
    // "UnitOfMeasureCode". Otherwise both spellings would be present and the test could not tell
    // which one was read.
    again.erase("unitofMeasureCode");
    again["UnitOfMeasureCode"] = "BOX";
    PriceListLineSync::TreatResponse(QStringLiteral("GET"), json{{"value", {again}}}, QStringLiteral("S2"));
    auto a = db->Find<PriceListLine>("a");
    EXPECT_DOUBLE_EQ(a->unitPrice, 12);
    EXPECT_TRUE(a->priceIncludesVAT);
    EXPECT_EQ(a->unitofMeasureCode, "BOX");
}

TEST_F(PricesTest, DownloadErrorsStoreNothing)
{
    // A null body is refused with an exception rather than taken as a page without lines.
    EXPECT_THROW(PriceListLineSync::TreatResponse(QStringLiteral("GET"), json(), QStringLiteral("S1")),
                 TreatResponseError);
    try {
        // The method name is compared with its case, so "get" is not "GET" and comes back
        // unchanged in the message.
        PriceListLineSync::TreatResponse(QStringLiteral("get"), json{{"value", json::array()}}, QStringLiteral("S1"));
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Not implemented parameter requestMethod: get");
    }
    // The first record is valid and the second has a date in another format. The count of 0 below
    // shows that the good line is not kept when a later one in the same answer fails.
    EXPECT_ANY_THROW(PriceListLineSync::TreatResponse(
        QStringLiteral("GET"), json{{"value", {Line("ok", {}), Line("bad", {{"endingDate", "31/07/2024"}})}}},
        QStringLiteral("S1")));
    EXPECT_EQ(db->All<PriceListLine>().Count(), 0u);
}

// A first download in pages: its lines are found between the pages, and the last page leaves
// the file with every index of the lines (made once, at its end).
TEST_F(PricesTest, AFirstDownloadInPagesEndsWithTheIndexesOfTheLines)
{
    // Sends one page. The presence of "@odata.nextLink" tells the sync that more pages follow; a
    // body without it is the last page.
    auto page = [&](std::vector<json> lines, bool more) {
        json body{{"value", lines}};
        if (more) body["@odata.nextLink"] = "priceListLines?$skiptoken=2";
        PriceListLineSync::TreatResponse(QStringLiteral("GET"), body, QStringLiteral("S1"));
    };
    // Counts by assetNo through a query, so it also shows that lines can be found while the
    // download is still between two pages.
    auto ofItem = [&](const char* no) {
        return db->All<PriceListLine>().Where(Store::Field(&PriceListLine::assetNo) == QString::fromUtf8(no)).Count();
    };
    // Reads the index names from the store file through a separate read-only SQLite connection, so
    // the answer comes from the database file itself and not from the record API.
    auto indexes = [] {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(ORCRealmConfig::GetConfig().path).constData(), &raw, SQLITE_OPEN_READONLY,
                        nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            raw, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'PriceListLine' ORDER BY name", -1,
            &st, nullptr);
        QStringList names;
        while (sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // The statement has to be finalized before the close: sqlite3_close refuses to close a
        // connection that still has an open statement.
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return names;
    };
    // The lists are compared position by position, so these names stand in the order that the
    // query's ORDER BY gives.
    const QStringList all{"PriceListLine__assetNo", "PriceListLine__key", "PriceListLine__lastsync"};
    // The fresh store already has all three indexes, so the same check after the last page shows
    // that none was lost on the way.
    EXPECT_EQ(indexes(), all);
    page({Line("a", {}), Line("b", {{"assetNo", "I2"}})}, true);
    EXPECT_EQ(ofItem("I2"), 1u);
    page({Line("c", {{"assetNo", "I2"}})}, false);
    EXPECT_EQ(ofItem("I2"), 2u);
    EXPECT_EQ(ofItem("I1"), 1u);
    EXPECT_EQ(indexes(), all);
}

// FiltersFor turns a register's list of codes, separated by "|", into one OData filter with an
// "or" between the codes. A null or empty list gives no value at all, which differs from a filter
// that matches nothing.
TEST_F(PricesTest, FiltersOfTheRegistersPriceLists)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {QString(), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("P1"), QStringLiteral("?$filter=priceListCode eq 'P1'")},
        {QStringLiteral("P1|P 2"), QStringLiteral("?$filter=priceListCode eq 'P1' or priceListCode eq 'P%202'")},
        {QStringLiteral("P1|"), QStringLiteral("?$filter=priceListCode eq 'P1' or priceListCode eq ''")},
        // A quote cannot end the literal.
        {QStringLiteral("O'B"), QStringLiteral("?$filter=priceListCode eq 'O%27%27B'")},
    };
    for (const auto& [list, expected] : cases)
        EXPECT_EQ(PriceListLineSync::FiltersFor(list), expected) << list.toStdString();
    db->Write([&] { reg->priceList = QStringLiteral("P1"); });
    EXPECT_EQ(PriceListLineSync::GetPriceListLineFilters(), QStringLiteral("?$filter=priceListCode eq 'P1'"));
    // The list is read from the selected register, so without one there is no filter, even though
    // this register still holds "P1".
    db->Write([&] { reg->IsSelect = false; });
    EXPECT_EQ(PriceListLineSync::GetPriceListLineFilters(), std::nullopt);
}

// Four lines fit the contact by source, at 9, 9, 9.5 and 8.5, the last from a quantity of 3. The
// cheaper ones at 1 and 2 each fail on one point: another contact, unit, amount type, starting
// date or asset type.
TEST_F(PricesTest, CheapestFittingLineWinsFirstAmongEquals)
{
    auto contact = StoreContact(MakeContact("C1", "CT1", "CU1", "VIP", ""));
    Download(
        {Line("all", {{"unitPrice", 9}}),
         Line("contact", {{"sourceType", "Contact"}, {"sourceNo", "CT1"}, {"unitPrice", 9}}),
         Line("other", {{"sourceType", "Contact"}, {"sourceNo", "CT2"}, {"unitPrice", 1}}),
         Line("customer", {{"sourceType", "Customer"}, {"sourceNo", "CU1"}, {"unitPrice", 9.5}}),
         Line(
             "vip",
             {{"sourceType", "Customer Price Group"}, {"sourceNo", "VIP"}, {"unitPrice", 8.5}, {"minimumQuantity", 3}}),
         Line("box", {{"unitofMeasureCode", "BOX"}, {"unitPrice", 2}}),
         Line("discount", {{"amountType", "Discount"}, {"unitPrice", 2}}),
         Line("later", {{"startingDate", "2024-08-01"}, {"unitPrice", 2}}),
         Line("group", {{"assetType", "Item Discount Group"}, {"assetNo", "G1"}, {"unitPrice", 2}})});
    // The contact's source comes first, so it wins the tie with everybody's line.
    EXPECT_EQ(Price(1, contact), "contact");
    // Without a contact the default contact's group RETAIL is used, and as no line here is for
    // RETAIL, the line for all customers remains.
    EXPECT_EQ(Price(1), "all");
    // Quantity by absolute value: a return of 3 reaches the minimum of 3.
    EXPECT_EQ(Price(-3, contact), "vip");
    EXPECT_EQ(Price(2, contact), "contact");
    // When the caller names a unit, it replaces the item's own: the PCS lines drop out and the BOX
    // line at 2 is left.
    EXPECT_EQ(Price(1, contact, nullptr, QStringLiteral("BOX")), "box");
}

// The prices fall from 9 for everybody to 8, 7 and 6 for the groups RETAIL, VIP and DOC. Any group
// line that applies beats the general one, so the winner shows which group the lookup used.
TEST_F(PricesTest, PriceGroupBySettingAndTheDocumentsOverride)
{
    Download({Line("all", {{"unitPrice", 9}}),
              Line("retail", {{"sourceType", "Customer Price Group"}, {"sourceNo", "RETAIL"}, {"unitPrice", 8}}),
              Line("vip", {{"sourceType", "Customer Price Group"}, {"sourceNo", "VIP"}, {"unitPrice", 7}}),
              Line("doc", {{"sourceType", "Customer Price Group"}, {"sourceNo", "DOC"}, {"unitPrice", 6}})});
    auto vip = StoreContact(MakeContact("C1", "CT1", "", "VIP", ""));
    auto emptyGroup = StoreContact(MakeContact("C2", "CT2", "", "", ""));
    auto noGroup = StoreContact(MakeContact("C3", "CT3", "", "", ""));
    // MakeContact can only give an empty group, so the null is set here. Null means that the
    // contact has no group and the default contact's RETAIL applies; an empty string counts as a
    // group, matches no group line and leaves the general price.
    db->Write([&] { noGroup->CustomerPriceGroup = QString(); });
    TestReceipt doc;
    doc.CustomerPriceGroup = QStringLiteral("DOC");
    struct Case {
        const char* setting;
        std::shared_ptr<Contact> contact;
        bool withDoc;
        const char* expected;
    };
    // Under "Contact" the document's group wins over the contact's, and it also applies without a
    // contact. An unknown setting gives no group at all, not even the contact's own.
    const std::vector<Case> cases = {
        {"Contact (else Default Contact)", vip, false, "vip"},
        {"Contact (else Default Contact)", emptyGroup, false, "all"}, // an empty group is a group
        {"Contact (else Default Contact)", noGroup, false, "retail"},
        {"Contact (else Default Contact)", nullptr, false, "retail"},
        {"Contact", nullptr, false, "all"},
        {"Contact", nullptr, true, "doc"},
        {"Default Contact", vip, false, "retail"},
        {"Contact", vip, true, "doc"},
        {"something else", vip, false, "all"},
    };
    for (const auto& c : cases) {
        db->Write([&] { reg->defaultPriceSource = QString::fromUtf8(c.setting); });
        EXPECT_EQ(Price(1, c.contact, c.withDoc ? &doc : nullptr), c.expected) << c.setting << " / " << c.expected;
    }
}

// An item without a fitting line gets one made from its own unit price, with an id built from its
// number.
TEST_F(PricesTest, FallbackLineIsConvertedOnEveryCallButNeverStored)
{
    Vat("v1", "NATIONAL", "NORMAL", 20);
    item.UnitPrice = 8;
    item.PriceIncludesVAT = true;
    item.VatBusinessPostingGroupPrice = QStringLiteral("NATIONAL");
    // Two calls must give the same 8 / 1.2, about 6.67. If the first conversion were written back
    // to the item, the second call would divide again and give about 5.56.
    for (int call = 0; call < 2; ++call) {
        auto line = SalesPriceLookup::GetSalesPrice(item, 1, nullptr, {}, nullptr);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->Id, "UNITPRICE_I1");
        EXPECT_NEAR(line->unitPrice, 8 / 1.2, 1e-12);
        EXPECT_FALSE(line->priceIncludesVAT);
        // A line made this way carries no asset number; its id is what ties it to the item.
        EXPECT_TRUE(line->assetNo.isNull());
        EXPECT_FALSE(line->IsManaged());
    }
    EXPECT_EQ(db->All<PriceListLine>().Count(), 0u);
    // Once a document line kept it, the stored one is found again.
    auto kept = SalesPriceLookup::GetSalesPrice(item, 1, nullptr, {}, nullptr);
    db->Write([&] { kept = db->Add(kept); });
    // This compares pointers: the lookup returns the very object that was stored, not a new line
    // with the same id.
    EXPECT_EQ(SalesPriceLookup::GetSalesPrice(item, 1, nullptr, {}, nullptr), kept);
    // A unit price of 0 counts as no price, so with the stored line removed as well nothing is
    // made in its place.
    item.UnitPrice = 0;
    db->Write([&] { db->Remove(kept); });
    EXPECT_EQ(Price(), "none");
}

// Line "a" costs 12 with VAT and "b" 11 without, yet "a" wins: prices are made net before they are
// compared, and 12 / 1.2 = 10 is below 11.
TEST_F(PricesTest, StoredVatInclusiveLineBecomesNetOnceInTheCallersTransaction)
{
    Vat("v1", "NATIONAL", "NORMAL", 20);
    Download({Line("a", {{"unitPrice", 12}, {"priceIncludesVAT", true}, {"vatBusinessPostingGroupPrice", "NATIONAL"}}),
              Line("b", {{"unitPrice", 11}})});
    // The lookup has to store its conversion while the caller already holds a write transaction,
    // so the change must join that transaction.
    db->Write([&] { EXPECT_EQ(Price(), "a"); });
    EXPECT_DOUBLE_EQ(db->Find<PriceListLine>("a")->unitPrice, 10);
    // The second lookup finds the flag cleared and leaves the price at 10; dividing again would
    // give 8.33.
    EXPECT_EQ(Price(), "a");
    EXPECT_DOUBLE_EQ(db->Find<PriceListLine>("a")->unitPrice, 10);
    // A pair without setup: rate 0, the price is only marked net.
    Download({Line("c", {{"unitPrice", 5}, {"priceIncludesVAT", true}, {"vatBusinessPostingGroupPrice", "EXPORT"}})},
             "S2");
    EXPECT_EQ(Price(), "c");
    EXPECT_DOUBLE_EQ(db->Find<PriceListLine>("c")->unitPrice, 5);
}

// The highest fitting discount wins, where the price lookup takes the lowest price. The
// percentages rise from the general lines (5 and 10) over the groups (15, 20, 25) to the customer
// (30), so the value shows which source was used.
TEST_F(PricesTest, LineDiscountSourcesAndKinds)
{
    Download({Line("price", {{"unitPrice", 9}}),
              Line("d5", {{"amountType", "Discount"}, {"lineDiscountPercent", 5}, {"unitofMeasureCode", ""}}),
              Line("d10",
                   {{"amountType", "Any"},
                    {"lineDiscountPercent", 10},
                    {"assetType", "Item Discount Group"},
                    {"assetNo", "G1"}}),
              Line("d10b", {{"amountType", "Price & Discount"}, {"lineDiscountPercent", 10}, {"assetNo", "G1"}}),
              Line("box", {{"amountType", "Discount"}, {"lineDiscountPercent", 50}, {"unitofMeasureCode", "BOX"}}),
              Line("dretail",
                   {{"amountType", "Discount"},
                    {"sourceType", "Customer Disc. Group"},
                    {"sourceNo", "DRETAIL"},
                    {"lineDiscountPercent", 15}}),
              Line("dvip",
                   {{"amountType", "Discount"},
                    {"sourceType", "Customer Disc. Group"},
                    {"sourceNo", "DVIP"},
                    {"lineDiscountPercent", 20}}),
              Line("ddoc",
                   {{"amountType", "Discount"},
                    {"sourceType", "Customer Disc. Group"},
                    {"sourceNo", "DDOC"},
                    {"lineDiscountPercent", 25}}),
              Line("dcu",
                   {{"amountType", "Discount"},
                    {"sourceType", "Customer"},
                    {"sourceNo", "CU9"},
                    {"lineDiscountPercent", 30}})});
    auto price = db->Find<PriceListLine>("price");
    auto vip = StoreContact(MakeContact("C1", "CT1", "", "", "DVIP"));
    auto plain = StoreContact(MakeContact("C2", "CT2", "", "", ""));
    auto customer = StoreContact(MakeContact("C3", "CT3", "CU9", "", ""));
    TestReceipt doc;
    doc.CustomerDiscountGroup = QStringLiteral("DDOC");
    // Reduces the result to its type and value: type 1 is a percentage, type 0 an amount. The
    // price line goes in as well, because it can forbid line discounts.
    auto discount = [&](const std::shared_ptr<Contact>& c, const IReceipt* d) {
        auto result = SalesPriceLookup::GetSalesDiscountLine(item, price.get(), 1, c, {}, d);
        return std::pair(result->DiscountType, result->DiscountValue);
    };
    // Contact (else Default Contact): the contact's group, else the default contact's, unless
    // the document carries one.
    EXPECT_EQ(discount(vip, nullptr), std::pair(1, 20.0));
    // This contact's discount group is an empty string, and the default contact's DRETAIL is used
    // all the same. Price groups behave differently: there an empty group is kept as it is.
    EXPECT_EQ(discount(plain, nullptr), std::pair(1, 15.0));
    EXPECT_EQ(discount(plain, &doc), std::pair(1, 25.0));
    // The customer line at 30 beats the 15 that the default contact's group brings.
    EXPECT_EQ(discount(customer, nullptr), std::pair(1, 30.0));
    db->Write([&] { reg->defaultDiscountSource = QStringLiteral("Contact"); });
    EXPECT_EQ(discount(vip, &doc), std::pair(1, 25.0));
    db->Write([&] { reg->defaultDiscountSource = QStringLiteral("Default Contact"); });
    EXPECT_EQ(discount(vip, nullptr), std::pair(1, 15.0));
    db->Write([&] {
        db->All<PriceListLine>()
            .Where(Store::Field(&PriceListLine::sourceType) != QStringLiteral("All Customers"))
            .Remove();
    });
    // The item still links the lines just removed, so the links are built again from what the
    // store holds now.
    item.SalesPrices.clear();
    for (const auto& l : db->All<PriceListLine>().ToList()) item.SalesPrices.emplace_back(l);
    // 5, 10 and 10 %: 10 %; the BOX line does not fit the unit.
    EXPECT_EQ(discount(nullptr, nullptr), std::pair(1, 10.0));
    // Without a fitting line: a percent of 0; a price line without line discount: an amount of 0.
    item.ItemDiscGroup = QStringLiteral("G2");
    // Takes out "d5", which is second because the links follow the download order. With the group
    // changed to G2, the two G1 lines no longer fit either, and the BOX line still has the wrong
    // unit.
    item.SalesPrices.erase(item.SalesPrices.begin() + 1);
    EXPECT_EQ(discount(nullptr, nullptr), std::pair(1, 0.0));
    db->Write([&] { price->allowLineDiscount = false; });
    EXPECT_EQ(discount(nullptr, nullptr), std::pair(0, 0.0));
    // No price line gives the same amount type as a price line that forbids discounts.
    EXPECT_EQ(SalesPriceLookup::GetSalesDiscountLine(item, nullptr, 1, nullptr, {}, nullptr)->DiscountType, 0);
}

// The flag only matters when the item has no price: true gives -1, which sets "no price" apart
// from a price of 0, and false gives 0.
TEST_F(PricesTest, UnitPriceInclVatRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(SalesPriceLookup::GetUnitPriceInclVAT(item, true), -1);
    EXPECT_EQ(SalesPriceLookup::GetUnitPriceInclVAT(item, false), 0);
    // 10.125 has an exact binary form, so this is a true half: it rounds to 10.13, where rounding
    // halves to even would give 10.12.
    Download({Line("a", {{"unitPrice", 10.125}})});
    EXPECT_DOUBLE_EQ(SalesPriceLookup::GetSalesPriceFromList(item), 10.13);
    Vat("v1", "NATIONAL", "NORMAL", 20);
    // VAT is added before rounding: 10.125 x 1.2 = 12.15. Starting from the rounded 10.13 would
    // give 12.16.
    EXPECT_DOUBLE_EQ(SalesPriceLookup::GetUnitPriceInclVAT(item, false), 12.15);
    // The current ticket's business group gives the rate, its contact the price.
    Vat("v2", "EXPORT", "NORMAL", 0);
    auto ticket = std::make_shared<TestReceipt>();
    ticket->VatBusinessPostingGroup = QStringLiteral("EXPORT");
    CashRegisterReceiptHeader::SetCurrentTicket(ticket);
    EXPECT_DOUBLE_EQ(SalesPriceLookup::GetUnitPriceInclVAT(item, false), 10.13);
}

// The business group is taken from the current ticket, then from the contact, then from the
// register. A pair without a setup, or a null group, gives a rate of 0 and no error.
TEST_F(PricesTest, VatRateOfAPairAndOfAnItem)
{
    Vat("v1", "NATIONAL", "NORMAL", 20);
    Vat("v2", "NATIONAL", "REDUCED", 5.5);
    Vat("v3", "EXPORT", "NORMAL", 20);
    // The pair EXPORT and NORMAL now exists twice, with 20 and 10, and the lookups below answer
    // 10.
    Vat("v4", "EXPORT", "NORMAL", 10);
    TestReceipt ticket;
    ticket.VatBusinessPostingGroup = QStringLiteral("NATIONAL");
    EXPECT_DOUBLE_EQ(VATPostingSetup::GetVATPostingSetupFromPostingGroup(ticket, QStringLiteral("REDUCED")), 5.5);
    EXPECT_DOUBLE_EQ(
        VATPostingSetup::GetVATPostingSetupFromPostingGroup(QStringLiteral("EXPORT"), QStringLiteral("NORMAL")), 10);
    EXPECT_DOUBLE_EQ(
        VATPostingSetup::GetVATPostingSetupFromPostingGroup(QStringLiteral("INTRA"), QStringLiteral("NORMAL")), 0);
    EXPECT_DOUBLE_EQ(VATPostingSetup::GetVATPostingSetupFromPostingGroup(QString(), QStringLiteral("NORMAL")), 0);
    auto exportContact = MakeContact("C1", "CT1", "", "", "");
    exportContact->VATBusPostingGroup = QStringLiteral("EXPORT");
    EXPECT_DOUBLE_EQ(SalesPriceLookup::GetVATPourc(item, exportContact), 10);
    // Neither ticket nor contact group: the register's own group.
    EXPECT_DOUBLE_EQ(SalesPriceLookup::GetVATPourc(item, nullptr), 20);
    auto current = std::make_shared<TestReceipt>();
    current->VatBusinessPostingGroup = QStringLiteral("NATIONAL");
    // The current ticket is set last because it outranks the contact: from here on the same call
    // gives NATIONAL's 20 instead of EXPORT's 10.
    CashRegisterReceiptHeader::SetCurrentTicket(current);
    EXPECT_DOUBLE_EQ(SalesPriceLookup::GetVATPourc(item, exportContact), 20);
}

// The codes come back once each, in the order in which the store first has them, not in the order
// of the register's list.
TEST_F(PricesTest, AllowedBusinessPostingGroupsInStoreOrder)
{
    // With no setup stored, the full list has no value, while the list narrowed by the register is
    // an empty vector. Callers have to handle the two differently.
    EXPECT_EQ(VATPostingSetup::GetAllVatBusinessPostingGroups(), std::nullopt);
    EXPECT_EQ(VATPostingSetup::GetVatBusinessPostingGroups(), std::vector<QString>());
    Vat("v1", "EXPORT", "NORMAL", 0);
    Vat("v2", "INTRA", "NORMAL", 0);
    Vat("v3", "NATIONAL", "NORMAL", 20);
    Vat("v4", "EXPORT", "REDUCED", 0);
    EXPECT_EQ(VATPostingSetup::GetAllVatBusinessPostingGroups(), (std::vector<QString>{"EXPORT", "INTRA", "NATIONAL"}));
    db->Write([&] { reg->vatBusinessPostingGroups = QStringLiteral("NATIONAL|EXPORT"); });
    // The register names NATIONAL first, but EXPORT was stored first and so leads; INTRA is not on
    // the list and drops out.
    EXPECT_EQ(VATPostingSetup::GetVatBusinessPostingGroups(), (std::vector<QString>{"EXPORT", "NATIONAL"}));
    GeneralPostingSetupSync::TreatResponse(
        QStringLiteral("GET"),
        json{{"value",
              {{{"id", "g1"}, {"genBusPostingGroup", ""}, {"genProdPostingGroup", "X"}},
               {{"id", "g2"}, {"genBusPostingGroup", "NAT"}}}}},
        QStringLiteral("S1"));
    // An empty register list allows only the empty code.
    EXPECT_EQ(GeneralPostingSetup::GetGeneralBusinessPostingGroups(), (std::vector<QString>{""}));
    EXPECT_THROW(GeneralPostingSetupSync::TreatResponse(QStringLiteral("POST"), json{{"value", json::array()}},
                                                        QStringLiteral("S1")),
                 TreatResponseError);
    // Without a selected register the result has no value, which differs from the list with one
    // empty code above.
    db->Write([&] { reg->IsSelect = false; });
    EXPECT_EQ(GeneralPostingSetup::GetGeneralBusinessPostingGroups(), std::nullopt);
}

// Under "Contact (else Default Contact)" a contact's group counts only if the register allows it;
// otherwise the default contact's is used. Under "Contact" the contact's group is taken without
// that check, and an unknown or null contact gives null.
TEST_F(PricesTest, DefaultGroupsOfADocument)
{
    Vat("v1", "NATIONAL", "NORMAL", 20);
    Vat("v2", "EXPORT", "NORMAL", 0);
    db->Write([&] { defaultContact->VATBusPostingGroup = QStringLiteral("NATIONAL"); });
    auto c = MakeContact("C1", "CT1", "", "VIP", "");
    c->VATBusPostingGroup = QStringLiteral("EXPORT");
    c = StoreContact(c);
    auto none = StoreContact(MakeContact("C2", "CT2", "", "", ""));
    struct Case {
        const char* setting;
        const char* allowed;
        QString contactId;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"Contact (else Default Contact)", "NATIONAL|EXPORT", "C1", "EXPORT"},
        {"Contact (else Default Contact)", "NATIONAL", "C1", "NATIONAL"},
        {"Contact (else Default Contact)", "NATIONAL|EXPORT", "C2", "NATIONAL"},
        {"Contact", "NATIONAL", "C1", "EXPORT"},
        {"Contact", "NATIONAL", "unknown", QString()},
        {"Contact", "NATIONAL", QString(), QString()},
        {"", "NATIONAL|EXPORT", "C1", "NATIONAL"},
    };
    for (const auto& k : cases) {
        db->Write([&] {
            reg->defaultVatBusinessPostingGroupSource = QString::fromUtf8(k.setting);
            reg->vatBusinessPostingGroups = QString::fromUtf8(k.allowed);
        });
        const QString got = VATPostingSetup::GetDefaultVatBusinessPostingGroupSource(k.contactId);
        EXPECT_EQ(got, k.expected) << k.setting << " " << k.allowed << " " << k.contactId.toStdString();
        // Qt treats a null and an empty QString as equal, so the comparison above cannot tell them
        // apart and nullness is checked on its own.
        EXPECT_EQ(got.isNull(), k.expected.isNull());
    }
    // Price groups: allowed records in store order, codes without a record left out.
    auto addGroup = [&](const char* code) {
        auto g = std::make_shared<CustomerPriceGroup>();
        g->Id = QString::fromUtf8(code);
        g->Code = QString::fromUtf8(code);
        db->Write([&] { db->Add(g); });
    };
    // The storing order VIP, STAFF, RETAIL is what the result follows. STAFF has a record but is
    // not allowed, and GONE is allowed but has no record, so two groups remain.
    for (const char* code : {"VIP", "STAFF", "RETAIL"}) addGroup(code);
    db->Write([&] { reg->customerPriceGroups = QStringLiteral("RETAIL|VIP|GONE"); });
    auto groups = CustomerGroupDefaults::GetCustomerPriceGroups();
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 2u);
    EXPECT_EQ((*groups)[0]->Code, "VIP");
    EXPECT_EQ((*groups)[1]->Code, "RETAIL");
    // The contact's group is VIP, which this list no longer allows, so the default contact's
    // RETAIL is expected.
    db->Write([&] {
        reg->defaultPriceSource = QStringLiteral("Contact (else Default Contact)");
        reg->customerPriceGroups = QStringLiteral("RETAIL");
    });
    EXPECT_EQ(CustomerGroupDefaults::GetDefaultPriceSource("C1"), "RETAIL");
    db->Write([&] { reg->defaultDiscountSource = QStringLiteral("Contact"); });
    // The contact's discount group is empty, and "Contact" does not fall back to the default
    // contact's DRETAIL.
    EXPECT_EQ(CustomerGroupDefaults::GetDefaultDiscountSource("C1"), "");
    // No selected register: no default contact, no group.
    db->Write([&] { reg->IsSelect = false; });
    EXPECT_TRUE(CustomerGroupDefaults::GetDefaultPriceSource("C1").isNull());
}

// Purge keeps the lines with the given stamp, plus the fallback lines that a stored ticket or
// quote still uses. Here "kept" stays for its stamp, UNITPRICE_I1 and UNITPRICE_I3 for their use,
// and UNITPRICE_I2 goes.
TEST_F(PricesTest, PurgeKeepsOnlyTheFallbackLinesThatOpenDocumentsUse)
{
    Download({Line("old", {}), Line("kept", {})}, "S1");
    // Stamps of other runs on both sides of the purging one, and an empty one, go too.
    Download({Line("later", {})}, "S3");
    Download({Line("unstamped", {})}, "");
    std::map<QString, std::shared_ptr<PriceListLine>> fallback;
    db->Write([&] {
        for (const char* no : {"I1", "I2", "I3"}) {
            auto line = std::make_shared<PriceListLine>();
            line->Id = PriceListLine::FallbackId(QString::fromLatin1(no));
            fallback[no] = db->Add(line);
        }
    });
    // Downloading "kept" again gives it the stamp S2 under the same id, so it is still the first
    // line in the store when the ids are listed at the end.
    PriceListLineSync::TreatResponse(QStringLiteral("GET"), json{{"value", {Line("kept", {})}}}, QStringLiteral("S2"));
    // An open ticket prices with UNITPRICE_I1 and "old", a quote with UNITPRICE_I3.
    db->Write([&] {
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        ticket->Id = ticket->No = QStringLiteral("open-ticket");
        // The ticket is added before its lines are made, so the lines are created from and
        // attached to the stored ticket.
        ticket = db->Add(ticket);
        int lineNo = 0;
        for (const auto& price : {fallback["I1"], db->Find<PriceListLine>(QStringLiteral("old"))}) {
            auto line = ticket->CreateLine();
            line->SetLineNo(lineNo += 10000);
            line->SetSalesPrice(price);
            ticket->AddReceiptLine(line);
        }
        auto quote = std::make_shared<DraftReceipt>();
        quote->Id = QStringLiteral("quote");
        quote = db->Add(quote);
        auto line = quote->CreateLine();
        line->SetLineNo(10000);
        line->SetSalesPrice(fallback["I3"]);
        quote->AddReceiptLine(line);
    });
    PriceListLine::Purge(QStringLiteral("S2"));
    std::vector<QString> ids;
    for (const auto& l : db->All<PriceListLine>().ToList()) ids.push_back(l->Id);
    // A downloaded line that left the price lists goes even when a document uses it: items would
    // link it again.
    EXPECT_EQ(ids, (std::vector<QString>{"kept", "UNITPRICE_I1", "UNITPRICE_I3"}));
}

// The item's own price of 99 is not used, because the linked line at 9 fits. The discount line
// names G1 as its asset and is found through the item's discount group.
TEST_F(PricesTest, LookupsReadAStoredItemAndItsLinks)
{
    Download({Line("a", {{"unitPrice", 9}}),
              Line("d", {{"amountType", "Discount"}, {"lineDiscountPercent", 7}, {"assetNo", "G1"}})});
    auto stored = std::make_shared<Item>();
    stored->Id = QStringLiteral("item-1");
    stored->No = QStringLiteral("I1");
    // Only the sales unit is set here, and it is enough for the PCS lines to fit when the caller
    // passes no unit.
    stored->SalesUoM = QStringLiteral("PCS");
    stored->ItemDiscGroup = QStringLiteral("G1");
    stored->UnitPrice = 99;
    db->Write([&] {
        stored = db->Add(stored);
        for (const auto& l : db->All<PriceListLine>().ToList()) stored->SalesPrices.emplace_back(l);
    });
    const PricedItem priced = PricedItem::Of(*stored);
    auto line = SalesPriceLookup::GetSalesPrice(priced, 1, nullptr, {}, nullptr);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Id, "a");
    EXPECT_EQ(SalesPriceLookup::GetSalesDiscountLine(priced, line.get(), 1, nullptr, {}, nullptr)->DiscountValue, 7);
}

} // namespace

// Item's own methods and the SalesPriceLookup functions must agree, so each case runs both on the
// same lines and compares the results.
TEST_F(PricesTest, ItemFormsGiveWhatTheLookupsGive)
{
    Vat("v1", "NATIONAL", "NORMAL", 20);
    auto contact = StoreContact(MakeContact("C1", "CT1", "CU1", "VIP", ""));
    Download(
        {Line("all", {{"unitPrice", 9}}),
         Line("contact", {{"sourceType", "Contact"}, {"sourceNo", "CT1"}, {"unitPrice", 9}}),
         Line(
             "vip",
             {{"sourceType", "Customer Price Group"}, {"sourceNo", "VIP"}, {"unitPrice", 8.5}, {"minimumQuantity", 3}}),
         Line("box", {{"unitofMeasureCode", "BOX"}, {"unitPrice", 2}}),
         Line("d5",
              {{"amountType", "Discount"}, {"lineDiscountPercent", 5}, {"unitofMeasureCode", ""}, {"assetNo", "G1"}})});
    auto stored = std::make_shared<Item>();
    stored->Id = QStringLiteral("item-1");
    stored->No = item.No;
    stored->BaseUoM = item.BaseUoM;
    stored->VatProdPostingGroup = item.VatProdPostingGroup;
    stored->ItemDiscGroup = item.ItemDiscGroup;
    db->Write([&] {
        stored = db->Add(stored);
        stored->SalesPrices = item.SalesPrices;
    });
    // Read again with neither the item nor its lines in memory: the first lookup loads them.
    stored.reset();
    item.SalesPrices.clear();
    stored = db->Find<Item>("item-1");

    struct Case {
        double qty;
        std::shared_ptr<Contact> contact;
        QString uom;
        const char* expected;
    };
    const std::vector<Case> cases = {{1, contact, {}, "contact"},
                                     {1, nullptr, {}, "all"},
                                     {-3, contact, {}, "vip"},
                                     {1, contact, QStringLiteral("BOX"), "box"}};
    for (const auto& c : cases) {
        auto line = stored->GetSalesPrice(c.qty, c.contact, c.uom, nullptr);
        ASSERT_TRUE(line) << c.expected;
        // The copy is filled only after the first lookup on the stored item. Doing it earlier
        // would load the lines and hide a failure of that lookup to load them itself. Sharing the
        // same line objects is also what makes the pointer comparison below hold.
        if (item.SalesPrices.empty())
            for (const auto& link : stored->SalesPrices) item.SalesPrices.push_back(link.Shared());
        EXPECT_EQ(line, SalesPriceLookup::GetSalesPrice(item, c.qty, c.contact, c.uom, nullptr));
        EXPECT_EQ(line->Id, c.expected);
        EXPECT_EQ(stored->GetUnitPrice(c.qty, c.contact, c.uom, nullptr),
                  SalesPriceLookup::GetUnitPrice(item, c.qty, c.contact, c.uom, nullptr));
        const auto discount = stored->GetSalesDiscountLine(line.get(), c.qty, c.contact, c.uom, nullptr);
        const auto expected = SalesPriceLookup::GetSalesDiscountLine(item, line.get(), c.qty, c.contact, c.uom,
                                                                     nullptr);
        // The two calls may return separate discount objects, so their type and value are compared
        // rather than the pointers.
        EXPECT_EQ(std::pair(discount->DiscountType, discount->DiscountValue),
                  std::pair(expected->DiscountType, expected->DiscountValue))
            << c.expected;
    }
    // No contact is involved, so the general line at 9 applies: 9 x 1.2 = 10.8.
    EXPECT_DOUBLE_EQ(stored->GetUnitPriceInclVAT(false), 10.8);
    EXPECT_EQ(stored->GetUnitPriceInclVAT(false), SalesPriceLookup::GetUnitPriceInclVAT(item, false));
    EXPECT_EQ(stored->GetSalesPriceFromList(), SalesPriceLookup::GetSalesPriceFromList(item));
    EXPECT_EQ(stored->SalesPriceString(), SalesPriceLookup::SalesPriceString(item));
}
