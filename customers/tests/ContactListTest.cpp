// The customer lists: the word search in the store, the row pick of both pages, the first
// column and the link column, the create button's gates.
#include "CustomerFixture.h"

#include "ContactPages.h"
#include "Navigation.h"

namespace {

// A tap on a cell, and what it starts.
void Tap(ContactListPageVM& list, int row, int shownColumn)
{
    list.cellClicked(row, shownColumn);
    QCoreApplication::processEvents();
}

QStringList Nos(const ContactListPageVM& list)
{
    QStringList nos;
    for (int i = 0; i < list.Rows().Count(); ++i) nos << list.Rows().At(i)->No;
    return nos;
}

} // namespace

class ContactListTest : public CustomerTest {
protected:
    ContactListTest()
    {
        durand = AddContact("c1", "CT1", "", "Jean", "Durand");
        db->Write([&] {
            durand->PostCode = QStringLiteral("75011");
            durand->PhoneNo = QStringLiteral("01 42 00 00 00");
        });
        auto dupont = AddContact("c2", "CT2", "Dupont SARL");
        db->Write([&] {
            dupont->City = QStringLiteral("Lyon");
            dupont->CustomFieldsData = QStringLiteral("VIP fidèle");
        });
        auto other = AddContact("c3", "CT3", "", "Marie", "Durandal");
        db->Write([&] { other->City = QStringLiteral("Nantes"); });
        AddContact("c4", "CT4", "Durand Bloqué", "", "", true);
    }
    std::shared_ptr<Contact> durand;
};

TEST_F(ContactListTest, EveryWordIsFoundInOneOfTheFieldsAndBlockedContactsNeverShow)
{
    struct Case {
        const char* search;
        QStringList nos;
    };
    // Order: Name, then Surname, then FirstName (empty names first).
    const Case cases[] = {
        {"", {"CT1", "CT3", "COMPTOIR", "CT2"}},
        {"   ", {"CT1", "CT3", "COMPTOIR", "CT2"}},
        {"DUR 75", {"CT1"}},        // surname start in another case AND post code digits
        {"dur 00", {"CT1"}},        // the digits in the phone
        {"randa", {"CT3"}},         // inside the surname
        {"fidèle", {"CT2"}},        // the custom field values
        {"durand bloqué", {}},      // blocked
        {"durand nantes", {"CT3"}}, // only the contact with both words
    };
    auto list = List();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        list->SetSearchString(QString::fromUtf8(c.search));
        EXPECT_EQ(Nos(*list), c.nos);
        EXPECT_EQ(list->NoDataVisibility(), c.nos.isEmpty());
    }
}

TEST_F(ContactListTest, TheDirectorySearchesOnlyAfterTheTypingPauses)
{
    auto list = List();
    list->searchTextEdited(QStringLiteral("d"));
    timers->Advance(200);
    list->searchTextEdited(QStringLiteral("dupont"));
    timers->Advance(349);
    EXPECT_EQ(list->ContactCount(), 4);
    timers->Advance(1);
    EXPECT_EQ(Nos(*list), QStringList{"CT2"});
}

TEST_F(ContactListTest, TheFirstColumnOnlyClearsTheSelectionAndTheLinkColumnOpensTheContact)
{
    auto list = List();
    list->SetSearchString(QStringLiteral("Durand"));
    // The link column (shown first) selects nothing and opens the contact in the web client.
    Tap(*list, 0, 0);
    EXPECT_EQ(list->SelectedRow(), -1);
    ASSERT_EQ(ctx.launcher->urls.size(), 1u);
    EXPECT_EQ(ctx.launcher->urls[0].toString(QUrl::FullyEncoded),
              QStringLiteral("https://bc.example.com/card?filter=No%20eq%20%27%27CT1%27%27"));
    EXPECT_TRUE(navigation->calls.isEmpty());

    // Another column moved to the first place: picking it only clears the selection.
    list->Grid()->SetDisplayIndex(2, 0);
    Tap(*list, 0, 0);
    EXPECT_EQ(list->SelectedRow(), -1);
    EXPECT_TRUE(navigation->calls.isEmpty());
    EXPECT_EQ(ctx.launcher->urls.size(), 1u);

    Tap(*list, 0, 3);
    EXPECT_EQ(navigation->calls, QStringList{"NavigateTo:ContactCreationPage"});
    const auto params = std::any_cast<ContactCardParams>(navigation->lastParameter);
    EXPECT_EQ(params.contact, durand);
}

TEST_F(ContactListTest, TheRegistersWalkInCustomerOpensNoCard)
{
    auto list = List();
    list->SetSearchString(QStringLiteral("comptoir"));
    ASSERT_EQ(list->ContactCount(), 1);
    Tap(*list, 0, 2);
    EXPECT_TRUE(navigation->calls.isEmpty());
}

TEST_F(ContactListTest, TheCreateButtonChecksTheClosingThenTheRight)
{
    auto list = List();
    list->createContact();
    EXPECT_EQ(LastError(), Config::noPermissionAction);
    EXPECT_TRUE(navigation->calls.isEmpty());
    Grant(PermissionTypes::CreateContact);
    list->createContact();
    EXPECT_EQ(navigation->calls, QStringList{"NavigateTo:ContactCreationPage"});
    RequireClosing();
    list->createContact();
    EXPECT_EQ(LastNotice(), Config::ClosingMandatory);
    EXPECT_EQ(navigation->calls.size(), 1);
}

TEST_F(ContactListTest, APickInTheSearchResultsPutsTheContactOnTheTicket)
{
    auto ticket = CashRegisterReceiptHeader::Create(true);
    FakeContactScreen screen(ticket);
    auto list = List(&screen);
    list->NavigatedTo();
    EXPECT_EQ(screen.calls, (QStringList{"SetSearchHolder:Recherche contacts", "SearchClicked"}));
    list->DisplayContacts(QStringLiteral("durand jean"));
    ASSERT_EQ(list->ContactCount(), 1);
    Tap(*list, 0, 4);
    EXPECT_TRUE(ticket->Contact == durand);
    EXPECT_EQ(screen.pane.updates, std::vector<int>{-1});
    // Nobody listens to the ticket's contact change here: the last key category comes back.
    EXPECT_TRUE(screen.calls.contains("OpenLastCategory"));
    EXPECT_TRUE(navigation->calls.isEmpty());
}

TEST_F(ContactListTest, EachCustomFieldHasAColumn)
{
    db->Write([&] {
        durand->CustomFieldsPayload = QStringLiteral(
            R"([{"name":"carte","caption":"Carte","value":"F-1"},{"name":"vip","caption":"VIP","value":"oui"}])");
    });
    auto list = List();
    list->SetSearchString(QStringLiteral("jean"));
    const auto& grid = *list->Grid();
    ASSERT_EQ(grid.ColumnCount(), 12);
    EXPECT_EQ(grid.Column(10).header, QStringLiteral("Carte"));
    EXPECT_EQ(grid.Column(11).header, QStringLiteral("VIP"));
    EXPECT_EQ(grid.data(grid.index(0, 11), Qt::DisplayRole).toString(), QStringLiteral("oui"));
}
