// Exactly once after a lost reply: the activity-log updates (in the posting run and sent at once),
// the contact notes (in the posting run and saved at once) and the cash entries (two withdrawals
// of the same second that differ only by their description); and the journal of posts in doubt
// holding exactly the posts whose answer was lost.
#include "ActivityLog.h"
#include "ActivityLogSync.h"
#include "ContactNotes.h"
#include "ContactSync.h"
#include "SyncRunTestSupport.h"

#include <QUuid>

using nlohmann::json;

namespace {

// DropAfterApply lets the server carry out the request and loses only its answer, so the till sees
// a failure while the server holds the data. With times at 1 a single matching request is hit and
// the retry gets through.
fakebc::Fault LostReply(const std::string& method, const std::string& target)
{
    fakebc::Fault f;
    f.kind = fakebc::FaultKind::DropAfterApply;
    f.method = method;
    f.target = target;
    f.times = 1;
    return f;
}

// Each test provokes a failure, runs the sync again and compares both sides: the Server helpers
// count what the fake server stored, the Local ones what still waits here. A duplicate shows as a
// server count one too high, a lost post as one too low.
class ExactlyOnceTest : public SyncRunTest {
protected:
    // A ticket posted by a clean run, as the till holds it afterwards.
    std::shared_ptr<CashRegisterReceiptHeader> PostedTicket(const QString& no)
    {
        WaitingTicket(no);
        // EXPECT and not ASSERT: GoogleTest's ASSERT macros need a function returning void.
        // Callers therefore check the returned ticket themselves before they use it.
        EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
        db->Refresh();
        return db->All<CashRegisterReceiptHeader>().Where(Store::Field(&CashRegisterReceiptHeader::No) == no).First();
    }
    // A print of ticket `no` recorded now, waiting to be sent.
    std::shared_ptr<ActivityLog> Printed(const QString& no)
    {
        auto entry = std::make_shared<ActivityLog>();
        entry->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry->ReceiptNo = no;
        // Whole seconds only, so two prints within one second would carry the same timestamp. The
        // test that prints twice moves the clock in between.
        entry->Timestamp = Time::Clock().Now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        entry->ActivityType = QStringLiteral("receiptPrinted");
        entry->toPost = true;
        db->Write([&] { db->Add(entry); });
        return entry;
    }
    // The server's activity-log entries of kind `type` of the ticket `id`.
    size_t ServerLogCount(const QString& id, const std::string& type) const
    {
        // The server keeps a ticket's log as JSON text inside the ticket record, so it has to be
        // parsed before counting. An unknown ticket and a ticket without a log both count as 0.
        const auto ticket = server.Find(kCompany, "receipts", id.toStdString());
        if (!ticket) return 0;
        const json log = json::parse(ticket->value("activityLogPayload", std::string("[]")));
        return size_t(std::count_if(log.begin(), log.end(), [&](const json& e) { return e["activityType"] == type; }));
    }
    size_t LocalWaitingLog()
    {
        // Refreshed first so that the count reflects what the last run wrote, not an earlier view
        // of the store.
        db->Refresh();
        return db->All<ActivityLog>().Where(Store::Field(&ActivityLog::toPost) == true).Count();
    }
    // A contact that Business Central has (one of the sample's), stored here.
    std::shared_ptr<Contact> KnownContact()
    {
        // Takes the second contact of the set; at() throws if the sample holds fewer than two.
        const json server_contact = server.EntitySet(kCompany, "contacts").at(1);
        auto c = std::make_shared<Contact>();
        c->Id = QString::fromStdString(server_contact["id"].get<std::string>());
        c->No = QString::fromStdString(server_contact["no"].get<std::string>());
        c->Name = QString::fromStdString(server_contact.value("name", std::string()));
        db->Write([&] { db->AddOrUpdate(c); });
        return c;
    }
    // The server's notes of contact `id` whose content is `content`.
    size_t ServerNotes(const QString& id, const std::string& content) const
    {
        // All notes of a contact sit in one server record, as JSON text under the contact's id. No
        // record means no notes, hence 0.
        const auto record = server.Find(kCompany, "contactNotes", id.toStdString());
        if (!record) return 0;
        const json notes = json::parse(record->value("notes", std::string("[]")));
        return size_t(std::count_if(notes.begin(), notes.end(), [&](const json& n) { return n["content"] == content; }));
    }
    static Note NewNote(const QString& content)
    {
        Note note;
        note.Content = content;
        note.Action = Note::CREATE;
        return note;
    }
    // Push runs until one succeeds (at most `runs`).
    bool RunUntilDone(int runs = 4)
    {
        // Success of a run is not enough: nothing may be left waiting either. Once an injected
        // failure is used up, a later pass should settle everything; the limit keeps a post that
        // never settles from looping for ever.
        for (int i = 0; i < runs; ++i)
            if (RunTask(DataSync::UpdateOnlyDataToPost()) && LocalWaiting() == 0) return true;
        return false;
    }
};

} // namespace

// Covers both ways an update leaves the till, then the opposite case of an update that was
// refused. Each print has its own second, so the expected server count grows 1, 2, 3 with the
// prints and not with the number of attempts.
TEST_F(ExactlyOnceTest, AnActivityLogUpdateWhoseReplyWasLostIsNotSentTwice)
{
    auto clock = FixClock(QDateTime(QDate(2026, 12, 21), QTime(9, 0)));
    StoreItems();
    const auto ticket = PostedTicket(QStringLiteral("C01-000001"));
    ASSERT_TRUE(ticket);
    const QString id = ticket->Id;

    // In the posting run (which sends updates only along with something to post).
    Printed(ticket->No);
    Withdrawal(QStringLiteral("Banque 1"), 10);
    server.AddFault(LostReply("PATCH", "receipts"));
    // The run reports failure although the server applied the update; from the till's side a lost
    // answer looks like any other failure.
    EXPECT_FALSE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(ServerLogCount(id, "receiptPrinted"), 1u); // stored, the answer lost
    clock->Advance(1000);
    Withdrawal(QStringLiteral("Banque 2"), 10);
    // The entry is still marked as waiting when this run starts. The run must settle it against
    // what the server already has: the count stays 1 and the waiting mark is cleared.
    EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(ServerLogCount(id, "receiptPrinted"), 1u);
    EXPECT_EQ(LocalWaitingLog(), 0u);

    // Sent at once.
    clock->Advance(5000);
    // Six seconds after the first print by now, so this is a distinct entry of the same kind on
    // the same ticket and must not be taken for the one already stored.
    const auto second = Printed(ticket->No);
    server.AddFault(LostReply("PATCH", "receipts"));
    // The body is built from the second print alone; the first was settled by the run before.
    const ActivityLogs body = ActivityLog::UpdateBody(second);
    EXPECT_FALSE(RunTask(ActivityLogSync::SendUpdate(id, body)));
    EXPECT_EQ(ServerLogCount(id, "receiptPrinted"), 2u);
    clock->Advance(1000);
    Withdrawal(QStringLiteral("Banque 3"), 10);
    // The direct send failed on the till's side, so its entry is still waiting and this run takes
    // it up. A resend stored again would make the server count 3.
    EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(ServerLogCount(id, "receiptPrinted"), 2u);
    EXPECT_EQ(LocalWaitingLog(), 0u);
    db->Refresh();
    // Two prints must still be two local records: settling a lost answer may not leave a second
    // local copy of an entry read back from the server.
    EXPECT_EQ(db->All<ActivityLog>()
                  .Where(Store::Field(&ActivityLog::ReceiptNo) == ticket->No
                         && Store::Field(&ActivityLog::ActivityType) == QStringLiteral("receiptPrinted"))
                  .Count(),
              2u);
    EXPECT_TRUE(PostingJournal::Load(kSettingsId).empty());

    // An update that never reached the server is still sent.
    clock->Advance(5000);
    Printed(ticket->No);
    Withdrawal(QStringLiteral("Banque 4"), 10);
    // Unlike LostReply, this answers 503 and the update is not stored. It guards the other
    // direction: a check for duplicates that is too eager would drop an entry the server never
    // got.
    fakebc::Fault refused;
    refused.kind = fakebc::FaultKind::Status;
    refused.status = 503;
    refused.method = "PATCH";
    refused.target = "receipts";
    refused.times = 1;
    server.AddFault(refused);
    EXPECT_FALSE(RunTask(DataSync::UpdateOnlyDataToPost()));
    clock->Advance(1000);
    Withdrawal(QStringLiteral("Banque 5"), 10);
    EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    // The two earlier prints plus this one, which only the second attempt delivered.
    EXPECT_EQ(ServerLogCount(id, "receiptPrinted"), 3u);
    EXPECT_EQ(LocalWaitingLog(), 0u);
}

// Same pattern as for the activity log: a lost answer in the run, a lost answer on the direct
// save, then a refusal. A note is recognised on the server by its content here, which makes the
// repeated text at the end the delicate case.
TEST_F(ExactlyOnceTest, AContactNoteWhoseReplyWasLostIsNotPostedTwice)
{
    // A sink that ignores its text: the failures are provoked on purpose and are checked through
    // the results of the runs.
    ctx->Provide(std::make_shared<ContactNotes::ErrorSink>([](const QString&) {}));
    const auto contact = KnownContact();

    // In the posting run.
    ContactNotes::MergeLocally({NewNote(QStringLiteral("Rappeler lundi"))}, contact->Id);
    server.AddFault(LostReply("PATCH", "contactNotes"));
    EXPECT_FALSE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(ServerNotes(contact->Id, "Rappeler lundi"), 1u);
    // No note is added between the two runs, so the only thing this one can do for the contact is
    // settle the note in doubt.
    EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(ServerNotes(contact->Id, "Rappeler lundi"), 1u);

    // Saved at once from the card.
    server.AddFault(LostReply("PATCH", "contactNotes"));
    // The direct save fails on the till's side, which leaves the note to the next posting run.
    EXPECT_FALSE(RunTask(ContactNotesSync::UpdateContactNotes({NewNote(QStringLiteral("Livrer mardi"))}, contact->Id)));
    EXPECT_EQ(ServerNotes(contact->Id, "Livrer mardi"), 1u);
    EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(ServerNotes(contact->Id, "Livrer mardi"), 1u);
    db->Refresh();
    const auto left = db->Find<ContactNotes>(contact->Id);
    // Either outcome is accepted: the local record is gone, or it remains but no longer waits to
    // be posted.
    EXPECT_TRUE(!left || !left->ToPost);
    EXPECT_TRUE(PostingJournal::Load(kSettingsId).empty());

    // A note of the same text that never reached the server is still sent.
    fakebc::Fault refused;
    refused.kind = fakebc::FaultKind::Status;
    refused.status = 503;
    refused.method = "PATCH";
    refused.target = "contactNotes";
    refused.times = 1;
    server.AddFault(refused);
    // Deliberately the same text as the first note, which is already on the server. Matching by
    // text alone would take this one as delivered; the expected count of 2 is the old note plus
    // the new one.
    ContactNotes::MergeLocally({NewNote(QStringLiteral("Rappeler lundi"))}, contact->Id);
    EXPECT_FALSE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(ServerNotes(contact->Id, "Rappeler lundi"), 2u);
}

// The clock is never advanced and both amounts are 50, so date, time and amount cannot tell the
// two entries apart. If the description were left out of the comparison, one entry could be taken
// for the other and never be sent.
TEST_F(ExactlyOnceTest, TwoWithdrawalsOfOneSecondThatDifferByTheirDescriptionBothReachTheServer)
{
    FixClock(QDateTime(QDate(2026, 12, 21), QTime(10, 0)));
    const auto bank = Withdrawal(QStringLiteral("Banque"), 50);
    const auto safe = Withdrawal(QStringLiteral("Coffre"), 50);
    server.AddFault(LostReply("POST", "cashRegisterEntries"));
    EXPECT_FALSE(RunTask(DataSync::UpdateOnlyDataToPost()));
    // The first run may stop at the lost answer with either entry still open, so several runs are
    // allowed.
    EXPECT_TRUE(RunUntilDone());

    EXPECT_EQ(ServerCount("cashRegisterEntries", "description", "Banque"), 1u);
    EXPECT_EQ(ServerCount("cashRegisterEntries", "description", "Coffre"), 1u);
    db->Refresh();
    const auto local = db->All<CashRegisterEntries>().ToList();
    // Exactly the two originals: an entry found again on the server must update its local record,
    // not add another.
    ASSERT_EQ(local.size(), 2u);
    double drawer = 0;
    std::set<QString> descriptions;
    for (const auto& e : local) {
        // Both entries need a number other than 0, including the one whose answer never arrived.
        EXPECT_NE(e->EntryNo, 0);
        drawer += e->Amount;
        descriptions.insert(e->Description);
    }
    // Withdrawals count negatively: -50 and -50 make -100. A duplicate of one of them would show
    // as -150.
    EXPECT_EQ(drawer, -100);
    EXPECT_EQ(descriptions, (std::set<QString>{QStringLiteral("Banque"), QStringLiteral("Coffre")}));
    EXPECT_TRUE(PostingJournal::Load(kSettingsId).empty());
}

// One ticket is answered normally and one loses its answer, so the test sees both that the journal
// records the second and that it does not keep the first.
TEST_F(ExactlyOnceTest, TheJournalHoldsExactlyThePostsWhoseReplyWasLost)
{
    FixClock(QDateTime(QDate(2026, 12, 21), QTime(11, 0)));
    StoreItems();
    const auto answered = PostedTicket(QStringLiteral("C01-000001"));
    ASSERT_TRUE(answered);
    const auto lost = WaitingTicket(QStringLiteral("C01-000002"));
    // The id is copied because the journal key is built from it and the ticket is looked up again
    // after the refresh.
    const QString lostId = lost->Id;
    server.AddFault(LostReply("POST", "receipts"));
    EXPECT_FALSE(RunTask(DataSync::UpdateOnlyDataToPost()));

    const auto journal = PostingJournal::Load(kSettingsId);
    // A key pairs the endpoint with the record's id. The set is compared as a whole, so a leftover
    // key of the answered ticket would fail the test too.
    EXPECT_EQ(journal, (std::set<PostingJournal::Key>{{OrvaneAPIs::receipts, lostId}}));
    db->Refresh();
    const auto ticket = db->Find<CashRegisterReceiptHeader>(lostId);
    ASSERT_TRUE(ticket);
    EXPECT_TRUE(ticket->Validated);
    // The ticket must stay marked for posting; otherwise the next run would have no reason to take
    // it up and settle the doubt.
    EXPECT_TRUE(ticket->toPost);

    // Settling the ticket has two effects: the server still has it only once, and its key leaves
    // the journal.
    EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(ServerCount("receipts", "no", "C01-000002"), 1u);
    EXPECT_TRUE(PostingJournal::Load(kSettingsId).empty());
}
