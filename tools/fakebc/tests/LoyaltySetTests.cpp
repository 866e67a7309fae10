// The loyalty sets of the sample company over HTTP: read-only, and the sample's set-up, accounts
// and loyalty items.

#include "ContactSets.h"
#include "FakeBcTestClient.h"
#include "ItemSets.h"
#include "LoyaltySets.h"

namespace {

// Serves the generated sample company with its loyalty sets and checks them over HTTP. The fixture
// fills one JSON document step by step, loads it and registers the loyalty sets before the server
// starts. Tests then compare HTTP replies with the server's own store, and expect writes to be
// refused. This id has to match the company in the sample data, since it is part of each path.
const std::string sampleCompany = "3b5e2c1a-7d4f-4e8a-9c21-5f0d6b8a4e17";

class LoyaltySetTest : public FakeBcTest {
protected:
    // Replaces the base set-up without calling it, so starting the server and fetching the token
    // are repeated here.
    void SetUp() override
    {
        fixture = fakebc::FakeBc::SampleFixture();
        fakebc::AddSampleContacts(fixture, 20);
        fakebc::AddSampleItems(fixture, 20);
        fakebc::AddSampleLoyalty(fixture);
        server.LoadFixture(fixture);
        fakebc::RegisterLoyaltySets(server);
        server.Start();
        token = server.IssueToken();
    }
    std::string Path(const std::string& set) const
    {
        return CloudRoot(fakebc::loyaltyGroup) + "companies(" + sampleCompany + ")/" + set;
    }
    // Kept after loading so that a test can fill a copy again and compare.
    json fixture;
};

} // namespace

TEST_F(LoyaltySetTest, TheSampleHoldsASetUpAccountsOfCustomersAndLoyaltyItems)
{
    const json setup = json::parse(Get(Path("setup")).body)["value"];
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_EQ(setup[0]["loyaltyPaymentMethodCode"], "FIDELITE");

    const json customers = server.EntitySet(sampleCompany, "customers", fakebc::loyaltyGroup);
    ASSERT_FALSE(customers.empty());
    const std::string no = customers[0]["no"].get<std::string>();
    const HttpReply one = Get(Path("customers('" + no + "')"));
    EXPECT_EQ(one.status, 200) << one.body;

    const json payable = json::parse(Get(Path("items?$filter=payableInPoints%20eq%20true")).body)["value"];
    const json items = server.EntitySet(sampleCompany, "items", fakebc::loyaltyGroup);
    EXPECT_FALSE(payable.empty());
    // Fewer than all but more than none: the sample must hold items of both kinds, and the filter
    // must tell them apart.
    EXPECT_LT(payable.size(), items.size());

    // Every register offers the points method; filling again changes nothing.
    for (const json& reg : server.EntitySet(sampleCompany, "cashRegisters")) {
        int points = 0;
        // Each match adds 1, so a total of 1 rules out both a missing method and a doubled one.
        for (const json& m : reg["cashRegisterPaymentMethods"]) points += m["paymentMethodCode"] == "FIDELITE";
        EXPECT_EQ(points, 1) << reg["code"];
    }
    json again = fixture;
    // The copy already holds the loyalty data. An entry appended twice would make it differ from
    // the original.
    fakebc::AddSampleLoyalty(again);
    EXPECT_EQ(again, fixture);
}

TEST_F(LoyaltySetTest, ATillCannotWriteTheLoyaltySets)
{
    for (const char* set : {"setup", "customers", "items"}) {
        // The refusal is 405, for the method itself, not a 400 about the record's content.
        const HttpReply reply = Send("POST", Path(set), json{{"id", "x"}, {"no", "x"}}.dump());
        EXPECT_EQ(reply.status, 405) << set << " " << reply.body;
    }
}
