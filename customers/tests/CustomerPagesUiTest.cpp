// The customer pages on the offscreen platform, driven through their objectNames: the contact
// search results put the tapped contact on the ticket, the directory opens a card, the card is
// filled and confirmed; pictures of the lists and of each tab of the card at three sizes.
#include "CustomerFixture.h"

#include "ContactPages.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// Replaces the fake dialogs with the QML host and adds a real window. Notices therefore reach
// host, and tests read them with ShownNotification; LastNotice and LastError look at the fake,
// which is no longer the registered dialog host.
class CustomerPagesUiTest : public CustomerTest {
protected:
    CustomerPagesUiTest()
    {
        ctx->Provide<QmlDialogHost>(host);
        // Takes the place of the fake the base constructor registered under this interface, so it
        // has to come after that constructor.
        ctx->Provide<IDialogHost>(host);
        // Must precede Load, so that QML modules kept in the resources are found when the window's
        // imports are resolved.
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
        // Stays null when the file does not load or its root is not a window, hence the check at
        // the start of each test.
        window = qobject_cast<QQuickWindow*>(
            qml.Load(QUrl::fromLocalFile(TILL_CUSTOMERS_TEST_QML_DIR "/PageWindow.qml")));
        durand = AddContact("c1", "CT1", "", "Jean", "Durand");
        db->Write([&] {
            durand->PostCode = QStringLiteral("75011");
            durand->City = QStringLiteral("Paris");
            durand->PhoneNo = QStringLiteral("01 42 00 00 00");
            durand->EMail = QStringLiteral("jean.durand@exemple.fr");
            durand->CustomerNo = QStringLiteral("CL1");
            // The caption labels the field and the value is what the tabs test later expects on
            // the clipboard.
            durand->CustomFieldsPayload = QStringLiteral(
                R"([{"name":"carte","caption":"Carte fidélité","value":"F-0042"}])");
        });
        AddContact("c2", "CT2", "Boulangerie Dupont SARL");
    }
    // Withdraws the host from the context while it still exists: the members are destroyed after
    // this body.
    ~CustomerPagesUiTest() override { ctx->Provide<IDialogHost>(nullptr); }

    // Waits until the page's grid has laid out the view model's `rows` rows.
    void WaitForGridRows(int rows)
    {
        // The table is looked up again at each try, since the page may still be loading when the
        // wait starts.
        WaitUntil([&] {
            QQuickItem* table = FindVisibleItem(window, QStringLiteral("gridTable"));
            return table && table->property("rows").toInt() == rows;
        });
    }

    // The page shown with its view model, which outlives the page.
    template <class T>
    T* Show(const QUrl& url, std::unique_ptr<T> owned)
    {
        // The pointer is taken before the move empties owned. The shared pointer in pages then
        // owns the view model until the fixture goes.
        T* viewModel = owned.get();
        pages.push_back(std::shared_ptr<QObject>(std::move(owned)));
        // A raw pointer cannot match unique_ptr<T>, so this call goes to the overload below and
        // does not recurse.
        Show(url, static_cast<QObject*>(viewModel));
        return viewModel;
    }
    // Takes no ownership: the caller must keep the view model alive as long as the window. Returns
    // once the loaded page is visible and has a width, because clicks need items that are laid
    // out. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    QQuickItem* Show(const QUrl& url, QObject* viewModel)
    {
        // Parameters of a function written in QML arrive as QVariant, so both arguments are
        // wrapped to match its signature.
        QMetaObject::invokeMethod(window, "showPage", Q_ARG(QVariant, QVariant(url)),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject*>(viewModel)));
        QQuickItem* loader = FindItem(window, QStringLiteral("pageLoader"));
        EXPECT_NE(loader, nullptr);
        EXPECT_TRUE(WaitUntil([&] {
            auto* page = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
            return page && page->isVisible() && page->width() > 0;
        }));
        return window->contentItem();
    }
    void Save(const char* name)
    {
        qml.SavePictures(window, QStringLiteral(TILL_CUSTOMERS_TEST_OUTPUT_DIR), QString::fromLatin1(name));
    }
    // The click gives the box the focus, since the keys are sent to the window. Existing text is
    // not cleared first. Characters must be in Latin-1, as toLatin1 turns others into 0. A failed
    // ASSERT leaves this function only, not the calling test.
    void Type(const char* field, const QString& text)
    {
        QQuickItem* box = FindVisibleItem(window, QString::fromLatin1(field));
        ASSERT_NE(box, nullptr) << field;
        ASSERT_TRUE(Click(box));
        for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
    }

    // Members are destroyed in reverse order: qml goes first, then the view models in pages, then
    // the host. The navigation and the store, which the view models use, belong to the base class
    // and go later still.
    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    std::vector<std::shared_ptr<QObject>> pages; // outlive the window
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
    std::shared_ptr<Contact> durand;
};

} // namespace

TEST_F(CustomerPagesUiTest, ATappedContactOfTheSearchResultsGoesOnTheTicket)
{
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    auto ticket = CashRegisterReceiptHeader::Create(true);
    auto owner = std::make_shared<FakeContactScreen>(ticket);
    // The screen owns the list's view model through shown, so keeping the screen in pages keeps
    // both alive until the window is gone.
    pages.push_back(owner);
    FakeContactScreen& screen = *owner;
    // The fake only records the page it is asked to show; the test then loads that same address
    // and view model in the window.
    ContactPages::ShowContactList(screen);
    ASSERT_EQ(screen.shownUrl, ContactPages::ContactListPageUrl());
    auto* list = qobject_cast<ContactListPageVM*>(screen.shown.get());
    ASSERT_NE(list, nullptr);
    Show(screen.shownUrl, list);
    Save("contact-results");
    // Searches at once, without the typing pause, so no timer has to be advanced. Of the three
    // contacts, only CT1 matches.
    list->DisplayContacts(QStringLiteral("durand"));
    WaitForGridRows(list->ContactCount());
    // The name column of the first row.
    ASSERT_TRUE(Click(WaitForItem(window, QStringLiteral("cell_0_4"))));
    EXPECT_TRUE(ticket->Contact == durand);
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(CustomerPagesUiTest, TheDirectoryOpensTheCardOfATappedRow)
{
    ASSERT_NE(window, nullptr);
    auto* list = Show(ContactPages::CustomersListUrl(), List());
    Save("customers-list");
    Type("SearchBox", QStringLiteral("dupont"));
    // The typing pause is exactly 350 ms: ContactListTest shows that the search has not run at
    // 349. The clock is manual, so without this line the list would keep all its contacts.
    timers->Advance(350);
    WaitUntil([&] { return list->ContactCount() == 1; });
    // The wait above discards its result; this check is what reports a wrong count.
    EXPECT_EQ(list->ContactCount(), 1);
    WaitForGridRows(list->ContactCount());
    // Column 2 and not 0: a tap on the first column shown only clears the selection and would not
    // open the card.
    ASSERT_TRUE(Click(WaitForItem(window, QStringLiteral("cell_0_2"))));
    EXPECT_EQ(navigation->calls, QStringList{"NavigateTo:ContactCreationPage"});
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(CustomerPagesUiTest, ACardIsFilledAndConfirmed)
{
    ASSERT_NE(window, nullptr);
    Grant(PermissionTypes::CreateContact);
    auto* card = Show(ContactPages::ContactCreationPageUrl(), Card());
    card->SetSalutationIndex(1); // "Monsieur"
    QQuickItem* salutation = WaitForItem(window, QStringLiteral("SalutationComboBox"));
    ASSERT_NE(salutation, nullptr);
    // The index was set on the view model; waiting for the combo box to follow proves that the
    // binding works.
    ASSERT_TRUE(WaitUntil([&] { return salutation->property("currentIndex").toInt() == 1; }));
    Type("FirstNameTextBox", QStringLiteral("Paul"));
    Type("SurnameTextBox", QStringLiteral("Martin"));
    // The hyphen alone gets the number refused, with the notice about letters, although it
    // contains none. "06 12" with a space is accepted below.
    Type("PhoneNoTextBox", QStringLiteral("06-12"));
    ASSERT_TRUE(Click(FindVisibleItem(window, QStringLiteral("ConfirmButton"))));
    ASSERT_TRUE(WaitUntil([&] { return host->ShownNotification(NotificationBanner::Main) != nullptr; }));
    EXPECT_EQ(host->ShownNotification(NotificationBanner::Main)->Content(),
              QStringLiteral("Le n° de téléphone fixe ne doit pas contenir de lettre"));
    Save("card-new");
    QQuickItem* phone = FindVisibleItem(window, QStringLiteral("PhoneNoTextBox"));
    ASSERT_TRUE(Click(phone));
    // Emptied through the view model, then awaited in the box, because Type would add the new
    // number to the refused one.
    card->SetPhoneNo(QString());
    ASSERT_TRUE(WaitUntil([&] { return phone->property("text").toString().isEmpty(); }));
    Type("PhoneNoTextBox", QStringLiteral("06 12"));
    ASSERT_TRUE(Click(FindVisibleItem(window, QStringLiteral("ConfirmButton"))));
    // A navigation is the sign that the card was accepted; only then is the contact looked up in
    // the store.
    ASSERT_TRUE(WaitUntil([&] { return !navigation->calls.isEmpty(); }));
    const auto stored = db->Find<Contact>(card->NewContactId());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->FirstName, QStringLiteral("Paul"));
    EXPECT_EQ(stored->Surname, QStringLiteral("Martin"));
    EXPECT_EQ(stored->PhoneNo, QStringLiteral("06 12"));
}

TEST_F(CustomerPagesUiTest, TheTabsOfAKnownContact)
{
    ASSERT_NE(window, nullptr);
    auto record = std::make_shared<ContactNotes>();
    // The record shares the contact's Id, which is how the card finds it. The fake readNotes adds
    // nothing, so the "2" in the tab title comes from these two notes.
    record->Id = durand->Id;
    record->Notes = ContactNotes::NotesText(
        {{"a", "Préfère être appelé le matin", ""}, {"b", "Client depuis 2019", ""}});
    db->Write([&] { db->Add(record); });
    auto* card = Show(ContactPages::ContactCreationPageUrl(), Card(durand));
    (void)card;
    QQuickItem* notesTab = WaitForItem(window, QStringLiteral("tabNotes"));
    ASSERT_NE(notesTab, nullptr);
    WaitUntil([&] { return notesTab->property("text").toString() == QStringLiteral("Notes (2)"); });
    WaitForItem(window, QStringLiteral("customFieldValue0"));
    EXPECT_EQ(FindVisibleItem(window, QStringLiteral("tabNotes"))->property("text").toString(),
              QStringLiteral("Notes (2)"));
    EXPECT_NE(FindVisibleItem(window, QStringLiteral("btnOpenContactInBC")), nullptr);
    EXPECT_NE(FindVisibleItem(window, QStringLiteral("customFieldValue0")), nullptr);
    Save("card-form");
    window->resize(1920, 1080); // the custom fields in sight
    // A resize takes effect later, and the click needs the field's final position.
    ASSERT_TRUE(WaitUntil([&] { return window->contentItem()->width() == 1920; }));
    ASSERT_TRUE(Click(FindVisibleItem(window, QStringLiteral("customFieldValue0"))));
    EXPECT_EQ(ctx.clipboard->Text(), QStringLiteral("F-0042"));
    ASSERT_TRUE(Click(FindVisibleItem(window, QStringLiteral("tabNotes"))));
    // The buttons are numbered from 0, so this one belongs to the second note and shows that both
    // rows were built.
    WaitForItem(window, QStringLiteral("btnDeleteNote1"));
    EXPECT_NE(FindVisibleItem(window, QStringLiteral("btnDeleteNote1")), nullptr);
    Save("card-notes");
    ASSERT_TRUE(Click(FindVisibleItem(window, QStringLiteral("tabQuestionnaire"))));
    WaitForItem(window, QStringLiteral("QuestionnaireTab"));
    Save("card-questionnaire");
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
