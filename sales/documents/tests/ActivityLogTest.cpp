// The tickets' activity log on a real store file: recording and the hand-over of the entries of
// posted tickets, the payload text of a ticket's waiting entries, the storing of Business
// Central's log of a ticket, and the reads.
#include "ActivityLog.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "StoreTestFixture.h"
#include "TicketInvoiceForList.h"

#include <QUuid>

namespace {

// Entries recorded by LogActivity carry this fixed time, so their timestamps can be compared
// exactly.
const QDateTime kNow(QDate(2026, 1, 15), QTime(10, 0, 0));
// The moment of kNow in the text form that recorded entries store: whole seconds, no fraction, no
// zone. The two must change together, and so must the payload texts below that spell this time
// out.
const QString kTime = QStringLiteral("2026-01-15T10:00:00");

// One call of the ActivityLogSendNow service. The fields are copies, because the tests look at
// them after the call has returned and its arguments may be gone.
struct SentUpdate {
    QString ticketId;
    QString payload;
    QString deviceId;
};

class ActivityLogTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ctx.UseManualTime(kNow);
        db = ORCRealmConfig::realm();
        // UniqueDeviceId is static, so a value set here would reach later tests of the same
        // process. The old one is kept for TearDown to put back.
        previousDeviceId = Config::UniqueDeviceId;
        Config::UniqueDeviceId = QStringLiteral("device-1");
    }
    void TearDown() override { Config::UniqueDeviceId = previousDeviceId; }

    // A ticket as the documents store it: numbered by its Id while open.
    std::shared_ptr<CashRegisterReceiptHeader> Ticket(const QString& no, bool toPost)
    {
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        // With an empty `no` the ticket keeps the No it was constructed with, which for an open
        // ticket equals its Id.
        if (!no.isEmpty()) ticket->No = no;
        ticket->toPost = toPost;
        db->Write([&] { db->Add(ticket); });
        return ticket;
    }
    // Writes an entry without LogActivity, which chooses Id, time and flag itself. A test can so
    // have confirmed entries (toPost false), entries of another day, and entries of a number that
    // has no ticket.
    std::shared_ptr<ActivityLog> Stored(const QString& id, const QString& receiptNo, const QString& timestamp,
                                        bool toPost, const QString& type = "receiptPrinted")
    {
        auto entry = std::make_shared<ActivityLog>();
        entry->Id = id;
        entry->ReceiptNo = receiptNo;
        entry->Timestamp = timestamp;
        entry->ActivityType = type;
        entry->toPost = toPost;
        db->Write([&] { db->Add(entry); });
        return entry;
    }
    // Provides an exchange that only notes what it is handed. A test that doesn't call this runs
    // without the service.
    void RecordSentUpdates()
    {
        ctx->Provide(std::make_shared<ActivityLogSendNow>([this](const QString& id, const ActivityLogs& body) {
            sent.push_back({id, body.activityLogPayload, body.deviceId});
        }));
    }
    // (Id, ReceiptNo, Timestamp, toPost) of every stored entry, in store order.
    std::vector<std::tuple<QString, QString, QString, bool>> Rows()
    {
        std::vector<std::tuple<QString, QString, QString, bool>> rows;
        // The rows are not sorted, so the expected lists below also tell an entry updated in its
        // place from one added at the end.
        for (const auto& e : db->All<ActivityLog>().ToList())
            rows.emplace_back(e->Id, e->ReceiptNo, e->Timestamp, e->toPost);
        return rows;
    }

    std::shared_ptr<Store::Database> db;
    QString previousDeviceId;
    std::vector<SentUpdate> sent;
};

} // namespace

TEST_F(ActivityLogTest, TypesAreStoredByNameAndShownByDescription)
{
    const std::pair<ActivityTypes, const char*> cases[] = {
        {ActivityTypes::receiptPrinted, "Impression ticket"},
        {ActivityTypes::cancelledByReceiptNo, "Annulé par ticket n°"},
        {ActivityTypes::linkedToReceiptNo, "Lié au ticket n°"},
        {ActivityTypes::invoicePrinted, "Impression facture"},
    };
    // LogActivity refuses a number that no ticket has, so this one must exist before the loop.
    Ticket("T000001", false);
    for (const auto& [type, description] : cases) {
        const auto entry = ActivityLog::LogActivity(type, std::nullopt, "T000001");
        EXPECT_EQ(entry->ActivityType, GetEnumName(type));
        EXPECT_EQ(entry->ActivityTypeStr(), QString::fromUtf8(description));
    }
}

TEST_F(ActivityLogTest, RecordingHandsOnlyEntriesOfPostedTicketsToTheExchange)
{
    RecordSentUpdates();
    // The three states that decide the hand-over: numbered and posted (toPost false), numbered but
    // still to post, and open, where toPost is false too and only No = Id tells it from a posted
    // one.
    const auto posted = Ticket("T000044", false);
    const auto waiting = Ticket("T000045", true);
    const auto open = Ticket(QString(), false); // No = Id

    // Printing a posted ticket twice: two updates of one entry each, without "description".
    ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, "T000044");
    ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, "T000044");
    ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, "T000045");
    // T000044 is only the description here. The entry belongs to the open ticket, so nothing is
    // sent although the ticket it names is posted.
    const auto linked = ActivityLog::LogActivity(ActivityTypes::linkedToReceiptNo, QString("T000044"), open->No);

    // Four entries were recorded and two sent: those of T000044. The second update holds one
    // entry, not two, although the first is still unconfirmed.
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& update : sent) {
        EXPECT_EQ(update.ticketId, posted->Id);
        EXPECT_EQ(update.payload, "[{\"timestamp\":\"2026-01-15T10:00:00\",\"activityType\":\"receiptPrinted\"}]");
        EXPECT_EQ(update.deviceId, "device-1");
    }
    // Every entry is stored and waits until Business Central confirms it.
    EXPECT_EQ(db->All<ActivityLog>().Where(Store::Field(&ActivityLog::toPost) == true).Count(), 4u);
    EXPECT_EQ(linked->ReceiptNo, open->Id);
    EXPECT_EQ(linked->Description, "T000044");
    EXPECT_EQ(linked->Timestamp, kTime);
    // Parsing the Id and writing it again gives the same text only for a UUID in lower case
    // without braces; an unreadable text would come back as the null UUID.
    EXPECT_TRUE(QUuid(linked->Id).toString(QUuid::WithoutBraces) == linked->Id);
}

// RecordSentUpdates is not called, so no exchange is there. Recording still succeeds, and the
// entry stays in the payload for a later sending.
TEST_F(ActivityLogTest, WithoutTheExchangeTheEntryOfAPostedTicketWaits)
{
    Ticket("T000044", false);
    const auto entry = ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, "T000044");
    EXPECT_TRUE(entry->toPost);
    EXPECT_EQ(ActivityLog::GetActivityLogPayload("T000044"),
              "[{\"timestamp\":\"2026-01-15T10:00:00\",\"activityType\":\"receiptPrinted\"}]");
}

TEST_F(ActivityLogTest, AnUnknownTicketNumberFailsAndRecordsNothing)
{
    Ticket("T000001", false);
    EXPECT_THROW(ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, "T999999"), ActivityLogError);
    EXPECT_THROW(ActivityLog::GetActivityLogPayload("T999999"), ActivityLogError);
    EXPECT_THROW(ActivityLog::GetActivityLogs("T999999"), ActivityLogError);
    // The refused recording must leave no entry behind, since it would belong to no ticket.
    EXPECT_EQ(db->All<ActivityLog>().Count(), 0u);
}

TEST_F(ActivityLogTest, PayloadOfAValidatedTicketListsItsWaitingEntriesUnderItsNumber)
{
    auto ticket = Ticket(QString(), false);
    // Copied now because the ticket gets its number further down, while its earlier entries remain
    // stored under this Id.
    const QString id = ticket->Id;
    // Recorded while the ticket was open, under its Id.
    ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, id);
    ActivityLog::LogActivity(ActivityTypes::linkedToReceiptNo, QString("T000041"), id);
    Stored("srv-1", id, "2026-01-14T09:00:00", false); // confirmed: not sent again
    Stored("other", "T000099", kTime, true);           // another ticket's
    // What validation does to the ticket: it gets a number and waits to be posted. The entries are
    // not touched here, so they still carry the Id.
    db->Write([&] {
        ticket->No = "T000042";
        ticket->toPost = true;
    });

    // Building the payload also finds the entries stored under the ticket's Id and gives them its
    // number. Two of the four entries qualify: srv-1 is confirmed and T000099 is another ticket.
    // "description" is written only where there is one.
    EXPECT_EQ(ActivityLog::GetActivityLogPayload("T000042"),
              "[{\"timestamp\":\"2026-01-15T10:00:00\",\"activityType\":\"receiptPrinted\"},"
              "{\"timestamp\":\"2026-01-15T10:00:00\",\"activityType\":\"linkedToReceiptNo\","
              "\"description\":\"T000041\"}]");
    // The waiting entries now carry the number; the confirmed one is left as it was.
    EXPECT_EQ(db->All<ActivityLog>().Where(Store::Field(&ActivityLog::ReceiptNo) == "T000042").Count(), 2u);
    EXPECT_EQ(db->Find<ActivityLog>("srv-1")->ReceiptNo, id);

    // The log of the ticket: every entry, renumbered.
    const auto all = ActivityLog::GetActivityLogs("T000042").ToList();
    // Unlike the payload, this read takes confirmed entries too, so srv-1 is now renumbered as
    // well: two recorded entries and one confirmed make three.
    ASSERT_EQ(all.size(), 3u);
    for (const auto& e : all) EXPECT_EQ(e->ReceiptNo, "T000042");
    EXPECT_EQ(all[0]->ActivityType, "receiptPrinted");
    // srv-1 has the earliest timestamp and still comes last, so the log is not in ascending order
    // of time.
    EXPECT_EQ(all[2]->Id, "srv-1");

    // A ticket without waiting entries gives an empty JSON list, not an empty text.
    Ticket("T000043", true);
    EXPECT_EQ(ActivityLog::GetActivityLogPayload("T000043"), "[]");
}

TEST_F(ActivityLogTest, BusinessCentralsLogReplacesTheEntriesItConfirms)
{
    Ticket("T000044", false);
    Stored("local-1", "T000044", kTime, true);                         // confirmed by srv-2
    Stored("local-2", "T000044", "2026-01-15T10:05:00", true);         // not in the answer yet
    Stored("srv-1", "T000044", "2026-01-14T09:00:00.0000000Z", false); // an earlier answer
    Stored("other", "T000045", kTime, true);                           // same time, other ticket
    const QString payload =
        R"([{"id":"srv-1","timestamp":"2026-01-14T09:00:00.0000000Z","activityType":"receiptPrinted","deviceId":"dev-a"},)"
        R"({"id":"srv-2","timestamp":"2026-01-15T10:00:00.0000000Z","activityType":"receiptPrinted","deviceId":"device-1"},)"
        R"({"id":"srv-3","timestamp":"2026-01-13T08:00:00","activityType":"linkedToReceiptNo","description":"T000040"}])";

    // An answered entry with a known Id updates the stored one; a new Id is added. A waiting entry
    // of the same ticket and second gives way to it: local-1 at 10:00:00 matches srv-2 at
    // 10:00:00.0000000Z despite the fraction and the zone letter.
    ActivityLog::TreatBCPayload(payload, "T000044");

    using Row = std::tuple<QString, QString, QString, bool>;
    // local-1 is gone and srv-1 has kept its place. srv-2 and srv-3 follow at the end in the order
    // of the answer, each with its timestamp as received.
    const std::vector<Row> expected = {
        {"local-2", "T000044", "2026-01-15T10:05:00", true},
        {"srv-1", "T000044", "2026-01-14T09:00:00.0000000Z", false},
        {"other", "T000045", kTime, true},
        {"srv-2", "T000044", "2026-01-15T10:00:00.0000000Z", false},
        {"srv-3", "T000044", "2026-01-13T08:00:00", false},
    };
    EXPECT_EQ(Rows(), expected);
    // The stored srv-1 had no device set by the test; the answer fills it in, which shows that a
    // known entry is updated and not skipped.
    EXPECT_EQ(db->Find<ActivityLog>("srv-1")->DeviceId, "dev-a");
    EXPECT_EQ(db->Find<ActivityLog>("srv-3")->Description, "T000040");

    // The same answer again changes nothing.
    ActivityLog::TreatBCPayload(payload, "T000044");
    EXPECT_EQ(Rows(), expected);
}

// Only waiting entries may give way to an answered one. If srv-2 displaced whatever T000044 has at
// 10:00:00, it would also remove srv-1, stored a moment earlier from the same answer.
TEST_F(ActivityLogTest, TwoAnsweredEntriesOfTheSameSecondAreBothKept)
{
    Ticket("T000044", false);
    Stored("local-1", "T000044", kTime, true);
    Stored("local-2", "T000044", kTime, true);
    ActivityLog::TreatBCPayload(R"([{"id":"srv-1","timestamp":"2026-01-15T10:00:00","activityType":"receiptPrinted"},)"
                                R"({"id":"srv-2","timestamp":"2026-01-15T10:00:00","activityType":"receiptPrinted"}])",
                                "T000044");
    using Row = std::tuple<QString, QString, QString, bool>;
    EXPECT_EQ(Rows(), (std::vector<Row>{{"srv-1", "T000044", kTime, false}, {"srv-2", "T000044", kTime, false}}));
}

TEST_F(ActivityLogTest, BlankOrUnreadablePayloadsChangeNothing)
{
    Stored("local-1", "T000044", kTime, true);
    const auto before = Rows();
    // Null, empty and white-space texts count as no answer and return quietly, whereas the texts
    // further down must throw.
    for (const QString& blank : {QString(), QString(""), QString(" \n\t")}) {
        ActivityLog::TreatBCPayload(blank, "T000044");
        EXPECT_EQ(Rows(), before);
    }
    const char* unreadable[] = {
        "[{\"id\":\"srv-1\",",                                     // not JSON
        "{\"id\":\"srv-1\"}",                                      // not a list
        "[1]",                                                     // not entries
        R"([{"id":"srv-1","timestamp":"2026-01-15T10:00:00"},5])", // one entry is none
    };
    for (const char* payload : unreadable) {
        SCOPED_TRACE(payload);
        // The kind of exception is left open; what counts is that the rows are unchanged. In the
        // last text a good entry comes before the bad one, so srv-1 must not remain stored either.
        EXPECT_ANY_THROW(ActivityLog::TreatBCPayload(QString::fromUtf8(payload), "T000044"));
        EXPECT_EQ(Rows(), before);
    }
}

TEST_F(ActivityLogTest, TicketListsShowEachEntryWithItsKind)
{
    Ticket("T000044", false);
    ActivityLog::LogActivity(ActivityTypes::cancelledByReceiptNo, QString("T000050"), "T000044");
    Stored("srv-1", "T000044", "2026-01-14T09:00:00", false, "ReceiptPrinted"); // kinds read ignoring case
    // A kind that the enum doesn't know is still listed, with its stored text in place of a
    // description.
    Stored("srv-2", "T000044", "2026-01-14T09:01:00", false, "somethingNew");

    std::vector<std::tuple<QString, QString, QString>> shown;
    // ActivityType is shown as stored, so "ReceiptPrinted" keeps its capital although its
    // description was found ignoring case.
    for (const auto& a : ActivityLog::TicketActivities("T000044"))
        shown.emplace_back(a.ActivityType, a.KindDescription, a.Description);
    EXPECT_EQ(shown,
              (std::vector<std::tuple<QString, QString, QString>>{
                  {"cancelledByReceiptNo", QString::fromUtf8("Annulé par ticket n°"), "T000050"},
                  {"ReceiptPrinted", "Impression ticket", QString()},
                  {"somethingNew", "somethingNew", QString()},
              }));
}
