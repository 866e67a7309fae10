// The money journal against the stand-in server: entries posted on their own and replaced by the
// server's copies, a ticket's answered entries matched to the local ones, the paged download,
// and the removal of waiting entries that the server already has.
#include "CashEntrySync.h"

#include "BatchEngine.h"
#include "CashRegisterReceiptHeader.h"
#include "CashRegisterReceiptLine.h"
#include "Config.h"
#include "DocumentBodies.h"
#include "DocumentSets.h"
#include "FakeBc.h"
#include "Query.h"
#include "RecordHandlers.h"
#include "ServerTestSupport.h"
#include "StoreTestFixture.h"

#include <QTimeZone>

using nlohmann::json;

namespace {

const char* kCompany = "c0c0c0c0-0000-4000-8000-000000000001";
const QString kTicketId = QStringLiteral("0b8f3c2e-5a61-4d7e-9c14-7e2a9d6b3f01");

json Fixture(json entries = json::array())
{
    return ServerFixture("d0d0d0d0-0000-4000-8000-000000000001", kCompany,
                         {{"cashRegisters",
                           {{{"id", "11111111-1111-4111-8111-111111111111"},
                             {"code", "C1"},
                             {"receiptNoPrefix", "C01-######"},
                             {"serverAppVersion", "26.1"}}}},
                          {"cashRegisterEntries", std::move(entries)},
                          {"receipts", json::array()},
                          {"receiptLines", json::array()}});
}

// A server entry of register C1 as a download brings it (money received negative).
json ServerEntry(const std::string& id, int entryNo, const std::string& receiptNo, double amount,
                 const std::string& time, const std::string& type = "Payment")
{
    return {{"id", id},
            {"entryNo", entryNo},
            {"postingDate", "2026-12-28"},
            {"postingTime", time},
            {"cashRegisterCode", "C1"},
            {"salespersonCode", "SP01"},
            {"receiptNo", receiptNo},
            {"description", ""},
            {"amount", amount},
            {"entryType", type},
            {"paymentMethodCode", type == "Payment" ? "CB" : ""}};
}

class CashEntrySyncTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ctx.UseManualTime(QDateTime(QDate(2026, 12, 28), QTime(10, 0, 0)));
        previousDeviceId = Config::UniqueDeviceId;
        Config::UniqueDeviceId = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
        db = ORCRealmConfig::realm();
    }
    void Start(json fixture = Fixture())
    {
        server.LoadFixture(fixture);
        fakebc::RegisterDocumentSets(server);
        server.Start();
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-000000000001", kCompany);
        started = true;
    }
    void TearDown() override
    {
        if (started) DisconnectFromServer(server);
        Config::UniqueDeviceId = previousDeviceId;
        db.reset();
        StoreTest::TearDown();
    }

    std::shared_ptr<CashRegisterEntries> Entry(const QString& receiptNo, double amount, const QString& time,
                                               const QString& type = QStringLiteral("Payment"), int entryNo = 0,
                                               bool postPaid = false)
    {
        auto entry = std::make_shared<CashRegisterEntries>();
        entry->Id = NewGuid();
        entry->EntryNo = entryNo;
        entry->Posting_Date = QStringLiteral("2026-12-28");
        entry->Posting_Time = time;
        entry->Cash_Register_Code = QStringLiteral("C1");
        entry->SalesPerson_Code = QStringLiteral("SP01");
        entry->receiptNo = receiptNo;
        entry->Amount = amount;
        entry->EntryType = type;
        entry->Payment_Method_Code = type == QStringLiteral("Payment") ? QStringLiteral("CB") : QString();
        entry->postPaid = postPaid;
        db->Write([&] { db->Add(entry); });
        return entry;
    }
    std::shared_ptr<CashRegisterReceiptHeader> Ticket(const QString& no, double total, bool posted)
    {
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        ticket->Id = kTicketId;
        ticket->No = no;
        ticket->TotalAmountInclVAT = total;
        ticket->SalespersonCode = QStringLiteral("SP01");
        ticket->CashRegisterCode = QStringLiteral("C1");
        ticket->Validated = true;
        ticket->toPost = !posted;
        ticket->PostingDateTime = Time::Clock().Now();
        db->Write([&] { db->Add(ticket); });
        return ticket;
    }
    bool Send(BatchRequests batch, const BatchHandlers& handlers)
    {
        return RunTask(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, false, nullptr, 600));
    }
    std::shared_ptr<CashRegisterEntries> ByEntryNo(int entryNo)
    {
        return db->All<CashRegisterEntries>().Where(Store::Field(&CashRegisterEntries::EntryNo) == entryNo).First();
    }
    ServiceSettings Settings() { return *ServiceSettings::GetServiceSettings(); }

    fakebc::FakeBc server;
    bool started = false;
    QString previousDeviceId;
    std::shared_ptr<Store::Database> db;
};

} // namespace

TEST_F(CashEntrySyncTest, EntriesOnTheirOwnArePostedNegatedAndReplacedByTheServerCopies)
{
    Start();
    auto late = Entry(QStringLiteral("C01-000001"), 20, QStringLiteral("09:30:00"), QStringLiteral("Payment"), 0, true);
    auto withdrawal = Entry(QString(), -50, QStringLiteral("08:15:00"), QStringLiteral("Withdrawal"));
    auto deposit = Entry(QStringLiteral(""), 12.125, QStringLiteral("09:00:00"), QStringLiteral("Deposit"));
    db->Write([&] { deposit->Description = QString(150, QLatin1Char('d')); });
    Entry(QStringLiteral("C01-000001"), 5, QStringLiteral("08:00:00"));            // travels with its ticket
    Entry(QString(), 7, QStringLiteral("07:00:00"), QStringLiteral("Deposit"), 4); // already synced

    const auto toPost = CashRegisterEntriesSync::GetEntryToPost();
    ASSERT_TRUE(toPost);
    ASSERT_EQ(toPost->size(), 3u);
    EXPECT_EQ((*toPost)[0].second, withdrawal->Id); // by posting time
    EXPECT_EQ((*toPost)[1].second, deposit->Id);
    EXPECT_EQ((*toPost)[2].second, late->Id);
    const json withdrawalBody = (*toPost)[0].first.ToJson();
    EXPECT_EQ(withdrawalBody["amount"], 50);
    EXPECT_FALSE(withdrawalBody.contains("receiptNo"));
    EXPECT_FALSE(withdrawalBody.contains("localId"));
    const json depositBody = (*toPost)[1].first.ToJson();
    EXPECT_DOUBLE_EQ(depositBody["amount"].get<double>(), -12.13);
    EXPECT_EQ(depositBody["description"].get<std::string>().size(), 100u);
    EXPECT_EQ(depositBody["clientAppVersion"], Config::GetAppVersion().toStdString());
    EXPECT_EQ((*toPost)[2].first.ToJson()["receiptNo"], "C01-000001");

    BatchRequests batch;
    for (const auto& [body, id] : *toPost) batch.Add(CashRegisterEntriesSync::EntryBatchRequest(body, kCompany));
    ASSERT_TRUE(Send(std::move(batch), RecordHandlers()));

    const json stored = server.EntitySet(kCompany, "cashRegisterEntries");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(db->Find<CashRegisterEntries>(deposit->Id), nullptr); // re-keyed to the server's id
    const auto depositCopy = db->All<CashRegisterEntries>()
                                 .Where(Store::Field(&CashRegisterEntries::EntryType) == QStringLiteral("Deposit")
                                        && Store::Field(&CashRegisterEntries::EntryNo) != 4)
                                 .First();
    ASSERT_TRUE(depositCopy);
    EXPECT_NE(depositCopy->EntryNo, 0);
    EXPECT_DOUBLE_EQ(depositCopy->Amount, 12.13);
    EXPECT_EQ(depositCopy->Posting_Time, QStringLiteral("09:00:00"));
    EXPECT_EQ(depositCopy->serverAppVersion, QStringLiteral("26.1"));
    EXPECT_FALSE(CashRegisterEntriesSync::GetEntryToPost()); // nothing waits any more
}

TEST_F(CashEntrySyncTest, TwoEqualPaymentsOfAPostedTicketGetTheTwoAnsweredEntries)
{
    Start();
    const QString no = QStringLiteral("C01-000007");
    auto ticket = Ticket(no, 20, false);
    auto first = Entry(kTicketId, 10, QStringLiteral("09:58:00"));
    auto second = Entry(kTicketId, 10, QStringLiteral("09:59:00"));
    const QString payload = CashRegisterEntriesSync::GetTicketEntriesToPost(*ticket);
    // Downloaded meanwhile with the same method and amount: synced already, not a candidate.
    Entry(no, 10, QStringLiteral("09:00:00"), QStringLiteral("Payment"), 99);

    const nlohmann::ordered_json body = {{"no", no.toStdString()},    {"cashRegisterCode", "C1"},
                                         {"salespersonCode", "SP01"}, {"postingDate", "2026-12-28"},
                                         {"postingTime", "10:00:00"}, {"relatedEntriesPayload", payload.toStdString()}};
    BatchRequests batch;
    batch.Add(BatchRequest::CreateBatchRequest("POST", OrvaneAPIs::receipts, QString(), kCompany, body, kTicketId));
    BatchHandlers handlers = RecordHandlers();
    json answered;
    handlers.Register(OrvaneAPIs::receipts, [&answered, no](const QString&, const json& reply, const TreatArgs&) {
        answered = json::parse(reply.at("relatedEntriesPayload").get<std::string>());
        CashRegisterEntriesSync::TreatTicketReplyEntries(no, reply.at("relatedEntriesPayload"));
    });
    ASSERT_TRUE(Send(std::move(batch), handlers));

    ASSERT_EQ(answered.size(), 3u); // two payments and the sale line
    const auto matches = CashRegisterEntriesSync::MatchTicketReplyEntries(no, answered);
    for (const auto& id : matches) EXPECT_TRUE(id.isEmpty()) << "matched twice: " << id.toStdString();

    const auto entries = *CashRegisterEntries::GetTicketEntries(no);
    ASSERT_EQ(entries.size(), 4u);
    std::set<int> numbers;
    for (const auto& entry : entries) {
        EXPECT_NE(entry->EntryNo, 0);
        numbers.insert(entry->EntryNo);
    }
    EXPECT_EQ(numbers.size(), 4u); // each answered number once
    EXPECT_EQ(db->Find<CashRegisterEntries>(first->Id), nullptr);
    EXPECT_EQ(db->Find<CashRegisterEntries>(second->Id), nullptr);
    for (const auto& reply : answered) {
        const QString id = QString::fromStdString(reply["id"].get<std::string>());
        EXPECT_TRUE(id.startsWith(QLatin1Char('{')));
        const auto local = db->Find<CashRegisterEntries>(id.mid(1, 36).toLower());
        ASSERT_TRUE(local) << id.toStdString();
        EXPECT_DOUBLE_EQ(local->Amount, -reply["amount"].get<double>());
    }
}

TEST_F(CashEntrySyncTest, ReadFollowsTheNextLinksAndAnEmptyAnswerStoresNothing)
{
    Start(Fixture({ServerEntry("e0000000-0000-4000-8000-000000000001", 1, "", 50, "08:00:00", "Withdrawal"),
                   ServerEntry("e0000000-0000-4000-8000-000000000002", 2, "C01-000001", -12.13, "08:10:00"),
                   ServerEntry("e0000000-0000-4000-8000-000000000003", 3, "C01-000001", 12.13, "08:10:00", "Sales")}));
    server.SetPageSize(2);

    const auto empty = RunTask(
        CashRegisterEntriesSync::Read(Settings(), QString(), QStringLiteral("?$filter=cashRegisterCode eq 'C9'")));
    EXPECT_FALSE(empty.success);
    fakebc::Fault emptyText;
    emptyText.kind = fakebc::FaultKind::EmptyReply;
    emptyText.target = "cashRegisterEntries";
    server.AddFault(emptyText);
    EXPECT_FALSE(RunTask(CashRegisterEntriesSync::Read(Settings(), QString(),
                                                       QStringLiteral("?$filter=cashRegisterCode eq 'C1'")))
                     .success);
    EXPECT_EQ(db->All<CashRegisterEntries>().Count(), 0u);

    server.ClearRequests();
    const auto all = RunTask(
        CashRegisterEntriesSync::Read(Settings(), QString(), QStringLiteral("?$filter=cashRegisterCode eq 'C1'")));
    EXPECT_TRUE(all.success) << all.error.toStdString();
    EXPECT_EQ(server.Requests().size(), 2u);
    ASSERT_EQ(db->All<CashRegisterEntries>().Count(), 3u);
    const auto payment = ByEntryNo(2);
    EXPECT_DOUBLE_EQ(payment->Amount, 12.13);
    EXPECT_EQ(payment->Posting_DateDTO, QDateTime(QDate(2026, 12, 28), QTime(8, 10, 0)));
    EXPECT_DOUBLE_EQ(ByEntryNo(1)->Amount, -50);
}

TEST_F(CashEntrySyncTest, CheckEntriesBlockedRemovesOnlyTheCopiesOfSyncedEntries)
{
    const std::string no = "C01-000009";
    Start(Fixture({ServerEntry("e0000000-0000-4000-8000-000000000011", 11, no, -20, "09:40:00"),
                   ServerEntry("e0000000-0000-4000-8000-000000000012", 12, no, 20, "09:40:00", "Sales")}));
    const QString ticketNo = QString::fromStdString(no);
    Ticket(ticketNo, 20, true);
    // What the answer to the ticket left waiting: the payment and the sale line of the same second.
    auto copy = Entry(ticketNo, 20, QStringLiteral("09:40:00"));
    auto twin = Entry(ticketNo, 20, QStringLiteral("09:40:00")); // one synced payment stands for one
    auto sale = Entry(ticketNo, -20, QStringLiteral("09:40:00"), QStringLiteral("Sales"));
    // Real movements: another time of the day, a payment added after validation, another amount.
    auto later = Entry(ticketNo, 20, QStringLiteral("09:45:00"));
    auto postPaid = Entry(ticketNo, 20, QStringLiteral("09:40:00"), QStringLiteral("Payment"), 0, true);
    auto other = Entry(ticketNo, 20.5, QStringLiteral("09:40:00"));
    // A ticket still waiting to be posted keeps its entries.
    Entry(QStringLiteral("C01-000010"), 20, QStringLiteral("09:40:00"));

    ASSERT_TRUE(RunTask(CashRegisterEntriesSync::Read(Settings(), QString(),
                                                      QStringLiteral("?$filter=cashRegisterCode eq 'C1'")))
                    .success);
    CashRegisterEntriesSync::CheckEntriesBlocked();

    EXPECT_EQ(db->Find<CashRegisterEntries>(copy->Id), nullptr);
    EXPECT_NE(db->Find<CashRegisterEntries>(twin->Id), nullptr);
    EXPECT_EQ(db->Find<CashRegisterEntries>(sale->Id), nullptr);
    for (const auto& kept : {later, postPaid, other}) EXPECT_NE(db->Find<CashRegisterEntries>(kept->Id), nullptr);
    EXPECT_EQ(db->All<CashRegisterEntries>().Count(), 7u);
}

// Business Central gives a ticket's entries the ticket's posting time, not the moment each
// payment was taken: the repair matches what the ticket body carried (type, payment method,
// amount, description), one for one.
TEST_F(CashEntrySyncTest, CheckEntriesBlockedMatchesWhatTheTicketBodyCarried)
{
    const std::string no = "C01-000011";
    Start(Fixture({ServerEntry("e0000000-0000-4000-8000-000000000031", 31, no, -20, "09:41:07"),
                   ServerEntry("e0000000-0000-4000-8000-000000000032", 32, no, 20, "09:41:07", "Sales")}));
    const QString ticketNo = QString::fromStdString(no);
    Ticket(ticketNo, 20, true);
    auto payment = Entry(ticketNo, 20, QStringLiteral("09:40:00"));
    auto sale = Entry(ticketNo, -20, QStringLiteral("09:41:05"), QStringLiteral("Sales"));
    auto labelled = Entry(ticketNo, 20, QStringLiteral("09:40:30"));
    db->Write([&] { labelled->Description = QStringLiteral("Chèque n°2"); });

    ASSERT_TRUE(RunTask(CashRegisterEntriesSync::Read(Settings(), QString(),
                                                      QStringLiteral("?$filter=cashRegisterCode eq 'C1'")))
                    .success);
    CashRegisterEntriesSync::CheckEntriesBlocked();

    EXPECT_EQ(db->Find<CashRegisterEntries>(payment->Id), nullptr);
    EXPECT_EQ(db->Find<CashRegisterEntries>(sale->Id), nullptr);
    EXPECT_NE(db->Find<CashRegisterEntries>(labelled->Id), nullptr); // another description: another movement
    EXPECT_EQ(db->All<CashRegisterEntries>().Count(), 3u);
}

// The balancing line of a ticket whose total is zero: a return when its quantities sum below
// zero, a sale otherwise.
TEST_F(CashEntrySyncTest, TheBalancingLineOfAZeroTotalFollowsTheQuantities)
{
    const struct {
        std::vector<double> quantities;
        const char* type;
    } cases[] = {{{-1, -1}, "Return"}, {{1, 1}, "Sales"}, {{2, -1}, "Sales"}, {{1, -2}, "Return"}};
    int n = 0;
    for (const auto& c : cases) {
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        ticket->Id = NewGuid();
        ticket->No = QStringLiteral("C01-%1").arg(++n, 6, 10, QLatin1Char('0'));
        ticket->CashRegisterCode = QStringLiteral("C1");
        ticket->SalespersonCode = QStringLiteral("SP01");
        ticket->Validated = true;
        db->Write([&] {
            db->Add(ticket);
            int lineNo = 0;
            for (const double quantity : c.quantities) {
                auto line = std::make_shared<CashRegisterReceiptLine>();
                line->LineNo = lineNo += 10000;
                line->Type = ReceiptLineTypeTexts::Item;
                line->Quantity = quantity;
                ticket->AddReceiptLine(line);
            }
            ticket->TotalAmountInclVAT = 0;
        });
        const auto payload = json::parse(CashRegisterEntriesSync::GetTicketEntriesToPost(*ticket).toStdString());
        ASSERT_EQ(payload.size(), 1u) << c.type;
        EXPECT_EQ(payload[0]["entryType"], c.type) << ticket->No.toStdString();
        EXPECT_EQ(payload[0]["amount"], 0) << c.type;
    }
}

TEST_F(CashEntrySyncTest, AnswersWithoutBodyOrOfAnotherMethodAreRefused)
{
    EXPECT_THROW(CashRegisterEntriesSync::TreatResponse("GET", json(), QString()), TreatResponseError);
    EXPECT_THROW(CashRegisterEntriesSync::TreatResponse("DELETE", json::object(), QString()), TreatResponseError);
    // An answer for an entry that is gone is ignored.
    CashRegisterEntriesSync::TreatResponse(
        "POST", ServerEntry("e0000000-0000-4000-8000-000000000001", 1, "", 5, "08:00:00"), QString(), NewGuid());
    EXPECT_EQ(db->All<CashRegisterEntries>().Count(), 0u);
}

TEST_F(CashEntrySyncTest, TheExistenceReadTakesTheServerCopyOfTheSameEntryOnly)
{
    // Two deposits of the same second: only the one of the same amount is the server's copy.
    Start(Fixture({ServerEntry("e0000000-0000-4000-8000-000000000021", 21, "", -12.5, "09:00:00", "Deposit"),
                   ServerEntry("e0000000-0000-4000-8000-000000000022", 22, "", -30, "09:00:00", "Deposit")}));
    auto lost = Entry(QString(), 12.5, QStringLiteral("09:00:00"), QStringLiteral("Deposit"));
    auto fresh = Entry(QString(), 7, QStringLiteral("09:00:00"), QStringLiteral("Deposit"));
    const auto toPost = *CashRegisterEntriesSync::GetEntryToPost();
    for (const auto& [body, id] : toPost) {
        const auto result = RunTask(CashRegisterEntriesSync::Read(
            Settings(), QString(), CashRegisterEntriesSync::ExistenceFilter(body), nullptr, body, true));
        EXPECT_EQ(result.success, id == lost->Id) << result.error.toStdString();
    }
    EXPECT_EQ(db->Find<CashRegisterEntries>(lost->Id), nullptr);
    EXPECT_EQ(ByEntryNo(21)->Amount, 12.5);
    EXPECT_EQ(ByEntryNo(22), nullptr);
    EXPECT_NE(db->Find<CashRegisterEntries>(fresh->Id), nullptr);

    // The date goes into the filter bare: anything but a "yyyy-MM-dd" date is refused.
    BCCashRegisterEntries odd = toPost.front().first;
    for (const char* date : {"2026-12-28) or (1 eq 1", "", "28/12/2026", "2026-13-01"}) {
        odd.postingDate = QString::fromLatin1(date);
        EXPECT_THROW(CashRegisterEntriesSync::ExistenceFilter(odd), std::invalid_argument) << date;
    }
}

// A server copy without a usable key is refused before the local entry is touched; a download
// skips such entries.
TEST_F(CashEntrySyncTest, ServerEntriesWithoutAGuidKeyReplaceNothing)
{
    const auto local = Entry(QString(), 12.5, QStringLiteral("09:00:00"), QStringLiteral("Deposit"));
    // No "id", a null one, one that is not a GUID.
    for (const json& id : {json("missing"), json(nullptr), json("not-a-guid")}) {
        json copy = ServerEntry("e0000000-0000-4000-8000-000000000031", 31, "", -12.5, "09:00:00", "Deposit");
        if (id == "missing") copy.erase("id");
        else copy["id"] = id;
        EXPECT_THROW(CashRegisterEntriesSync::TreatResponse("POST", copy, QString(), local->Id), TreatResponseError)
            << id.dump();
        EXPECT_NE(db->Find<CashRegisterEntries>(local->Id), nullptr);
    }
    json page = {{"value",
                  {ServerEntry("not-a-guid", 32, "", -5, "09:10:00"),
                   ServerEntry("e0000000-0000-4000-8000-000000000033", 33, "", -6, "09:20:00")}}};
    CashRegisterEntriesSync::TreatResponse("GET", page, "s1");
    EXPECT_EQ(ByEntryNo(32), nullptr);
    EXPECT_NE(ByEntryNo(33), nullptr);
    EXPECT_EQ(db->Find<CashRegisterEntries>(QString()), nullptr);
}

// Answer entries that carry no usable id must not replace, or overwrite, the local movements.
TEST_F(CashEntrySyncTest, AnsweredEntriesWithoutIdKeepEveryLocalMovement)
{
    const QString no = QStringLiteral("C01-000008");
    Ticket(no, 30, true);
    Entry(no, 10, QStringLiteral("09:58:00"));
    Entry(no, 20, QStringLiteral("09:59:00"));
    const json reply = json::array(
        {{{"entryNo", 1}, {"amount", -10}, {"entryType", "Payment"}, {"paymentMethodCode", "CB"}},
         {{"id", nullptr}, {"entryNo", 2}, {"amount", -20}, {"entryType", "Payment"}, {"paymentMethodCode", "CB"}}});
    try {
        CashRegisterEntriesSync::TreatTicketReplyEntries(no, reply);
    } catch (const std::exception&) {
        // a refused answer is fine; a lost movement is not
    }
    const auto entries = *CashRegisterEntries::GetTicketEntries(no);
    EXPECT_EQ(entries.size(), 2u);
    double total = 0;
    for (const auto& entry : entries) total += entry->Amount;
    EXPECT_DOUBLE_EQ(total, 30);
}
