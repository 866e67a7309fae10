// The loyalty data against the stand-in server's loyalty group: the paged download into a stamp
// with its purge after the last page, the single read of one customer, a failed page, and a
// server without the loyalty extension.
#include "LoyaltySync.h"

#include "FakeBc.h"
#include "Item.h"
#include "LoyaltySets.h"
#include "Query.h"
#include "ServerTestSupport.h"
#include "StoreTestFixture.h"
#include "Telemetry.h"
#include "TestSupport.h"

using nlohmann::json;

namespace {

// The fixture files its loyalty group under this id and Start connects with the same id, so the
// two uses have to stay equal.
const char* kCompany = "c0c0c0c0-0000-4000-8000-000000000001";
const char* kItemA = "a0000000-0000-4000-8000-00000000000a";
const char* kItemB = "b0000000-0000-4000-8000-00000000000b";

// The points follow from the amount: a maximum of 12.5 gives 125 points. The tests check only the
// payable amount.
json Customer(const std::string& no, double max)
{
    return {{"no", no}, {"loyaltyPoints", max * 10}, {"loyaltyMaxPayableAmount", max}, {"membershipLevelCode", "OR"}};
}

// The register group alone, or with the loyalty group holding `customers`.
json Fixture(bool withLoyalty, json customers = json::array())
{
    json fixture = ServerFixture("d0d0d0d0-0000-4000-8000-000000000001", kCompany, {{"cashRegisters", json::array()}});
    // Without the flag the group is absent altogether, which differs from a group that holds no
    // customers. The customer records have no id member, so their set names "no" as its key; the
    // set-up and the items are plain arrays with ids.
    if (withLoyalty)
        fixture["entitySets"][kCompany]["varnelreward"] = {
            {"setup", {{{"id", "5e700000-0000-4000-8000-000000000001"}, {"loyaltyPaymentMethodCode", "FIDELITE"}}}},
            {"customers", {{"key", "no"}, {"value", std::move(customers)}}},
            {"items",
             {{{"id", kItemA}, {"calculatePoints", true}, {"payableInPoints", true}},
              {{"id", kItemB}, {"calculatePoints", true}, {"payableInPoints", false}}}}};
    return fixture;
}

class LoyaltySyncTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The clock stands still, so the stamp of a download is known beforehand: 28 December 2026
        // at 10:00:00 becomes "28122026100000", day first.
        ctx.UseManualTime(QDateTime(QDate(2026, 12, 28), QTime(10, 0, 0)));
        ctx->Provide<TelemetryClient>(telemetry);
        db = ORCRealmConfig::realm();
        db->Write([&] {
            // The two flags start as the opposite of what the fixture says. A begins as not
            // payable and must be switched on by a download, B begins as payable and must stay so.
            for (const char* id : {kItemA, kItemB}) {
                auto item = std::make_shared<Item>();
                item->Id = id;
                item->No = QString::fromLatin1(id).left(1);
                item->PayableInPoints = id == kItemB; // kept: a filtered read brings no loyalty item of B
                db->Add(item);
            }
        });
    }
    // Each test calls this itself because the fixtures differ. The data and the loyalty sets are
    // in place before the server starts, and the client connects last.
    void Start(const json& fixture)
    {
        server.LoadFixture(fixture);
        fakebc::RegisterLoyaltySets(server);
        server.Start();
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-000000000001", kCompany);
    }
    void TearDown() override
    {
        DisconnectFromServer(server);
        db.reset();
        StoreTest::TearDown();
    }
    // The stored amount of 1 differs from every amount in the fixtures, and AddOrUpdate replaces a
    // record that has the same number.
    void StoreCustomer(const QString& no, const QString& lastsync)
    {
        auto customer = std::make_shared<LoyaltyCustomer>();
        customer->no = no;
        customer->loyaltyMaxPayableAmount = 1;
        customer->lastsync = lastsync;
        db->Write([&] { db->AddOrUpdate(customer); });
    }
    std::vector<QString> CustomerNos()
    {
        std::vector<QString> nos;
        // Sorting by number makes the result independent of the order of arrival. The apostrophe
        // sorts before the digits, so "C'2" comes ahead of "C1".
        for (const auto& c : db->All<LoyaltyCustomer>().OrderBy(&LoyaltyCustomer::no).ToList()) nos.push_back(c->no);
        return nos;
    }

    fakebc::FakeBc server;
    std::shared_ptr<RecordingTelemetryClient> telemetry = std::make_shared<RecordingTelemetryClient>();
    std::shared_ptr<Store::Database> db;
};

} // namespace

TEST_F(LoyaltySyncTest, ACompleteDownloadKeepsExactlyItsRecordsAndCopiesTheItemFlags)
{
    // The quote in "C'2" makes the single read below depend on correct escaping in its filter.
    Start(Fixture(true, {Customer("C1", 5), Customer("C'2", 12.5), Customer("C3", 0)}));
    // One record per page spreads the three customers over three answers.
    server.SetPageSize(1);
    StoreCustomer("GONE", "27122026090000"); // left the programme since the last download

    // A single read stores one account without a stamp and removes nothing.
    const auto settings = *ServiceSettings::GetServiceSettings();
    const auto one = RunTask(
        LoyaltyCustomerSync::Read(settings, QString(), LoyaltyCustomerSync::CustomerFilter("C'2")));
    ASSERT_TRUE(one.success) << one.error.toStdString();
    // "GONE" is still there: a read of one account says nothing about the others, so it must not
    // purge.
    EXPECT_EQ(CustomerNos(), (std::vector<QString>{"C'2", "GONE"}));
    EXPECT_TRUE(LoyaltyCustomer::GetLoyaltyCustomer("C'2")->lastsync.isNull());

    const auto results = RunTask(LoyaltySync::Download());
    EXPECT_TRUE(results.setup.success && results.customers.success && results.items.success);
    EXPECT_EQ(CustomerNos(), (std::vector<QString>{"C'2", "C1", "C3"})); // three pages, then the purge
    // The null stamp left by the single read is replaced by that of the download, which is what
    // spares the record in the purge.
    EXPECT_EQ(LoyaltyCustomer::GetLoyaltyCustomer("C'2")->lastsync, QStringLiteral("28122026100000"));
    EXPECT_DOUBLE_EQ(LoyaltyCustomer::GetLoyaltyCustomer("C'2")->loyaltyMaxPayableAmount, 12.5);
    EXPECT_EQ(LoyaltyCustomer::GetLoyaltyCustomer(QString()), nullptr);
    EXPECT_TRUE(LoyaltySetup::IsLoyaltyEnabled());
    EXPECT_EQ(LoyaltySetup::GetPaymentMethodCodePoints(), QStringLiteral("FIDELITE"));
    // Only the items payable in points travel; an item without a loyalty item keeps its flag.
    ASSERT_EQ(db->All<LoyaltyItem>().Count(), 1u);
    EXPECT_TRUE(db->Find<Item>(kItemA)->PayableInPoints);
    EXPECT_TRUE(db->Find<Item>(kItemB)->PayableInPoints);
}

TEST_F(LoyaltySyncTest, AFailedPageRemovesNothingAndTheOtherReadsStillSucceed)
{
    Start(Fixture(true, {Customer("C1", 5), Customer("C2", 8)}));
    server.SetPageSize(1);
    StoreCustomer("C1", "27122026090000");
    // "OLD" is not on the server, so a purge would take it. Its survival shows that the purge did
    // not run.
    StoreCustomer("OLD", "27122026090000");
    // The second page of the customers fails.
    server.SetRequestObserver([this](const fakebc::LoggedRequest& request) {
        // The first page carries no $skiptoken, so it passes untouched. The fault is added while
        // the second request is being observed and strikes that same request.
        if (request.path.find("/customers") == std::string::npos || !request.params.count("$skiptoken")) return;
        fakebc::Fault fault;
        fault.method = "GET";
        fault.target = "customers";
        fault.status = 500;
        server.AddFault(fault);
    });

    const auto results = RunTask(LoyaltySync::Download());
    EXPECT_FALSE(results.customers.success);
    EXPECT_TRUE(results.setup.success);
    EXPECT_TRUE(results.items.success);
    // "C2" was on the failed page and is missing, while "C1" was rewritten by the first one.
    EXPECT_EQ(CustomerNos(), (std::vector<QString>{"C1", "OLD"})); // the first page in, nothing removed
    EXPECT_TRUE(LoyaltySetup::IsLoyaltyEnabled());
    EXPECT_TRUE(db->Find<Item>(kItemA)->PayableInPoints);
    ASSERT_FALSE(telemetry->events.empty());
}

TEST_F(LoyaltySyncTest, WithoutTheLoyaltyExtensionLoyaltyStaysOffAndNothingChanges)
{
    Start(Fixture(false));
    const auto results = RunTask(LoyaltySync::Download());
    EXPECT_FALSE(results.setup.success);
    EXPECT_FALSE(results.customers.success);
    EXPECT_FALSE(LoyaltySetup::IsLoyaltyEnabled());
    EXPECT_FALSE(LoyaltySetup::GetPaymentMethodCodePoints());
    // Copying the flags without any loyalty set-up reports false and leaves both items as SetUp
    // stored them: A off, B on.
    EXPECT_FALSE(RunTask(LoyaltyItem::UpdateItemsPayableInPoints()));
    EXPECT_FALSE(db->Find<Item>(kItemA)->PayableInPoints);
    EXPECT_TRUE(db->Find<Item>(kItemB)->PayableInPoints);
}

TEST_F(LoyaltySyncTest, AChangeOfCustomerReadsItsAccountOnlyWhenLoyaltyIsEnabled)
{
    Start(Fixture(true, {Customer("C1", 5)}));
    LoyaltyCustomerSync::StartCustomerRead("C1"); // no set-up stored: loyalty is off
    // The check also relies on ConnectToServer having sent no request of its own.
    EXPECT_TRUE(server.Requests().empty());

    db->Write([&] {
        auto setup = std::make_shared<LoyaltySetup>();
        // A stored set-up record is enough to enable loyalty; it needs no payment method code
        // here.
        setup->id = "s";
        db->Add(setup);
    });
    LoyaltyCustomerSync::StartCustomerRead("C1");
    // The call hands back no task to wait for, so the test polls the store. The assertion stops
    // the test before the next line dereferences a missing customer.
    ASSERT_TRUE(WaitUntil([] { return LoyaltyCustomer::GetLoyaltyCustomer("C1") != nullptr; }));
    EXPECT_TRUE(LoyaltyCustomer::GetLoyaltyCustomer("C1")->lastsync.isNull());
}
