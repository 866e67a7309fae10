/*
 * Checks the contact side of the till: the walk-in customer, the sell-to payload, the treatment of
 * downloaded pages and the answer to a contact created locally. Most tests call
 * ContactSync::TreatResponse with hand-made JSON and then read the store, so no server is needed.
 * Contacts made here have a local id and an empty number until the server's answer gives them
 * their real key. That answer must also carry over notes, tickets and quotes linked to the old
 * record. The register and the hooks come from the context, and the last test takes the hooks away
 * to reach the stored register.
 */
#include "Cancellation.h"
#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "ContactSync.h"
#include "ContactTestSupport.h"
#include "DraftReceipt.h"
#include "Query.h"

#include <QUuid>

using nlohmann::json;

namespace {

// Wraps records the way an OData list reply does, with the entries under "value".
json Page(const json& values)
{
    return json{{"@odata.context", "x"}, {"value", values}};
}

// Only number "C3" gets the posting group "PRO"; the others get "PART". The posting group check
// relies on this split.
json Downloaded(const std::string& id, const std::string& no)
{
    return {{"id", id}, {"no", no}, {"name", "Contact " + no}, {"customerPostingGroup", no == "C3" ? "PRO" : "PART"}};
}

// Keeps the three outcomes apart: a null JSON value when no payload is returned, an empty JSON
// string when the payload is an empty text, and otherwise the parsed object.
json SellTo(const std::shared_ptr<Contact>& contact)
{
    const auto text = Contact::GetSellToContactPayload(contact);
    if (!text) return json();
    if (text->isEmpty()) return json("");
    return json::parse(text->toStdString());
}

} // namespace

TEST_F(ContactTest, DefaultContactIsStoredOnceWithoutKey)
{
    const auto first = Contact::GetDefault();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsManaged());
    EXPECT_TRUE(first->Id.isNull());
    EXPECT_EQ(first->No, "CT000001");
    EXPECT_EQ(first->Name, "Client particulier");
    EXPECT_FALSE(first->toPost);
    EXPECT_TRUE(first->CustomerPriceGroup.isNull());
    // The second call finds the stored placeholder and returns the same object, so asking
    // repeatedly does not add contacts.
    EXPECT_EQ(Contact::GetDefault(), first);
    EXPECT_EQ(ORCRealmConfig::realm()->All<Contact>().Count(), 1u);

    // Inside an open write transaction, the placeholder joins it.
    register_->defaultContactNo = "CT000099";
    auto db = ORCRealmConfig::realm();
    std::shared_ptr<Contact> second;
    // GetDefault may have to store a contact. Called inside a transaction it must use the open one
    // and not begin its own.
    db->Write([&] { second = Contact::GetDefault(); });
    EXPECT_EQ(second->No, "CT000099");
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->Id.isEmpty()); // the one keyless place is taken
    // Neither placeholder is marked to send, so they stay on the till although one of them now has
    // an id.
    EXPECT_TRUE(ContactSync::GetAllContactsToPostBatchRequests("c").Requests.empty());

    // With no register there is no default number to look for, so the call throws instead of
    // making up a contact.
    register_.reset();
    EXPECT_THROW(Contact::GetDefault(), ContactError);
}

TEST_F(ContactTest, DefaultContactIsTheDownloadedOneWithTheRegistersNumber)
{
    // The fixture's register has "CT000001" as default number, which is the second entry here. The
    // match is by number, not by position, so "g2" is expected and no placeholder.
    ContactSync::TreatResponse("GET", Page(json::array({Downloaded("g1", "CT000002"), Downloaded("g2", "CT000001")})),
                               "s", {}, true);
    EXPECT_EQ(Contact::GetDefault()->Id, "g2");

    // A register without number never takes a new contact of the till (empty number).
    Contact made;
    made.Id = NewGuid();
    made.No = QStringLiteral("");
    made.toPost = true;
    Store(made);
    // The register's number and the new contact's number are now both empty. A plain comparison
    // would pick that contact as the walk-in customer.
    register_->defaultContactNo = QStringLiteral("");
    const auto walkIn = Contact::GetDefault();
    EXPECT_TRUE(walkIn->Id.isNull());
    EXPECT_EQ(walkIn->Name, "Client particulier");
}

TEST_F(ContactTest, SellToPayloadByKind)
{
    StoreSalutation("MME", "Person");
    StoreSalutation("STE", "Company");
    ContactHooks hooks;
    // Answers only for a contact without a number, and puts the id it was given in the text. The
    // test can thus see that a new contact is asked for by its local id and that a known one gets
    // an empty text.
    hooks.GetContactProfileAnswerPayload = [](const QString& no, const QString& id) {
        return no.isEmpty() ? QStringLiteral("[{\"answer\":\"") + id + QStringLiteral("\"}]") : QStringLiteral("");
    };
    SetHooks(hooks);

    Contact person;
    person.Id = NewGuid();
    person.No = QStringLiteral("");
    person.SalutationCode = "MME";
    person.Name = "Léa Martin";
    person.FirstName = "Léa";
    person.Surname = "Martin";
    person.BirthDate = QDateTime(QDate(1980, 5, 12), QTime(0, 0)); // local midnight: 22:00 the day before in UTC
    person.CashRegisterCode = "CAISSE02";
    person.modifiedAt = QDateTime::currentDateTimeUtc();
    person.CustomFieldsPayload = "[]";
    person.PrivacyBlocked = false;
    person.DefaultInvoiceDiscount = 0;
    person.City = "PARIS";
    person.toPost = true;
    const json newPerson = SellTo(Store(person));
    // The date must be taken in local time. Converted to UTC first, it would come out as
    // 1980-05-11.
    EXPECT_EQ(newPerson["birthDate"], "1980-05-12");
    // Three reasons are mixed here: "id" and "no" are left out as the server does not know this
    // contact yet, "name" as a person is sent by first name and surname, and "address" as it was
    // not set.
    for (const char* absent : {"id", "no", "name", "modifiedAt", "customFieldsPayload", "cashRegisterCode",
                               "defaultInvoiceDiscount", "privacyBlocked", "address"})
        EXPECT_FALSE(newPerson.contains(absent)) << absent;
    EXPECT_EQ(newPerson["firstName"], "Léa");
    EXPECT_EQ(newPerson["profileAnswersPayload"], "[{\"answer\":\"" + person.Id.toStdString() + "\"}]");
    // Members in declaration order, the computed payload after "privacyBlocked".
    const auto text = *Contact::GetSellToContactPayload(ORCRealmConfig::realm()->Find<Contact>(person.Id));
    EXPECT_LT(text.indexOf("\"salutationCode\""), text.indexOf("\"firstName\""));
    EXPECT_LT(text.indexOf("\"city\""), text.indexOf("\"profileAnswersPayload\""));

    Contact known = person;
    known.Id = NewGuid();
    known.No = "CT000010";
    // A contact with a number and no pending change has nothing to tell the server, so the payload
    // is an empty text, not a missing one.
    known.toPost = false;
    EXPECT_EQ(SellTo(Store(known)), json(""));
    // Storing again under the same id replaces the record, now marked as changed. The payload then
    // names the contact by id and number.
    known.toPost = true;
    const json knownPerson = SellTo(Store(known));
    EXPECT_EQ(knownPerson["id"], known.Id.toStdString());
    EXPECT_EQ(knownPerson["no"], "CT000010");
    EXPECT_FALSE(knownPerson.contains("name"));
    EXPECT_EQ(knownPerson["profileAnswersPayload"], ""); // no answers: an empty text

    Contact company;
    company.Id = NewGuid();
    company.No = QStringLiteral("");
    company.Name = "Garage Durand";
    company.CompanyNo = "CT000020";
    company.FirstName = "Paul";
    company.BirthDate = person.BirthDate;
    const json newCompany = SellTo(Store(company)); // no salutation, name and company number: a company
    EXPECT_EQ(newCompany["name"], "Garage Durand");
    for (const char* absent : {"firstName", "surname", "birthDate", "id", "no"})
        EXPECT_FALSE(newCompany.contains(absent)) << absent;

    // Each case gets a fresh id, so it is stored as a contact of its own and does not overwrite
    // the previous one.
    company.Id = NewGuid();
    company.CompanyNo = QStringLiteral("");
    EXPECT_FALSE(SellTo(Store(company)).contains("name")); // name only: a person

    company.Id = NewGuid();
    company.SalutationCode = "XYZ"; // no such salutation and no blank one: the person rules
    EXPECT_FALSE(SellTo(Store(company)).contains("name"));
    company.Id = NewGuid();
    // The name is sent because the salutation is of the kind "Company", even though the company
    // number is empty.
    company.SalutationCode = "STE";
    EXPECT_TRUE(SellTo(Store(company)).contains("name"));

    // A null contact gives no payload at all, which differs from the empty text of an unchanged
    // one.
    EXPECT_FALSE(Contact::GetSellToContactPayload(nullptr));
}

TEST_F(ContactTest, DownloadStoresCustomFieldTextAndBlocksWhatAFullRunDidNotBring)
{
    auto withFields = Downloaded("g1", "C1");
    // The field holds JSON as text inside the record, hence the dump to a string.
    withFields["customFieldsPayload"] = json::array({{{"name", "A"}, {"caption", "a"}, {"value", "FID5001"}},
                                                     {{"name", "B"}, {"caption", "b"}, {"value", "Internet"}},
                                                     {{"name", "C"}, {"caption", "c"}, {"value", "Troisième"}}})
                                            .dump();
    ContactSync::TreatResponse("GET", Page(json::array({withFields, Downloaded("g2", "C2")})), "run1", {}, true);
    auto db = ORCRealmConfig::realm();
    const auto g1 = db->Find<Contact>("g1");
    // Only the first two of the three values are taken, each followed by a space, which explains
    // the trailing one. The full list stays available through OCCustomFields.
    EXPECT_EQ(g1->CustomFieldsData, "FID5001 Internet ");
    EXPECT_EQ(g1->OCCustomFields().size(), 3u);
    EXPECT_TRUE(db->Find<Contact>("g2")->OCCustomFields().empty());
    EXPECT_EQ(g1->lastsync, "run1");

    // A second run: page one of three contacts, then a background page of one.
    ContactSync::TreatResponse(
        "GET", Page(json::array({Downloaded("g3", "C3"), Downloaded("g4", "C4"), Downloaded("g5", "C5")})), "run2", {},
        true);
    // The third argument is a run id stored in lastsync. "g1" and "g2" still carry "run1" while a
    // full run "run2" is under way, so they are blocked.
    EXPECT_TRUE(db->Find<Contact>("g1")->Blocked);
    EXPECT_TRUE(db->Find<Contact>("g2")->Blocked);
    EXPECT_FALSE(db->Find<Contact>("g3")->Blocked);
    ContactSync::TreatResponse("GET", Page(json::array({Downloaded("g1", "C1")})), "run2", {}, true);
    EXPECT_FALSE(db->Find<Contact>("g1")->Blocked); // its page came
    ContactSync::TreatResponse("GET", Page(json::array({Downloaded("g6", "C6")})), "bg", {}, false);
    // With false as last argument the page does not belong to a full run. Its id differs from
    // "run2", yet the contacts it does not contain keep their state.
    EXPECT_FALSE(db->Find<Contact>("g3")->Blocked);

    // Four unblocked contacts share "PART" and "g3" has "PRO": each group is listed once.
    EXPECT_EQ(*Contact::GetCustomerPostingGroups(), (std::vector<QString>{"PART", "PRO"}));

    ContactSync::TreatResponse("GET", json{{"@odata.context", "x"}}, "run3", {}, true); // no "value": nothing
    EXPECT_FALSE(db->Find<Contact>("g3")->Blocked);
    // An empty "value" is a valid page of a full run, unlike the reply above that has none. It
    // brought no contact, so all of them end up blocked.
    ContactSync::TreatResponse("GET", Page(json::array()), "run4", {}, true);
    EXPECT_EQ(db->All<Contact>().Where(Store::Field(&Contact::Blocked) == false).Count(), 0u);
    // With no unblocked contact left the result is empty as an optional, not a list of length
    // zero.
    EXPECT_FALSE(Contact::GetCustomerPostingGroups());

    // An unexpected method and a null body both throw, so the caller cannot take them for a
    // treated answer.
    EXPECT_THROW(ContactSync::TreatResponse("DELETE", json::object(), "s", {}, false), TreatResponseError);
    EXPECT_THROW(ContactSync::TreatResponse("GET", json(), "s", {}, false), TreatResponseError);
}

TEST_F(ContactTest, CreationAnswerReKeysTheContactAndRePointsItsNotesAndDocuments)
{
    std::vector<std::pair<QString, QString>> answersRemoved;
    ContactHooks hooks;
    // Records the number and id it is called with, so the test can check that the answers are
    // removed once and under the local id.
    hooks.RemoveProfileAnswers = [&](Store::Database&, const QString& no, const QString& id) {
        answersRemoved.emplace_back(no, id);
    };
    SetHooks(hooks);
    Contact made;
    made.Id = NewGuid();
    made.No = QStringLiteral("");
    made.Name = "Durand";
    made.toPost = true;
    const auto stored = Store(made);
    ContactNotes::MergeLocally({Note{QString(), "Rappeler lundi", Note::CREATE}}, made.Id);
    // A ticket and a quote of the contact made here.
    auto ticket = std::make_shared<CashRegisterReceiptHeader>();
    ticket->Id = ticket->No = QStringLiteral("open-ticket");
    auto quote = std::make_shared<DraftReceipt>();
    quote->Id = QStringLiteral("quote");
    {
        auto db = ORCRealmConfig::realm();
        db->Write([&] {
            // Add returns the stored object. The pointers are replaced by it so that the checks
            // after the answer read the live records and not the unmanaged originals.
            ticket = db->Add(ticket);
            ticket->Contact = stored;
            quote = db->Add(quote);
            quote->Contact = stored;
        });
    }

    const QString serverId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const json answer = {
        {"@odata.etag", "W/1"}, {"id", serverId.toStdString()}, {"no", "CT000301"}, {"name", "Durand"}};
    // The fourth argument is the local id the contact was sent under. The server's answer has a
    // different id, so this is the only link back to the record made here.
    ContactSync::TreatResponse("POST", answer, {}, made.Id, false);

    auto db = ORCRealmConfig::realm();
    EXPECT_EQ(db->Find<Contact>(made.Id), nullptr);
    const auto server = db->Find<Contact>(serverId);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->No, "CT000301");
    EXPECT_FALSE(server->toPost);
    EXPECT_EQ(server->CustomFieldsData, "");
    // The old record is gone, so both documents must now point at the new one, or they would lose
    // their customer.
    EXPECT_EQ(ticket->Contact.Shared(), server);
    EXPECT_EQ(quote->Contact.Shared(), server);
    // Changing the link is a local matter and does not mark the quote for sending.
    EXPECT_FALSE(quote->toPost);
    ASSERT_EQ(answersRemoved.size(), 1u);
    EXPECT_EQ(answersRemoved[0].second, made.Id);
    EXPECT_EQ(db->Find<ContactNotes>(made.Id), nullptr);
    const auto notes = db->Find<ContactNotes>(serverId);
    ASSERT_TRUE(notes);
    // The note itself has not been sent yet. It moves to the new key with its mark, so that the
    // next synchronisation can send it with the number the server gave.
    EXPECT_TRUE(notes->ToPost);
    EXPECT_EQ(notes->ListNotes().at(0).Content, "Rappeler lundi");

    // A PATCH answer with the same key: replaced in place, nothing removed.
    db->Write([&] { server->toPost = true; });
    ContactSync::TreatResponse("PATCH", json{{"id", serverId.toStdString()}, {"no", "CT000301"}, {"name", "Durand SA"}},
                               {}, serverId, false);
    // The pointer was fetched before the answer. Reading the new name through it shows that the
    // record was updated and not deleted and added again, which would have cut the ticket's link
    // and the notes.
    EXPECT_EQ(server->Name, "Durand SA"); // the live record
    EXPECT_FALSE(server->toPost);
    EXPECT_EQ(ticket->Contact.Shared(), server);
    EXPECT_TRUE(db->Find<ContactNotes>(serverId));

    // Not an object: nothing; a keyless answer would replace the walk-in customer: refused.
    ContactSync::TreatResponse("POST", json::array(), {}, serverId, false);
    EXPECT_THROW(ContactSync::TreatResponse("POST", json{{"no", "X"}}, {}, serverId, false), TreatResponseError);
}

TEST_F(ContactTest, WithoutHookTheStoredSelectedRegisterIsUsed)
{
    ctx->Provide<ContactHooks>(nullptr);
    // No hook and no stored register yet, so there is no source for the default number.
    EXPECT_THROW(Contact::GetDefault(), ContactError);
    auto db = ORCRealmConfig::realm();
    auto selected = std::make_shared<CashRegister>();
    selected->Id = NewGuid();
    selected->Code = "CAISSE07";
    selected->defaultContactNo = "CT000777";
    // The lookup without a hook goes by this mark, so the register must carry it to be found.
    selected->IsSelect = true;
    db->Write([&] { db->Add(selected); });
    EXPECT_EQ(Contact::GetDefault()->No, "CT000777");
    Contact made;
    made.Id = NewGuid();
    made.No = QStringLiteral("");
    made.toPost = true;
    Store(made);
    // The register's code is put in the request when the batch is built; the contact itself was
    // stored without one. It is the first request, as the walk-in placeholder is not sent.
    EXPECT_EQ((*ContactSync::GetAllContactsToPostBatchRequests("00000000-0000-4000-8000-00000000000c")
                    .Requests[0]
                    .Body)["cashRegisterCode"],
              "CAISSE07");
}
