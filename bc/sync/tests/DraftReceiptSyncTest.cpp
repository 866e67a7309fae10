// Quotes against the stand-in server: the deletion (a numbered quote is deleted there first), the
// sending of waiting quotes and its failures, the existence check that never turns a failure
// into "the server does not have it", the download with its purge, turning a quote into a
// ticket, and the prints.
#include "DraftReceiptSync.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Config.h"
#include "Contact.h"
#include "Dimension.h"
#include "DocumentSets.h"
#include "DraftReceipt.h"
#include "DraftReceiptPrints.h"
#include "FakeBc.h"
#include "FaultSchedule.h"
#include "Item.h"
#include "ServerTestSupport.h"
#include "StoreTestFixture.h"
#include "Telemetry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <cmath>

using nlohmann::json;

namespace {

// These keys tie the two sides together. The server starts with kNumbered as DEV0001 and kOther as
// DEV0002, so a local quote stored under one of them stands for the same quote as the server's.
const char* kCompany = "c0c0c0c0-0000-4000-8000-000000000001";
const char* kNumbered = "33333333-3333-4333-8333-333333333333";
const char* kOther = "44444444-4444-4444-8444-444444444444";
const char* kLineOfOther = "77777777-7777-4777-8777-777777777777";

// Records the calls instead of opening windows. The sync display and the quote list share one
// ordered list, so a test can ask which came last; messages and opened tickets are kept apart.
class FakeScreens : public IQuoteScreens {
public:
    void DisplaySync(const QString& title) override { events.push_back("DisplaySync " + title); }
    void HideSync() override { events.push_back("HideSync"); }
    void SimpleError(const QString& message) override { errors.push_back(message); }
    void OpenOrderWithTicket(std::shared_ptr<CashRegisterReceiptHeader> ticket) override
    {
        // A null ticket is recorded as an empty string, so the call still counts.
        opened.push_back(ticket ? ticket->Id : QString());
    }
    void ShowDraftList() override { events.push_back("DraftList"); }
    std::vector<QString> events;
    std::vector<QString> errors;
    std::vector<QString> opened;
};

// Answers at once with the options a test put in answer; left alone, that is an empty choice. The
// recorded number shows which number the quote bore when the dialog opened.
class FakePrintDialog : public IQuotePrintDialog {
public:
    QCoro::Task<std::vector<QuotePrintOption>> Show(QString no) override
    {
        shown.push_back(no);
        co_return answer;
    }
    std::vector<QuotePrintOption> answer;
    std::vector<QString> shown;
};

// The system timers, except that pauses end at once and are recorded.
class InstantPauses : public ITimerFactory {
public:
    // Timers come from the system factory and run in real time; Delay alone is cut short.
    std::unique_ptr<ITimer> Create() override { return system->Create(); }
    QCoro::Task<void> Delay(int ms) override
    {
        delays.push_back(ms);
        co_return;
    }
    std::shared_ptr<ITimerFactory> system = Time::SystemTimers();
    std::vector<int> delays;
};

// The constructor lets a test write {10000, "Ligne"} for an item line and name the type just for
// other kinds, such as comments.
struct LineSpec {
    LineSpec(int no, QString text, QString kind = ReceiptLineTypeTexts::Item)
        : lineNo(no), description(std::move(text)), type(std::move(kind))
    {
    }
    int lineNo;
    QString description;
    QString type;
};

// Each test runs the sync code against a local store and a fake server that both start from the
// same known state. Tests add local quotes with StoreQuote, run a task to its end, then compare
// the store, the server's sets and the requests it received.
class DraftReceiptSyncTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Both quotes belong to CR01, the register selected locally below. A test that creates one
        // more quote on the server therefore expects a count of 3.
        json quotes = json::array({{{"id", kNumbered}, {"no", "DEV0001"}, {"cashRegisterCode", "CR01"}},
                                   {{"id", kOther}, {"no", "DEV0002"}, {"cashRegisterCode", "CR01"}}});
        // Lines and prints start empty. A test that needs server lines puts them there itself.
        server.LoadFixture(ServerFixture(
            "d0d0d0d0-0000-4000-8000-000000000001", kCompany,
            {{"draftReceipts", quotes}, {"draftReceiptLines", json::array()}, {"draftReceiptPrint", json::array()}}));
        fakebc::RegisterDocumentSets(server);
        server.Start();
        // The services are provided before the connection is made and before a sync task runs,
        // since the code under test takes them from the context.
        ctx->Provide<TelemetryClient>(std::make_shared<RecordingTelemetryClient>());
        ctx->Provide(std::make_shared<SignedInSalesperson>([] { return std::optional<QString>(); }));
        ctx->Provide<IQuoteScreens>(screens);
        ctx->Provide<IQuotePrintDialog>(dialog);
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-000000000001", kCompany);
        db = ORCRealmConfig::realm();
        auto reg = std::make_shared<CashRegister>();
        reg->Id = NewGuid();
        reg->Code = "CR01";
        reg->IsSelect = true;
        auto item = std::make_shared<Item>();
        item->Id = NewGuid();
        item->No = "ITEM-A";
        item->Description = "Article A";
        // StoreQuote gives its item lines the first item of the store, so this article must exist
        // before a quote is stored.
        db->Write([&] {
            db->Add(reg);
            db->Add(item);
        });
    }
    void TearDown() override
    {
        // The server is disconnected while the context and the store still exist. The fixture's
        // own handle on the store is then released before the base class tears the rest down.
        DisconnectFromServer(server);
        db.reset();
        StoreTest::TearDown();
    }

    // A local quote with its lines (an item at 10 excluding 20 % VAT each) and one dimension value.
    std::shared_ptr<DraftReceipt> StoreQuote(const QString& id, const QString& no, bool toPost = false,
                                             const std::vector<LineSpec>& lines = {{10000, "Ligne"}})
    {
        // For a quote that was never sent, tests pass the same string as key and number. A number
        // of its own, such as DEV0001, makes it a quote known to the server.
        auto quote = std::make_shared<DraftReceipt>();
        quote->Id = id;
        quote->No = no;
        quote->toPost = toPost;
        quote->CashRegisterCode = "CR01";
        const auto item = db->All<Item>().First();
        db->Write([&] {
            // Work goes on with the object Add returns, so the lines are attached to the stored
            // quote.
            quote = db->Add(quote);
            for (const auto& spec : lines) {
                auto line = std::dynamic_pointer_cast<DraftReceiptLine>(quote->CreateLine());
                line->LineNo = spec.lineNo;
                line->Description = spec.description;
                line->Type = spec.type;
                // Other kinds of line keep no item, quantity or price.
                if (spec.type == ReceiptLineTypeTexts::Item) {
                    line->Item = item;
                    line->Quantity = 1;
                    line->UnitPrice = 10;
                    line->VATPourcentage = 20;
                    // 1 at 10 excluding VAT gives 10, or 12 including the 20 %. The discount test
                    // counts on that 12.
                    line->Amount = 10;
                }
                quote->AddReceiptLine(line);
            }
        });
        // The dimension value hangs on the quote's key, not its number. Gone looks it up by that
        // key, so a deletion that forgets the dimensions is noticed.
        Dimension::CreateDimension(QStringLiteral("SHOP"), QStringLiteral("PARIS"), id);
        return quote;
    }
    // The sub-requests of every $batch the server received ("DELETE draftReceiptLines(…)").
    std::vector<std::string> SubRequests() const
    {
        std::vector<std::string> out;
        for (const auto& request : server.Requests()) {
            // Single requests, such as the reads of the existence check, are left out, so an empty
            // result means that no change was sent in a batch.
            if (request.path.find("$batch") == std::string::npos) continue;
            const json envelope = json::parse(request.body);
            for (const auto& sub : envelope["requests"]) {
                const std::string url = sub["url"];
                // Cuts the path down to the part after the last ")/":
                // "companies(x)/draftReceiptLines(y)" becomes "draftReceiptLines(y)". The closing
                // bracket of the entity's own key has no slash after it and is not taken for the
                // cut. A URL without ")/" is kept whole.
                const auto slash = url.rfind(")/");
                out.push_back(sub["method"].get<std::string>() + " "
                              + (slash == std::string::npos ? url : url.substr(slash + 2)));
            }
        }
        return out;
    }
    // Gives the method of each batch envelope, not of the requests inside it, so the size of the
    // result is the number of batches sent.
    std::vector<std::string> Methods() const
    {
        std::vector<std::string> methods;
        for (const auto& request : server.Requests())
            if (request.path.find("$batch") != std::string::npos) methods.push_back(request.method);
        return methods;
    }
    // Covers the quote and its dimension values but not its lines; those are checked with LinesOf
    // or a count.
    bool Gone(const QString& id) const
    {
        return !db->Find<DraftReceipt>(id)
            && db->All<Dimension>().Where(Store::Field(&Dimension::ReceiptId) == id).Count() == 0;
    }
    // Searches by number and not through the quote, so lines whose quote is gone or never existed
    // are found too.
    std::vector<std::shared_ptr<DraftReceiptLine>> LinesOf(const QString& no) const
    {
        return db->All<DraftReceiptLine>().Where(Store::Field(&DraftReceiptLine::ReceiptNo) == no).ToList();
    }
    std::size_t ServerCount(const char* set) const { return server.EntitySet(kCompany, set).size(); }
    // The cast to a reference throws if the context holds another kind of batch UI, so a wrong
    // setup shows at once.
    RecordingBatchUi& BatchUi() const { return dynamic_cast<RecordingBatchUi&>(ctx->Get<IBatchUi>()); }
    // The tests rely on a fault being used up once it has struck: after a refused deletion or
    // change, the same request succeeds on the next run without any reset.
    void AddFault(const std::string& method, const std::string& target, int status = 500,
                  const std::string& subRequestId = {})
    {
        fakebc::Fault fault;
        fault.method = method;
        fault.target = target;
        fault.status = status;
        fault.subRequestId = subRequestId;
        server.AddFault(fault);
    }

    fakebc::FakeBc server;
    std::shared_ptr<Store::Database> db;
    // The context and the fixture share these two objects, so a test can set the dialog's answer
    // and read what was recorded.
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<FakePrintDialog> dialog = std::make_shared<FakePrintDialog>();
};

} // namespace

// ---- deletion ----

TEST_F(DraftReceiptSyncTest, ANumberedQuoteIsDeletedOnTheServerFirst)
{
    StoreQuote(kNumbered, QStringLiteral("DEV0001"));
    RunTask(DraftReceiptSync::DeleteDraftReceipt(kNumbered));
    EXPECT_EQ(Methods(), std::vector<std::string>{"POST"}); // one $batch
    EXPECT_FALSE(server.Find(kCompany, "draftReceipts", kNumbered));
    // The other quote is still there, so the deletion went by key and did not empty the set.
    EXPECT_TRUE(server.Find(kCompany, "draftReceipts", kOther));
    EXPECT_TRUE(Gone(kNumbered));
    EXPECT_EQ(db->All<DraftReceiptLine>().Count(), 0u);
}

TEST_F(DraftReceiptSyncTest, AQuoteNeverSentStaysLocal)
{
    const QString local = QStringLiteral("55555555-5555-4555-8555-555555555555");
    StoreQuote(local, local);
    RunTask(DraftReceiptSync::DeleteDraftReceipt(local));
    // This key exists neither here nor on the server. Deleting it must pass quietly and, like the
    // quote above, cause no request at all, not even a read.
    RunTask(DraftReceiptSync::DeleteDraftReceipt(QStringLiteral("66666666-6666-4666-8666-666666666666")));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(Gone(local));
}

TEST_F(DraftReceiptSyncTest, AFailedDeletionOnTheServerStillRemovesTheQuoteHere)
{
    StoreQuote(kNumbered, QStringLiteral("DEV0001"));
    AddFault("DELETE", "draftReceipts");
    RunTask(DraftReceiptSync::DeleteDraftReceipt(kNumbered));
    EXPECT_TRUE(server.Find(kCompany, "draftReceipts", kNumbered));
    // The failure is shown once, yet the local quote goes all the same. Turning a quote into a
    // ticket behaves differently: there a refused deletion leaves the quote here, marked as
    // converted.
    EXPECT_EQ(BatchUi().displayedErrors, 1);
    EXPECT_TRUE(Gone(kNumbered));
}

// ---- sending ----

TEST_F(DraftReceiptSyncTest, ThreePendingQuotesWhereTheSecondFails)
{
    const QString first = QStringLiteral("a1a1a1a1-0000-4000-8000-000000000001");
    const QString second = QStringLiteral("a1a1a1a1-0000-4000-8000-000000000002");
    const QString third = QStringLiteral("a1a1a1a1-0000-4000-8000-000000000003");
    StoreQuote(first, first, true);
    // Two lines with one number: the server refuses the quote.
    StoreQuote(second, second, true, {{10000, "Une"}, {10000, "Deux"}});
    StoreQuote(third, third, true);

    // One refused quote makes the whole run return false, although the first one was sent.
    EXPECT_FALSE(RunTask(DraftReceiptSync::PostDraftReceipts(nullptr, false)));

    // The first now has the server's key and number, its line follows it, its local record is gone.
    EXPECT_TRUE(Gone(first));
    // The quote has to be looked up by its new number, because the server's key has replaced the
    // local one.
    const auto
        sent = db->All<DraftReceipt>().Where(Store::Field(&DraftReceipt::No) == QString("DEV-CR01-000001")).First();
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->toPost);
    EXPECT_TRUE(server.Find(kCompany, "draftReceipts", sent->Id.toStdString()));
    ASSERT_EQ(sent->Lines.size(), 1u);
    EXPECT_EQ(sent->Lines[0]->ReceiptNo, sent->No);
    // The lines used to carry the quote's key as their number. None may be left under it, or they
    // would belong to no quote.
    EXPECT_EQ(LinesOf(first).size(), 0u);
    // The second waits, the third was not sent.
    EXPECT_TRUE(db->Find<DraftReceipt>(second)->toPost);
    EXPECT_TRUE(db->Find<DraftReceipt>(third)->toPost);
    // One batch for the first quote and one for the refused second. A third batch would mean that
    // the run went on after the failure.
    EXPECT_EQ(Methods().size(), 2u);
    EXPECT_EQ(ServerCount("draftReceipts"), 3u);
}

TEST_F(DraftReceiptSyncTest, ANumberedQuoteChangedHereReplacesTheServerLines)
{
    // Server lines refer to their quote by number, not by key. The sync has to find these two by
    // DEV0001 to delete them.
    server.Put(kCompany, "draftReceiptLines",
               {{"id", "88888888-8888-4888-8888-000000000001"}, {"receiptNo", "DEV0001"}, {"lineNo", 10000}});
    server.Put(kCompany, "draftReceiptLines",
               {{"id", "88888888-8888-4888-8888-000000000002"}, {"receiptNo", "DEV0001"}, {"lineNo", 20000}});
    StoreQuote(kNumbered, QStringLiteral("DEV0001"), true, {{10000, "Nouvelle"}});

    EXPECT_TRUE(RunTask(DraftReceiptSync::UpdateBCDraftReceipt(kNumbered)));

    // The order counts. The new line has number 10000, which an old server line still holds, and
    // two lines with one number are what the server refuses in the test above; so the deletions
    // come before the creation.
    EXPECT_EQ(SubRequests(),
              (std::vector<std::string>{
                  "PATCH draftReceipts(33333333-3333-4333-8333-333333333333)",
                  "DELETE draftReceiptLines(88888888-8888-4888-8888-000000000001)",
                  "DELETE draftReceiptLines(88888888-8888-4888-8888-000000000002)",
                  "POST draftReceiptLines",
              }));
    const json lines = server.EntitySet(kCompany, "draftReceiptLines");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["description"], "Nouvelle");
    // The mark is cleared once the server has accepted the change, so the quote is no longer
    // waiting.
    EXPECT_FALSE(db->Find<DraftReceipt>(kNumbered)->toPost);
}

TEST_F(DraftReceiptSyncTest, ANumberedQuoteTheServerNoLongerHasIsCreatedAgain)
{
    const QString gone = QStringLiteral("99999999-9999-4999-8999-999999999999");
    // The number has the server's form, but neither it nor the key is in the fixture. The sync
    // learns from its existence check that the quote has to be created.
    StoreQuote(gone, QStringLiteral("DEV-CR01-000007"), true);

    EXPECT_TRUE(RunTask(DraftReceiptSync::UpdateBCDraftReceipt(gone)));

    // A creation, and nothing else: no deletion of the number the server does not have.
    EXPECT_EQ(SubRequests(), std::vector<std::string>{"POST draftReceipts"});
    EXPECT_TRUE(Gone(gone));
    // The server numbers the quote afresh: it was 000007 here and comes back as 000001, the first
    // number this server hands out.
    const auto
        created = db->All<DraftReceipt>().Where(Store::Field(&DraftReceipt::No) == QString("DEV-CR01-000001")).First();
    ASSERT_TRUE(created);
    EXPECT_NE(created->Id, gone);
    EXPECT_EQ(LinesOf(created->No).size(), 1u);
    EXPECT_EQ(ServerCount("draftReceipts"), 3u);
}

TEST_F(DraftReceiptSyncTest, AFailedExistenceReadSendsNothing)
{
    // The quote itself or its lines cannot be read: the server may well have the quote.
    for (const char* set : {"draftReceipts", "draftReceiptLines"}) {
        SCOPED_TRACE(set);
        StoreQuote(kNumbered, QStringLiteral("DEV0001"), true);
        // Requests and shown errors pile up over the two rounds. The requests are cleared and the
        // error count is taken as a starting point, so each round is judged alone.
        server.ClearRequests();
        const int errors = BatchUi().displayedErrors;
        AddFault("GET", set, 503);

        EXPECT_FALSE(RunTask(DraftReceiptSync::UpdateBCDraftReceipt(kNumbered)));

        // Had the failed read been taken for an absent quote, a POST would appear here and the
        // server would hold the quote twice.
        EXPECT_TRUE(SubRequests().empty());
        const auto quote = db->Find<DraftReceipt>(kNumbered);
        ASSERT_TRUE(quote);
        EXPECT_EQ(quote->No, "DEV0001");
        // The quote still waits under its old number, so a later run can try again.
        EXPECT_TRUE(quote->toPost);
        EXPECT_TRUE(server.Find(kCompany, "draftReceipts", kNumbered));
        EXPECT_EQ(ServerCount("draftReceipts"), 2u);
        EXPECT_EQ(BatchUi().displayedErrors, errors + 1);
        // Makes room for the next round, which stores the same key again.
        DraftReceipt::DeleteDraftReceiptLocally(kNumbered);
    }
}

// ---- downloads ----

namespace {

// Two server quotes on two pages; the second's one line is on the till already, under the quote
// of an earlier download. Locally also a stale quote the server no longer has and a quote
// waiting to be sent.
class QuoteDownloadTest : public DraftReceiptSyncTest {
protected:
    void SetUp() override
    {
        DraftReceiptSyncTest::SetUp();
        // With one entry per page, kNumbered comes on the first page and kOther on the second. A
        // purge that ran too early would thus hit a quote not yet received.
        server.SetPageSize(1);
        server.SetAcceptAbsoluteBatchUrls(true); // on-premises next links are absolute
        server.Put(kCompany, "draftReceiptLines",
                   {{"id", kLineOfOther}, {"receiptNo", "DEV0002"}, {"lineNo", 10000}, {"type", "Comment"}});
        auto other = StoreQuote(kOther, QStringLiteral("DEV0002"), false, {});
        // The line is stored through the download code itself, under the key the server uses, so
        // the coming download meets a line it already knows.
        DraftReceiptLineSync::CreateDraftReceiptLineFromBC(
            {BCDraftReceiptLine::FromJson({{"id", kLineOfOther}, {"receiptNo", "DEV0002"}, {"type", "Comment"}})});
        db->Write([&] { other->lastsync = "earlier"; });
        StoreQuote(stale, QStringLiteral("DEV0009"));
        db->Write([&] { db->Find<DraftReceipt>(stale)->lastsync = "earlier"; });
        // Not on the server either, like the stale quote, but marked as waiting. That mark is what
        // must save it from the purge.
        StoreQuote(pending, pending, true);
    }
    const QString stale = QStringLiteral("b2b2b2b2-0000-4000-8000-000000000001");
    const QString pending = QStringLiteral("b2b2b2b2-0000-4000-8000-000000000002");
};

} // namespace

TEST_F(QuoteDownloadTest, TheQuotePurgeFollowsTheLastPageOfACompleteDownload)
{
    EXPECT_TRUE(RunTask(DraftReceiptSync::GetDraftReceipts(nullptr, false)));

    ASSERT_TRUE(db->Find<DraftReceipt>(kNumbered));
    const auto other = db->Find<DraftReceipt>(kOther);
    ASSERT_TRUE(other);
    // Purged after the first page, the second page's quote would come back without its line.
    ASSERT_EQ(other->Lines.size(), 1u);
    // Still the one line with the server's key: it was neither lost nor doubled when its quote was
    // received again.
    EXPECT_EQ(other->Lines[0]->Id, kLineOfOther);
    // The stale quote goes with its lines and dimension values; the waiting one stays.
    EXPECT_TRUE(Gone(stale));
    EXPECT_TRUE(LinesOf("DEV0009").empty());
    ASSERT_TRUE(db->Find<DraftReceipt>(pending));
    EXPECT_EQ(LinesOf(pending).size(), 1u);
}

TEST_F(QuoteDownloadTest, ADownloadThatFailsOnAPagePurgesNothing)
{
    // The second page of quotes: on premises the pages after the first are read with single GETs.
    fakebc::Fault refused;
    refused.kind = fakebc::FaultKind::Status;
    refused.status = 500;
    // The schedule counts the single GETs for quotes. The first page does not come that way, so
    // position 0 is the second page.
    auto schedule = std::make_shared<fakebc::FaultSchedule>("GET", "draftReceipts");
    schedule->At(0, refused);
    server.SetFaultSchedule(schedule);

    EXPECT_FALSE(RunTask(DraftReceiptSync::GetDraftReceipts(nullptr, false)));

    ASSERT_TRUE(db->Find<DraftReceipt>(kNumbered)); // the first page was stored
    ASSERT_TRUE(db->Find<DraftReceipt>(kOther));
    EXPECT_EQ(db->Find<DraftReceipt>(kOther)->Lines.size(), 1u);
    // The stale quote would go after a complete download. Here the list is cut short, and a quote
    // missing from it may still exist on the server, so its lines and dimension values stay as
    // well.
    ASSERT_TRUE(db->Find<DraftReceipt>(stale));
    EXPECT_EQ(LinesOf("DEV0009").size(), 1u);
    EXPECT_EQ(Dimension::ReadDimensionsPayload(stale), R"([{"code":"SHOP","value":"PARIS"}])");
}

// The lines of one quote spread over two pages all stay: a quote's old lines go once per download.
TEST_F(DraftReceiptSyncTest, QuoteLinesSpreadOverTwoPagesAllStay)
{
    // Six lines at two per page make three pages: 10000 and 20000 of DEV0001, then its 30000 with
    // 10000 of DEV0002, then the last two. Both quotes are thus split by a page break.
    server.SetPageSize(2);
    server.SetAcceptAbsoluteBatchUrls(true); // on-premises next links are absolute
    // Counts up to give each line its own key, padded to twelve digits: 1 becomes 000000000001.
    int id = 0;
    for (const char* no : {"DEV0001", "DEV0002"})
        for (int lineNo = 10000; lineNo <= 30000; lineNo += 10000)
            server.Put(kCompany, "draftReceiptLines",
                       {{"id", QStringLiteral("c1000000-0000-4000-8000-%1").arg(++id, 12, 10, QLatin1Char('0')).toStdString()},
                        {"receiptNo", no},
                        {"lineNo", lineNo},
                        {"type", "Comment"},
                        {"description", "Ligne"}});
    // Lines of an earlier download that the server no longer has still go.
    StoreQuote(kNumbered, QStringLiteral("DEV0001"), false, {{40000, "Ancienne"}});

    EXPECT_TRUE(RunTask(DraftReceiptSync::GetDraftReceipts(nullptr, false)));

    // If the old lines were removed on every page, DEV0001 would be left with its 30000 alone and
    // DEV0002 with two lines.
    EXPECT_EQ(LinesOf("DEV0001").size(), 3u);
    EXPECT_EQ(LinesOf("DEV0002").size(), 3u);
    for (const char* no : {"DEV0001", "DEV0002"})
        for (const auto& line : LinesOf(no)) EXPECT_EQ(line->Description, "Ligne") << no;
}

TEST_F(DraftReceiptSyncTest, DownloadedLinesReplaceTheLinesOfTheirQuotesOnly)
{
    // Four local cases: N1 and N2 receive new lines, N3 waits to be sent, and N4 does not occur in
    // the download. The received lines also name N9, which has no quote here.
    StoreQuote(NewGuid(), "N1", false, {{10000, "Ancienne"}, {20000, "Ancienne"}});
    StoreQuote(NewGuid(), "N2", false, {{10000, "Ancienne"}});
    const QString waiting = NewGuid();
    StoreQuote(waiting, "N3", true, {{10000, "En attente"}});
    StoreQuote(NewGuid(), "N4", false, {{10000, "Autre"}});
    const auto line = [](const char* id, const char* no, const char* type, const char* description) {
        return BCDraftReceiptLine::FromJson({{"id", id},
                                             {"receiptNo", no},
                                             {"type", type},
                                             {"no", "ITEM-A"},
                                             {"description", description},
                                             {"quantity", 2},
                                             {"vatPercent", 20},
                                             {"discountPercent", 10},
                                             {"grossUnitPriceIncludingVat", 12},
                                             {"amount", 99}});
    };
    // All lines come in a single call, as one page would. Those of N1 must both stay, though the
    // first one already replaced the old lines.
    DraftReceiptLineSync::CreateDraftReceiptLineFromBC({
        line("c0000000-0000-4000-8000-000000000001", "N1", "Item", "Reçue"),
        line("c0000000-0000-4000-8000-000000000002", "N1", "Comment", "Commentaire"),
        line("c0000000-0000-4000-8000-000000000003", "N2", "Item", "Reçue"),
        line("c0000000-0000-4000-8000-000000000004", "N3", "Item", "Reçue"),
        line("c0000000-0000-4000-8000-000000000005", "N9", "Item", "Sans devis"),
    });

    const auto n1 = db->All<DraftReceipt>().Where(Store::Field(&DraftReceipt::No) == QString("N1")).First();
    ASSERT_EQ(n1->Lines.size(), 2u);
    const auto item = n1->Lines[0].Shared();
    // The price is turned into one without VAT: 12 / 1.2 = 10. The amount is worked out here as 2
    // x 10 less 10 % = 18; the 99 sent along is not taken over.
    EXPECT_NEAR(item->UnitPrice, 10, 1e-9);
    EXPECT_NEAR(item->Amount, 18, 1e-9);
    ASSERT_TRUE(item->Item.get());
    EXPECT_FALSE(n1->Lines[1]->Item.get()); // a comment has no item
    // Receiving lines is not a local change, so it must not mark the quote for sending.
    EXPECT_FALSE(n1->toPost);
    EXPECT_EQ(LinesOf("N2").size(), 1u);
    // The waiting quote keeps its own line and the received one is dropped, or the change made
    // here would be lost before it was sent.
    ASSERT_EQ(LinesOf("N3").size(), 1u);
    EXPECT_EQ(LinesOf("N3")[0]->Description, "En attente");
    EXPECT_EQ(LinesOf("N4")[0]->Description, "Autre");
    EXPECT_EQ(LinesOf("N9").size(), 1u); // stored without a quote
}

// ---- quote to ticket ----

TEST_F(DraftReceiptSyncTest, AQuoteBecomesAnOpenTicket)
{
    auto contact = std::make_shared<Contact>();
    contact->Id = NewGuid();
    contact->No = "CT000001";
    db->Write([&] { db->Add(contact); });
    const QString key = QStringLiteral("d3d3d3d3-0000-4000-8000-000000000001");
    // The line numbers 7, 1 and 5 are stored out of order on purpose. The ticket must sort them
    // into A, B, C and number them 10000, 20000, 30000.
    auto quote = StoreQuote(key, key, true, {{7, "C", ReceiptLineTypeTexts::Comment}, {1, "A"}, {5, "B"}});
    db->Write([&] {
        quote->Contact = contact;
        quote->SetDiscount({int(DiscountTypes::percent), 10});
        // Index 2 is B, the third line stored; LinesOf does not sort by line number.
        auto b = LinesOf(key)[2];
        b->ReasonCode = "RET";
        b->SetDiscount({int(DiscountTypes::amount), 2});
        // The amounts are worked out after both discounts are set and within the same write, so
        // the conversion starts from a quote whose figures agree.
        quote->UpdateAmounts();
    });
    // The quote is the current document beforehand, so the test can see that the conversion takes
    // it off and puts the ticket in its place.
    DraftReceipt::SetCurrentTicket(quote);

    const auto made = RunTask(DraftReceiptSync::ConvertToTicket(key));

    ASSERT_TRUE(made);
    const auto ticket = db->Find<CashRegisterReceiptHeader>(*made);
    ASSERT_TRUE(ticket);
    EXPECT_NE(ticket->Id, key);
    // The ticket has its own key and uses it as its number, as a quote does that was never sent.
    EXPECT_EQ(ticket->No, ticket->Id);
    EXPECT_EQ(ticket->DiscountType, int(DiscountTypes::percent));
    EXPECT_DOUBLE_EQ(ticket->DiscountValue, 10);
    EXPECT_FALSE(ticket->Validated);
    EXPECT_FALSE(ticket->toPost);
    EXPECT_EQ(ticket->Contact.get(), contact.get());
    EXPECT_EQ(ticket->CashRegisterCode, "CR01");
    const auto lines = ticket->GetNonDeletedLines();
    ASSERT_EQ(lines.size(), 3u);
    std::vector<std::pair<int, QString>> order;
    for (const auto& line : lines) {
        order.emplace_back(line->LineNo, line->Description);
        EXPECT_EQ(line->ReceiptNo, ticket->No);
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, QString>>{{10000, "A"}, {20000, "B"}, {30000, "C"}}));
    // The amount discount comes back as its percentage (2 of 12 including VAT); no reason code.
    EXPECT_EQ(lines[1]->DiscountType, int(DiscountTypes::percent));
    EXPECT_NEAR(lines[1]->DiscountValue, 2.0 / 12 * 100, 1e-9);
    EXPECT_TRUE(lines[1]->ReasonCode.isEmpty());
    EXPECT_NEAR(lines[0]->UnitPrice, 10, 1e-9);
    // The dimension values now hang on the ticket's key; those under the quote's key are gone, as
    // Gone confirms below.
    EXPECT_EQ(Dimension::ReadDimensionsPayload(ticket->Id), R"([{"code":"SHOP","value":"PARIS"}])");
    // The quote never sent goes from here only; the ticket is the till's current document.
    EXPECT_TRUE(Gone(key));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(CashRegisterReceiptHeader::CurrentTicket(), ticket);
    EXPECT_FALSE(DraftReceipt::CurrentTicket());
    EXPECT_EQ(screens->opened, std::vector<QString>{ticket->Id});
    // The sync display must be closed last, or it would stay in front of the opened ticket.
    EXPECT_EQ(screens->events.back(), "HideSync");
}

TEST_F(DraftReceiptSyncTest, ANumberedQuoteTurnedIntoATicketIsDeletedOnTheServer)
{
    StoreQuote(kNumbered, QStringLiteral("DEV0001"));
    ASSERT_TRUE(RunTask(DraftReceiptSync::ConvertToTicket(kNumbered)));
    // The quote's deletion is the one change sent; the new ticket itself does not go out with the
    // conversion.
    EXPECT_EQ(SubRequests(), std::vector<std::string>{"DELETE draftReceipts(33333333-3333-4333-8333-333333333333)"});
    EXPECT_FALSE(server.Find(kCompany, "draftReceipts", kNumbered));
    EXPECT_TRUE(Gone(kNumbered));
}

TEST_F(DraftReceiptSyncTest, AQuoteWhoseDeletionFailedCannotBeSoldTwice)
{
    StoreQuote(kNumbered, QStringLiteral("DEV0001"));
    AddFault("DELETE", "draftReceipts");

    const auto made = RunTask(DraftReceiptSync::ConvertToTicket(kNumbered));

    // The sale goes on; the failure was shown; the quote stays here, marked.
    ASSERT_TRUE(made);
    EXPECT_EQ(screens->opened.size(), 1u);
    EXPECT_EQ(BatchUi().displayedErrors, 1);
    ASSERT_TRUE(db->Find<DraftReceipt>(kNumbered));
    // The mark holds the key of the ticket made from the quote. It is what lets a later attempt be
    // refused.
    EXPECT_EQ(db->Find<DraftReceipt>(kNumbered)->ConvertedToTicketId, *made);
    // A second conversion is refused, and a download does not make it sellable again.
    EXPECT_FALSE(RunTask(DraftReceiptSync::ConvertToTicket(kNumbered)));
    EXPECT_EQ(screens->errors, std::vector<QString>{DraftReceiptSync::QuoteAlreadyConverted});
    // Still one ticket: the refusal comes before a second one is stored.
    EXPECT_EQ(db->All<CashRegisterReceiptHeader>().Count(), 1u);
    // The server still has the quote and sends it again. The refresh must leave the mark in place,
    // or the quote could be sold a second time.
    EXPECT_TRUE(RunTask(DraftReceiptSync::GetDraftReceipts(nullptr, false)));
    ASSERT_TRUE(db->Find<DraftReceipt>(kNumbered));
    EXPECT_TRUE(db->Find<DraftReceipt>(kNumbered)->IsConverted());
    // The posting run finishes the deletion.
    EXPECT_TRUE(RunTask(DraftReceiptSync::PostDraftReceipts(nullptr, false)));
    EXPECT_FALSE(server.Find(kCompany, "draftReceipts", kNumbered));
    EXPECT_TRUE(Gone(kNumbered));
}

// ---- prints ----

TEST(QuotePdfName, KeepsLettersDigitsUnderscoresAndHyphens)
{
    // Dots, slashes, backslashes and spaces are dropped, so a number cannot lead out of the
    // folder. The last case loses the dot of its own ending too: "c d.pdf" becomes "cdpdf", and
    // the real ending is added after it.
    const std::vector<std::pair<QString, QString>> cases = {
        {"D0001", "Devis_D0001.pdf"}, {"DEV-CR01_000001", "Devis_DEV-CR01_000001.pdf"}, {"../x", "Devis_x.pdf"},
        {"a/b", "Devis_ab.pdf"},      {"..\\..\\c d.pdf", "Devis_cdpdf.pdf"},
    };
    for (const auto& [no, name] : cases) EXPECT_EQ(DraftReceiptPrintsSync::PdfFileName(no), name) << no.toStdString();
}

TEST_F(DraftReceiptSyncTest, AQuotePdfReplacesOnlyTheTillsEarlierQuotePdfs)
{
    const QString folder = Platform::LocalDataFolder();
    QDir().mkpath(folder);
    const auto write = [](const QString& path) {
        QFile file(path);
        // A failed ASSERT leaves the lambda, not the test around it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    };
    // The first name alone fits what the till writes. The others differ in the prefix, in the
    // ending, or in a dot within the number, which PdfFileName would have removed.
    for (const char* name : {"Devis_OLD.pdf", "Facture_1.pdf", "Devis_notes.txt", "Devis_a.b.pdf"})
        write(folder + "/" + name);
    TempFolder outside;
    write(outside.File("target.pdf"));
    // The link's name does fit the pattern, but it points outside the folder. Both the link and
    // its target must survive.
    ASSERT_TRUE(QFile::link(outside.File("target.pdf"), folder + "/Devis_link.pdf"));

    const QString path = DraftReceiptPrintsSync::WritePdf(QString::fromLatin1(QByteArray("%PDF-1.4").toBase64()),
                                                          "../x");

    EXPECT_EQ(path, QDir(folder).filePath("Devis_x.pdf"));
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.readAll(), "%PDF-1.4");
    EXPECT_FALSE(QFile::exists(folder + "/Devis_OLD.pdf"));
    // The link test comes first because exists() follows a link: for a link whose target is gone
    // it says false, although the link itself is still there.
    for (const char* kept : {"Facture_1.pdf", "Devis_notes.txt", "Devis_a.b.pdf", "Devis_link.pdf"})
        EXPECT_TRUE(QFileInfo(folder + "/" + kept).isSymLink() || QFile::exists(folder + "/" + kept)) << kept;
    EXPECT_TRUE(QFile::exists(outside.File("target.pdf")));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath("../x.pdf")));
    // Text that is not valid Base64 ends in an exception instead of a broken PDF.
    EXPECT_THROW(DraftReceiptPrintsSync::WritePdf("not base64!", "D1"), std::runtime_error);
}

TEST_F(DraftReceiptSyncTest, PrintingAQuoteNeverSentCreatesItOpensItsPdfAndAsksForTheEmail)
{
    // Replaces the timer factory, so the print's pauses cost no time and can be checked
    // afterwards.
    auto pauses = std::make_shared<InstantPauses>();
    ctx->Provide<ITimerFactory>(pauses);
    // The device id is shared by the whole program, so the old value is kept and put back at the
    // end.
    const QString previousDeviceId = Config::UniqueDeviceId;
    Config::UniqueDeviceId = QStringLiteral("device-1");
    const QString key = QStringLiteral("e4e4e4e4-0000-4000-8000-000000000001");
    StoreQuote(key, key, true);
    dialog->answer = {QuotePrintOption::PrintInvoice, QuotePrintOption::SendByEmailInvoice};

    RunTask(DraftReceiptPrintsSync::PrintDraftReceipt(key));

    // The dialog already shows the server's number, so the quote was sent and numbered before the
    // user was asked.
    EXPECT_EQ(dialog->shown, std::vector<QString>{"DEV-CR01-000001"});
    ASSERT_EQ(ctx.launcher->files.size(), 1u);
    EXPECT_EQ(QFileInfo(ctx.launcher->files[0]).fileName(), "Devis_DEV-CR01-000001.pdf");
    QFile pdf(ctx.launcher->files[0]);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));
    EXPECT_EQ(pauses->delays, (std::vector<int>{300, 300, 300}));
    EXPECT_EQ(screens->events.back(), "HideSync");
    EXPECT_NE(std::find(screens->events.begin(), screens->events.end(), "DraftList"), screens->events.end());
    // The e-mail request, not awaited, of the quote now known to the server.
    ASSERT_TRUE(WaitUntil([&] {
        const auto subs = SubRequests();
        return std::any_of(subs.begin(), subs.end(), [](const std::string& s) { return s.rfind("PATCH", 0) == 0; });
    }));
    const auto created = db->All<DraftReceipt>().First();
    // An ordered_json keeps the fields as they were sent. A plain json would sort them and put
    // deviceId first, and the text comparison below would fail.
    std::optional<nlohmann::ordered_json> patch;
    for (const auto& request : server.Requests())
        if (request.path.find("$batch") != std::string::npos) {
            const auto envelope = nlohmann::ordered_json::parse(request.body);
            for (const auto& sub : envelope["requests"])
                if (sub["method"] == "PATCH") patch = sub;
        }
    ASSERT_TRUE(patch);
    // The request must use the key the server gave, not the local key the print was started with.
    EXPECT_NE((*patch)["url"].get<std::string>().find("draftReceipts(" + created->Id.toStdString() + ")"),
              std::string::npos);
    EXPECT_EQ((*patch)["body"].dump(), R"({"sendByEmail":"quote","deviceId":"device-1"})");
    Config::UniqueDeviceId = previousDeviceId;
}

TEST_F(DraftReceiptSyncTest, EmailingAQuoteWaitingToBeSentTravelsWithItsSending)
{
    dialog->answer = {QuotePrintOption::SendByEmailInvoice};
    auto pauses = std::make_shared<InstantPauses>();
    ctx->Provide<ITimerFactory>(pauses);
    StoreQuote(kNumbered, QStringLiteral("DEV0001"), true);
    AddFault("PATCH", "draftReceipts"); // the change fails: the quote still waits

    RunTask(DraftReceiptPrintsSync::PrintDraftReceipt(kNumbered));

    EXPECT_EQ(dialog->shown, std::vector<QString>{"DEV0001"});
    // With the quote still waiting, the wish for an e-mail is stored on it and not sent as a
    // request of its own.
    EXPECT_EQ(db->Find<DraftReceipt>(kNumbered)->SendByEmail, "quote");
    server.ClearRequests();
    // The fault has been used up by the first attempt, so this change goes through and carries the
    // stored wish along.
    EXPECT_TRUE(RunTask(DraftReceiptSync::UpdateBCDraftReceipt(kNumbered)));
    // The empty default makes a missing field fail the comparison instead of throwing.
    EXPECT_EQ(server.Find(kCompany, "draftReceipts", kNumbered)->value("sendByEmail", ""), "quote");
}
