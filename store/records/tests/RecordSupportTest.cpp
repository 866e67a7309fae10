/*
 * Exercises storing records from a JSON answer, emptying a table, making keys, the marks a note
 * derives from its action, and queries made through a chosen database handle. The tests on
 * StoreTest reach the database through ORCRealmConfig, directly or inside the code under test, and
 * then compare records, counts or error texts. The other two tests need no fixture.
 */
#include "RecordSupport.h"
#include "BackgroundTaskLog.h"
#include "CashRegister.h"
#include "Company.h"
#include "ContactNotes.h"
#include "StoreTestFixture.h"

#include <QRegularExpression>

TEST_F(StoreTest, GetAnswerReplacesStoredRecordsAndRefusesOtherMethods)
{
    auto db = ORCRealmConfig::realm();
    const auto page = nlohmann::json::parse(R"({"@odata.context":"x","value":[
        {"id":"c1","name":"Boutique","displayName":"Boutique du centre","systemVersion":"24"},
        {"id":"c2","name":"Entrepôt"}]})");
    TreatGetResponse<Company>(*db, "GET", page, nullptr, QString());
    const auto c1 = db->Find<Company>("c1");
    ASSERT_TRUE(c1);
    // With both names present the display name wins; further down, once it is null, CompanyName
    // gives the plain name.
    EXPECT_EQ(c1->CompanyName(), "Boutique du centre");

    // The same key again: every field is overwritten, a member left out returns to null.
    TreatGetResponse<Company>(*db, "GET", nlohmann::json::parse(R"({"value":[{"id":"c1","name":"Boutique"}]})"),
                              nullptr, QString());
    // The second answer holds c1 alone, yet the count stays 2: records absent from an answer are
    // kept.
    EXPECT_EQ(db->All<Company>().Count(), 2u);
    // Same address: the update reaches the object already handed out, so c1 shows the new values
    // without another Find.
    EXPECT_EQ(db->Find<Company>("c1").get(), c1.get());
    EXPECT_TRUE(c1->DisplayName.isNull());
    EXPECT_TRUE(c1->SystemVersion.isNull());
    EXPECT_EQ(c1->CompanyName(), "Boutique");

    try {
        TreatGetResponse<Company>(*db, "PATCH", page, nullptr, QString());
        FAIL();
    } catch (const TreatResponseError& e) {
        EXPECT_STREQ(e.what(), "Not implemented parameter requestMethod: PATCH");
    }
    try {
        // A default-constructed nlohmann::json is a JSON null, the case of a missing body.
        TreatGetResponse<Company>(*db, "GET", nlohmann::json(), nullptr, QString());
        FAIL();
    } catch (const TreatResponseError& e) {
        EXPECT_STREQ(e.what(), "TreatResponse:Body cannot be null");
    }
}

TEST_F(StoreTest, DeleteAllIsSeenByTheNextRead)
{
    auto db = ORCRealmConfig::realm();
    for (int i = 0; i < 3; ++i) BackgroundTaskLog::CreateLog("", QString(""), "x");
    RunTask(DeleteAllRecords<BackgroundTaskLog>(db));
    EXPECT_EQ(db->All<BackgroundTaskLog>().Count(), 0u);
}

TEST(RecordSupport, NewKeysAreLowerCaseGuids)
{
    const QString a = NewGuid(), b = NewGuid();
    EXPECT_NE(a, b);
    EXPECT_TRUE(
        QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").match(a).hasMatch());
}

TEST(Notes, MarksFollowTheAction)
{
    Note created = Note::FromJson(nlohmann::json::parse(R"({"id":"1","content":"x","action":"create"})"));
    EXPECT_TRUE(created.NewNote());
    EXPECT_FALSE(created.DeletableNote());
    Note kept{"2", "y", "delete"};
    EXPECT_FALSE(kept.NewNote());
    EXPECT_TRUE(kept.DeletableNote());
    // Comparing text fixes the member order too. The default nlohmann::json sorts its keys and
    // would put action first, so ToJson has to keep the order of insertion.
    EXPECT_EQ(kept.ToJson().dump(), R"({"id":"2","content":"y","action":"delete"})");
}

TEST_F(StoreTest, QueriesWorkOnTheHandleTheyAreGiven)
{
    // A handle of its own, as a worker opens one: its queries read through it, not the shared one.
    auto shared = ORCRealmConfig::realm();
    auto own = Store::Database::Open(ORCRealmConfig::GetConfig());
    auto reg = std::make_shared<CashRegister>();
    reg->Id = NewGuid();
    reg->Code = QStringLiteral("C1");
    reg->IsSelect = true;
    // Add's result replaces reg because the comparisons below are by pointer.
    own->Write([&] { reg = own->Add(reg); });
    EXPECT_EQ(CashRegister::GetCashRegisterSelected(own), reg);
    // ASSERT rather than EXPECT, so that an empty list is not indexed below.
    ASSERT_EQ(CashRegister::GetCashRegisterList(own).size(), 1u);
    EXPECT_EQ(CashRegister::GetCashRegisterList(own)[0], reg);
    // The shared handle sees the committed record as a live record of its own.
    const auto seen = CashRegister::GetCashRegisterSelected();
    ASSERT_TRUE(seen);
    EXPECT_NE(seen, reg);
    EXPECT_EQ(seen->Code, QStringLiteral("C1"));
}
