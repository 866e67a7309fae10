// The updates of posted tickets that carry their waiting activity-log entries, one sub-request
// per entry, on a real store file.
#include "ActivityLogSync.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "StoreTestFixture.h"

namespace {

const QString kCompany = QStringLiteral("6f1c2a4e-0b7d-4c1e-9a53-2d8e7f901b34");

class ActivityLogSyncTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ctx.UseManualTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0)));
        db = ORCRealmConfig::realm();
        previousDeviceId = Config::UniqueDeviceId;
        Config::UniqueDeviceId = QStringLiteral("device-1");
    }
    void TearDown() override { Config::UniqueDeviceId = previousDeviceId; }

    std::shared_ptr<CashRegisterReceiptHeader> Ticket(const QString& no, bool toPost)
    {
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        if (!no.isEmpty()) ticket->No = no;
        ticket->toPost = toPost;
        db->Write([&] { db->Add(ticket); });
        return ticket;
    }

    std::shared_ptr<Store::Database> db;
    QString previousDeviceId;
};

} // namespace

TEST_F(ActivityLogSyncTest, OneUpdatePerWaitingEntryOfAPostedTicket)
{
    const auto posted = Ticket("T000044", false);
    const auto waiting = Ticket("T000045", true);
    const auto open = Ticket(QString(), false);
    ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, "T000044");
    ActivityLog::LogActivity(ActivityTypes::cancelledByReceiptNo, QString("T000046"), "T000044");
    ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, "T000045"); // goes in the ticket body
    ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, open->No);  // unknown to the server
    ActivityLog::TreatBCPayload(R"([{"id":"srv-1","timestamp":"2026-01-14T09:00:00","activityType":"receiptPrinted"}])",
                                "T000044"); // confirmed: not sent again
    auto orphan = std::make_shared<ActivityLog>();
    orphan->Id = NewGuid();
    orphan->ReceiptNo = "T999999";
    orphan->toPost = true;
    db->Write([&] { db->Add(orphan); });

    BatchRequests batch;
    batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::items, QString(), kCompany));
    ActivityLogSync::GetActivityLogPatchRequests(batch, kCompany);

    ASSERT_EQ(batch.Requests.size(), 3u);
    const char* payloads[] = {
        R"([{"timestamp":"2026-01-15T10:00:00","activityType":"receiptPrinted"}])",
        R"([{"timestamp":"2026-01-15T10:00:00","activityType":"cancelledByReceiptNo","description":"T000046"}])",
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& request = batch.Requests[i + 1];
        EXPECT_EQ(request.Method, "PATCH");
        EXPECT_EQ(request.API, OrvaneAPIs::receipts);
        EXPECT_EQ(request.Parameters, "(" + posted->Id + ")");
        EXPECT_TRUE(request.Url.endsWith("companies(" + kCompany + ")/receipts(" + posted->Id + ")"))
            << request.Url.toStdString();
        ASSERT_TRUE(request.Body);
        EXPECT_EQ(request.Body->dump(),
                  nlohmann::ordered_json({{"activityLogPayload", payloads[i]}, {"deviceId", "device-1"}}).dump());
    }
    // Building the requests sends nothing: the entries still wait for the answer.
    EXPECT_EQ(db->All<ActivityLog>().Where(Store::Field(&ActivityLog::toPost) == true).Count(), 5u);
}
