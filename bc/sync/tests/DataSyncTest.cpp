// The synchronisation runs: the push run's envelope and existence checks, the lock that keeps
// push runs apart, the full and background downloads' requests and their failures, the
// task-group wait and the forced synchronisation.
#include "SyncRunTestSupport.h"

#include "Config.h"
#include "ContactSync.h"
#include "Item.h"
#include "Loyalty.h"
#include "Query.h"
#include "ReasonCode.h"
#include "ReferenceTables.h"
#include "RecordHandlers.h"
#include "RegisterDataSync.h"
#include "TicketSync.h"

#include <QTimeZone>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const QString kCompanyId = QStringLiteral("3b5e2c1a-7d4f-4e8a-9c21-5f0d6b8a4e17");

std::pair<ordered_json, QString> Dated(const std::string& key, const std::string& date, const std::string& time)
{
    return {ordered_json{{"postingDate", date}, {"postingTime", time}}, QString::fromStdString(key)};
}

std::string Order(const BatchRequests& batch)
{
    std::string order;
    for (const auto& r : batch.Requests) order += (order.empty() ? "" : " ") + r.LocalEntityId.toStdString();
    return order;
}

} // namespace

TEST(DataSyncEnvelope, TicketsAndEntriesAreMergedByPostingMoment)
{
    struct Case {
        const char* name;
        WaitingBodies tickets;
        WaitingBodies entries;
        std::string order;
    };
    const std::string d = "2026-12-21";
    const Case cases[] = {
        {"tickets only, in number order", {Dated("T1", d, "10:00:00"), Dated("T2", d, "09:00:00")}, {}, "T1 T2"},
        {"entries only, two at one moment", {}, {Dated("E1", d, "10:00:00"), Dated("E2", d, "10:00:00")}, "E1 E2"},
        {"a ticket and an entry at the same second",
         {Dated("T1", d, "10:00:00")},
         {Dated("E1", d, "10:00:00")},
         "T1 E1"},
        {"two entries at one moment: the second waits",
         {Dated("T1", d, "10:00:00"), Dated("T2", d, "11:00:00")},
         {Dated("E1", d, "10:00:00"), Dated("E2", d, "10:00:00")},
         "T1 E1 T2"},
        {"tickets later than the last entry go after it",
         {Dated("T1", d, "10:00:00")},
         {Dated("E1", d, "09:00:00")},
         "E1 T1"},
        {"interleaved",
         {Dated("T1", d, "08:00:00"), Dated("T2", d, "09:30:00"), Dated("T3", "2026-12-22", "08:00:00")},
         {Dated("E1", d, "09:00:00"), Dated("E2", d, "10:00:00")},
         "T1 E1 T2 E2 T3"},
    };
    for (const auto& c : cases) {
        BatchRequests batch;
        DataSync::FillEnvelope(batch, kCompanyId, {}, c.tickets, c.entries);
        EXPECT_EQ(Order(batch), c.order) << c.name;
        for (const auto& r : batch.Requests) {
            EXPECT_EQ(r.Method, "POST") << c.name;
            EXPECT_EQ(r.API, r.LocalEntityId.startsWith('T') ? OrvaneAPIs::receipts : OrvaneAPIs::cashRegisterEntries);
        }
    }
    BatchRequests batch;
    EXPECT_THROW(DataSync::FillEnvelope(batch, kCompanyId, {}, {Dated("T1", "21/12/2026", "10:00:00")},
                                        {Dated("E1", d, "10:00")}),
                 BatchFormatError);
}

TEST(DataSyncEnvelope, KnownContactsArePatchedAndNewOnesPostedWithTheirOwnKey)
{
    const QString key = QStringLiteral("0e0e0e0e-0000-4000-8000-000000000001");
    BatchRequests batch;
    DataSync::FillEnvelope(batch, kCompanyId,
                           {{ordered_json{{"id", key.toStdString()}, {"no", "CT000004"}, {"name", "A"}}, key},
                            {ordered_json{{"id", key.toStdString()}, {"name", "B"}}, key}},
                           {}, {});
    ASSERT_EQ(batch.Requests.size(), 2u);
    EXPECT_EQ(batch.Requests[0].Method, "PATCH");
    EXPECT_EQ(batch.Requests[0].Parameters, "(" + key + ")");
    EXPECT_EQ(batch.Requests[1].Method, "POST");
    EXPECT_TRUE(batch.Requests[1].Parameters.isEmpty());
}

TEST(DataSyncDownloads, TicketHistoryCutOff)
{
    const auto at = [](int y, int m, int day) { return QDateTime(QDate(y, m, day), QTime(10, 0)); };
    EXPECT_EQ(DataSync::HistoryCutOff(at(2028, 2, 29)), "2027-02-28");
    EXPECT_EQ(DataSync::HistoryCutOff(at(2026, 12, 28)), "2025-12-28");
}

TEST(DataSyncTasks, HandleTasksFailsForAMemberThatThrowsOrAnswersFalse)
{
    TestContext ctx;
    auto telemetry = std::make_shared<RecordingTelemetryClient>();
    ctx->Provide<TelemetryClient>(telemetry);
    const auto answer = [](bool value) -> QCoro::Task<bool> { co_return value; };
    const auto fail = []() -> QCoro::Task<bool> {
        throw std::runtime_error("rebuild failed");
        co_return true;
    };
    const auto group = [&](std::vector<int> kinds) {
        std::vector<QCoro::Task<bool>> tasks;
        for (int k : kinds) tasks.push_back(k < 0 ? fail() : answer(k == 1));
        return tasks;
    };
    EXPECT_TRUE(RunTask(DataSync::HandleTasks(group({1, 1}))));
    EXPECT_TRUE(telemetry->events.empty());
    EXPECT_FALSE(RunTask(DataSync::HandleTasks(group({1, 0}))));
    EXPECT_TRUE(telemetry->events.empty());
    EXPECT_FALSE(RunTask(DataSync::HandleTasks(group({-1, 1}))));
    ASSERT_EQ(telemetry->events.size(), 1u);
    EXPECT_EQ(telemetry->events[0].Property("className"), "DataSync");
    EXPECT_EQ(telemetry->events[0].Property("functionName"), "HandleTasks");
    EXPECT_TRUE(RunTask(DataSync::HandleTasks({})));
}

TEST_F(SyncRunTest, BackgroundChangeMarks)
{
    // An empty store: no change filter, the contacts of the register, the post codes asked for.
    auto marks = DataSync::ReadChangeMarks("CAISSE01");
    auto batch = DataSync::BackgroundRequests(kCompanyId, "CAISSE01", "MAGASIN", marks, std::nullopt);
    std::vector<QString> params;
    for (const auto& r : batch.Requests) params.push_back(r.Parameters);
    EXPECT_EQ(params,
              (std::vector<QString>{"?$filter=locationFilter_FilterOnly eq 'MAGASIN'", "",
                                    "?$filter=cashRegisterCode eq 'CAISSE01'", "",
                                    "?$filter=cashRegisterCodeFilter eq 'CAISSE01'", ""}));
    EXPECT_EQ(batch.Requests.back().API, OrvaneAPIs::postCodes);

    // Items never stamped give no mark; the newest stamp and the highest numbered entry of this
    // register give the others.
    const QDateTime paris(QDate(2026, 11, 3), QTime(9, 15), QTimeZone("Europe/Paris"));
    db->Write([&] {
        auto unstamped = std::make_shared<Item>();
        unstamped->No = "70001";
        db->Add(unstamped);
        auto reference = std::make_shared<ItemCrossReference>();
        reference->Id = "r1";
        reference->SystemModifiedAt = paris;
        db->Add(reference);
        auto contact = std::make_shared<Contact>();
        contact->Id = "c1";
        contact->modifiedAt = paris.addSecs(60);
        db->Add(contact);
        for (const auto& [code, no] : std::vector<std::pair<QString, int>>{
                 {"CAISSE01", 57}, {"CAISSE01", 12}, {"CAISSE02", 99}, {"CAISSE01", 0}}) {
            auto entry = std::make_shared<CashRegisterEntries>();
            entry->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            entry->Cash_Register_Code = code;
            entry->EntryNo = no;
            db->Add(entry);
        }
        auto postCode = std::make_shared<PostCode>();
        postCode->Id = "p1";
        db->Add(postCode);
    });
    marks = DataSync::ReadChangeMarks("CAISSE01");
    batch = DataSync::BackgroundRequests(kCompanyId, "CAISSE01", "MAGASIN", marks, QStringLiteral("?$filter=x"));
    params.clear();
    for (const auto& r : batch.Requests) params.push_back(r.Parameters);
    EXPECT_EQ(params,
              (std::vector<QString>{
                  "?$filter=locationFilter_FilterOnly eq 'MAGASIN'",
                  "?$filter=systemModifiedAt gt 2026-11-03T08:15:00Z",
                  "?$filter=cashRegisterCode eq 'CAISSE01' and entryNo gt 57",
                  "?$filter=x",
                  "?$filter=modifiedAtFilter gt 2026-11-03T08:16:00Z and cashRegisterCodeFilter eq 'CAISSE01'",
              }));

    db->Write([&] { db->All<Item>().First()->modifiedAt = paris; });
    EXPECT_EQ(DataSync::BackgroundRequests(kCompanyId, "CAISSE01", "MAGASIN", DataSync::ReadChangeMarks("CAISSE01"),
                                           std::nullopt)
                  .Requests[0]
                  .Parameters,
              "?$filter=locationFilter_FilterOnly eq 'MAGASIN' and modifiedAt gt 2026-11-03T08:15:00Z");
}

TEST_F(SyncRunTest, NothingWaitingSendsNothing)
{
    EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_TRUE(Batches().empty());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(SyncRunTest, TheContactStepFailingStopsTheRunSilently)
{
    NewContact("Durand");
    fakebc::Fault refused;
    refused.kind = fakebc::FaultKind::Status;
    refused.method = "POST";
    refused.target = "contacts";
    refused.status = 500;
    server.AddFault(refused);
    EXPECT_FALSE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(Batches().size(), 1u); // nothing after the contacts
    EXPECT_EQ(Ui().displayedErrors, 0);
    EXPECT_FALSE(Log().entries.empty());
    EXPECT_EQ(ServerCount("contacts"), 5u);
}

TEST_F(SyncRunTest, AContactWhoseReplyWasLostIsNotPostedTwice)
{
    const auto martin = NewContact("Martin");
    fakebc::Fault dropped;
    dropped.kind = fakebc::FaultKind::DropAfterApply;
    dropped.method = "POST";
    dropped.target = "contacts";
    server.AddFault(dropped);
    EXPECT_FALSE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(ServerCount("contacts"), 6u); // stored, the answer lost
    EXPECT_TRUE(db->Find<Contact>(martin->Id)->toPost);

    EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(ServerCount("contacts"), 6u);
    const auto stored = db->Find<Contact>(martin->Id);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->toPost);
    EXPECT_EQ(stored->No, "CT000006");
    EXPECT_TRUE(PostingJournal::Load(kSettingsId).empty());

    // Another "Martin" with the same fields is a new contact with an identity of its own.
    const auto other = NewContact("Martin");
    EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(ServerCount("contacts"), 7u);
    EXPECT_EQ(db->Find<Contact>(other->Id)->No, "CT000007");
    EXPECT_EQ(db->Find<Contact>(martin->Id)->No, "CT000006");
}

TEST_F(SyncRunTest, PushRunsWaitForOneAnother)
{
    NewContact("Durand");
    fakebc::Fault slow;
    slow.kind = fakebc::FaultKind::Delay;
    slow.target = "$batch";
    slow.delayMs = 200;
    server.AddFault(slow);
    auto first = DataSync::UpdateOnlyDataToPost();
    auto second = DataSync::UpdateOnlyDataToPost();
    const auto both = [](QCoro::Task<bool> a, QCoro::Task<bool> b) -> QCoro::Task<int> {
        const bool x = co_await std::move(a);
        const bool y = co_await std::move(b);
        co_return int(x) + int(y);
    };
    EXPECT_EQ(RunTask(both(std::move(first), std::move(second))), 2);
    EXPECT_EQ(Batches().size(), 1u); // the second run found nothing waiting
    EXPECT_EQ(ServerCount("contacts"), 6u);
    EXPECT_FALSE(DataSync::PushLock().IsLocked());
}

TEST_F(SyncRunTest, FullDownloadFailures)
{
    ctx.UseManualTime(QDateTime(QDate(2028, 2, 29), QTime(10, 0)));
    db->Write([&] {
        auto reference = std::make_shared<ItemCrossReference>();
        reference->Id = "kept";
        reference->ItemReferenceNo = "3000000000017";
        db->Add(reference);
    });
    // Run 3 fails: the item references are neither removed nor downloaded; the failure of an
    // interactive run is shown from the synchronisation log.
    fakebc::Fault refused;
    refused.kind = fakebc::FaultKind::Status;
    refused.method = "GET";
    refused.target = "receipts";
    refused.status = 500;
    server.AddFault(refused);
    EXPECT_FALSE(RunTask(DataSync::UpdateAll()));
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_NE(batches[2].find("postingDate%20gt%202027-02-28"), std::string::npos);
    EXPECT_EQ(batches[2].find("itemReferences"), std::string::npos);
    EXPECT_EQ(db->All<ItemCrossReference>().Count(), 1u);
    EXPECT_GE(Ui().displayedErrors, 1);

    // Run 1 fails: nothing after it is asked for.
    server.ClearRequests();
    refused.target = "countries";
    server.AddFault(refused);
    EXPECT_FALSE(RunTask(DataSync::UpdateAll()));
    EXPECT_EQ(Batches().size(), 1u);
}

TEST_F(SyncRunTest, BackgroundRunOneFailing)
{
    auto schedule = std::make_shared<fakebc::FaultSchedule>("POST", "$batch");
    fakebc::Fault unavailable;
    unavailable.kind = fakebc::FaultKind::Status;
    unavailable.status = 503;
    schedule->At(0, unavailable);
    server.SetFaultSchedule(schedule);
    EXPECT_FALSE(RunTask(DataSync::BackgroundUpdateLocalData(60)));
    EXPECT_EQ(Batches().size(), 1u); // no tickets, no quotes
    EXPECT_EQ(Ui().displayedErrors, 0);
}

TEST_F(SyncRunTest, ReasonCodesStayWhenAPageFails)
{
    const ServiceSettings settings = *ServiceSettings::GetServiceSettings();
    ASSERT_TRUE(RunTask(ReasonCodeSync::Read(settings, "r1")).success);
    const size_t count = db->All<ReasonCode>().Count();
    ASSERT_GT(count, 1u);
    server.SetPageSize(1);
    auto schedule = std::make_shared<fakebc::FaultSchedule>("GET", "reasonCodes");
    fakebc::Fault unavailable;
    unavailable.kind = fakebc::FaultKind::Status;
    unavailable.status = 503;
    schedule->At(1, unavailable);
    server.SetFaultSchedule(schedule);
    EXPECT_FALSE(RunTask(ReasonCodeSync::Read(settings, "r2")).success);
    EXPECT_EQ(db->All<ReasonCode>().Count(), count);
    EXPECT_EQ(db->All<ReasonCode>().Where(Store::Field(&ReasonCode::lastsync) == QStringLiteral("r1")).Count(), count);
}

TEST_F(SyncRunTest, ForcedSynchronisationStaysOwedUntilAFullSynchronisationSucceeded)
{
    auto master = ORCRealmConfig::MasterRealm();
    auto settings = ServiceSettings::GetServiceSettings();
    master->Write([&] { settings->ForceSync = true; });

    // Another holder of the background lock: nothing shown, the debt stays.
    ASSERT_TRUE(Config::taskRunning.TryAcquire());
    RunTask(ServiceSettingsSync::CheckForceSync());
    EXPECT_TRUE(progress->shown.empty());
    Config::taskRunning.Release();

    // A synchronisation that fails: the dialog shows and closes, the debt stays, the lock is free.
    fakebc::Fault refused;
    refused.kind = fakebc::FaultKind::Status;
    refused.method = "GET";
    refused.target = "countries";
    refused.status = 500;
    server.AddFault(refused);
    RunTask(ServiceSettingsSync::CheckForceSync());
    EXPECT_EQ(progress->shown, std::vector<QString>{"Synchronisation en cours..."});
    EXPECT_EQ(progress->hidden, 1);
    EXPECT_TRUE(ServiceSettings::GetServiceSettings()->ForceSync);
    EXPECT_FALSE(Config::taskRunning.IsHeld());

    // No debt: nothing is shown and nothing is sent.
    master->Write([&] { settings->ForceSync = false; });
    server.ClearRequests();
    RunTask(ServiceSettingsSync::CheckForceSync());
    EXPECT_EQ(progress->shown.size(), 1u);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(Config::taskRunning.IsHeld());
}

TEST_F(SyncRunTest, TicketsAndEntriesGoInOneEnvelopeByPostingMoment)
{
    StoreItems();
    auto clock = FixClock(QDateTime(QDate(2026, 12, 21), QTime(10, 0)));
    WaitingTicket("C01-000101");
    Withdrawal("Retrait 1", 20); // the same second as the ticket: after it
    clock->Advance(5 * 60 * 1000);
    WaitingTicket("C01-000102");
    clock->Advance(60 * 1000);
    Withdrawal("Retrait 2", 30);

    ASSERT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    std::vector<std::string> order;
    const json envelope = json::parse(batches[0]);
    for (const auto& r : envelope["requests"]) {
        const std::string url = r["url"];
        order.push_back(url.substr(url.rfind('/') + 1)
                        + (r["body"].contains("no") ? " " + r["body"]["no"].get<std::string>() : ""));
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"receipts C01-000101", "cashRegisterEntries", "receipts C01-000102",
                                        "cashRegisterEntries"}));
    EXPECT_EQ(ServerCount("receipts"), 2u);
    EXPECT_EQ(ServerCount("cashRegisterEntries", "receiptNo", "C01-000101"), 2u); // its payment and its sale
    EXPECT_EQ(ServerCount("cashRegisterEntries", "description", "Retrait 2"), 1u);
    EXPECT_EQ(LocalWaiting(), 0u);
}

// The push run's answers of one reply: handled in one write transaction, each handler's writes
// savepoints of it, and committed before any answer is reported. One answer's failure, or a
// failed write inside a handler, takes nothing from the others.
TEST_F(SyncRunTest, TheAnswersOfAPostingReplyAreCommittedTogetherBeforeTheyAreReported)
{
    using H = CashRegisterReceiptHeader;
    StoreItems();
    FixClock(QDateTime(QDate(2026, 12, 21), QTime(10, 0)));
    std::vector<QString> keys;
    for (const char* no : {"C01-000201", "C01-000202", "C01-000203"}) keys.push_back(WaitingTicket(no)->Id);
    BatchRequests batch;
    DataSync::BatchRequestsToPost(batch, kCompanyId);
    ASSERT_EQ(batch.Requests.size(), 3u);

    // What another handle of the file sees: only what is committed.
    auto other = Store::Database::Open(ORCRealmConfig::GetConfig());
    const auto waiting = [&] { return other->All<H>().Where(Store::Field(&H::toPost) == true).Count(); };
    const auto stray = [&] { return other->All<Contact>().Where(Store::Field(&Contact::Name) == QString("Essai")).Count(); };
    BatchHandlers handlers = RecordHandlers();
    handlers.GroupAnswers(DataSync::HandleAnswersTogether);
    std::vector<std::size_t> waitingWhenHandled, waitingWhenHeard;
    handlers.Register(OrvaneAPIs::receipts, [&](const QString& method, const json& body, const TreatArgs& args) {
        EXPECT_TRUE(db->IsInTransaction());
        waitingWhenHandled.push_back(waiting());
        const std::string no = body.value("no", std::string());
        if (no == "C01-000202") throw std::runtime_error("unreadable answer");
        if (no == "C01-000201") {
            // A write of the handler that fails and is caught leaves nothing behind.
            const auto write = [&] {
                auto contact = std::make_shared<Contact>();
                contact->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                contact->Name = "Essai";
                db->Add(contact);
                throw std::runtime_error("refused");
            };
            EXPECT_THROW(db->Write(write), std::runtime_error);
        }
        CashRegisterReceiptHeaderSync::TreatResponse(method, body, args.stamp, args.localKey);
        // The till follows the new key once the answer is committed, not before.
        if (no == "C01-000201") {
            EXPECT_EQ(CashRegisterReceiptHeaderSync::KeyAfterPosting(keys[0]), keys[0]);
        }
    });
    const SubRequestObserver heard = [&](const BatchRequest&, const BatchResponse* response) {
        if (response) waitingWhenHeard.push_back(waiting());
    };
    EXPECT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(batch, handlers, false, nullptr, 600, heard)));

    // Nothing was committed while the answers were handled; all of it before the first report.
    EXPECT_EQ(waitingWhenHandled, (std::vector<std::size_t>{3, 3, 3}));
    EXPECT_EQ(waitingWhenHeard, (std::vector<std::size_t>{1, 1, 1}));
    db->Refresh();
    EXPECT_EQ(db->Find<H>(keys[0]), nullptr); // re-keyed by the server
    const QString followed = CashRegisterReceiptHeaderSync::KeyAfterPosting(keys[0]);
    EXPECT_NE(followed, keys[0]);
    EXPECT_NE(db->Find<H>(followed), nullptr);
    ASSERT_NE(db->Find<H>(keys[1]), nullptr);
    EXPECT_TRUE(db->Find<H>(keys[1])->toPost); // its answer was given up alone
    EXPECT_EQ(db->Find<H>(keys[2]), nullptr);
    EXPECT_EQ(db->All<H>().Where(Store::Field(&H::No) == QString("C01-000203")).Count(), 1u);
    EXPECT_EQ(stray(), 0u);
    EXPECT_EQ(ServerCount("receipts"), 3u);
}

TEST_F(SyncRunTest, TheFirstTicketAlreadyOnTheServerIsNotPostedAgain)
{
    StoreItems();
    FixClock(QDateTime(QDate(2026, 12, 21), QTime(10, 0)));
    WaitingTicket("C01-000101");
    WaitingTicket("C01-000102");
    // The first one reached Business Central in an earlier run whose answer the till never saw.
    server.Put(kCompany, "receipts",
               {{"id", "77777777-0000-4000-8000-000000000101"},
                {"no", "C01-000101"},
                {"cashRegisterCode", "CAISSE01"},
                {"salespersonCode", "VEND01"},
                {"postingDate", "2026-12-21"},
                {"postingTime", "10:00:00"},
                {"amountIncludingVat", 30},
                {"activityLogPayload", "[]"},
                {"dimensionsPayload", "[]"}});

    ASSERT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(ServerCount("receipts", "no", "C01-000101"), 1u);
    EXPECT_EQ(ServerCount("receipts", "no", "C01-000102"), 1u);
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(json::parse(batches[0])["requests"].size(), 1u); // only the second ticket
    const auto first = db->All<CashRegisterReceiptHeader>()
                           .Where(Store::Field(&CashRegisterReceiptHeader::No) == QStringLiteral("C01-000101"))
                           .First();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Id, "77777777-0000-4000-8000-000000000101");
    EXPECT_FALSE(first->toPost);
}

TEST_F(SyncRunTest, ARunWhoseReplyWasLostLeavesNoSecondCopy)
{
    StoreItems();
    auto clock = FixClock(QDateTime(QDate(2026, 12, 21), QTime(10, 0)));
    fakebc::Fault dropped;
    dropped.kind = fakebc::FaultKind::DropAfterApply;
    fakebc::Fault cut;
    cut.kind = fakebc::FaultKind::CloseMidReply;
    fakebc::Fault late;
    late.kind = fakebc::FaultKind::Delay;
    late.delayMs = 800; // past the 600 "seconds" of the push run
    late.delayAfterApply = true;
    int n = 0;
    for (const auto& [name, fault] : std::vector<std::pair<std::string, fakebc::Fault>>{
             {"reply dropped", dropped}, {"connection closed mid-reply", cut}, {"late reply", late}}) {
        const QString no = QStringLiteral("C01-%1").arg(++n, 6, 10, QLatin1Char('0'));
        NewContact(QStringLiteral("Client %1").arg(n));
        WaitingTicket(no);
        clock->Advance(1000);
        Withdrawal(QStringLiteral("Retrait %1").arg(n), 10);
        clock->Advance(1000);
        // The contacts' envelope, then in the next run the documents' envelope, lose their reply.
        for (int run = 0; run < 2; ++run) {
            auto schedule = std::make_shared<fakebc::FaultSchedule>("POST", "$batch");
            schedule->At(0, fault);
            server.SetFaultSchedule(schedule);
            EXPECT_FALSE(RunTask(DataSync::UpdateOnlyDataToPost())) << name;
            EXPECT_EQ(ServerCount("contacts", "name", QStringLiteral("Client %1").arg(n).toStdString()), 1u) << name;
        }
        EXPECT_EQ(ServerCount("receipts", "no", no.toStdString()), 1u) << name;
        server.SetFaultSchedule(nullptr);
        EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost())) << name;
        EXPECT_EQ(ServerCount("contacts", "name", QStringLiteral("Client %1").arg(n).toStdString()), 1u) << name;
        EXPECT_EQ(ServerCount("receipts", "no", no.toStdString()), 1u) << name;
        EXPECT_EQ(ServerCount("cashRegisterEntries", "receiptNo", no.toStdString()), 2u) << name;
        EXPECT_EQ(ServerCount("cashRegisterEntries", "description", QStringLiteral("Retrait %1").arg(n).toStdString()),
                  1u)
            << name;
        EXPECT_EQ(LocalWaiting(), 0u) << name;
    }
    EXPECT_TRUE(PostingJournal::Load(kSettingsId).empty());
}

TEST_F(SyncRunTest, BackgroundDownloadAsksOnlyForWhatChanged)
{
    ASSERT_TRUE(RunTask(DataSync::BackgroundUpdateLocalData(60)));
    EXPECT_EQ(db->All<Item>().Count(), 20u);
    EXPECT_GT(db->All<ItemCrossReference>().Count(), 0u);
    EXPECT_GT(db->All<PostCode>().Count(), 0u);
    ASSERT_EQ(Batches().size(), 3u); // the changes, the tickets, the quotes
    EXPECT_EQ(Ui().displayedErrors, 0);

    // Nothing changed: the second run asks from the newest stored changes on, and no post codes.
    server.ClearRequests();
    ASSERT_TRUE(RunTask(DataSync::BackgroundUpdateLocalData(60)));
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_NE(batches[0].find("modifiedAt%20gt%20"), std::string::npos);
    EXPECT_NE(batches[0].find("systemModifiedAt%20gt%20"), std::string::npos);
    EXPECT_EQ(batches[0].find("postCodes"), std::string::npos);
    EXPECT_EQ(db->All<Item>().Count(), 20u);

    // The quote download fails: the result is false although both runs succeeded.
    fakebc::Fault unavailable;
    unavailable.kind = fakebc::FaultKind::Status;
    unavailable.status = 503;
    auto schedule = std::make_shared<fakebc::FaultSchedule>("POST", "$batch");
    schedule->At(2, unavailable);
    server.SetFaultSchedule(schedule);
    EXPECT_FALSE(RunTask(DataSync::BackgroundUpdateLocalData(60)));
    EXPECT_EQ(schedule->Counted(), 3);
}

TEST_F(SyncRunTest, FullDownloadStoresIntoItsStampAndPurgesAfterwards)
{
    // Each run stamps with the second it starts in.
    auto clock = FixClock(QDateTime(QDate(2026, 12, 21), QTime(10, 0)));
    ASSERT_TRUE(RunTask(DataSync::UpdateAll()));
    const size_t references = db->All<ItemCrossReference>().Count();
    ASSERT_GT(references, 1u);
    EXPECT_EQ(Batches().size(), 4u); // runs 1 to 4

    // A reference removed in Business Central is gone after the next full synchronisation.
    const auto gone = server.EntitySet(kCompany, "itemReferences")[0]["id"].get<std::string>();
    server.Remove(kCompany, "itemReferences", gone);
    clock->Advance(60 * 1000);
    ASSERT_TRUE(RunTask(DataSync::UpdateAll()));
    EXPECT_EQ(db->All<ItemCrossReference>().Count(), references - 1);
    EXPECT_FALSE(db->Find<ItemCrossReference>(QString::fromStdString(gone)));

    // Run 4 fails: the till keeps its references.
    fakebc::Fault refused;
    refused.kind = fakebc::FaultKind::Status;
    refused.method = "GET";
    refused.target = "itemReferences";
    refused.status = 503;
    server.AddFault(refused);
    clock->Advance(60 * 1000);
    EXPECT_FALSE(RunTask(DataSync::UpdateAll()));
    EXPECT_EQ(db->All<ItemCrossReference>().Count(), references - 1);

    // A loyalty read that fails does not fail the synchronisation.
    fakebc::Fault loyalty = refused;
    loyalty.target = "setup";
    server.AddFault(loyalty);
    EXPECT_TRUE(RunTask(DataSync::UpdateAll()));

    // The forced synchronisation owed is paid by a synchronisation that succeeds.
    auto master = ORCRealmConfig::MasterRealm();
    auto settings = ServiceSettings::GetServiceSettings();
    master->Write([&] { settings->ForceSync = true; });
    RunTask(ServiceSettingsSync::CheckForceSync());
    EXPECT_FALSE(ServiceSettings::GetServiceSettings()->ForceSync);
    EXPECT_EQ(progress->hidden, 1);
}

// Two full downloads in one hour, at the same second of their minutes, have stamps of their own:
// a loyalty customer removed in between goes at the second.
TEST_F(SyncRunTest, TwoFullDownloadsOfOneHourPurgeTheLoyaltyDataOfEachOther)
{
    auto clock = FixClock(QDateTime(QDate(2026, 12, 21), QTime(10, 5, 30)));
    const auto customer = [](const char* no) {
        return nlohmann::json{{"no", no}, {"loyaltyPoints", 10}, {"loyaltyMaxPayableAmount", 1}};
    };
    server.SetEntitySet(kCompany, "customers", nlohmann::json::array({customer("C10000"), customer("C20000")}), fakebc::loyaltyGroup, "no");
    ASSERT_TRUE(RunTask(DataSync::UpdateAll()));
    ASSERT_EQ(db->All<LoyaltyCustomer>().Count(), 2u);

    server.SetEntitySet(kCompany, "customers", nlohmann::json::array({customer("C10000")}), fakebc::loyaltyGroup, "no");
    clock->Advance(42 * 60 * 1000); // 10:47:30
    ASSERT_TRUE(RunTask(DataSync::UpdateAll()));
    db->Refresh();
    EXPECT_EQ(db->All<LoyaltyCustomer>().Count(), 1u);
    EXPECT_FALSE(db->All<LoyaltyCustomer>().Where(Store::Field(&LoyaltyCustomer::no) == QStringLiteral("C20000")).First());
}

TEST_F(SyncRunTest, EveryDownloadRunEndsWithTheEndHookWhateverItsResult)
{
    int ended = 0;
    ctx->Provide(std::make_shared<DownloadEnded>([&] { ++ended; }));
    ASSERT_TRUE(RunTask(DataSync::UpdateAll()));
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(RunTask(DataSync::BackgroundUpdateLocalData(60)));
    EXPECT_EQ(ended, 2);
    fakebc::Fault refused;
    refused.kind = fakebc::FaultKind::Status;
    refused.method = "GET";
    refused.target = "countries";
    refused.status = 500;
    server.AddFault(refused);
    EXPECT_FALSE(RunTask(DataSync::UpdateAll()));
    EXPECT_EQ(ended, 3);
}
