// Tickets against the stand-in server: the posting and its answer (the ticket re-keyed with its
// lines, entries, dimension values, contact and activity log), the downloads and the register's
// last number, a reply lost after the server stored the ticket, the activity-log update of a
// posted ticket, and a single DELETE.
#include "ActivityLog.h"
#include "ActivityLogSync.h"
#include "BatchEngine.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Config.h"
#include "DataProvider.h"
#include "Dimension.h"
#include "DocumentSets.h"
#include "FakeBc.h"
#include "Item.h"
#include "RecordHandlers.h"
#include "ServerTestSupport.h"
#include "StoreTestFixture.h"
#include "TestSupport.h"
#include "TicketSync.h"

#include <QElapsedTimer>

using nlohmann::json;
using Store::Field;
using H = CashRegisterReceiptHeader;
using E = CashRegisterEntries;

namespace {

const char* kCompany = "c0c0c0c0-0000-4000-8000-000000000001";
const char* kDevice = "aaaaaaaa-0000-4000-8000-000000000001";
const char* kServerTicket = "77777777-7777-4777-8777-777777777777";

json ServerTicket(const std::string& id, const std::string& no, const std::string& time)
{
    return {{"id", id},
            {"no", no},
            {"cashRegisterCode", "C1"},
            {"salespersonCode", "A"},
            {"sellToContactNo", ""},
            {"postingDate", "2026-12-20"},
            {"postingTime", time},
            {"amount", 18},
            {"vatAmount", 3.6},
            {"amountIncludingVat", 21.6},
            {"activityLogPayload", "[]"},
            {"dimensionsPayload", "[]"}};
}

json Fixture()
{
    json lines = json::array();
    // 12 including 20 % VAT, 10 % off, twice: 10 without VAT, 18 in all.
    lines.push_back({{"id", "88888888-8888-4888-8888-888888888881"},
                     {"receiptNo", "T3"},
                     {"lineNo", 10000},
                     {"type", "Item"},
                     {"no", "70001"},
                     {"quantity", 2},
                     {"vatPercent", 20},
                     {"discountPercent", 10},
                     {"grossUnitPriceIncludingVat", 12},
                     {"amount", 18}});
    return ServerFixture(
        "d0d0d0d0-0000-4000-8000-000000000001", kCompany,
        {{"cashRegisters",
          {{{"id", "11111111-1111-4111-8111-111111111111"}, {"code", "C1"}, {"receiptNoPrefix", "T#"}}}},
         {"receipts",
          {{"key", "id"},
           {"navigation", {"receiptLines"}},
           {"value",
            {ServerTicket("77777777-0000-4000-8000-000000000001", "T1", "09:00:00"),
             ServerTicket("77777777-0000-4000-8000-000000000002", "T2", "10:00:00"),
             ServerTicket(kServerTicket, "T3", "11:00:00")}}}},
         {"receiptLines", lines},
         {"cashRegisterEntries", json::array()},
         {"contacts", json::array()},
         {"contactNotes", json::array()}});
}

class TicketServerTest : public StoreTest {
protected:
    void SetUp() override
    {
        server.LoadFixture(Fixture());
        fakebc::RegisterDocumentSets(server);
        server.SetAcceptAbsoluteBatchUrls(true); // on-premises next links are absolute
        server.Start();
        previousDeviceId = Config::UniqueDeviceId;
        Config::UniqueDeviceId = kDevice;
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-000000000001", kCompany);
        ctx->Provide(std::make_shared<SignedInSalesperson>([] { return std::optional<QString>("A"); }));
        db = ORCRealmConfig::realm();
        auto reg = std::make_shared<CashRegister>();
        reg->Id = NewGuid();
        reg->Code = "C1";
        reg->receiptNoPrefix = "T#";
        reg->IsSelect = true;
        db->Write([&] {
            db->Add(reg);
            for (const char* no : {"70001", "70002"}) {
                auto item = std::make_shared<Item>();
                item->Id = NewGuid();
                item->No = no;
                item->Description = QStringLiteral("Article ") + no;
                db->Add(item);
            }
        });
    }
    void TearDown() override
    {
        DisconnectFromServer(server);
        Config::UniqueDeviceId = previousDeviceId;
        db.reset();
    }

    // A validated ticket numbered `no`, waiting to be sent: two lines of 15.00 including VAT, a
    // new customer not yet known to the server, a dimension value, a print recorded, and two
    // cash payments of 15.00.
    std::shared_ptr<H> WaitingTicket(const QString& no)
    {
        auto contact = std::make_shared<Contact>();
        contact->Id = NewGuid();
        contact->Name = "Dupont";
        contact->FirstName = "Jean";
        contact->toPost = true;
        auto ticket = std::make_shared<H>();
        ticket->No = no;
        ticket->CashRegisterCode = "C1";
        ticket->SalespersonCode = "A";
        ticket->Validated = true;
        ticket->toPost = true;
        ticket->CreationDateTime = QDateTime::currentDateTime();
        ticket->PostingDateTime = ticket->CreationDateTime;
        db->Write([&] {
            ticket->Contact = db->Add(contact);
            db->Add(ticket);
            int lineNo = 0;
            for (const char* itemNo : {"70001", "70002"}) {
                auto line = std::make_shared<CashRegisterReceiptLine>();
                line->LineNo = lineNo += 10000;
                line->Type = ReceiptLineTypeTexts::Item;
                line->Item = db->All<Item>().Where(Field(&Item::No) == QString(itemNo)).First();
                line->Quantity = 1;
                line->UnitPrice = 12.5;
                line->VATPourcentage = 20;
                ticket->AddReceiptLine(line);
            }
            AmountEngine::UpdateAmountsTreatment(*ticket);
        });
        Dimension::CreateDimension("SECTEUR", "NORD", ticket->Id);
        ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, no);
        CashRegisterEntries::AddPaymentToCashRegister(no, 15, EntryTypeCodes::Payment, "CASH");
        CashRegisterEntries::AddPaymentToCashRegister(no, 15, EntryTypeCodes::Payment, "CASH");
        return ticket;
    }

    bool Send(BatchRequests batch)
    {
        return RunTask(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, false, nullptr, 600));
    }
    bool PostWaitingTickets() { return Send(CashRegisterReceiptHeaderSync::GetTicketsToPostBatchRequests(kCompany)); }
    bool Download(const QString& options)
    {
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::receipts, options, kCompany));
        return Send(std::move(batch));
    }
    std::vector<json> ServerReceipts(const std::string& no)
    {
        std::vector<json> found;
        for (const auto& r : server.EntitySet(kCompany, "receipts"))
            if (r.value("no", "") == no) found.push_back(r);
        return found;
    }
    QString LastReceiptNo() { return CashRegister::GetCashRegisterSelected()->LastReceiptNo; }

    fakebc::FakeBc server;
    BatchHandlers handlers = RecordHandlers();
    std::shared_ptr<Store::Database> db;
    QString previousDeviceId;
};

} // namespace

TEST_F(TicketServerTest, PostAnswerRekeysTheTicketWithItsLinesEntriesDimensionsAndContact)
{
    const auto ticket = WaitingTicket("T4");
    const QString localId = ticket->Id;
    const QString localContactId = ticket->Contact->Id;
    ASSERT_TRUE(PostWaitingTickets());

    // The body went without "id", with its entries and its waiting print.
    const auto posted = server.Requests().back();
    const json sent = json::parse(posted.body)["requests"][0];
    EXPECT_EQ(sent["method"], "POST");
    EXPECT_FALSE(sent["body"].contains("id"));

    const auto stored = ServerReceipts("T4");
    ASSERT_EQ(stored.size(), 1u);
    const QString serverId = QString::fromStdString(stored[0]["id"].get<std::string>());
    ASSERT_NE(serverId, localId);

    EXPECT_FALSE(db->Find<H>(localId));
    const auto answered = db->Find<H>(serverId);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->No, "T4");
    EXPECT_FALSE(answered->toPost);
    EXPECT_TRUE(answered->Validated);
    EXPECT_DOUBLE_EQ(answered->TotalAmountInclVAT, 30);
    const auto lines = answered->OrderedLines(false);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_EQ(line->ReceiptNo, "T4");
    EXPECT_EQ(db->All<CashRegisterReceiptLine>().Count(), 2u);

    // Dimension values under the server's key only.
    EXPECT_EQ(db->All<Dimension>().Where(Field(&Dimension::ReceiptId) == localId).Count(), 0u);
    EXPECT_EQ(Dimension::ReadTicketDimensionFromCode(serverId, "SECTEUR"), std::optional<QString>("NORD"));

    // The new customer is the server's contact, under its key and number.
    ASSERT_TRUE(answered->Contact.get());
    EXPECT_NE(answered->Contact->Id, localContactId);
    EXPECT_EQ(answered->Contact->No, "CT000001");
    EXPECT_FALSE(db->Find<Contact>(localContactId));

    // Two equal payments and the sale line: each local entry replaced by its own server entry.
    const auto entries = db->All<E>().Where(Field(&E::receiptNo) == QString("T4")).ToList();
    ASSERT_EQ(entries.size(), 3u);
    std::set<int> entryNos;
    for (const auto& entry : entries) {
        EXPECT_NE(entry->EntryNo, 0) << entry->EntryType.toStdString();
        entryNos.insert(entry->EntryNo);
    }
    EXPECT_EQ(entryNos.size(), 3u);
    EXPECT_EQ(server.EntitySet(kCompany, "cashRegisterEntries").size(), 3u);

    // The print went inside the body and is confirmed.
    const auto log = ActivityLog::GetActivityLogs("T4").ToList();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FALSE(log[0]->toPost);

    EXPECT_EQ(LastReceiptNo(), "T4");
    EXPECT_FALSE(CashRegisterReceiptHeaderSync::GetTicketsToPost());
}

TEST_F(TicketServerTest, AnAnswerWithTheLocalKeyKeepsTheTicket)
{
    const auto ticket = WaitingTicket("T4");
    const QString id = ticket->Id;
    json answer = {{"id", id.toStdString()},
                   {"no", "T4"},
                   {"cashRegisterCode", "C1"},
                   {"dimensionsPayload", R"([{"code":"SECTEUR","value":"SUD"}])"}};
    CashRegisterReceiptHeaderSync::TreatResponse("POST", answer, "s1");

    const auto kept = db->Find<H>(id);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->toPost);
    EXPECT_EQ(kept->OrderedLines(false).size(), 2u);
    EXPECT_EQ(Dimension::ReadTicketDimensionFromCode(id, "SECTEUR"), std::optional<QString>("SUD"));
    EXPECT_EQ(ActivityLog::GetActivityLogs("T4").Count(), 1u);
    EXPECT_EQ(db->All<E>().Where(Field(&E::receiptNo) == QString("T4")).Count(), 2u);
}

TEST_F(TicketServerTest, DownloadPagesMoveTheLastNumberForwardOnly)
{
    server.SetPageSize(1);
    // The newest numbers first: pages T3, T2, T1.
    ASSERT_TRUE(Download("?$orderby=no desc&$expand=receiptLines"));
    EXPECT_EQ(db->All<H>().Count(), 3u);
    EXPECT_EQ(LastReceiptNo(), "T3");
    const auto t3 = db->Find<H>(kServerTicket);
    ASSERT_TRUE(t3);
    EXPECT_TRUE(t3->Validated);
    EXPECT_FALSE(t3->toPost);
    // The server's local date and time, as the till's local time.
    EXPECT_EQ(t3->PostingDateTime.toString("yyyy-MM-dd HH:mm:ss"), "2026-12-20 11:00:00");
    const auto lines = t3->OrderedLines(false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->LineNo, 10000);
    EXPECT_EQ(lines[0]->ReceiptNo, "T3");
    ASSERT_TRUE(lines[0]->Item.get());
    EXPECT_DOUBLE_EQ(lines[0]->UnitPrice, 10);
    EXPECT_DOUBLE_EQ(lines[0]->Amount, 18);
    EXPECT_DOUBLE_EQ(t3->TotalAmountInclVAT, 21.6);

    // Downloaded again: nothing doubled. An empty page and an older number leave T3.
    ASSERT_TRUE(Download("?$orderby=no desc&$expand=receiptLines"));
    EXPECT_EQ(db->All<H>().Count(), 3u);
    ASSERT_TRUE(Download("?$filter=no eq 'T9'"));
    EXPECT_EQ(LastReceiptNo(), "T3");
    ASSERT_TRUE(Download("?$filter=no eq 'T1'"));
    EXPECT_EQ(LastReceiptNo(), "T3");
    // Another register's ticket (a customer's history) is not this register's number.
    const json other = {
        {"value", {{{"id", "77777777-0000-4000-8000-000000000008"}, {"no", "T8"}, {"cashRegisterCode", "C2"}}}}};
    CashRegisterReceiptHeaderSync::TreatResponse("GET", other, "s1");
    EXPECT_EQ(LastReceiptNo(), "T3");
    EXPECT_EQ(db->All<H>().Count(), 4u);

    // The paged read: an answer without tickets is no success.
    const auto settings = *ServiceSettings::GetServiceSettings();
    EXPECT_TRUE(RunTask(CashRegisterReceiptHeaderSync::Read(settings, "", "$filter=no eq 'T2'")).success);
    EXPECT_FALSE(RunTask(CashRegisterReceiptHeaderSync::Read(settings, "", "$filter=no eq 'T9'")).success);
}

TEST_F(TicketServerTest, AReplyLostAfterTheServerStoredTheTicketLeavesOneTicket)
{
    const auto ticket = WaitingTicket("T4");
    const QString localId = ticket->Id;
    fakebc::Fault drop;
    drop.kind = fakebc::FaultKind::DropAfterApply;
    drop.method = "POST";
    drop.target = "receipts";
    server.AddFault(drop);
    EXPECT_FALSE(PostWaitingTickets());
    ASSERT_EQ(ServerReceipts("T4").size(), 1u);
    ASSERT_TRUE(db->Find<H>(localId)->toPost);

    // Sent again, the ticket is refused under its number: still one on the server, but the
    // ticket would wait for ever.
    EXPECT_FALSE(PostWaitingTickets());
    EXPECT_EQ(ServerReceipts("T4").size(), 1u);
    ASSERT_TRUE(db->Find<H>(localId)->toPost);

    // The existence check finds it: the server's copy is the answer to the posting.
    EXPECT_TRUE(RunTask(CashRegisterReceiptHeaderSync::CheckTicketPosted("T4")).success);
    const auto answered = db->All<H>().Where(Field(&H::No) == QString("T4")).ToList();
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0]->Id.toStdString(), ServerReceipts("T4")[0]["id"]);
    EXPECT_FALSE(answered[0]->toPost);
    EXPECT_EQ(answered[0]->OrderedLines(false).size(), 2u);
    EXPECT_EQ(db->All<E>().Where(Field(&E::receiptNo) == QString("T4") && Field(&E::EntryNo) == 0).Count(), 0u);
    EXPECT_FALSE(CashRegisterReceiptHeaderSync::GetTicketsToPost());
    EXPECT_EQ(server.EntitySet(kCompany, "receipts").size(), 4u);

    // A number the server does not have: known absent, not a failure.
    const auto absent = RunTask(CashRegisterReceiptHeaderSync::CheckTicketPosted("T9"));
    EXPECT_FALSE(absent.success);
    EXPECT_FALSE(absent.failed);
}

TEST_F(TicketServerTest, ActivityOfAPostedTicketIsSentAtOnceAndConfirmed)
{
    WaitingTicket("T4");
    ASSERT_TRUE(PostWaitingTickets());
    const auto ticket = db->All<H>().Where(Field(&H::No) == QString("T4")).First();
    ASSERT_TRUE(ticket);

    // The program's sender: the update goes at once, not awaited.
    ctx->Provide(std::make_shared<ActivityLogSendNow>(ActivityLogSync::SendNow));
    const auto entry = ActivityLog::LogActivity(ActivityTypes::linkedToReceiptNo, QString("T5"), "T4");
    // A posting run while the update is on its way leaves it out: it reaches the server once.
    BatchRequests run;
    ActivityLogSync::GetActivityLogPatchRequests(run, kCompany);
    EXPECT_TRUE(run.Requests.empty());
    const auto waiting = [&] { return db->All<ActivityLog>().Where(Field(&ActivityLog::toPost) == true).Count() > 0; };
    QElapsedTimer clock;
    clock.start();
    while (waiting() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(waiting());

    const json stored = *server.Find(kCompany, "receipts", ticket->Id.toStdString());
    // The server adds the entry to the ticket's log and answers with the whole log, which
    // replaces the local one: every entry once, under the server's ids.
    const json payload = json::parse(stored["activityLogPayload"].get<std::string>());
    ASSERT_FALSE(payload.empty());
    EXPECT_EQ(payload.back()["activityType"], "linkedToReceiptNo");
    EXPECT_EQ(payload.back()["description"], "T5");
    EXPECT_EQ(stored["deviceId"], kDevice);
    const auto local = db->All<ActivityLog>().Where(Field(&ActivityLog::ReceiptNo) == QString("T4")).ToList();
    ASSERT_EQ(local.size(), payload.size());
    for (const auto& e : local)
        EXPECT_TRUE(
            std::any_of(payload.begin(), payload.end(), [&](const json& p) { return p["id"] == e->Id.toStdString(); }));

    // A key that is not a GUID never reaches an address.
    server.ClearRequests();
    EXPECT_FALSE(RunTask(ActivityLogSync::SendUpdate("T4", ActivityLog::UpdateBody(entry))));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(TicketServerTest, ASingleDeleteCarriesIfMatch)
{
    const auto connection = DataProvider::GetServiceSettings();
    ASSERT_TRUE(connection);
    const QString url = DataProvider::BuildAddress(QStringLiteral("receipts(%1)").arg(kServerTicket), true,
                                                   APIVersions::V1, BCApplications::ziduvazodadezi, *connection, {});
    RunTask(DataProvider::SendRequestAsync(url, connection, std::nullopt, "DELETE", 5, false));
    EXPECT_FALSE(server.Find(kCompany, "receipts", kServerTicket));
}

// The server has stored the ticket when it answers the POST: an answer member that cannot be
// read must not leave the ticket waiting, or the next run sends it a second time.
TEST_F(TicketServerTest, AnAnswerWithAnUnreadablePayloadTakesTheTicketOffThePostingList)
{
    struct Case {
        const char* no;
        const char* member;
        const char* text;
    };
    for (const Case& c : {Case{"T4", "sellToContactPayload", "{not json"}, Case{"T5", "dimensionsPayload", "[{"}}) {
        SCOPED_TRACE(c.member);
        WaitingTicket(c.no);
        const json answer = {
            {"id", NewGuid().toStdString()}, {"no", c.no}, {"cashRegisterCode", "C1"}, {c.member, c.text}};
        try {
            CashRegisterReceiptHeaderSync::TreatResponse("POST", answer, "s1");
        } catch (const std::exception&) {
            // reported by the batch engine; what matters is the state left behind
        }
        EXPECT_EQ(db->All<H>().Where(Field(&H::No) == QString(c.no) && Field(&H::toPost) == true).Count(), 0u);
    }
}

// An empty answer in place of a page says nothing about the tickets: it is no success, and the
// existence check must not take it for "the server has the ticket".
TEST_F(TicketServerTest, AnEmptyAnswerIsNeitherADownloadNorAPostedTicket)
{
    fakebc::Fault emptyText;
    emptyText.kind = fakebc::FaultKind::EmptyReply;
    emptyText.target = "receipts";
    server.AddFault(emptyText);
    const auto settings = *ServiceSettings::GetServiceSettings();
    EXPECT_FALSE(RunTask(CashRegisterReceiptHeaderSync::Read(settings, "", "$filter=no eq 'T2'")).success);
    server.AddFault(emptyText);
    const auto check = RunTask(CashRegisterReceiptHeaderSync::CheckTicketPosted("T9"));
    EXPECT_FALSE(check.success);
    EXPECT_TRUE(check.failed);
}

// An activity log that cannot be read is skipped: the answered entries still replace the local
// ones.
TEST_F(TicketServerTest, AnUnreadableActivityLogStillMatchesTheAnsweredEntries)
{
    WaitingTicket("T4");
    json entries = json::array();
    for (int entryNo : {1, 2})
        entries.push_back({{"id", NewGuid().toStdString()},
                           {"entryNo", entryNo},
                           {"amount", -15},
                           {"entryType", "Payment"},
                           {"paymentMethodCode", "CASH"}});
    const json answer = {{"id", NewGuid().toStdString()},
                         {"no", "T4"},
                         {"cashRegisterCode", "C1"},
                         {"activityLogPayload", "[{"},
                         {"relatedEntriesPayload", entries.dump()}};
    CashRegisterReceiptHeaderSync::TreatResponse("POST", answer, "s1");
    EXPECT_EQ(db->All<E>().Where(Field(&E::receiptNo) == QString("T4") && Field(&E::EntryNo) == 0).Count(), 0u);
    EXPECT_EQ(db->All<E>().Where(Field(&E::receiptNo) == QString("T4")).Count(), 2u);
}

// The answer belongs to the ticket the sub-request sent, even when the server numbered it
// otherwise: its entries and log follow it to the server's number.
TEST_F(TicketServerTest, AnAnswerIsMatchedByTheSubRequestKeyBeforeTheNumber)
{
    const auto ticket = WaitingTicket("T4");
    const QString serverId = NewGuid();
    const json answer = {{"id", serverId.toStdString()}, {"no", "T6"}, {"cashRegisterCode", "C1"}};
    CashRegisterReceiptHeaderSync::TreatResponse("POST", answer, "s1", ticket->Id);
    EXPECT_FALSE(db->Find<H>(ticket->Id));
    const auto answered = db->Find<H>(serverId);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->No, "T6");
    EXPECT_FALSE(answered->toPost);
    EXPECT_EQ(db->All<E>().Where(Field(&E::receiptNo) == QString("T6")).Count(), 2u);
    EXPECT_EQ(ActivityLog::GetActivityLogs("T6").Count(), 1u);
}

// A downloaded ticket without "id" is skipped; the rest of the page is stored.
TEST_F(TicketServerTest, ADownloadedTicketWithoutIdIsSkipped)
{
    const json page = {{"value",
                        {{{"no", "T7"}, {"cashRegisterCode", "C1"}},
                         {{"id", "77777777-0000-4000-8000-000000000008"}, {"no", "T8"}, {"cashRegisterCode", "C1"}}}}};
    CashRegisterReceiptHeaderSync::TreatResponse("GET", page, "s1");
    EXPECT_EQ(db->All<H>().Where(Field(&H::No) == QString("T7")).Count(), 0u);
    EXPECT_TRUE(db->Find<H>("77777777-0000-4000-8000-000000000008"));
}
