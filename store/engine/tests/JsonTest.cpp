// The JSON mapping read from the field tables.
#include "TestRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonTest, ReadingMatchesMembersWithoutRegardToCase)
{
    auto p = Store::FromJson<Product>(nlohmann::json::parse(R"({
        "ID": "a1", "No": "1000", "DESCRIPTION": "Vélo", "gtin": null, "Quantity": 3.0, "UNITPRICE": 12.5,
        "blocked": true, "modifiedAt": "2024-07-01T10:00:00.1234567Z", "validFrom": "2024-07-01",
        "lastsync": "not read", "unknown": [1, 2],
        "tags": [{"id": "t1", "NAME": "rouge"}, {"Id": "t2"}]
    })"));
    EXPECT_EQ(p->Id, "a1");
    EXPECT_EQ(p->No, "1000");
    EXPECT_EQ(p->Description, QString::fromUtf8("Vélo"));
    EXPECT_TRUE(p->Gtin.isNull());
    EXPECT_EQ(p->Quantity, 3);
    EXPECT_EQ(p->Price, 12.5);
    EXPECT_TRUE(p->Blocked);
    EXPECT_EQ(p->ModifiedAt, QDateTime(QDate(2024, 7, 1), QTime(10, 0, 0, 123), Qt::UTC));
    EXPECT_EQ(p->ValidFrom, QDateTime(QDate(2024, 7, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_TRUE(p->lastsync.isNull()); // local only
    ASSERT_EQ(p->Tags.size(), 2u);
    EXPECT_EQ(p->Tags[0]->Name, "rouge");
    EXPECT_EQ(p->Tags[1]->Id, "t2");
    EXPECT_FALSE(p->IsManaged());

    try {
        Store::FromJson<Product>(nlohmann::json::parse(R"({"quantity": "three"})"));
        FAIL() << "a text was read as a number";
    } catch (const Store::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("Product.quantity"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Store::FromJson<Product>(nlohmann::json::parse(R"({"modifiedAt": "yesterday"})")), Store::StoreError);
    EXPECT_THROW(Store::FromJson<Product>(nlohmann::json::parse(R"({"quantity": 3000000000})")), Store::StoreError);
}

TEST(JsonTest, WritingFollowsTheFieldTable)
{
    Product p;
    p.Id = "a1";
    p.No = "";
    p.Price = 2;
    p.ModifiedAt = QDateTime(QDate(2024, 7, 1), QTime(10, 0), Qt::UTC);
    p.ValidFrom = QDateTime(QDate(2024, 6, 30), QTime(23, 30), Qt::UTC); // 1 July in Paris
    p.lastsync = "local";
    // Null members are left out, local ones never written, order is the table's.
    EXPECT_EQ(
        Store::ToJson(p).dump(),
        R"({"id":"a1","no":"","quantity":0,"unitPrice":2.0,"blocked":false,"modifiedAt":"2024-07-01T10:00:00Z","validFrom":"2024-07-01","tags":[]})");
    Store::JsonOptions options;
    options.omitDefaults = true;
    options.exclude = {"unitPrice", "ID"}; // exact names: "ID" excludes nothing
    EXPECT_EQ(Store::ToJson(p, options).dump(),
              R"({"id":"a1","no":"","modifiedAt":"2024-07-01T10:00:00Z","validFrom":"2024-07-01"})");
    options = {};
    options.omitNull = false;
    EXPECT_TRUE(Store::ToJson(p, options)["description"].is_null());
    // Round trip.
    auto back = Store::FromJson<Product>(nlohmann::json::parse(Store::ToJson(p).dump()));
    EXPECT_EQ(back->ModifiedAt, p.ModifiedAt);
    EXPECT_EQ(back->No, "");
    EXPECT_FALSE(back->No.isNull());
}

} // namespace
