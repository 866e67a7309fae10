#include "BatchEngine.h"
#include "CashRegisterReceiptHeader.h"
#include "ContactSync.h"
#include "ContactTestSupport.h"
#include "Query.h"

#include <QUuid>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

std::vector<std::string> Members(const ordered_json& body)
{
    std::vector<std::string> names;
    for (auto it = body.begin(); it != body.end(); ++it) names.push_back(it.key());
    return names;
}

Contact NewPerson()
{
    Contact c;
    c.Id = NewGuid();
    c.No = QStringLiteral("");
    c.SalespersonCode = "VEND01";
    c.SalutationCode = "MME";
    c.Name = "Léa Martin";
    c.FirstName = "Léa";
    c.Surname = "Martin";
    c.BirthDate = QDateTime(QDate(1990, 3, 3), QTime(0, 0)); // local midnight
    c.Address = "3 rue du Moulin";
    c.PostCode = "75011";
    c.City = "PARIS";
    c.CountryRegionCode = "FR";
    c.EMail = "lea.martin@exemple.fr";
    c.VatRegistrationNo = "FR123";
    c.RegistrationNumber = "552100554";
    c.CashRegisterCode = "CAISSE02"; // made at another register
    c.toPost = true;
    return c;
}

} // namespace

TEST_F(ContactTest, NoWaitingContact)
{
    Contact known = NewPerson();
    known.toPost = false;
    Store(known);
    EXPECT_TRUE(ContactSync::GetAllContactsToPostBatchRequests("company").Requests.empty());
    EXPECT_FALSE(ContactSync::GetContactsToPostNotFromTicket());
}

TEST_F(ContactTest, UploadBodiesOfANewPersonAndAKnownCompany)
{
    StoreSalutation("MME", "Person");
    StoreSalutation("STE", "Company");
    const auto person = Store(NewPerson());
    Contact company = NewPerson();
    company.Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    company.No = "CT000042";
    company.SalutationCode = "INCONNU"; // no such salutation: sent as a company
    company.PrivacyBlocked = true;
    company.DefaultInvoiceDiscount = 12.5;
    Store(company);

    const auto batch = ContactSync::GetAllContactsToPostBatchRequests("3b5e2c1a-7d4f-4e8a-9c21-5f0d6b8a4e17");
    ASSERT_EQ(batch.Requests.size(), 2u);
    const auto& post = batch.Requests[0];
    EXPECT_EQ(post.Method, "POST");
    EXPECT_TRUE(post.Url.endsWith("/contacts")) << post.Url.toStdString();
    EXPECT_EQ(post.LocalEntityId, person->Id);
    const ordered_json& p = *post.Body;
    EXPECT_EQ(
        Members(p),
        (std::vector<std::string>{"id", "salespersonCode", "salutationCode", "name", "firstName", "surname", "address",
                                  "postCode", "city", "countryRegionCode", "email", "birthDate", "cashRegisterCode",
                                  "profileAnswersPayload", "privacyBlocked", "defaultInvoiceDiscount"}));
    EXPECT_EQ(p["id"], person->Id.toStdString()); // a new contact carries its own key
    EXPECT_EQ(p["birthDate"], "1990-03-03");
    EXPECT_EQ(p["cashRegisterCode"], "CAISSE01");
    EXPECT_EQ(p["privacyBlocked"], "False");
    EXPECT_EQ(p["defaultInvoiceDiscount"], "0");
    EXPECT_EQ(p["profileAnswersPayload"], "");

    const auto& patch = batch.Requests[1];
    EXPECT_EQ(patch.Method, "PATCH");
    EXPECT_TRUE(patch.Url.endsWith("/contacts(" + company.Id + ")")) << patch.Url.toStdString();
    const ordered_json& c = *patch.Body;
    EXPECT_EQ(c["id"], company.Id.toStdString());
    EXPECT_EQ(c["no"], "CT000042");
    EXPECT_FALSE(c.contains("salespersonCode"));
    EXPECT_FALSE(c.contains("birthDate"));
    EXPECT_EQ(c["vatRegistrationNo"], "FR123");
    EXPECT_EQ(c["registrationNumber"], "552100554");
    EXPECT_EQ(c["privacyBlocked"], "True");
    EXPECT_EQ(c["defaultInvoiceDiscount"], "12,5"); // French settings
    EXPECT_EQ(Members(c).front(), "id");
    EXPECT_EQ(Members(c).back(), "defaultInvoiceDiscount");
    EXPECT_FALSE(c.contains("localid"));
    EXPECT_FALSE(c.contains("address2"));

    // The second builder: every member assigned, nulls included, in assignment order.
    const auto pairs = ContactSync::GetContactsToPostNotFromTicket();
    ASSERT_TRUE(pairs);
    ASSERT_EQ(pairs->size(), 2u);
    const ordered_json& u = (*pairs)[0].first;
    EXPECT_EQ((*pairs)[0].second, person->Id);
    EXPECT_EQ(Members(u),
              (std::vector<std::string>{"id",
                                        "salespersonCode",
                                        "birthDate",
                                        "salutationCode",
                                        "name",
                                        "firstName",
                                        "surname",
                                        "address",
                                        "address2",
                                        "postCode",
                                        "city",
                                        "phoneNo",
                                        "countryRegionCode",
                                        "mobilePhoneNo",
                                        "email",
                                        "cashRegisterCode",
                                        "customerPriceGroup",
                                        "customerDiscountGroup",
                                        "vatBusinessPostingGroup",
                                        "customerPostingGroup",
                                        "genBusinessPostingGroup",
                                        "privacyBlocked",
                                        "profileAnswersPayload"}));
    EXPECT_TRUE(u["address2"].is_null());
    EXPECT_EQ(u["birthDate"], "1990-03-03");
    const ordered_json& k = (*pairs)[1].first;
    EXPECT_EQ(Members(k)[0], "id");
    EXPECT_EQ(Members(k)[1], "no");
    EXPECT_EQ(Members(k)[2], "vatRegistrationNo");
    EXPECT_EQ(Members(k)[3], "registrationNumber");
    EXPECT_EQ(ContactSync::ContactBatchRequest(k, company.Id, "3b5e2c1a-7d4f-4e8a-9c21-5f0d6b8a4e17").Method, "PATCH");

    // Neither builder changes the contacts.
    EXPECT_TRUE(person->toPost);
}

TEST_F(ContactTest, AContactOfAWaitingTicketTravelsWithTheTicketOnly)
{
    const auto withTicket = Store(NewPerson());
    const auto alone = Store(NewPerson());
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        ticket->Id = ticket->No = QStringLiteral("waiting-ticket");
        ticket->Validated = ticket->toPost = true;
        ticket->Contact = withTicket;
        db->Add(ticket);
    });
    EXPECT_EQ(ContactSync::GetAllContactsToPostBatchRequests("00000000-0000-4000-8000-00000000000c").Requests.size(),
              2u);
    const auto pairs = ContactSync::GetContactsToPostNotFromTicket();
    ASSERT_EQ(pairs->size(), 1u);
    EXPECT_EQ((*pairs)[0].second, alone->Id);
}

TEST_F(ContactTest, AKnownContactWhoseKeyIsNotAGuidIsNotSent)
{
    Contact odd = NewPerson();
    odd.Id = "x)/../companies(1";
    odd.No = "CT9";
    Store(odd);
    Store(NewPerson());
    const auto batch = ContactSync::GetAllContactsToPostBatchRequests("00000000-0000-4000-8000-00000000000c");
    ASSERT_EQ(batch.Requests.size(), 1u);
    EXPECT_EQ(batch.Requests[0].Method, "POST");
    EXPECT_EQ(ContactSync::GetContactsToPostNotFromTicket()->size(), 1u);
    EXPECT_TRUE(ORCRealmConfig::realm()->Find<Contact>(odd.Id)->toPost); // still waiting
}

TEST_F(ContactServerTest, UploadCreatesTheContactWithTheServersNumberAndMovesItsNotes)
{
    StoreSalutation("MME", "Person");
    const auto made = Store(NewPerson());
    ContactNotes::MergeLocally({Note{QString(), "Allergique aux noix", Note::CREATE}}, made->Id);
    EXPECT_TRUE(ContactNotesSync::GetContactNotesToPost(settings.Companyid).Requests.empty()); // not numbered yet

    ASSERT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(
        ContactSync::GetAllContactsToPostBatchRequests(settings.Companyid), handlers, false, nullptr, 600)));
    auto db = ORCRealmConfig::realm();
    const auto created = db->All<Contact>().Where(Store::Field(&Contact::No) == QStringLiteral("CT000041")).First();
    ASSERT_TRUE(created);             // the sample holds 40 contacts
    EXPECT_EQ(created->Id, made->Id); // the server kept the contact's own key
    EXPECT_FALSE(created->toPost);
    EXPECT_TRUE(created->modifiedAt.isValid());
    const auto onServer = server.Find(kCompany, "contacts", created->Id.toStdString());
    ASSERT_TRUE(onServer);
    EXPECT_EQ((*onServer)["birthDate"], "1990-03-03");
    EXPECT_EQ((*onServer)["cashRegisterCode"], "CAISSE01");

    // The notes now go under the server's key, one sub-request per note.
    const auto notesBatch = ContactNotesSync::GetContactNotesToPost(settings.Companyid);
    ASSERT_EQ(notesBatch.Requests.size(), 1u);
    ASSERT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(notesBatch, handlers, false, nullptr, 600)));
    EXPECT_EQ(db->Find<ContactNotes>(created->Id), nullptr); // answered: read again later
    const auto serverNotes = server.Find(kCompany, "contactNotes", created->Id.toStdString());
    ASSERT_TRUE(serverNotes);
    const auto list = json::parse((*serverNotes)["notes"].get<std::string>());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["content"], "Allergique aux noix");
    EXPECT_TRUE(list[0]["id"].is_string());

    ASSERT_TRUE(RunTask(ContactNotesSync::ReadContactNotes(created->Id)));
    EXPECT_EQ(db->Find<ContactNotes>(created->Id)->ListNotes().at(0).Content, "Allergique aux noix");
}

TEST_F(ContactServerTest, ExistenceCheck)
{
    const auto made = Store(NewPerson());
    BCContact body = ContactSync::ToBCContact(*made);

    // Nothing found: the local contact stays.
    auto result = RunTask(ContactSync::Read(settings, {}, "$filter=surname eq 'Personne'", nullptr, body, true));
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.error.isEmpty());
    auto db = ORCRealmConfig::realm();
    EXPECT_TRUE(db->Find<Contact>(made->Id));

    // Found: the server's contact replaces the local one.
    const auto sample = server.EntitySet(kCompany, "contacts")[3];
    const std::string no = sample["no"];
    result = RunTask(
        ContactSync::Read(settings, {}, "$filter=no eq '" + QString::fromStdString(no) + "'", nullptr, body, true));
    EXPECT_TRUE(result.success) << result.error.toStdString();
    EXPECT_EQ(db->Find<Contact>(made->Id), nullptr);
    EXPECT_EQ(db->Find<Contact>(QString::fromStdString(sample["id"]))->No, QString::fromStdString(no));

    // Only the check is defined; a failure is reported under the class name.
    result = RunTask(ContactSync::Read(settings, {}, QString(), nullptr, body, false));
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.error.isEmpty());
    ASSERT_EQ(telemetry->events.size(), 1u);
    EXPECT_EQ(telemetry->events[0].Property("className"), "Contact");
    EXPECT_EQ(telemetry->events[0].Property("functionName"), "Read");
}
