// The customer card on a real store: the validation order and texts, creation and update, the
// read-only twins, the ticket question, loading without writing, the duplicate check, the notes
// tab, the input rules and the actions.
#include "CustomerFixture.h"

#include "DraftReceipt.h"
#include "Formatting.h"
#include "Loyalty.h"
#include "SalesStatistics.h"

#include <QSignalSpy>

namespace {

// The salutation indexes of the fixture (by description: blank, "Monsieur", "Société").
constexpr int kBlank = 0, kPerson = 1, kCompany = 2;

} // namespace

class ContactCardTest : public CustomerTest {};

// Most rows break a later check as well as their own, so the message received proves which check
// runs first. The first row, for instance, has a blank salutation, no name and a phone with
// hyphens, yet only the salutation is reported.
TEST_F(ContactCardTest, TheChecksRunInOrderWithTheirTexts)
{
    struct Case {
        const char* name;
        int salutation;
        const char* firstName;
        const char* phone;
        const char* mobile;
        const char* birthDate;
        const char* email;
        QString message; // empty: saved
    };
    // The bounds are written out as literals, 400 years apart; the row with the year 1700 falls
    // before the lower one.
    const QString range = Fmt::Format(u"La date de naissance doit être comprise entre le {0} et le {1}.",
                                      {QStringLiteral("02 mars 1826"), QStringLiteral("02 mars 2226")});
    // The rows also fix what is accepted on the way: "+33 1 42 00 00 00" and "*31#" pass as
    // phones, because the message comes from a later field. The last row saves with a name of
    // three spaces and the mobile "*#".
    const Case cases[] = {
        {"blank salutation first", kBlank, "", "06-12", "", "", "",
         "Vous devez sélectionner une civilité pour ce contact"},
        {"no name", kPerson, "", "06-12", "", "", "", "Vous devez au moins saisir le nom du contact"},
        {"hyphens in the phone", kPerson, "Jean", "06-12-34-56-78", "abc", "", "",
         "Le n° de téléphone fixe ne doit pas contenir de lettre"},
        {"letters in the mobile", kPerson, "Jean", "+33 1 42 00 00 00", "06 AB", "", "",
         "Le n° de téléphone portable ne doit pas contenir de lettre"},
        {"year 1700", kPerson, "Jean", "*31#", "", "01/01/1700", "x", range},
        {"bad e-mail", kPerson, "Jean", "", "", "", "a@b.fr; c@d.fr",
         "Vous ne pouvez saisir qu'une seule adresse e-mail ou le format de l'adresse e-mail est incorrect :\n a@b.fr; c@d.fr"},
        {"spaces are a name", kPerson, "   ", "+33 6 12 34 56 78", "*#", "", "", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // LastNotice would otherwise still see the message of the previous row, and the row that
        // saves expects none.
        dialogs->notifications.clear();
        auto card = Card();
        card->SetSalutationIndex(c.salutation);
        card->SetFirstName(QString::fromUtf8(c.firstName));
        card->SetPhoneNo(QString::fromUtf8(c.phone));
        card->SetMobilePhoneNo(QString::fromUtf8(c.mobile));
        card->SetBirthDate(QString::fromUtf8(c.birthDate));
        card->SetEMail(QString::fromUtf8(c.email));
        const bool saved = RunTask(card->CheckContactData(true));
        EXPECT_EQ(saved, c.message.isEmpty());
        EXPECT_EQ(LastNotice(), c.message);
        // A refused card must leave no record under the key it had reserved, not even a partial
        // one.
        EXPECT_EQ(db->Find<Contact>(card->NewContactId()) != nullptr, saved);
    }
}

// Follows one creation to all its effects: the record, the day's statistic and the navigation. The
// key from NewContactId is known before the save, which is how the test finds the record.
TEST_F(ContactCardTest, ACreatedContactIsStoredToSendCountedAndTheDirectoryShown)
{
    Grant(PermissionTypes::CreateContact);
    auto card = Card();
    card->SetSalutationIndex(kPerson);
    card->SetFirstName(QStringLiteral("Jean"));
    card->SetSurname(QStringLiteral("Martin"));
    card->SetInvoiceDiscount(QStringLiteral("12,5"));
    // This is the input mask with nothing typed in it. It counts as no date rather than a wrong
    // one, so confirming stays possible and the stored date is invalid.
    card->SetBirthDate(QStringLiteral("  /  /    "));
    EXPECT_TRUE(card->ConfirmEnabled());
    ASSERT_TRUE(RunTask(card->CheckContactData(true)));
    const auto stored = db->Find<Contact>(card->NewContactId());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(card->contactid(), stored->Id);
    EXPECT_DOUBLE_EQ(stored->DefaultInvoiceDiscount, 12.5);
    EXPECT_FALSE(stored->BirthDate.isValid());
    // The new record is marked for sending while its number is still empty: code that handles a
    // fresh contact can't rely on No and has to use Id.
    EXPECT_TRUE(stored->toPost);
    EXPECT_TRUE(stored->No.isEmpty());
    EXPECT_EQ(stored->SalutationCode, QStringLiteral("M."));
    EXPECT_EQ(stored->SalespersonCode, QStringLiteral("S1"));
    EXPECT_EQ(stored->CashRegisterCode, QStringLiteral("C1"));
    const auto stats = db->All<DailyStatistic>().ToList();
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0]->TotalNewCustomers, 1);
    EXPECT_EQ(navigation->calls, QStringList{"NavigateTo:CustomersList"});
}

// Typing and saving apply different rules. The typing filter takes digits with one comma and
// refuses a dot, a letter or a second comma; the save turns what it can't parse into 0 without a
// message.
TEST_F(ContactCardTest, AnUnparsableDiscountIsStoredAsZeroAndTypingRefusesASecondSeparator)
{
    EXPECT_TRUE(ContactCreationPage::DiscountTextAllowed(QStringLiteral("12,5")));
    EXPECT_FALSE(ContactCreationPage::DiscountTextAllowed(QStringLiteral("12,5,")));
    EXPECT_FALSE(ContactCreationPage::DiscountTextAllowed(QStringLiteral("12.5")));
    EXPECT_FALSE(ContactCreationPage::DiscountTextAllowed(QStringLiteral("1a")));
    auto card = Card();
    card->SetSalutationIndex(kCompany);
    card->SetName(QStringLiteral("ACME"));
    // A lone comma is not a number, so the discount is stored as 0 and the save still succeeds.
    card->SetInvoiceDiscount(QStringLiteral(","));
    ASSERT_TRUE(RunTask(card->CheckContactData(false)));
    EXPECT_DOUBLE_EQ(db->Find<Contact>(card->contactid())->DefaultInvoiceDiscount, 0);
    EXPECT_TRUE(LastNotice().isEmpty());
    EXPECT_TRUE(navigation->calls.isEmpty()); // no sender: the card stays
}

// Opening, loading and closing a card must not mark the contact for sending, or merely looking at
// customers would cause traffic.
TEST_F(ContactCardTest, ViewingACardWritesNothing)
{
    auto stale = AddContact("c-stale", "CT9", "Ancien", "", "");
    db->Write([&] { stale->CustomerNo = QStringLiteral("CL9"); });
    auto card = Card(stale);
    RunTask(card->Loaded());
    // Destroying the card before the check brings anything done on leaving it into the test as
    // well.
    card.reset();
    db->Refresh();
    EXPECT_FALSE(db->Find<Contact>(QStringLiteral("c-stale"))->toPost);
    EXPECT_TRUE(dialogs->notifications.empty());
}

// The contact holds "VIP" while the register allows only "DETAIL" and "GROS". The card then shows
// the code in its read-only twin and offers an empty list, and saving another field must not
// replace the code with an allowed one or a blank.
TEST_F(ContactCardTest, AGroupTheRegisterDoesNotAllowIsShownReadOnlyAndKept)
{
    db->Write([&] {
        for (const char* code : {"DETAIL", "GROS"}) {
            auto g = std::make_shared<CustomerPriceGroup>();
            g->Id = NewGuid();
            g->Code = code;
            g->Description = QString::fromUtf8(code);
            db->Add(g);
        }
        reg->customerPriceGroups = QStringLiteral("DETAIL|GROS");
    });
    auto contact = AddContact("c-old", "", "Ancien prix");
    db->Write([&] { contact->CustomerPriceGroup = QStringLiteral("VIP"); });
    auto card = Card(contact);
    EXPECT_TRUE(card->PriceGroupTwinVisible());
    EXPECT_EQ(card->PriceGroupTwin(), QStringLiteral("VIP"));
    EXPECT_TRUE(card->PriceGroups().isEmpty());
    card->SetAddress(QStringLiteral("1 rue Neuve"));
    // No customer number: an update without the right is allowed.
    ASSERT_TRUE(RunTask(card->CheckContactData(false)));
    EXPECT_EQ(contact->CustomerPriceGroup, QStringLiteral("VIP"));
    EXPECT_EQ(contact->Address, QStringLiteral("1 rue Neuve"));
    EXPECT_TRUE(contact->toPost);
}

// The customer number is what makes the right necessary here. The card keeps its edits to itself
// until the save is accepted, so the refusal leaves the contact untouched.
TEST_F(ContactCardTest, AnUpdateOfACustomerNeedsTheRight)
{
    auto contact = AddContact("c-cust", "CT5", "Client connu");
    db->Write([&] { contact->CustomerNo = QStringLiteral("CL5"); });
    auto card = Card(contact);
    card->SetAddress(QStringLiteral("ailleurs"));
    EXPECT_FALSE(RunTask(card->CheckContactData(true)));
    EXPECT_EQ(LastError(), Config::noPermissionAction);
    EXPECT_TRUE(contact->Address.isEmpty());
    EXPECT_FALSE(contact->toPost);
    // contactid is filled by a successful save only, so an empty value tells the caller that
    // nothing was stored.
    EXPECT_TRUE(card->contactid().isEmpty());
    Grant(PermissionTypes::UpdateContact);
    // The same card is saved again without retyping: a refusal keeps the typed address.
    EXPECT_TRUE(RunTask(card->CheckContactData(true)));
    EXPECT_EQ(contact->Address, QStringLiteral("ailleurs"));
}

// Both rounds share the contact and the ticket. "No" has to come first, since the ticket is
// expected to have a discount of 0 after it; a "yes" before it would already have left 7 there.
TEST_F(ContactCardTest, FromTheOrderScreenAChangedDiscountAsksWhetherTheTicketTakesIt)
{
    auto contact = AddContact("c-t", "CT6", "Remisé");
    auto ticket = CashRegisterReceiptHeader::Create(true);
    FakeContactScreen screen(ticket);
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        dialogs->shown.clear();
        auto card = Card(contact, &screen);
        EXPECT_FALSE(card->Editable()); // read-only until the modify button
        card->modify();
        // An address alone asks nothing.
        card->SetAddress(answer ? QStringLiteral("a") : QStringLiteral("b"));
        ASSERT_TRUE(RunTask(card->CheckContactData(true)));
        EXPECT_TRUE(dialogs->shown.empty());
        card = Card(contact, &screen);
        card->modify();
        card->SetInvoiceDiscount(answer ? QStringLiteral("7") : QStringLiteral("5"));
        // The answer is queued before the save, because RunTask waits for the whole save, question
        // included.
        dialogs->Answer(answer ? ContentDialogResult::Primary : ContentDialogResult::Secondary);
        ASSERT_TRUE(RunTask(card->CheckContactData(true)));
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0]->confirmation.content,
                  QStringLiteral("Souhaitez-vous appliquer ces changements sur le ticket en cours ?"));
        // The contact goes onto the ticket whatever the answer; only the discount depends on it.
        EXPECT_TRUE(ticket->Contact == contact);
        // The discount goes onto the ticket only when the answer is yes.
        EXPECT_EQ(ticket->Discount().DiscountValue, answer ? 7.0 : 0.0);
        EXPECT_EQ(screen.calls.last(), QStringLiteral("SetReceipt"));
    }
}

// Typed text and stored text are compared without regard to case, accents, hyphens or spaces.
// "JEAN-PIERRE DUPRE" thus meets first name "Jean Pierre" with surname "dupré", and
// "06-12-34-56-78" meets "06 12 34 56 78".
TEST_F(ContactCardTest, TheDuplicateCheckComparesBothSidesNormalised)
{
    auto person = AddContact("d1", "CT10", "", "Jean Pierre", "dupré");
    auto company = AddContact("d2", "CT11", "Dupré-Jean", "", "");
    auto phones = AddContact("d3", "CT12", "Téléphones");
    db->Write([&] {
        phones->MobilePhoneNo = QStringLiteral("06 12 34 56 78");
        phones->EMail = QStringLiteral("Jean-Marc@Exemple.fr");
        phones->RegistrationNumber = QStringLiteral("123 456 789 00012");
    });
    AddContact("d4", "", "Sans numéro");
    // The last argument blocks the contact; the search must pass over it even though the name is
    // identical.
    AddContact("d5", "CT13", "Bloqué SA", "", "", true);
    struct Case {
        const char* typed;
        // entity is the number of the card being edited, which is left out of the search so that a
        // contact is not reported as its own duplicate.
        DoublonFields field;
        const char* entity;
        const char* found; // the contact number, empty: none
    };
    const Case cases[] = {
        {"JEAN-PIERRE DUPRE", DoublonFields::name, "", "CT10"},
        {"dupre jean", DoublonFields::name, "", "CT11"},
        {"06-12-34-56-78", DoublonFields::mobilePhoneNo, "", "CT12"},
        {"0612345678", DoublonFields::mobilePhoneNo, "", "CT12"},
        {"jean-marc@exemple.fr", DoublonFields::email, "", "CT12"},
        {"12345678900012", DoublonFields::registrationNumber, "", "CT12"},
        {"*", DoublonFields::email, "", ""},
        {"*", DoublonFields::name, "", ""},
        {"?ean-marc@exemple.fr", DoublonFields::email, "", ""},
        {"Sans numéro", DoublonFields::name, "", ""},    // no number yet, like the new card
        {"Bloqué SA", DoublonFields::name, "", ""},      // blocked
        {"Téléphones", DoublonFields::name, "CT12", ""}, // its own card
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto found = ContactDuplicates::Find(*db, QString::fromUtf8(c.entity), QString::fromUtf8(c.typed),
                                                   c.field);
        // No result is turned into an empty string, so one comparison serves both the rows with a
        // match and those without.
        EXPECT_EQ(found ? found->No : QString(), QString::fromUtf8(c.found));
    }
}

// The names are typed in lower case and without the accent, so the match relies on the normalised
// comparison. Accepting opens the existing contact and abandons the new card, which must leave no
// record.
TEST_F(ContactCardTest, AReportedDuplicateOpensTheExistingCardOnYes)
{
    auto existing = AddContact("d1", "CT10", "", "Jean", "Dupré");
    auto card = Card();
    card->SetSalutationIndex(kPerson);
    card->SetFirstName(QStringLiteral("jean"));
    card->SetSurname(QStringLiteral("dupre"));
    dialogs->Answer(ContentDialogResult::Primary);
    // The call returns before the search and the question are over, so the test waits for the
    // navigation that ends them.
    card->fieldLostFocus(QStringLiteral("person"));
    ASSERT_TRUE(WaitUntil([&] { return !navigation->calls.isEmpty(); }));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0]->confirmation.title, QStringLiteral("Contact existant trouvé"));
    EXPECT_EQ(
        dialogs->shown[0]->confirmation.content,
        QStringLiteral("Le contact CT10 Jean Dupré existe déjà avec ce nom : \nJean Dupré \n\nVoulez-vous modifier "
                       "le contact existant ?"));
    EXPECT_EQ(navigation->calls, QStringList{"NavigateTo:ContactCreationPage"});
    // The card page reads this parameter as ContactCardParams; another type would open a blank
    // card instead of the contact.
    EXPECT_EQ(std::any_cast<ContactCardParams>(navigation->lastParameter).contact, existing);
    EXPECT_EQ(db->Find<Contact>(card->NewContactId()), nullptr);
}

// The header counts what is stored, not the rows on screen, and drops the number when nothing is
// stored.
TEST_F(ContactCardTest, TheNotesHeaderCountsTheStoredNotes)
{
    Grant(PermissionTypes::CreateContactNote);
    auto contact = AddContact("n1", "CT20", "Notée");
    auto record = std::make_shared<ContactNotes>();
    record->Id = contact->Id;
    // Each entry is an id, a text and a pending action. The note awaiting deletion is left out,
    // while the one awaiting creation counts although it has no id yet: three entries give "Notes
    // (2)" and two rows.
    record->Notes = ContactNotes::NotesText({{"a", "un", ""}, {"b", "deux", "delete"}, {"", "trois", "create"}});
    db->Write([&] { db->Add(record); });
    auto card = Card(contact);
    RunTask(card->LoadNotes());
    EXPECT_EQ(notesRead, std::vector<QString>{contact->Id});
    EXPECT_EQ(card->NotesHeader(), QStringLiteral("Notes (2)"));
    ASSERT_EQ(card->Notes().rowCount(), 2);
    // A note still marked "create" shows as an existing one.
    EXPECT_FALSE(card->Notes().Notes()[1].NewNote());
    // An unsaved note adds a third row but leaves the header at 2.
    card->newNote();
    EXPECT_EQ(card->Notes().rowCount(), 3);
    EXPECT_EQ(card->NotesHeader(), QStringLiteral("Notes (2)"));
    db->Write([&] { db->Remove(record); });
    card->reloadNotes();
    ASSERT_TRUE(WaitUntil([&] { return card->NotesHeader() == QStringLiteral("Notes"); }));
}

// A new contact has no record yet, so its notes are kept under the key from NewContactId, the one
// the contact would take if saved. Cancelling must remove them, or they would stay in the store
// without a contact.
TEST_F(ContactCardTest, NotesOfANewCardWaitUnderItsKeyAndGoWithACancel)
{
    Grant(PermissionTypes::CreateContactNote);
    auto card = Card();
    card->newNote();
    card->setNoteContent(0, QStringLiteral("appeler lundi"));
    notesSaveFails = true; // the till's own save: merged locally
    card->saveNote(0);
    ASSERT_TRUE(WaitUntil([&] { return db->Find<ContactNotes>(card->NewContactId()) != nullptr; }));
    // The send was tried once before the note was kept locally.
    EXPECT_EQ(notesSent.size(), 1u);
    EXPECT_EQ(card->NotesHeader(), QStringLiteral("Notes (1)"));
    card->cancel();
    EXPECT_EQ(db->Find<ContactNotes>(card->NewContactId()), nullptr);
    EXPECT_EQ(navigation->calls, QStringList{"NavigateTo:CustomersList"});
}

// On leaving the card, the local notes are dropped when the server has them and kept, marked for
// sending, when the save failed. Losing that distinction would either lose a note or keep an
// outdated copy.
TEST_F(ContactCardTest, LeavingTheCardKeepsTheNotesWhoseSaveFailed)
{
    Grant(PermissionTypes::CreateContactNote);
    auto contact = AddContact("n2", "CT21", "Connue");
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        notesSaveFails = fails;
        noteErrors.clear();
        auto card = Card(contact);
        RunTask(card->LoadNotes());
        card->newNote();
        card->setNoteContent(0, QStringLiteral("note"));
        card->saveNote(0);
        ASSERT_TRUE(WaitUntil([&] { return !notesSent.empty(); }));
        // Emptied so that the wait in the next round is not satisfied by this round's note.
        notesSent.clear();
        if (!fails) {
            // A saved note: the server's copy, read again next time.
            auto record = std::make_shared<ContactNotes>();
            record->Id = contact->Id;
            record->Notes = ContactNotes::NotesText({{"id1", "note", ""}});
            db->Write([&] { db->AddOrUpdate(record); });
        }
        // Closing the card triggers the clean-up under test; the store is looked at only
        // afterwards.
        card.reset();
        const auto kept = db->Find<ContactNotes>(contact->Id);
        EXPECT_EQ(kept != nullptr, fails);
        EXPECT_EQ(noteErrors.size(), fails ? 1 : 0);
        if (kept) {
            EXPECT_TRUE(kept->ToPost);
        }
    }
}

// The right is checked before the network: the first attempt gives the permission error, the
// second the network notice. Neither removes the row nor sends anything.
TEST_F(ContactCardTest, NoteChangesNeedTheRightAndTheNetwork)
{
    auto contact = AddContact("n3", "CT22", "Réseau");
    auto record = std::make_shared<ContactNotes>();
    record->Id = contact->Id;
    record->Notes = ContactNotes::NotesText({{"a", "un", ""}});
    db->Write([&] { db->Add(record); });
    auto card = Card(contact);
    RunTask(card->LoadNotes());
    card->deleteNote(0);
    EXPECT_EQ(LastError(), Config::noPermissionAction);
    Grant(PermissionTypes::DeleteContactNote);
    network = false;
    card->deleteNote(0);
    EXPECT_EQ(LastNotice(), Config::noNetworkConnection);
    EXPECT_EQ(card->Notes().rowCount(), 1);
    EXPECT_TRUE(notesSent.empty());
    network = true;
    // The row disappears at once while the sending finishes later, hence the wait before notesSent
    // is read.
    card->deleteNote(0);
    EXPECT_EQ(card->Notes().rowCount(), 0);
    ASSERT_TRUE(WaitUntil([&] { return !notesSent.empty(); }));
    EXPECT_EQ(notesSent[0][0].Action, QStringLiteral("delete"));
}

// Changing between person and company clears the names of the layout being left, so a hidden field
// can't be saved with the contact.
TEST_F(ContactCardTest, TheSalutationAndTheCountryChooseTheLayout)
{
    auto card = Card();
    EXPECT_TRUE(card->IsAPerson()); // the blank salutation
    card->SetSalutationIndex(kPerson);
    card->SetFirstName(QStringLiteral("Jean"));
    card->SetSurname(QStringLiteral("Durand"));
    EXPECT_TRUE(card->PersonOnlyVisible());
    card->SetSalutationIndex(kCompany);
    EXPECT_TRUE(card->FirstName().isEmpty());
    EXPECT_TRUE(card->Surname().isEmpty());
    EXPECT_FALSE(card->IsAPerson());
    EXPECT_TRUE(card->RegistrationNumberVisible()); // no country
    // Belgium brings up the VAT number; France, like no country at all, brings up the registration
    // number.
    card->SetCountryIndex(int(card->Countries().indexOf("Belgique")));
    EXPECT_TRUE(card->VatRegistrationVisible());
    card->SetCountryIndex(int(card->Countries().indexOf("France")));
    EXPECT_TRUE(card->RegistrationNumberVisible());
    card->SetName(QStringLiteral("ACME"));
    card->SetSalutationIndex(kPerson);
    EXPECT_TRUE(card->Name().isEmpty());
}

// 75001 belongs to two cities here, so it appears once among the codes and twice among the cities.
TEST_F(ContactCardTest, PostCodesSuggestEachCodeOnceAndACodeOfSeveralCitiesLeavesTheCityToChoose)
{
    auto card = Card();
    QSignalSpy focus(card.get(), &ContactCreationPage::cityFocusRequested);
    card->postCodeEdited(QStringLiteral("7500"));
    EXPECT_EQ(card->PostCodeSuggestions(), (QStringList{"75001", "75002"}));
    // Index 0 is 75001. With two cities to choose from, the card leaves the city empty and asks
    // the view to move the focus there.
    card->postCodeSuggestionChosen(0);
    EXPECT_TRUE(card->City().isEmpty());
    EXPECT_EQ(focus.count(), 1);
    card->cityFocused();
    EXPECT_EQ(card->CitySuggestions(), (QStringList{"75001 Paris", "75001 Paris 1er"}));
    // Index 1 is "75001 Paris 1er". Only the city's name goes into the field, without the code,
    // and the country is filled in too.
    card->citySuggestionChosen(1);
    EXPECT_EQ(card->City(), QStringLiteral("Paris 1er"));
    EXPECT_EQ(card->Countries().value(card->CountryIndex()), QStringLiteral("France"));
    card->postCodeEdited(QStringLiteral("6900"));
    // This code has a single city, which is filled in directly.
    card->postCodeSuggestionChosen(0);
    EXPECT_EQ(card->City(), QStringLiteral("Lyon"));
}

// An error in the date blocks confirming, and going back to the empty mask lifts it. Confirming is
// possible here with no salutation or name, as those are checked only by CheckContactData.
TEST_F(ContactCardTest, TheBirthDateIsCheckedWhileTyped)
{
    auto card = Card();
    card->SetBirthDate(QStringLiteral("31/02/19"));
    EXPECT_TRUE(card->BirthDateError());
    EXPECT_FALSE(card->ConfirmEnabled());
    card->SetBirthDate(QStringLiteral("  /  /    "));
    EXPECT_FALSE(card->BirthDateError());
    card->SetBirthDate(QStringLiteral("14/07/1989"));
    EXPECT_TRUE(card->ConfirmEnabled());
}

// The quote action depends on a right, the two links on the contact's numbers: neither a blank
// card nor a contact without a number offers the contact link.
TEST_F(ContactCardTest, TheActionsFollowTheRightsAndTheNumbers)
{
    auto unnumbered = AddContact("a1", "", "Nouveau");
    auto customer = AddContact("a2", "CT30", "Client");
    // The slash is there to test the encoding of the link: "CL/30" must come out as CL%2F30,
    // between doubled quotes written %27%27.
    db->Write([&] { customer->CustomerNo = QStringLiteral("CL/30"); });
    EXPECT_FALSE(Card()->QuoteVisibility());
    Grant(PermissionTypes::CreateQuote);
    EXPECT_TRUE(Card()->QuoteVisibility());
    auto blank = Card();
    EXPECT_FALSE(blank->OpenInBCContactVisibility());
    EXPECT_FALSE(blank->OpenInBCCustomerVisibility());
    EXPECT_FALSE(Card(unnumbered)->OpenInBCContactVisibility());
    auto card = Card(customer);
    EXPECT_TRUE(card->OpenInBCContactVisibility());
    EXPECT_TRUE(card->OpenInBCCustomerVisibility());

    // A contact edited and not yet sent is synchronised before its link opens.
    Grant(PermissionTypes::UpdateContact);
    card->SetAddress(QStringLiteral("modifiée"));
    card->openCustomerInBC();
    ASSERT_TRUE(WaitUntil([&] { return !ctx.launcher->urls.empty(); }));
    // One push shows that the edited contact was sent before the link was opened, so the page
    // shows the new address.
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(ctx.launcher->urls[0].toString(QUrl::FullyEncoded),
              QStringLiteral("https://bc.example.com/customer?filter=No%20eq%20%27%27CL%2F30%27%27"));
}

// The ticket given to the order screen must also be the current ticket, as the same object. When a
// closing is due, a new document is refused with a notice and nothing opens.
TEST_F(ContactCardTest, ANewTicketForTheContactOpensTheOrderScreen)
{
    auto contact = AddContact("t1", "CT40", "Acheteur");
    auto card = Card(contact);
    card->newTicket();
    ASSERT_TRUE(WaitUntil([&] { return !navigation->calls.isEmpty(); }));
    EXPECT_EQ(navigation->calls, QStringList{"OpenOrderWithTicket"});
    EXPECT_EQ(navigation->lastDocument->Contact(), contact);
    EXPECT_EQ(CashRegisterReceiptHeader::CurrentTicket(), navigation->lastDocument);
    RequireClosing();
    // Cleared so that the last check sees only what newQuote does.
    navigation->calls.clear();
    card->newQuote();
    EXPECT_EQ(LastNotice(), Config::ClosingMandatory);
    EXPECT_TRUE(navigation->calls.isEmpty());
}

// The block is shown for both contacts. The first has no customer number, so no account is read
// and the placeholders stand; the second is linked to the account CL50 through its CustomerNo.
TEST_F(ContactCardTest, TheLoyaltyBlockShowsPlaceholdersWithoutAnAccount)
{
    db->Write([&] {
        auto setup = std::make_shared<LoyaltySetup>();
        db->Add(setup);
        auto account = std::make_shared<LoyaltyCustomer>();
        account->no = QStringLiteral("CL50");
        account->loyaltyPoints = 12.5;
        account->membershipLevelCode = QStringLiteral("OR");
        // The year 1 stands for no expiry, so the card shows "_" for it even when the account
        // exists.
        account->membershipExpirationDate = QStringLiteral("0001-01-01");
        db->Add(account);
    });
    auto plain = AddContact("l1", "CT50", "Sans compte");
    auto card = Card(plain);
    RunTask(card->Loaded());
    ASSERT_TRUE(WaitUntil([&] { return card->LoyaltyVisible(); }));
    EXPECT_EQ(card->LoyaltyPoints(), QStringLiteral("0"));
    EXPECT_EQ(card->LoyaltyLevel(), QStringLiteral("_"));
    EXPECT_EQ(card->LoyaltyProgram(), QStringLiteral("_"));
    EXPECT_EQ(card->LoyaltyExpiry(), QStringLiteral("_"));
    EXPECT_TRUE(loyaltyReads.empty());

    auto member = AddContact("l2", "CT51", "Membre");
    db->Write([&] { member->CustomerNo = QStringLiteral("CL50"); });
    card = Card(member);
    RunTask(card->Loaded());
    ASSERT_TRUE(WaitUntil([&] { return card->LoyaltyVisible(); }));
    EXPECT_EQ(loyaltyReads, std::vector<QString>{"CL50"});
    EXPECT_EQ(card->LoyaltyPoints(), QStringLiteral("12,5"));
    EXPECT_EQ(card->LoyaltyLevel(), QStringLiteral("OR"));
    EXPECT_EQ(card->LoyaltyExpiry(), QStringLiteral("_"));
}

// The save is suspended on the question when its card is destroyed. Once resumed, it must notice
// this before touching the card, and end with false although the answer was yes.
TEST_F(ContactCardTest, ACardLeftDuringTheTicketQuestionWritesNothing)
{
    auto contact = AddContact("q1", "CT60", "Partie");
    auto ticket = CashRegisterReceiptHeader::Create(true);
    FakeContactScreen screen(ticket);
    auto card = Card(contact, &screen);
    card->modify();
    card->SetInvoiceDiscount(QStringLiteral("9"));
    // The task is kept instead of run to its end, so the test can act while the question is open.
    auto saving = card->CheckContactData(true);
    ASSERT_TRUE(WaitUntil([&] { return !dialogs->shown.empty(); }));
    card.reset(); // the salesperson went elsewhere while the question is up
    dialogs->shown[0]->Close(ContentDialogResult::Primary);
    EXPECT_FALSE(RunTask(std::move(saving)));
    EXPECT_DOUBLE_EQ(contact->DefaultInvoiceDiscount, 0);
    EXPECT_FALSE(contact->toPost);
    EXPECT_FALSE(ticket->Contact == contact);
}
