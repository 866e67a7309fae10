/*
 * Checks how notes edited at the till are merged into a contact's stored record, cut into batch
 * requests and cleared by the server's answers. Edits go through ContactNotes::MergeLocally, which
 * keeps one record per contact id with the notes as JSON text and a ToPost mark. ContactNotesSync
 * then turns waiting notes into PATCH requests, and TreatResponse uses the local key of a request
 * to find the note it answers. The first two tests feed these steps by hand; the last one runs
 * them against the fake server, including a refused save and an empty reply.
 */
#include "BatchEngine.h"
#include "ContactSync.h"
#include "ContactTestSupport.h"
#include "Query.h"

using nlohmann::json;

namespace {

// Drops ids and actions so that a test can compare the texts and their order alone.
std::vector<QString> Contents(const std::vector<Note>& notes)
{
    std::vector<QString> contents;
    for (const auto& n : notes) contents.push_back(n.Content);
    return contents;
}

// Gives a null pointer when the contact has no notes record, which is how the tests see that a
// record has ended.
std::shared_ptr<ContactNotes> Stored(const QString& id)
{
    return ORCRealmConfig::realm()->Find<ContactNotes>(id);
}

} // namespace

TEST_F(ContactTest, NotesOfANewContactMergeByContent)
{
    const QString id = NewGuid();
    ContactNotes::MergeLocally({Note{QString(), "Un", Note::CREATE}, Note{QString(), "Deux", Note::CREATE}}, id);
    auto record = Stored(id);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->ToPost);
    // A note without a server id is written with a JSON null, not an empty string, because its
    // QString is null.
    EXPECT_EQ(record->Notes,
              R"([{"id":null,"content":"Un","action":"create"},{"id":null,"content":"Deux","action":"create"}])");

    // Second save: "Un" deleted before it reached the server, "Trois" added.
    ContactNotes::MergeLocally({Note{QString(), "Un", Note::DELETE}, Note{QString(), "Deux", Note::CREATE},
                                Note{QString(), "Trois", Note::CREATE}},
                               id);
    // "Un" has no id, so the server has nothing to delete and the note simply goes. "Deux" is sent
    // in both saves and matched by its content, so it appears once.
    EXPECT_EQ(Contents(record->ListNotes()), (std::vector<QString>{"Deux", "Trois"}));

    // A note of the server marked deleted stays, with its action.
    ORCRealmConfig::realm()->Write([&] {
        // Changes to a stored record need a write transaction. The record is live, so the later
        // merges show through this same pointer.
        record->Notes = ContactNotes::NotesText({Note{"n1", "Serveur", QString()}});
    });
    ContactNotes::MergeLocally({Note{"n1", "Serveur", Note::DELETE}}, id);
    // This one has an id, so the server must still be told: the entry is kept until the deletion
    // has been sent.
    ASSERT_EQ(record->ListNotes().size(), 1u);
    EXPECT_EQ(record->ListNotes()[0].Action, Note::DELETE);

    // Removing the only note that never reached the server leaves an empty list, nothing to send.
    ORCRealmConfig::realm()->Write([&] {
        record->Notes = ContactNotes::NotesText({Note{QString(), "Seule", Note::CREATE}});
    });
    ContactNotes::MergeLocally({Note{QString(), "Seule", Note::DELETE}}, id);
    EXPECT_EQ(record->Notes, "[]");
    EXPECT_FALSE(record->ToPost);

    // An empty stored list takes the saved notes as they are.
    ContactNotes::MergeLocally({Note{QString(), "A", Note::CREATE}, Note{QString(), "B", Note::CREATE}}, id);
    EXPECT_EQ(Contents(record->ListNotes()), (std::vector<QString>{"A", "B"}));
    EXPECT_TRUE(record->ToPost);

    ContactNotes::DeleteContactNotes(id);
    EXPECT_FALSE(Stored(id));
    ContactNotes::DeleteContactNotes(id); // nothing stored: nothing happens
}

TEST_F(ContactTest, NotesBatchHasOneSubRequestPerNoteAndAnAnswerKeepsTheOthers)
{
    Contact known;
    known.Id = NewGuid();
    known.No = "CT000007";
    Store(known);
    Contact fresh;
    fresh.Id = NewGuid();
    fresh.No = QStringLiteral("");
    Store(fresh);
    // Of these three notes two give a request: the creation of "Un" and the deletion of "n9". The
    // middle one is deleted and has no id, so there is nothing to send for it.
    ContactNotes::MergeLocally({Note{QString(), "Un", Note::CREATE}, Note{QString(), "Jamais envoyée", Note::DELETE},
                                Note{"n9", "Trois", Note::DELETE}},
                               known.Id);
    // The contact has an empty number, so its note is held back: the batch below holds the two
    // requests of the known contact and no third.
    ContactNotes::MergeLocally({Note{QString(), "Attend le numéro", Note::CREATE}}, fresh.Id);

    const auto batch = ContactNotesSync::GetContactNotesToPost("3b5e2c1a-7d4f-4e8a-9c21-5f0d6b8a4e17");
    ASSERT_EQ(batch.Requests.size(), 2u);
    for (const auto& request : batch.Requests) {
        EXPECT_EQ(request.Method, "PATCH");
        EXPECT_TRUE(request.Url.endsWith("/contactNotes(" + known.Id + ")")) << request.Url.toStdString();
        // The body carries the notes as a JSON text inside the JSON, so it is parsed a second
        // time. Both requests go to the same address, each with a single note.
        const auto notes = json::parse((*request.Body)["notes"].get<std::string>());
        EXPECT_EQ(notes.size(), 1u);
    }
    EXPECT_EQ(json::parse((*batch.Requests[1].Body)["notes"].get<std::string>())[0]["id"], "n9");

    // The answer to the first note leaves the second waiting; the second's answer ends the record.
    const json answer = {{"id", known.Id.toStdString()}, {"notes", "[]"}};
    // The local key names the contact and the position of the note. The answer's own id could not
    // tell the two requests apart, as both are for the same contact.
    ContactNotesSync::TreatResponse("PATCH", answer, {}, batch.Requests[0].LocalEntityId, false);
    ASSERT_TRUE(Stored(known.Id));
    const auto again = ContactNotesSync::GetContactNotesToPost("3b5e2c1a-7d4f-4e8a-9c21-5f0d6b8a4e17");
    ASSERT_EQ(again.Requests.size(), 1u);
    EXPECT_EQ(json::parse((*again.Requests[0].Body)["notes"].get<std::string>())[0]["id"], "n9");
    // This key comes from the first batch, built when two notes were waiting. It must still fit
    // after the first note was answered, as answers of one batch are treated one after the other.
    ContactNotesSync::TreatResponse("PATCH", answer, {}, batch.Requests[1].LocalEntityId, false);
    EXPECT_FALSE(Stored(known.Id));
    EXPECT_TRUE(Stored(fresh.Id));

    // The contact's bare key (no note position) ends the record at once.
    ContactNotesSync::TreatResponse("PATCH", answer, {}, fresh.Id, false);
    EXPECT_FALSE(Stored(fresh.Id));

    // Notes are only sent with PATCH, so an answer to a POST is refused, and so is a PATCH answer
    // with a null body.
    EXPECT_THROW(ContactNotesSync::TreatResponse("POST", answer, {}, known.Id, false), TreatResponseError);
    EXPECT_THROW(ContactNotesSync::TreatResponse("PATCH", json(), {}, known.Id, false), TreatResponseError);
}

TEST_F(ContactServerTest, SavingTheNotesOfAKnownContact)
{
    std::vector<QString> errors;
    ctx->Provide(std::make_shared<ContactNotes::ErrorSink>([&](const QString& m) { errors.push_back(m); }));
    // Contacts come down from the server with their notes records.
    const auto sampleContacts = server.EntitySet(kCompany, "contacts");
    // The notes sent later belong to contacts already known to the store, so the contacts are
    // fetched first through the batch engine.
    ASSERT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(
        [&] {
            BatchRequests b;
            b.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::contacts, QString(), settings.Companyid));
            return b;
        }(),
        handlers, false, nullptr, 600)));
    auto db = ORCRealmConfig::realm();
    EXPECT_EQ(db->All<Contact>().Count(), sampleContacts.size());
    const QString id = QString::fromStdString(sampleContacts[2]["id"]);

    ASSERT_TRUE(RunTask(ContactNotesSync::ReadContactNotes(id)));
    auto notes = Stored(id)->ListNotes();
    ASSERT_EQ(notes.size(), 2u); // the sample gives this contact two notes
    EXPECT_FALSE(Stored(id)->ToPost);

    // One deletion of a server note and one creation in the same save. After the server accepts
    // both, the store holds the second sample note and the new one, with nothing left to send.
    notes[0].Action = Note::DELETE;
    notes.push_back(Note{QString(), "Livraison le mardi", Note::CREATE});
    EXPECT_TRUE(RunTask(ContactNotesSync::UpdateContactNotes(notes, id)));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Contents(Stored(id)->ListNotes()),
              (std::vector<QString>{"Commande spéciale en attente.", "Livraison le mardi"}));
    EXPECT_FALSE(Stored(id)->ToPost);

    // A refused save keeps the edits, marked to send, and says so.
    fakebc::Fault fault;
    fault.kind = fakebc::FaultKind::Status;
    fault.method = "PATCH";
    fault.target = "contactNotes";
    fault.status = 500;
    server.AddFault(fault);
    // Only the new note is passed. It is merged into the record, so it is expected last in the
    // stored list.
    EXPECT_FALSE(RunTask(ContactNotesSync::UpdateContactNotes({Note{QString(), "Rappeler", Note::CREATE}}, id)));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith("Erreur lors de la mise à jour des notes\n\n")) << errors[0].toStdString();
    EXPECT_TRUE(Stored(id)->ToPost);
    EXPECT_EQ(Contents(Stored(id)->ListNotes()).back(), "Rappeler");
    // ... and the synchronisation sends them.
    ASSERT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(ContactNotesSync::GetContactNotesToPost(settings.Companyid),
                                                        handlers, false, nullptr, 600)));
    const auto onServer = json::parse(
        (*server.Find(kCompany, "contactNotes", id.toStdString()))["notes"].get<std::string>());
    EXPECT_EQ(onServer.back()["content"], "Rappeler");

    // A read whose reply is empty changes nothing.
    const auto before = Stored(id) ? Stored(id)->Notes : QString();
    fakebc::Fault empty;
    empty.kind = fakebc::FaultKind::EmptyReply;
    empty.target = "$batch";
    server.AddFault(empty);
    EXPECT_FALSE(RunTask(ContactNotesSync::ReadContactNotes(id)));
    EXPECT_EQ(Stored(id) ? Stored(id)->Notes : QString(), before);
}
