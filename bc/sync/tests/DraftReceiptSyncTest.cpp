// The deletion of quotes against the stand-in server: a numbered quote is deleted there first,
// a quote never sent touches only the local store, a failed deletion still removes it here.
#include "DraftReceiptSync.h"
#include "Dimension.h"
#include "DraftReceipt.h"
#include "FakeBc.h"
#include "ServerTestSupport.h"
#include "StoreTestFixture.h"
#include "Telemetry.h"
#include "TestSupport.h"

using nlohmann::json;

namespace {

const char* kCompany = "c0c0c0c0-0000-4000-8000-000000000001";
const char* kNumbered = "33333333-3333-4333-8333-333333333333";
const char* kOther = "44444444-4444-4444-8444-444444444444";

class DraftReceiptSyncTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        json quotes = json::array({{{"id", kNumbered}, {"no", "DEV0001"}}, {{"id", kOther}, {"no", "DEV0002"}}});
        server.LoadFixture(ServerFixture("d0d0d0d0-0000-4000-8000-000000000001", kCompany,
                                         {{"draftReceipts", quotes}, {"draftReceiptLines", json::array()}}));
        server.Start();
        ctx->Provide<TelemetryClient>(std::make_shared<RecordingTelemetryClient>());
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-000000000001", kCompany);
        db = ORCRealmConfig::realm();
    }
    void TearDown() override
    {
        DisconnectFromServer(server);
        db.reset();
        StoreTest::TearDown();
    }

    // A local quote with one line and one dimension value.
    void StoreQuote(const QString& id, const QString& no)
    {
        auto quote = std::make_shared<DraftReceipt>();
        quote->Id = id;
        quote->No = no;
        db->Write([&] {
            quote = db->Add(quote);
            quote->AddReceiptLine(quote->CreateLine());
        });
        Dimension::CreateDimension(QStringLiteral("SHOP"), QStringLiteral("PARIS"), id);
    }
    std::vector<std::string> Methods() const
    {
        std::vector<std::string> methods;
        for (const auto& request : server.Requests())
            if (request.path.find("$batch") != std::string::npos) methods.push_back(request.method);
        return methods;
    }
    bool Gone(const QString& id) const
    {
        return !db->Find<DraftReceipt>(id)
            && db->All<Dimension>().Where(Store::Field(&Dimension::ReceiptId) == id).Count() == 0;
    }

    fakebc::FakeBc server;
    std::shared_ptr<Store::Database> db;
};

} // namespace

TEST_F(DraftReceiptSyncTest, ANumberedQuoteIsDeletedOnTheServerFirst)
{
    StoreQuote(kNumbered, QStringLiteral("DEV0001"));
    RunTask(DraftReceiptSync::DeleteDraftReceipt(kNumbered));
    EXPECT_EQ(Methods(), std::vector<std::string>{"POST"}); // one $batch
    EXPECT_FALSE(server.Find(kCompany, "draftReceipts", kNumbered));
    EXPECT_TRUE(server.Find(kCompany, "draftReceipts", kOther));
    EXPECT_TRUE(Gone(kNumbered));
    EXPECT_EQ(db->All<DraftReceiptLine>().Count(), 0u);
}

TEST_F(DraftReceiptSyncTest, AQuoteNeverSentStaysLocal)
{
    const QString local = QStringLiteral("55555555-5555-4555-8555-555555555555");
    StoreQuote(local, local);
    RunTask(DraftReceiptSync::DeleteDraftReceipt(local));
    RunTask(DraftReceiptSync::DeleteDraftReceipt(QStringLiteral("66666666-6666-4666-8666-666666666666")));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(Gone(local));
}

TEST_F(DraftReceiptSyncTest, AFailedDeletionOnTheServerStillRemovesTheQuoteHere)
{
    StoreQuote(kNumbered, QStringLiteral("DEV0001"));
    fakebc::Fault fault;
    fault.method = "DELETE";
    fault.target = "draftReceipts";
    fault.status = 500;
    server.AddFault(fault);
    RunTask(DraftReceiptSync::DeleteDraftReceipt(kNumbered));
    EXPECT_TRUE(server.Find(kCompany, "draftReceipts", kNumbered));
    EXPECT_EQ(dynamic_cast<RecordingBatchUi&>(ctx->Get<IBatchUi>()).displayedErrors, 1);
    EXPECT_TRUE(Gone(kNumbered));
}
