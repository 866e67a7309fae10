/*
 * Sets up what the customer list and card view models need to run without a real order screen,
 * dialogs or clock. CustomerTest registers fakes and lookup functions in the service context,
 * writes the reference rows, then hands out pages through List and Card. What a page does is read
 * back from the fakes or from the store. FakeContactScreen stands in for the order screen and logs
 * the calls it gets, in order. The lookups read the fixture's members when called, so a test can
 * change them after building a page. Pages hold raw pointers and references into the fixture, so
 * they must be destroyed before it.
 */
#pragma once
// A store with a selected register "C1" (walk-in customer "COMPTOIR", link templates), a signed-in
// salesperson "S1" whose rights a test chooses, salutations (blank, "M." person, "STE" company),
// countries FR and BE, post codes, two price groups, and a few contacts; fakes of the dialogs,
// the navigation, the launcher and the clipboard; scripted notes and synchronisation.

#include "AmountEngine.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "Contact.h"
#include "ContactCreationPage.h"
#include "ContactListPageVM.h"
#include "ContactNotes.h"
#include "FakeDialogHost.h"
#include "FakeNavigation.h"
#include "PostingSetup.h"
#include "ReferenceTables.h"
#include "SalesFakes.h"
#include "SalesPerson.h"
#include "StoreServices.h"
#include "StoreTestFixture.h"
#include "TestSupport.h"
#include "TicketServices.h"

#include <QLocale>

#include <memory>
#include <vector>

// The order screen as the customer pages see it, with a real ticket in its pane.
class FakeContactScreen : public QObject, public IContactOrderScreen, public IOrderPage {
public:
    // Keeps only the index given to UpdateTicket and drops both texts. ContactListTest expects a
    // single -1 here after a contact is put on the ticket.
    class Pane : public StubReceiptPage {
    public:
        std::shared_ptr<IReceipt> receipt() const override { return document; }
        IOrderPage* OrderPage() const override { return order; }
        void UpdateTicket(int index, const QString&, const QString&) override { updates.push_back(index); }
        std::shared_ptr<IReceipt> document;
        IOrderPage* order = nullptr;
        std::vector<int> updates;
    };

    // The pane gets a raw pointer back to this object, so code that starts from the pane reaches
    // the same screen through OrderPage().
    explicit FakeContactScreen(std::shared_ptr<IReceipt> document)
    {
        pane.document = std::move(document);
        pane.order = this;
    }
    // ---- IContactOrderScreen ----
    QObject* ScreenObject() override { return this; }
    // The interface asks for a const getter that returns a pane callers can change, hence the
    // cast. It is valid because the screen objects themselves are not created const.
    IReceiptPage* ContactReceiptPage() const override { return const_cast<Pane*>(&pane); }
    void SetReceipt(std::shared_ptr<IReceipt> document) override
    {
        calls << QStringLiteral("SetReceipt");
        pane.document = std::move(document);
    }
    void OpenLastCategory() override { calls << QStringLiteral("OpenLastCategory"); }
    void SetSearchHolder(const QString& text) override { calls << QStringLiteral("SetSearchHolder:") + text; }
    void SearchClicked() override { calls << QStringLiteral("SearchClicked"); }
    // Displays nothing: the address and the view model are kept so that a test can inspect them or
    // load them in a real window. The shared pointer held here keeps the view model alive as long
    // as the screen.
    void ShowCustomerPage(QUrl url, std::shared_ptr<QObject> viewModel, bool contactResults) override
    {
        calls << (contactResults ? QStringLiteral("ShowContactList") : QStringLiteral("ShowCard"));
        shownUrl = std::move(url);
        shown = std::move(viewModel);
    }
    // ---- IOrderPage ----
    IReceiptPage* receiptPage() const override { return const_cast<Pane*>(&pane); }
    // Finishes at once without a text, so a caller awaiting the dialog goes straight on.
    QCoro::Task<std::optional<QString>> OpenCommentDialog() override { co_return std::nullopt; }
    void GoHome() override {}
    void DisplayItems(std::vector<std::shared_ptr<Item>>) override {}
    void SearchItems() override {}
    void ShowPaymentPage() override {}

    Pane pane;
    QStringList calls;
    QUrl shownUrl;
    std::shared_ptr<QObject> shown;
};

class CustomerTest : public StoreTest {
protected:
    CustomerTest()
    {
        // The default locale belongs to the whole process, which is why the destructor sets the C
        // locale again for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        // Tests move this clock with timers->Advance. The date in RequireClosing is chosen against
        // this one, so the two must change together.
        timers = ctx.UseManualTime(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        ctx->Provide<IDialogHost>(dialogs);
        ctx->Provide<INavigation>(navigation);
        ctx->Provide(std::make_shared<DocumentNotifier>([](const DocumentNotification&) {}));
        ctx->Provide(std::make_shared<DocumentErrorNotifier>([](const QString&) {}));
        ctx->Provide(
            std::make_shared<SignedInSalesperson>([] { return std::optional<QString>(QStringLiteral("S1")); }));
        ctx->Provide(std::make_shared<ContactNotes::ErrorSink>([this](const QString& m) { noteErrors << m; }));
        // The member is still null at this point. The function captures the fixture and reads
        // person when called, after the write below has filled it.
        ctx->Provide(std::make_shared<ConnectedSalesPerson>([this] { return person; }));
        ctx->Provide(std::make_shared<StoreHandle>([this] { return db; }));
        // One write covers all the reference rows: AddSalutation, AddCountry and AddPostCode do
        // not open a write themselves and must be called inside one.
        db->Write([&] {
            reg = std::make_shared<CashRegister>();
            reg->Id = QStringLiteral("r1");
            reg->Code = QStringLiteral("C1");
            // Must stay equal to the No of walkIn below; ContactListTest relies on the match when
            // it checks that this contact opens no card.
            reg->defaultContactNo = QStringLiteral("COMPTOIR");
            reg->IsSelect = true;
            // The placeholder gives way to the number between doubled quotes: for CT1 the filter
            // becomes No eq ''CT1'', which is sent as No%20eq%20%27%27CT1%27%27.
            reg->contactCardUrl = QStringLiteral("https://bc.example.com/card?filter=No eq __CONTACT_NO__");
            reg->customerCardUrl = QStringLiteral("https://bc.example.com/customer?filter=No eq __CUSTOMER_NO__");
            // The result of Add replaces the local object, so tests work on the register the store
            // handed back; person and AddContact follow the same pattern.
            reg = db->Add(reg);
            person = std::make_shared<SalesPerson>();
            person->Id = QStringLiteral("s1");
            person->Code = QStringLiteral("S1");
            person->CashRegisterCode = QStringLiteral("C1");
            person->IsSelected = true;
            person = db->Add(person);
            AddSalutation("0", "", "", "");
            AddSalutation("s-m", "M.", "Monsieur", "Person");
            AddSalutation("s-ste", "STE", "Société", "Company");
            AddCountry("FR", "France");
            AddCountry("BE", "Belgique");
            AddPostCode("75001", "Paris", "FR");
            AddPostCode("75001", "Paris 1er", "FR");
            AddPostCode("75002", "Paris", "FR");
            AddPostCode("69001", "Lyon", "FR");
        });
        // Stands after the block because AddContact opens its own write.
        walkIn = AddContact("c-walkin", "COMPTOIR", "Client comptoir");
    }
    ~CustomerTest() override
    {
        QLocale::setDefault(QLocale::c());
        // This state is in Config and not in the fixture, so a test that left it taken would
        // otherwise affect the next one.
        Config::taskRunning.Release();
    }

    void AddSalutation(const char* id, const char* code, const char* description, const char* type)
    {
        auto s = std::make_shared<Salutation>();
        s->Id = id;
        s->Code = code;
        s->Description = QString::fromUtf8(description);
        s->CustomerType = type;
        db->Add(s);
    }
    void AddCountry(const char* code, const char* name)
    {
        auto c = std::make_shared<CountryRegion>();
        c->Id = QStringLiteral("country-") + code;
        c->Code = code;
        c->Name = name;
        db->Add(c);
    }
    void AddPostCode(const char* code, const char* city, const char* country)
    {
        auto p = std::make_shared<PostCode>();
        // Neither the code nor the city can serve as the key: 75001 is stored for two cities, and
        // Paris under two codes.
        p->Id = NewGuid();
        p->Code = code;
        p->City = QString::fromUtf8(city);
        p->CountryRegionCode = country;
        db->Add(p);
    }
    // Adds the right for register C1 and salesperson S1, the pair created in the constructor. It
    // opens its own write and can be called midway through a test, on a list that is already
    // built.
    void Grant(PermissionTypes right)
    {
        auto permission = std::make_shared<CashRegisterSalespersonPermission>();
        permission->Id = NewGuid();
        permission->CashRegisterCode = QStringLiteral("C1");
        permission->Code = QStringLiteral("S1");
        permission->PermissionType = GetDescription(right);
        db->Write([&] { db->Add(permission); });
    }
    std::shared_ptr<Contact> AddContact(const char* id, const char* no, const char* name, const char* firstName = "",
                                        const char* surname = "", bool blocked = false)
    {
        auto c = std::make_shared<Contact>();
        c->Id = id;
        c->No = no;
        c->Name = QString::fromUtf8(name);
        c->FirstName = QString::fromUtf8(firstName);
        c->Surname = QString::fromUtf8(surname);
        // A contact with a name is filed as a company and one without as a person: "Dupont SARL"
        // gets STE, Jean Durand with the name "" gets M. The name is dereferenced here, so pass ""
        // and not null.
        c->SalutationCode = QString::fromUtf8(*name ? "STE" : "M.");
        c->Blocked = blocked;
        db->Write([&] { c = db->Add(c); });
        return c;
    }
    // Opening a register yesterday: it must be closed first.
    void RequireClosing()
    {
        // The opening is 26 hours before the fixture's starting time, 2026-03-02 at 10:00, and no
        // closing entry is added with it.
        auto entry = std::make_shared<CashRegisterEntries>();
        entry->Id = NewGuid();
        entry->Cash_Register_Code = QStringLiteral("C1");
        entry->EntryType = QStringLiteral("Opening");
        entry->Posting_Date = QStringLiteral("2026-03-01");
        entry->Posting_Time = QStringLiteral("08:00:00");
        db->Write([&] { db->Add(entry); });
    }

    // The functions capture the fixture, so changes to person, network or notesSaveFails reach a
    // card that is already built. The coroutines have no suspension point: each has done its work
    // when the call returns.
    ContactCardServices Services_()
    {
        ContactCardServices s;
        s.navigation = navigation.get();
        s.launcher = ctx.launcher.get();
        s.clipboard = ctx.clipboard.get();
        s.db = db;
        s.connectedPerson = [this] { return person; };
        s.networkAvailable = [this] { return network; };
        // Reports success without storing anything, so the notes a card shows must already be in
        // the store.
        s.readNotes = [this](QString id) -> QCoro::Task<bool> {
            notesRead.push_back(id);
            co_return true;
        };
        // The notes are recorded before the outcome is chosen, so notesSent also holds the
        // attempts that fail. The failing branch merges the notes locally and reports the error
        // before it returns false.
        s.updateNotes = [this](std::vector<Note> notes, QString id) -> QCoro::Task<bool> {
            notesSent.push_back(notes);
            if (notesSaveFails) {
                ContactNotes::MergeLocally(notes, id);
                ContactNotes::ShowError(QStringLiteral("échec"));
                co_return false;
            }
            co_return true;
        };
        s.pushSync = [this]() -> QCoro::Task<bool> {
            ++pushes;
            co_return true;
        };
        s.readLoyalty = [this](QString no) -> QCoro::Task<void> {
            loyaltyReads.push_back(no);
            co_return;
        };
        s.questionnaireReader = [](QString) -> QCoro::Task<BaseResult> { co_return BaseResult{true, QString()}; };
        return s;
    }
    // Without a contact the card is for a new one. Without a screen it gets empty navigation
    // parameters, as when it is opened outside an order.
    std::unique_ptr<ContactCreationPage> Card(std::shared_ptr<Contact> contact = nullptr,
                                              FakeContactScreen* screen = nullptr)
    {
        ContactCardParams params{std::move(contact),
                                 screen ? ContactNavigationParams::Of(*screen) : ContactNavigationParams{}};
        return std::make_unique<ContactCreationPage>(Services_(), params);
    }
    // The screen decides what a pick does: with one, the contact goes on its ticket; without one,
    // the list acts as the directory and opens the card.
    std::unique_ptr<ContactListPageVM> List(FakeContactScreen* screen = nullptr)
    {
        return std::make_unique<ContactListPageVM>(
            *navigation, *ctx.launcher, db, [this] { return person; },
            screen ? ContactNavigationParams::Of(*screen) : ContactNavigationParams{});
    }
    // The text of the newest notification of the main banner, empty when none was shown.
    QString LastNotice() const
    {
        // Notifications of other banners are passed over, so a newer one elsewhere does not hide
        // the last main notice.
        for (auto it = dialogs->notifications.rbegin(); it != dialogs->notifications.rend(); ++it)
            if (it->banner == NotificationBanner::Main) return it->notification->Content();
        return {};
    }
    // The simple text of the newest detailed error, empty when none.
    QString LastError() const
    {
        // Dialogs without an error are passed over in the same way.
        for (auto it = dialogs->shown.rbegin(); it != dialogs->shown.rend(); ++it)
            if ((*it)->error) return (*it)->error->SimpleMessage();
        return {};
    }

    // Initialised after the StoreTest base and before the constructor body, which writes to it
    // straight away.
    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();
    std::shared_ptr<ManualTimerFactory> timers;
    std::shared_ptr<FakeDialogHost> dialogs = std::make_shared<FakeDialogHost>();
    std::shared_ptr<FakeNavigation> navigation = std::make_shared<FakeNavigation>();
    std::shared_ptr<CashRegister> reg;
    std::shared_ptr<SalesPerson> person;
    std::shared_ptr<Contact> walkIn;
    bool network = true;
    bool notesSaveFails = false;
    std::vector<QString> notesRead;
    std::vector<std::vector<Note>> notesSent;
    QStringList noteErrors;
    int pushes = 0;
    std::vector<QString> loyaltyReads;
};
