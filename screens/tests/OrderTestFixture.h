/*
 * Puts an order screen view model over a seeded store and replaces what surrounds it with
 * recording or scripted objects. The OrderTest constructor registers the services, writes the
 * register and its data, then creates the ticket and makes it current. Open builds the view model
 * on that ticket or on a given document, and panes made through the registered ReceiptPaneMaker
 * are kept in a list that Pane reads. A test then drives the screen with Press and Type, and reads
 * the outcome from the ticket, the key titles, or the pane's selection and logged refreshes.
 */
#pragma once
// The order screen over a real store: a selected register with a key layout, a salesperson, a
// few items with references, a ticket; a small receipt pane that shows the ticket's lines; the
// scripted dialog layer, keypad and timers.

#include "ActionServices.h"
#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "Contact.h"
#include "FakeDialogHost.h"
#include "FakeNavigation.h"
#include "IReceipt.h"
#include "Item.h"
#include "MainPage.h"
#include "OrderAction.h"
#include "OrderActionsPage.h"
#include "OrderPageVM.h"
#include "RegisterComments.h"
#include "SalesFakes.h"
#include "SalesPerson.h"
#include "ScreenServices.h"
#include "StoreTestFixture.h"
#include "TestSupport.h"

#include <QObject>
#include <QStringList>

#include <deque>

// A receipt pane that lists the document's lines as texts ("description × quantity").
class FakePane : public QObject, public IReceiptPage {
    Q_OBJECT
    Q_PROPERTY(QStringList lineTexts READ LineTexts NOTIFY linesChanged)
    Q_PROPERTY(int selectedIndex READ SelectedIndex NOTIFY linesChanged)
public:
    FakePane(std::shared_ptr<IReceipt> document, IOrderPage* order) : document_(std::move(document)), order_(order) {}
    std::shared_ptr<IReceipt> receipt() const override { return document_; }
    IOrderPage* OrderPage() const override { return order_; }
    int SelectedIndex() const override { return selected; }
    void SetSelectedIndex(int index) override
    {
        selected = index;
        Q_EMIT linesChanged();
    }
    std::shared_ptr<IReceiptLine> SelectedLine() const override
    {
        const auto lines = document_->SalesLines();
        // The size is cast to int so that -1 is compared as a signed number. With no selection, or
        // with an index left behind by a list that has become shorter, the answer is null, so
        // callers must check it.
        return selected >= 0 && selected < int(lines.size()) ? lines[std::size_t(selected)] : nullptr;
    }
    int LineCount() const override { return int(document_->SalesLines().size()); }
    // Recomputes the amounts, logs the request, then chooses the selection. When both an item
    // number and a unit are given, a matching line overrides the index passed in, and since the
    // loop does not stop at the first hit the last match wins: with item 1000 in PCS at rows 0 and
    // 2, a request for index 0 selects row 2.
    void UpdateTicket(int selectedIndex, const QString& itemNo, const QString& uom) override
    {
        document_->UpdateAmounts();
        // Logged ahead of the search below, so the entry keeps the index the caller sent and not
        // the one finally selected.
        refreshes.push_back({selectedIndex, itemNo, uom});
        const auto lines = document_->SalesLines();
        if (!itemNo.isEmpty() && !uom.isEmpty())
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (lines[i]->Item() && lines[i]->Item()->No == itemNo && lines[i]->Unit_of_Measure_Code() == uom)
                    selectedIndex = int(i);
        // An index outside the list, such as -1, leaves the former selection as it was.
        if (selectedIndex >= 0 && selectedIndex < int(lines.size())) selected = selectedIndex;
        Q_EMIT linesChanged();
    }
    void OpenContactList() override {}
    void OpenContactCard() override {}
    // Reads the document afresh on each call. A line with an item shows the item's description and
    // one without shows its own, so one unit of item 1000 gives "Café serré × 1".
    QStringList LineTexts() const
    {
        QStringList texts;
        for (const auto& line : document_->SalesLines())
            texts << QStringLiteral("%1 × %2")
                         .arg(line->Item() ? line->Item()->Description : line->Description())
                         .arg(line->Quantity());
        return texts;
    }

    struct Refresh {
        int selectedIndex;
        QString itemNo, uom;
    };
    // The UpdateTicket calls in the order they came, for tests that check what the screen asked
    // for.
    std::vector<Refresh> refreshes;
    // -1 stands for no selected line.
    int selected = -1;

Q_SIGNALS:
    void linesChanged();
    void keyEnablingChanged(bool commentRelatedKeysEnabled, bool addSubtotalKeyEnabled);

private:
    std::shared_ptr<IReceipt> document_;
    // Not owned: the order screen has to outlive any use of this pointer.
    IOrderPage* order_;
};

// The key layout of the tests: a 4 × 3 grid with an item key, a comment key, a category of
// drinks holding a sub-category, and a wide key at column 2, row 1, two columns wide.
inline const char* kLayout = R"({
    "code": "CAISSE", "columns": 4, "rows": 3,
    "root": [
        {"type": "addItem", "description": "Café", "left": 0, "top": 0, "backgroundColor": "#6B3E26",
         "fontColor": "#FFFFFF", "fontSize": 18, "parameters": {"itemNo": "1000"}},
        {"type": "addComment", "description": "Commentaire", "left": 1, "top": 0},
        {"type": "nop", "description": "Boissons", "left": 2, "top": 0, "children": [
            {"type": "addItem", "description": "Coca-Cola 33 cl", "left": 0, "top": 0, "parameters": {"itemNo": "2000"}},
            {"type": "nop", "description": "Sodas", "left": 1, "top": 0, "children": [
                {"type": "addItem", "description": "Limonade", "left": 0, "top": 0, "parameters": {"itemNo": "3000"}}]}]},
        {"type": "setLineQuantity", "description": "Quantité", "left": 2, "top": 1, "width": 2}
    ]})";

// The setup runs in the constructor and not in SetUp, so a derived fixture already finds the
// store, the services and the ticket ready in its own constructor.
class OrderTest : public StoreTest {
protected:
    OrderTest()
    {
        // The clock starts at 10:00 on 2 March 2026, and the factory kept here is what lets Type
        // move time forward by hand.
        timers = ctx.UseManualTime(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        ctx->Provide<IDialogHost>(dialogs);
        ctx->Provide<INumericKeypad>(keypad);
        ctx->Provide<INavigation>(navigation);
        // The lambda reads goHome when it is called, so a test can change the flag after
        // construction.
        ctx->Provide(std::make_shared<KeyLayoutPreferences>([this] { return LayoutPreferences{goHome}; }));
        ctx->Provide(std::make_shared<DocumentNotifier>([](const DocumentNotification&) {}));
        ctx->Provide(std::make_shared<DocumentErrorNotifier>([](const QString&) {}));
        ctx->Provide(std::make_shared<ReceiptPaneMaker>(
            [this](std::shared_ptr<IReceipt> document, IOrderPage& order) -> std::shared_ptr<QObject> {
                // The list shares ownership with the screen, so a test can still inspect a pane
                // the screen has let go. The newest one is at the back, where Pane looks.
                auto pane = std::make_shared<FakePane>(std::move(document), &order);
                panes.push_back(pane);
                return pane;
            }));
        // One write covers the whole seeding, because AddItem and AddReference open none of their
        // own. The rows are tied together by codes: the salesperson and the permission both name
        // register C1, and the permission names salesperson S1.
        db->Write([&] {
            reg = std::make_shared<CashRegister>();
            reg->Id = QStringLiteral("r1");
            reg->Code = QStringLiteral("C1");
            reg->defaultContactNo = QStringLiteral("WALKIN");
            reg->IsSelect = true;
            reg->receiptKeyLayout = QString::fromUtf8(kLayout);
            // From here on the member refers to the object handed back by the store, not to the
            // one filled in above.
            reg = db->Add(reg);
            auto walkIn = std::make_shared<Contact>();
            walkIn->Id = QStringLiteral("c-walkin");
            walkIn->No = QStringLiteral("WALKIN");
            db->Add(walkIn);
            auto person = std::make_shared<SalesPerson>();
            person->Id = QStringLiteral("s1");
            person->Code = QStringLiteral("S1");
            person->CashRegisterCode = QStringLiteral("C1");
            person->IsSelected = true;
            db->Add(person);
            // SetLinePrice is the one permission seeded; a test that needs another has to add its
            // own row.
            auto permission = std::make_shared<CashRegisterSalespersonPermission>();
            permission->Id = QStringLiteral("perm-price");
            permission->CashRegisterCode = QStringLiteral("C1");
            permission->Code = QStringLiteral("S1");
            permission->PermissionType = GetDescription(PermissionTypes::SetLinePrice);
            db->Add(permission);
            AddItem("i1", "1000", "Café serré", 1.5);
            AddItem("i2", "2000", "Coca-Cola 33 cl", 2.5, "5449000000996");
            AddItem("i3", "3000", "Limonade artisanale", 3);
            AddItem("i4", "4000", "Coca-Cola Zéro 50 cl", 3.2);
            AddItem("i5", "5000", "Pain sans prix", 0);
            // Must follow the item rows, since the reference looks up i2 in the store. Item 2000
            // can thus be reached by its number, its GTIN or this reference.
            AddReference("ref1", "i2", "2000", "3760001", "PCS");
            for (const char* text : {"Sans glaçon", "À emporter"}) {
                auto comment = std::make_shared<CashRegisterComment>();
                // The text doubles as the key, so two seeded comments must not share the same
                // text.
                comment->Id = QString::fromUtf8(text);
                comment->Comment = QString::fromUtf8(text);
                db->Add(comment);
            }
        });
        ticket = CashRegisterReceiptHeader::Create(true);
        CashRegisterReceiptHeader::SetCurrentTicket(ticket);
    }
    // The flag belongs to Config and outlives the fixture; releasing it here keeps a test that
    // stopped in mid-task from leaving it taken for the next one.
    ~OrderTest() override { Config::taskRunning.Release(); }

    // Call it inside db->Write, as the constructor does. The base unit is fixed at PCS, the unit
    // the seeded reference also uses.
    std::shared_ptr<Item> AddItem(const char* id, const char* no, const char* description, double price,
                                  const char* gtin = "", double inventory = 10)
    {
        auto i = std::make_shared<Item>();
        i->Id = id;
        i->No = no;
        i->Description = QString::fromUtf8(description);
        i->BaseUoM = QStringLiteral("PCS");
        i->UnitPrice = price;
        i->GTIN = QString::fromUtf8(gtin);
        i->Inventory = inventory;
        return db->Add(i);
    }
    void AddReference(const char* id, const char* itemId, const char* itemNo, const char* number, const char* uom)
    {
        auto r = std::make_shared<ItemCrossReference>();
        r->Id = id;
        // The item must already be stored under itemId. The link and RelatedItemId are filled from
        // the same argument, so they name the same item.
        r->Item = db->Find<Item>(QString::fromUtf8(itemId));
        r->RelatedItemId = itemId;
        r->ItemNo = itemNo;
        r->ItemReferenceNo = number;
        r->UnitOfMeasure = uom;
        db->Add(r);
    }
    // Without a document the fixture's ticket is opened. TicketId is taken from the document
    // chosen, so the two parameters cannot disagree. The view model gets the fixture's navigation
    // by reference and must be destroyed before the fixture.
    std::unique_ptr<OrderPageVM> Open(std::shared_ptr<IReceipt> document = nullptr)
    {
        NavigationParams params;
        params.Document = document ? document : ticket;
        params.TicketId = params.Document->Id();
        return std::make_unique<OrderPageVM>(params, *navigation, QUrl());
    }
    // Needs a pane to have been made already, because back() on an empty vector is undefined.
    FakePane& Pane() { return *panes.back(); }
    // The titles of the keys shown.
    static QStringList Titles(const OrderPageVM& page)
    {
        QStringList titles;
        for (const auto& key : page.orderactionspage()->Buttons()) titles << key.Title;
        return titles;
    }
    // Exact title match among the keys now on show; the first one wins on duplicates, and -1 means
    // the title is absent.
    int KeyIndex(const OrderPageVM& page, const QString& title) { return int(Titles(page).indexOf(title)); }
    // The assertion ends this helper but not the calling test, which goes on with the failure
    // recorded and no key pressed.
    void Press(OrderPageVM& page, const QString& title)
    {
        const int index = KeyIndex(page, title);
        ASSERT_GE(index, 0) << title.toStdString();
        RunTask(page.orderactionspage()->Action_Click(index, nullptr));
    }
    // Time advances after every character, the last included: "2000" with the default gap moves
    // the clock by 80 ms. A larger gap imitates slower typing.
    void Type(OrderPageVM& page, const QString& text, int gapMs = 20)
    {
        for (QChar c : text) {
            page.CharacterReceived(c.unicode());
            timers->Advance(gapMs);
        }
    }

    // Member initialisers run after the base fixture's constructor and before this class's
    // constructor body, so the store and the fakes exist by the time they are registered and
    // filled.
    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();
    std::shared_ptr<ManualTimerFactory> timers;
    std::shared_ptr<FakeDialogHost> dialogs = std::make_shared<FakeDialogHost>();
    std::shared_ptr<ScriptedKeypad> keypad = std::make_shared<ScriptedKeypad>();
    std::vector<std::shared_ptr<FakePane>> panes;
    std::shared_ptr<FakeNavigation> navigation = std::make_shared<FakeNavigation>();
    std::shared_ptr<CashRegister> reg;
    std::shared_ptr<CashRegisterReceiptHeader> ticket;
    bool goHome = false;
};
