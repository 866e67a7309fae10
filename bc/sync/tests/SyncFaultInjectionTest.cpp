// Exactly once, whatever fails on the way: about 200 push runs against the stand-in server with
// faults drawn from a fixed seed (refusals, replies dropped after the change was stored,
// connections closed mid-reply, replies later than the time-out), over a till that keeps
// recording tickets, cash entries (among them pairs of one second that differ only by their
// description), contacts, prints of tickets (activity-log updates, some sent at once) and notes
// of known contacts (some saved at once) between runs; then one clean run. The server must then
// hold every record once and the till have nothing left waiting.
#include "ActivityLog.h"
#include "ActivityLogSync.h"
#include "ContactNotes.h"
#include "ContactSync.h"
#include "SyncRunTestSupport.h"

#include <QElapsedTimer>

#include <algorithm>

#include <iostream>
#include <random>
#include <set>

namespace {

fakebc::Fault Refusal(int status)
{
    fakebc::Fault f;
    f.kind = fakebc::FaultKind::Status;
    f.status = status;
    return f;
}

fakebc::Fault Kind(fakebc::FaultKind kind)
{
    fakebc::Fault f;
    f.kind = kind;
    return f;
}

} // namespace

TEST_F(SyncRunTest, FaultInjectionKeepsEveryRecordExactlyOnce)
{
    StoreItems();
    auto clock = FixClock(QDateTime(QDate(2026, 12, 21), QTime(8, 0)));
    std::mt19937 draw(20261228);
    std::uniform_real_distribution<double> chance(0.0, 1.0);

    // Late replies only for the envelopes, whose time-out is 600 "seconds" (0.6 s here).
    fakebc::Fault late = Kind(fakebc::FaultKind::Delay);
    late.method = "POST";
    late.target = "$batch";
    late.delayMs = 700;
    late.delayAfterApply = true;
    const std::vector<fakebc::Fault> choices = {Refusal(500),
                                                Refusal(503),
                                                Kind(fakebc::FaultKind::DropAfterApply),
                                                Kind(fakebc::FaultKind::DropAfterApply),
                                                Kind(fakebc::FaultKind::CloseMidReply),
                                                Kind(fakebc::FaultKind::CloseMidReply),
                                                late};

    ctx->Provide(std::make_shared<ContactNotes::ErrorSink>([](const QString&) {}));
    // The sample's contacts, known to Business Central, stored here: their notes are sent.
    std::vector<QString> known;
    for (const auto& c : server.EntitySet(kCompany, "contacts")) {
        auto contact = std::make_shared<Contact>();
        contact->Id = QString::fromStdString(c["id"].get<std::string>());
        contact->No = QString::fromStdString(c["no"].get<std::string>());
        contact->Name = QString::fromStdString(c.value("name", std::string()));
        db->Write([&] { db->AddOrUpdate(contact); });
        known.push_back(contact->Id);
    }
    const auto print = [&](const QString& no) {
        auto entry = std::make_shared<ActivityLog>();
        entry->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry->ReceiptNo = no;
        entry->Timestamp = Time::Clock().Now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        entry->ActivityType = QStringLiteral("receiptPrinted");
        entry->toPost = true;
        db->Write([&] { db->Add(entry); });
        clock->Advance(1000);
        return entry;
    };
    const auto newNote = [](const QString& content) {
        Note note;
        note.Content = content;
        note.Action = Note::CREATE;
        return note;
    };

    std::vector<QString> tickets, entries, contacts, notes;
    std::map<QString, int> prints; // ticket number -> prints recorded
    std::set<std::string> secondTwins; // the second of two entries of one second: it goes in a later run
    int sentAtOnce = 0, savedAtOnce = 0;
    std::map<std::string, int> faults;
    int succeeded = 0, failed = 0, thrown = 0, requests = 0;
    const int runs = 200;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int run = 0; run < runs; ++run) {
        // What the till records before the run.
        if (chance(draw) < 0.5) {
            tickets.push_back(QStringLiteral("C01-%1").arg(tickets.size() + 1, 6, 10, QLatin1Char('0')));
            WaitingTicket(tickets.back());
            clock->Advance(1000);
        }
        if (chance(draw) < 0.35) {
            entries.push_back(QStringLiteral("Mouvement %1").arg(entries.size() + 1));
            CashRegisterEntries::AddWithdrawalOrDepositToCashRegister(
                entries.back(), 5 + entries.size() % 7,
                entries.size() % 2 ? EntryTypeCodes::Withdrawal : EntryTypeCodes::Deposit, "RETRAIT");
            clock->Advance(1000);
        }
        if (chance(draw) < 0.15) {
            // Two withdrawals of the same second and amount, told apart by their description only.
            for (int twin = 0; twin < 2; ++twin) {
                entries.push_back(QStringLiteral("Mouvement %1").arg(entries.size() + 1));
                Withdrawal(entries.back(), 50);
            }
            secondTwins.insert(entries.back().toStdString());
            clock->Advance(1000);
        }
        if (!tickets.empty() && chance(draw) < 0.3) {
            const QString& no = tickets[std::size_t(draw() % tickets.size())];
            print(no);
            ++prints[no];
        }
        if (chance(draw) < 0.2) {
            notes.push_back(QStringLiteral("Note %1").arg(notes.size() + 1));
            ContactNotes::MergeLocally({newNote(notes.back())}, known[std::size_t(draw() % known.size())]);
        }
        if (chance(draw) < 0.3) {
            contacts.push_back(QStringLiteral("Client %1").arg(contacts.size() + 1));
            NewContact(contacts.back());
        }
        if (chance(draw) < 0.15) {
            // A contact Business Central already numbered is changed at the till.
            if (auto known = db->All<Contact>()
                                 .Where(Store::Field(&Contact::toPost) == false
                                        && Store::Field(&Contact::Name).StartsWith(QStringLiteral("Client ")))
                                 .First())
                db->Write([&] {
                    known->City = QStringLiteral("LYON %1").arg(run);
                    known->toPost = true;
                });
        }

        auto schedule = std::make_shared<fakebc::FaultSchedule>();
        schedule->Draw(1000 + run, 0.25, choices);
        server.SetFaultSchedule(schedule);
        // Sent at once under the same faults: a print of a posted ticket, a note saved on the card.
        if (chance(draw) < 0.1) {
            const auto posted = db->All<CashRegisterReceiptHeader>()
                                    .Where(Store::Field(&CashRegisterReceiptHeader::toPost) == false)
                                    .ToList();
            if (!posted.empty()) {
                const auto ticket = posted[std::size_t(draw() % posted.size())];
                const QString id = ticket->Id;
                const QString no = ticket->No;
                const auto entry = print(no);
                ++prints[no];
                ++sentAtOnce;
                const ActivityLogs body = ActivityLog::UpdateBody(entry);
                RunTask(ActivityLogSync::SendUpdate(id, body));
            }
        }
        if (chance(draw) < 0.1) {
            notes.push_back(QStringLiteral("Note %1").arg(notes.size() + 1));
            const QString contact = known[std::size_t(draw() % known.size())];
            ++savedAtOnce;
            RunTask(ContactNotesSync::UpdateContactNotes({newNote(notes.back())}, contact));
        }
        try {
            (RunTask(DataSync::UpdateOnlyDataToPost()) ? succeeded : failed)++;
        } catch (const std::exception&) {
            ++thrown; // a failed existence query ends the run
        }
        requests += schedule->Counted();
        for (const auto& [kind, count] : schedule->Given()) faults[kind] += count;
    }
    server.SetFaultSchedule(nullptr);
    // Activity-log updates go only along with something to post.
    Withdrawal(QStringLiteral("Dernier mouvement"), 1);
    EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));

    for (const auto& no : tickets) {
        EXPECT_EQ(ServerCount("receipts", "no", no.toStdString()), 1u) << no.toStdString();
        EXPECT_EQ(ServerCount("cashRegisterEntries", "receiptNo", no.toStdString()), 2u) << no.toStdString();
    }
    for (const auto& description : entries)
        EXPECT_EQ(ServerCount("cashRegisterEntries", "description", description.toStdString()), 1u)
            << description.toStdString();
    for (const auto& name : contacts)
        EXPECT_EQ(ServerCount("contacts", "name", name.toStdString()), 1u) << name.toStdString();
    for (const auto& [no, count] : prints) {
        size_t printed = 0;
        for (const auto& r : server.EntitySet(kCompany, "receipts")) {
            if (r.value("no", std::string()) != no.toStdString()) continue;
            const auto log = nlohmann::json::parse(r.value("activityLogPayload", std::string("[]")));
            for (const auto& e : log) printed += e.value("activityType", std::string()) == "receiptPrinted";
        }
        EXPECT_EQ(printed, size_t(count)) << no.toStdString();
    }
    std::map<std::string, int> serverNotes;
    for (const auto& r : server.EntitySet(kCompany, "contactNotes"))
        for (const auto& n : nlohmann::json::parse(r.value("notes", std::string("[]"))))
            ++serverNotes[n.value("content", std::string())];
    for (const auto& note : notes) EXPECT_EQ(serverNotes[note.toStdString()], 1) << note.toStdString();
    EXPECT_EQ(db->All<ActivityLog>().Where(Store::Field(&ActivityLog::toPost) == true).Count(), 0u);
    EXPECT_EQ(db->All<ContactNotes>().Where(Store::Field(&ContactNotes::ToPost) == true).Count(), 0u);
    EXPECT_EQ(ServerCount("receipts"), tickets.size());
    // In order: the movements were numbered by the server in the order they were recorded (but
    // for the second of two entries of one second, which waits for a later run).
    std::vector<std::pair<long long, int>> numbered;
    for (const auto& e : server.EntitySet(kCompany, "cashRegisterEntries")) {
        const std::string description = e.value("description", std::string());
        if (description.starts_with("Mouvement ") && !secondTwins.count(description))
            numbered.emplace_back(e["entryNo"].get<long long>(), std::stoi(description.substr(10)));
    }
    std::sort(numbered.begin(), numbered.end());
    EXPECT_TRUE(std::is_sorted(numbered.begin(), numbered.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; }));
    EXPECT_EQ(LocalWaiting(), 0u);
    EXPECT_TRUE(PostingJournal::Load(kSettingsId).empty());

    std::cout << "[ figures  ] " << runs << " push runs + 1 clean run in " << elapsed.elapsed() << " ms: " << succeeded
              << " succeeded, " << failed << " failed, " << thrown << " ended by a failed look-up; " << requests
              << " requests, faults:";
    for (const auto& [kind, count] : faults) std::cout << " " << kind << " " << count;
    std::cout << "; records checked: " << tickets.size() << " tickets, " << entries.size() << " cash entries, "
              << contacts.size() << " contacts, " << prints.size() << " printed tickets (" << sentAtOnce
              << " prints sent at once), " << notes.size() << " notes (" << savedAtOnce << " saved at once)"
              << std::endl;
}
