/*
 * Builds a store, an open ticket and scripted screens on which a single order action can be
 * executed and its effects read back. SetUp registers the fakes in the service context, writes the
 * register, salesperson, rights, items and reasons, then creates the ticket and ties it to the
 * order screen and the receipt pane. A test queues its answers first, in the deques here or in the
 * keypad and dialog host, and then executes the action. Afterwards it inspects the ticket, the
 * recorded calls and the notifications, which accumulate over a test and are told apart by
 * position or count.
 */
#pragma once
// A real store with a selected register, a salesperson signed in with the line rights, two
// items, and scripted stand-ins for what the actions reach of the screens: a receipt pane and an
// order screen, the keypad, the reason list and the dialog layer.

#include "ActionServices.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "DraftReceipt.h"
#include "FakeDialogHost.h"
#include "Item.h"
#include "OrderAction.h"
#include "ReasonCode.h"
#include "SalesFakes.h"
#include "SalesPerson.h"
#include "StoreTestFixture.h"
#include "TestSupport.h"

#include <deque>

class FakeReceiptPane;

class FakeOrderPage : public IOrderPage {
public:
    IReceiptPage* receiptPage() const override { return pane; }
    // Each opening uses up one queued answer. With an empty queue the result is nullopt, the same
    // as a queued nullopt, so only commentDialogs tells whether the dialog was opened at all.
    QCoro::Task<std::optional<QString>> OpenCommentDialog() override
    {
        ++commentDialogs;
        std::optional<QString> answer;
        if (!comments.empty()) {
            answer = comments.front();
            comments.pop_front();
        }
        co_return answer;
    }
    void GoHome() override { calls.push_back("GoHome"); }
    void DisplayItems(std::vector<std::shared_ptr<Item>> items) override
    {
        // The item numbers go into the recorded call, each after a space: items 1000 and 2000 give
        // "DisplayItems 1000 2000", an empty list gives "DisplayItems" alone.
        QString names;
        for (const auto& i : items) names += " " + i->No;
        calls.push_back("DisplayItems" + names);
    }
    void SearchItems() override { calls.push_back("SearchItems"); }
    void ShowPaymentPage() override { calls.push_back("ShowPaymentPage"); }
    // Not owned. The fixture points it at its own pane, and the pane points back, so both must
    // live as long as the test.
    IReceiptPage* pane = nullptr;
    std::deque<std::optional<QString>> comments;
    int commentDialogs = 0;
    std::vector<QString> calls; // the screen operations asked, in order
};

// The line list shows the document's counting lines in LineNo order.
class FakeReceiptPane : public IReceiptPage {
public:
    std::shared_ptr<IReceipt> receipt() const override { return document; }
    IOrderPage* OrderPage() const override { return order; }
    int SelectedIndex() const override { return selected; }
    void SetSelectedIndex(int index) override { selected = index; }
    // The index counts positions in SalesLines(), not line numbers. Comparing as int matters:
    // converted to unsigned, the -1 of "no selection" would become a huge index. Both -1 and an
    // index past the end, as after a deletion, give null.
    std::shared_ptr<IReceiptLine> SelectedLine() const override
    {
        const auto lines = document->SalesLines();
        return selected >= 0 && selected < int(lines.size()) ? lines[std::size_t(selected)] : nullptr;
    }
    int LineCount() const override { return int(document->SalesLines().size()); }
    void OpenContactList() override { calls.push_back("OpenContactList"); }
    void OpenContactCard() override { calls.push_back("OpenContactCard"); }
    // Recomputes the amounts so that a test reads current totals after an action, and keeps the
    // arguments. The given index is recorded only: `selected` stays as it was.
    void UpdateTicket(int selectedIndex, const QString& itemNo, const QString& uom) override
    {
        document->UpdateAmounts();
        refreshes.push_back({selectedIndex, itemNo, uom});
    }
    // Selects the line numbered `lineNo`.
    void Select(int lineNo)
    {
        // The number is looked up and turned into a position, since the two differ. If no line
        // bears it, the former selection stays.
        const auto lines = document->SalesLines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i]->LineNo() == lineNo) selected = int(i);
    }

    struct Refresh {
        int selectedIndex;
        QString itemNo, uom;
    };
    // Must be set before the lines are asked for: SelectedLine, LineCount and UpdateTicket use it
    // without a null check.
    std::shared_ptr<IReceipt> document;
    IOrderPage* order = nullptr;
    int selected = -1;
    std::vector<Refresh> refreshes;
    std::vector<QString> calls;
};

// The main window's navigation: what was asked, in order.
class RecordingNavigation : public IMainNavigation {
public:
    void GoToHomePage() override { calls.push_back("GoToHomePage"); }
    void GoToContactListPage() override { calls.push_back("GoToContactListPage"); }
    void GoToItemListPage() override { calls.push_back("GoToItemListPage"); }
    void DisplayReceiptsList() override { calls.push_back("DisplayReceiptsList"); }
    void DisplayDraftReceiptsList() override { calls.push_back("DisplayDraftReceiptsList"); }
    void OpenOrderWithTicket(std::shared_ptr<IReceipt> document) override
    {
        calls.push_back("OpenOrderWithTicket");
        opened.push_back(std::move(document));
    }
    std::vector<QString> calls;
    // Holding the documents keeps them alive, so a test can examine one after the action that
    // opened it has ended.
    std::vector<std::shared_ptr<IReceipt>> opened;
};

class ActionTest : public StoreTest {
protected:
    void SetUp() override
    {
        ctx->Provide<IDialogHost>(dialogs);
        ctx->Provide<INumericKeypad>(keypad);
        ctx->Provide<IMainNavigation>(navigation);
        // The predicate reads the member at each call, so a test may change `online` after SetUp
        // and the next action sees it. The layout preference below works the same way with
        // `goHome`.
        ctx->Provide(std::make_shared<NetworkAvailability>([this] { return online; }));
        ctx->Provide(std::make_shared<KeyLayoutPreferences>([this] { return LayoutPreferences{goHome}; }));
        ctx->Provide(std::make_shared<DocumentNotifier>([](const DocumentNotification&) {}));
        // Error messages end up in `errors`; the plain document notifications above are dropped.
        ctx->Provide(std::make_shared<DocumentErrorNotifier>([this](const QString& m) { errors.push_back(m); }));
        ctx->Provide(std::make_shared<ReasonCode::ListPicker>(
            [this](QString title, std::vector<ReasonCode::Choice> rows,
                   std::optional<ReasonCode::Choice> preselected) -> QCoro::Task<std::optional<ReasonCode::Choice>> {
                // Titles accumulate over the calls, while rows and preselection keep the last call
                // only. An empty `picks` queue answers nullopt, that is, no reason chosen.
                pickerTitles.push_back(title);
                pickerRows = rows;
                pickerPreselected = preselected;
                std::optional<ReasonCode::Choice> answer;
                if (!picks.empty()) {
                    answer = picks.front();
                    picks.pop_front();
                }
                co_return answer;
            }));
        db->Write([&] {
            reg = std::make_shared<CashRegister>();
            reg->Id = QStringLiteral("r1");
            reg->Code = QStringLiteral("C1");
            reg->defaultContactNo = QStringLiteral("WALKIN");
            reg->IsSelect = true;
            // The object returned by Add is the one kept, because tests later change the
            // register's settings through `reg` inside write blocks.
            reg = db->Add(reg);
            auto walkIn = std::make_shared<Contact>();
            walkIn->Id = QStringLiteral("c-walkin");
            walkIn->No = QStringLiteral("WALKIN");
            db->Add(walkIn);
            auto person = std::make_shared<SalesPerson>();
            person->Id = QStringLiteral("s1");
            person->Code = QStringLiteral("S1");
            // C1 and S1 must agree between the register, this person and the permissions that
            // Grant stores, as they are tied together by code and not by id.
            person->CashRegisterCode = QStringLiteral("C1");
            person->IsSelected = true;
            db->Add(person);
            for (auto right :
                 {PermissionTypes::SetLineDiscount, PermissionTypes::SetLinePrice, PermissionTypes::CreateReturn})
                Grant(right);
            // The prices 10 and 4 are what the expected totals in the tests are worked out from.
            item = AddItem("i1", "1000", 10);
            other = AddItem("i2", "2000", 4);
            for (const char* code : {"GESTE", "FIDELE"}) {
                auto reason = std::make_shared<ReasonCode>();
                reason->Code = code;
                reason->Description = QStringLiteral("Motif ") + code;
                db->Add(reason);
            }
        });
        ticket = CashRegisterReceiptHeader::Create(true);
        // The current ticket and the pane's document are the same object, so an action sees the
        // same lines whichever way it reaches the ticket.
        CashRegisterReceiptHeader::SetCurrentTicket(ticket);
        pane.document = ticket;
        pane.order = &order;
        order.pane = &pane;
    }

    // Adds to the store without opening a write block, so the caller must be inside db->Write.
    // SetUp calls it within its own block.
    void Grant(PermissionTypes right)
    {
        auto permission = std::make_shared<CashRegisterSalespersonPermission>();
        permission->Id = NewGuid();
        permission->CashRegisterCode = QStringLiteral("C1");
        permission->Code = QStringLiteral("S1");
        permission->PermissionType = GetDescription(right);
        db->Add(permission);
    }
    void Revoke(PermissionTypes right)
    {
        using P = CashRegisterSalespersonPermission;
        // Opens its own write block, unlike Grant, and removes the permission by its type alone,
        // whatever register or salesperson it belongs to.
        db->Write([&] { db->All<P>().Where(Store::Field(&P::PermissionType) == GetDescription(right)).Remove(); });
    }
    std::shared_ptr<Item> AddItem(const char* id, const char* no, double price)
    {
        // Like Grant, this counts on a write block opened by the caller. The stored object is
        // returned so that it can be sold or changed later.
        auto i = std::make_shared<Item>();
        i->Id = id;
        i->No = no;
        i->Description = QStringLiteral("Article ") + no;
        i->BaseUoM = QStringLiteral("PCS");
        i->UnitPrice = price;
        return db->Add(i);
    }
    // Adds `quantity` of `article` to the ticket and recomputes it.
    void Sell(const std::shared_ptr<Item>& article, double quantity)
    {
        // A negative quantity gives a return: -2 of the item at 10 makes a total of -20. The
        // recomputation comes after the line is added, otherwise the total would still lack it.
        CashRegisterReceiptHeader::AddItem(ticket.get(), article, quantity, QString(), nullptr);
        ticket->UpdateAmounts();
    }
    // Runs `action` as phase two does, with the pane.
    OrderActionBehaviours Run(OrderAction& action) { return RunTask(action.Execute(&order, &pane)); }
    // Takes a position, not a line number; at() throws on a position past the end, which fails the
    // test instead of reading a wrong line.
    std::shared_ptr<IReceiptLine> Line(int index) const { return ticket->SalesLines().at(std::size_t(index)); }
    std::vector<int> LineNumbers() const
    {
        std::vector<int> numbers;
        for (const auto& line : ticket->SalesLines()) numbers.push_back(line->LineNo());
        return numbers;
    }
    // The texts of the notifications shown.
    std::vector<QString> Notices() const
    {
        std::vector<QString> texts;
        for (const auto& n : dialogs->notifications) texts.push_back(n.notification->Content());
        return texts;
    }

    // Initialised when the fixture is constructed, after its StoreTest base and before SetUp runs,
    // so SetUp can already write to it.
    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();
    std::shared_ptr<FakeDialogHost> dialogs = std::make_shared<FakeDialogHost>();
    std::shared_ptr<ScriptedKeypad> keypad = std::make_shared<ScriptedKeypad>();
    std::shared_ptr<RecordingNavigation> navigation = std::make_shared<RecordingNavigation>();
    bool online = true;
    std::shared_ptr<CashRegister> reg;
    std::shared_ptr<Item> item, other;
    std::shared_ptr<CashRegisterReceiptHeader> ticket;
    FakeOrderPage order;
    FakeReceiptPane pane;
    std::vector<QString> errors;
    std::vector<QString> pickerTitles;
    std::vector<ReasonCode::Choice> pickerRows;
    std::optional<ReasonCode::Choice> pickerPreselected;
    std::deque<std::optional<ReasonCode::Choice>> picks;
    bool goHome = false;
};
