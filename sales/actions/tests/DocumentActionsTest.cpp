// The document actions on a real store: the invoice discount's bounds, rights and threshold,
// the group and dimension pickers, the payment, a new document and a quote made a ticket.
#include "DocumentActions.h"
#include "ActionTestFixture.h"
#include "ActionTexts.h"
#include "Config.h"
#include "Dimension.h"
#include "DraftReceiptSync.h"
#include "LayoutNumbers.h"
#include "ListDialogVM.h"
#include "PostingSetup.h"
#include "ReferenceTables.h"

namespace {

// The list dialog as it was shown.
struct ShownList {
    QString title;
    // Parallel lists: entry n of one belongs to entry n of the other.
    std::vector<QString> codes, descriptions;
    int selectedIndex = -1;
};

// Adds to the common fixture the invoice discount right, the three kinds of group, and a way to
// answer a list dialog while an action is waiting for it.
class DocumentActionsTest : public ActionTest {
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        db->Write([&] { Grant(PermissionTypes::SetReceiptDiscount); });
        db->Write([&] {
            // The register names its allowed groups in one text, separated by bars. The store
            // below holds one VAT group and one price group more than that, UE and AUTRE, so that
            // a group that merely exists can be told from one that is allowed.
            reg->vatBusinessPostingGroups = "NATIONAL|EXPORT";
            reg->customerPriceGroups = "DETAIL|GROS";
            reg->customerDiscountGroups = "FIDELE";
            for (const char* group : {"NATIONAL", "EXPORT", "UE"}) {
                auto setup = std::make_shared<VATPostingSetup>();
                setup->Id = NewGuid();
                setup->VatBusPostingGroup = group;
                db->Add(setup);
            }
            for (const char* code : {"DETAIL", "GROS", "AUTRE"}) {
                auto g = std::make_shared<CustomerPriceGroup>();
                g->Id = NewGuid();
                g->Code = code;
                g->Description = QStringLiteral("Prix ") + code;
                db->Add(g);
            }
            auto d = std::make_shared<CustomerDiscountGroup>();
            d->Id = NewGuid();
            d->Code = "FIDELE";
            d->Description = "Clients fidèles";
            db->Add(d);
        });
    }

    // Runs `action` with the pane; the list dialog it opens picks the entry at `pick` (none:
    // closed without a choice). What the list showed goes into `lists`.
    OrderActionBehaviours RunPicking(OrderAction& action, std::optional<int> pick)
    {
        // A QCoro task starts at once and runs up to its first real wait, so the dialog is already
        // in `shown` when the loop below looks for it.
        auto task = action.Execute(&order, &pane);
        for (const auto& dialog : dialogs->shown) {
            auto* vm = qobject_cast<ListDialogVM*>(dialog->request.viewModel.get());
            // `shown` also holds dialogs of other kinds and those closed by earlier runs; only a
            // list that is still open belongs to this action.
            if (!vm || !dialog->IsOpen()) continue;
            // Read before the pick is made, so selectedIndex is the entry the action had
            // preselected and not the one chosen here.
            ShownList shown{vm->DialogTitle(), {}, {}, vm->SelectedIndex()};
            const auto* model = static_cast<CodeDescListModel*>(vm->CodeDescList());
            for (const auto& row : model->Rows()) {
                shown.codes.push_back(row.code);
                shown.descriptions.push_back(row.description);
            }
            lists.push_back(shown);
            // The pick must come before Close: closing lets the waiting action go on, and it would
            // then read the old selection.
            if (pick) vm->pick(*pick);
            dialog->Close(pick ? ContentDialogResult::Primary : ContentDialogResult::None);
        }
        return RunTask(std::move(task));
    }
    std::vector<QString> Confirmations() const
    {
        std::vector<QString> texts;
        // List dialogs have no confirmation text and error dialogs carry `error`, so both are left
        // out. The texts accumulate over the whole test.
        for (const auto& d : dialogs->shown)
            if (!d->error && !d->confirmation.content.isEmpty()) texts.push_back(d->confirmation.content);
        return texts;
    }
    IReceipt& Doc() const { return *ticket; }
    std::vector<ShownList> lists;
};

} // namespace

// Runs one keypad entry per case on a ticket of 24.00 and checks the stored discount, the notice
// and the resulting total. Both ends of each range are taken, and the nearest refused values lie
// just outside: 100,5 for the percentage, 24,01 for the amount. Text that is no number sets
// nothing and shows no notice.
TEST_F(DocumentActionsTest, AnInvoiceDiscountStaysWithinItsBounds)
{
    struct Case {
        DiscountTypes type;
        QString typed;
        bool taken;
        const char* notice;
    };
    const Case cases[] = {
        {DiscountTypes::percent, "100", true, nullptr},
        {DiscountTypes::percent, "100,5", false,
         "100,5% n'est pas un pourcentage de remise facture possible. \nLa remise facture doit être comprise entre 0 "
         "et 100%"},
        {DiscountTypes::percent, "-5", false,
         "-5% n'est pas un pourcentage de remise facture possible. \nLa remise facture doit être comprise entre 0 et "
         "100%"},
        {DiscountTypes::amount, "24", true, nullptr}, // the whole document: 2 × 10.00 + 4.00
        {DiscountTypes::amount, "24,01", false,
         "24,01 € n'est pas un montant de remise facture possible. \nLa remise facture doit être comprise entre 0 et "
         "24 €"},
        {DiscountTypes::amount, "-1", false,
         "-1 € n'est pas un montant de remise facture possible. \nLa remise facture doit être comprise entre 0 et 24 "
         "€"},
        {DiscountTypes::amount, "abc", false, nullptr},
    };
    Sell(item, 2);
    Sell(other, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Starts each case without a discount. Otherwise the 100 % taken by the first case would
        // still be there when the refused 100,5 is compared with an empty discount.
        db->Write([&] { ticket->SetDiscount({}); });
        ticket->UpdateAmounts();
        keypad->answers = {c.typed};
        Notices(); // earlier ones
        // Notices are never removed during the test, so the count taken here marks where this
        // case's own begin.
        const auto before = dialogs->notifications.size();
        ActionSetInvoiceDiscount discount(c.type);
        EXPECT_EQ(Run(discount), OrderActionBehaviours::LoopAllowed);
        // The number is read only for the cases that are taken, where the text is known to be one,
        // so the optional is never dereferenced empty. "24" as an amount gives {amount, 24}.
        const Discount expected = c.taken ? Discount{int(c.type), *LayoutNumbers::ReadDecimalNumber(c.typed)}
                                          : Discount{};
        EXPECT_EQ(ticket->Discount(), expected);
        const auto all = Notices();
        const std::vector<QString> fresh(all.begin() + long(before), all.end());
        EXPECT_EQ(fresh, c.notice ? std::vector<QString>{c.notice} : std::vector<QString>{});
        ticket->UpdateAmounts();
        // A discount that is taken brings the total to 0 here, by 100 % or by 24 of 24, and a
        // refused one leaves 24, so the total never leaves that range.
        EXPECT_GE(Doc().TotalAmountInclVAT(), 0);
        EXPECT_LE(Doc().TotalAmountInclVAT(), 24);
    }
    // Each case asks the keypad once, so request numbers follow the table: 0 is the first
    // percentage, 3 the first amount. The plus/minus key is absent because the total is positive.
    EXPECT_EQ(keypad->requests[0].title, "Modifier le % remise facture");
    EXPECT_EQ(keypad->requests[3].title, "Modifier le montant remise facture");
    EXPECT_FALSE(keypad->requests[3].displayplusminus);
}

TEST_F(DocumentActionsTest, ACreditNoteTakesANegativeInvoiceDiscountOnThePlusMinusKey)
{
    // 2 × 10.00 given back makes a total of -20.00, which turns the allowed range of the amount
    // round to negative values.
    Sell(item, -2); // -20.00 to refund
    // One answer for each of the two runs below, in that order.
    keypad->answers = {"-5", "5"};
    ActionSetInvoiceDiscount amount(DiscountTypes::amount);
    Run(amount);
    EXPECT_TRUE(keypad->requests[0].displayplusminus);
    EXPECT_EQ(ticket->Discount(), (Discount{int(DiscountTypes::amount), -5}));
    ticket->UpdateAmounts();
    // -20 - (-5) = -15. The discount has the sign of the total and brings it nearer to 0.
    EXPECT_DOUBLE_EQ(Doc().TotalAmountInclVAT(), -15); // the refund is smaller, not larger
    Run(amount);                                       // +5 would raise the refund
    // With +5 the total would be -20 - 5 = -25, beyond the full refund, so the entry is refused
    // and the earlier -5 stays.
    EXPECT_EQ(ticket->Discount().DiscountValue, -5);
}

// Sets Value on the action, as a layout key does, so no keypad answer is queued. The warning has
// to appear for such a fixed value as well.
TEST_F(DocumentActionsTest, TheInvoiceDiscountThresholdAsksForALayoutValueToo)
{
    // 10 × 10.00 = 100.00, so an amount in euros equals its percentage of the undiscounted total.
    Sell(item, 10);
    db->Write([&] { reg->invDiscWarningThreshold = 10; });
    ActionSetInvoiceDiscount percent(DiscountTypes::percent);
    percent.Value = 10;
    Run(percent);
    EXPECT_TRUE(Confirmations().empty()); // 10 % is not above 10 %
    EXPECT_EQ(ticket->Discount().DiscountValue, 10);

    percent.Value = 10.01;
    // The answer is queued before the run, so the confirmation finds it when it opens.
    dialogs->Answer(ContentDialogResult::None); // "Non"
    Run(percent);
    ASSERT_EQ(Confirmations().size(), 1u);
    EXPECT_EQ(Confirmations()[0],
              "La remise de 10,01% excède la limite de 10% paramétrée sur la caisse.\nVoulez-vous continuer ?");
    // Declining keeps the discount set by the first run; it is neither cleared nor replaced by
    // 10.01.
    EXPECT_EQ(ticket->Discount().DiscountValue, 10);

    // An amount counts against the total before the current discount: 11 of 100.00.
    ticket->UpdateAmounts();
    ActionSetInvoiceDiscount amount(DiscountTypes::amount);
    amount.Value = 11;
    dialogs->Answer(ContentDialogResult::Primary); // "Oui"
    // 11 of 100.00 is 11 %, above the limit of 10, so the question comes up. It names the discount
    // in euros but the limit still in percent.
    Run(amount);
    ASSERT_EQ(Confirmations().size(), 2u);
    EXPECT_EQ(Confirmations()[1],
              "La remise de 11€ excède la limite de 10% paramétrée sur la caisse.\nVoulez-vous continuer ?");
    // Accepting replaces the former 10 % altogether: the document holds one discount, with its
    // type, and the two do not add up.
    EXPECT_EQ(ticket->Discount(), (Discount{int(DiscountTypes::amount), 11}));
}

TEST_F(DocumentActionsTest, TheInvoiceDiscountNeedsItsRight)
{
    Sell(item, 1);
    // Takes back the right that SetUp granted, leaving the line rights in place, so the refusal
    // can only come from the receipt discount right.
    Revoke(PermissionTypes::SetReceiptDiscount);
    ActionSetInvoiceDiscount percent(DiscountTypes::percent);
    percent.Value = 5;
    EXPECT_EQ(Run(percent), OrderActionBehaviours::LoopAllowed);
    // Asserted, not merely expected, because the next lines index this dialog.
    ASSERT_EQ(dialogs->shown.size(), 1u);
    ASSERT_TRUE(dialogs->shown[0]->error);
    EXPECT_EQ(dialogs->shown[0]->error->Title(), "Action non autorisée");
    EXPECT_EQ(ticket->Discount().DiscountValue, 0);
    EXPECT_TRUE(keypad->requests.empty());
    // Without a pane (phase one) nothing is checked nor asked.
    EXPECT_EQ(RunTask(percent.Execute(&order, nullptr)), OrderActionBehaviours::LoopAllowed);
    EXPECT_EQ(dialogs->shown.size(), 1u);
}

// Tries for each kind of group one code that is accepted and one that is not. A refused code must
// leave the field as it was and add exactly one notice.
TEST_F(DocumentActionsTest, AGroupOfTheLayoutMustBeAllowed)
{
    struct Case {
        std::function<std::shared_ptr<OrderAction>(QString)> make;
        QString code;
        std::function<QString()> field;
        const char* notice; // none: taken
    };
    // The three makers return the action through its base class, so that one loop can run them
    // although the member for the code is named differently.
    const auto vat = [](QString code) {
        auto a = std::make_shared<ActionSetVatBusinessPostingGroup>();
        a->PostingGroup = code;
        return a;
    };
    const auto price = [](QString code) {
        auto a = std::make_shared<ActionSetCustomerPriceGroup>();
        a->Code = code;
        return a;
    };
    const auto discount = [](QString code) {
        auto a = std::make_shared<ActionSetCustomerDiscountGroup>();
        a->Code = code;
        return a;
    };
    // Reads the document at the moment of the call, which lets the loop take the value both before
    // and after the run.
    const auto vatField = [this] { return Doc().VatBusinessPostingGroup(); };
    const auto priceField = [this] { return Doc().CustomerPriceGroup(); };
    const auto discountField = [this] { return Doc().CustomerDiscountGroup(); };
    // The order counts: within each pair the accepted code comes first, so the refused one meets a
    // field that is already filled and could be lost. The last case shows that codes are compared
    // with regard to case: "fidele" is not FIDELE.
    const Case cases[] = {
        {vat, "EXPORT", vatField, nullptr},
        {vat, "UE", vatField, "UE n'est pas un code valide pour le groupe compta. marché TVA."},
        {price, "GROS", priceField, nullptr},
        {price, "AUTRE", priceField, "AUTRE n'est pas un code valide pour le groupe de prix client"},
        {discount, "FIDELE", discountField, nullptr},
        {discount, "fidele", discountField, "fidele n'est pas un code valide pour le groupe de remise client."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        const QString before = c.field();
        const auto notices = Notices().size();
        auto action = c.make(c.code);
        // A refusal returns the same behaviour as a success, so the notice and the field are what
        // tell them apart.
        EXPECT_EQ(Run(*action), OrderActionBehaviours::LoopAllowed);
        const auto all = Notices();
        if (c.notice) {
            EXPECT_EQ(c.field(), before);
            ASSERT_EQ(all.size(), notices + 1);
            EXPECT_EQ(all.back(), c.notice);
        } else {
            EXPECT_EQ(c.field(), c.code);
            EXPECT_EQ(all.size(), notices);
        }
    }
}

TEST_F(DocumentActionsTest, ChoosingNoPriceGroupClearsItAndReprices)
{
    Sell(item, 1);
    db->Write([&] {
        // Sets the group and a price that the item does not have, so that both the clearing and
        // the repricing leave a visible trace.
        Doc().SetCustomerPriceGroup("GROS");
        Line(0)->SetUnitPrice(99); // as a price of the group would have it
    });
    // Without a code in the action the list is opened; with one, as in the test before, the group
    // is set directly.
    ActionSetCustomerPriceGroup choose;
    EXPECT_EQ(RunPicking(choose, 0), OrderActionBehaviours::LoopAllowed);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].title, "Sélection Groupe prix client");
    // An entry with an empty code is put first and stands for no group. AUTRE is missing because
    // the register does not allow it.
    EXPECT_EQ(lists[0].codes, (std::vector<QString>{"", "DETAIL", "GROS"}));
    EXPECT_EQ(lists[0].descriptions, (std::vector<QString>{"- Non définie -", "Prix DETAIL", "Prix GROS"}));
    EXPECT_EQ(lists[0].selectedIndex, 2); // the document's group
    EXPECT_EQ(Doc().CustomerPriceGroup(), "");
    // The 99 gives way to the item's own 10, so the lines were priced anew once the group was
    // cleared.
    EXPECT_DOUBLE_EQ(Line(0)->UnitPrice(), 10); // repriced from the item

    // Closing the list without a choice changes nothing.
    db->Write([&] { Doc().SetCustomerPriceGroup("GROS"); });
    // RunPicking closes the dialog with None here, which must not be mistaken for picking the
    // empty entry.
    RunPicking(choose, std::nullopt);
    EXPECT_EQ(Doc().CustomerPriceGroup(), "GROS");

    // The VAT group's list holds the allowed groups only, as code and description.
    ActionSetVatBusinessPostingGroup vat;
    // Entry 1 is EXPORT: this list has no empty entry in front, so its positions are one lower
    // than in the price group list.
    RunPicking(vat, 1);
    EXPECT_EQ(lists.back().title, "Sélection Groupe compta. marché TVA");
    EXPECT_EQ(lists.back().codes, (std::vector<QString>{"NATIONAL", "EXPORT"}));
    EXPECT_EQ(lists.back().descriptions, lists.back().codes);
    EXPECT_EQ(Doc().VatBusinessPostingGroup(), "EXPORT");
}

// Follows one dimension of the ticket through its states: set from a single entry, changed through
// the list, and finally removed.
TEST_F(DocumentActionsTest, ADimensionValueIsSetOrPicked)
{
    const QString id = ticket->Id;
    ActionSetDimensionValue one;
    one.DimensionCode = "MAGASIN";
    one.DimensionValues = std::vector<CodeDesc>{{"PARIS", "Paris"}};
    // Plain Run suffices, as no dialog should open.
    Run(one);
    EXPECT_TRUE(lists.empty()); // one entry: set without asking
    EXPECT_EQ(Dimension::ReadTicketDimensionFromCode(id, "MAGASIN"), QString("PARIS"));

    ActionSetDimensionValue three;
    three.DimensionCode = "MAGASIN";
    three.DimensionValues = std::vector<CodeDesc>{{"PARIS", "Paris"}, {"LYON", "Lyon"}, {"LILLE", "Lille"}};
    RunPicking(three, 1);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].title, "Sélection axe MAGASIN");
    // Each row's code joins the dimension and the value with a bar. The additional last row has
    // nothing after the bar and means removal.
    EXPECT_EQ(lists[0].codes, (std::vector<QString>{"MAGASIN|PARIS", "MAGASIN|LYON", "MAGASIN|LILLE", "MAGASIN|"}));
    EXPECT_EQ(lists[0].descriptions.back(), "- Non défini -");
    // PARIS was set by the first action and is entry 0, so the list opens on it; the pick of entry
    // 1 then replaces it with LYON.
    EXPECT_EQ(lists[0].selectedIndex, 0); // the current value
    EXPECT_EQ(Dimension::ReadTicketDimensionFromCode(id, "MAGASIN"), QString("LYON"));
    RunPicking(three, 3); // "- Non défini -" removes the value
    // Removal leaves no value at all, which is read as nullopt and not as an empty text.
    EXPECT_EQ(Dimension::ReadTicketDimensionFromCode(id, "MAGASIN"), std::nullopt);
}

TEST_F(DocumentActionsTest, ADimensionCodeOrValueHoldingABarIsKeptWhole)
{
    const QString id = ticket->Id;
    ActionSetDimensionValue key;
    // The bar also separates dimension and value in the row codes. Split at its first bar,
    // "AXE|2|A|B" would give AXE and 2|A|B, so the action has to keep both parts whole some other
    // way.
    key.DimensionCode = "AXE|2";
    key.DimensionValues = std::vector<CodeDesc>{{"A|B", "Avec barre"}, {"C", "Sans"}};
    RunPicking(key, 0);
    EXPECT_EQ(Dimension::ReadTicketDimensionFromCode(id, "AXE|2"), QString("A|B"));
    RunPicking(key, 0);
    EXPECT_EQ(lists.back().selectedIndex, 0); // read back whole, so found again
    // A single value of the layout is kept whole too.
    ActionSetDimensionValue fixed;
    fixed.DimensionCode = "AXE|3";
    // DimensionValue is the single fixed value of a key, while DimensionValues above is the list
    // to choose from.
    fixed.DimensionValue = "X|Y|Z";
    Run(fixed);
    EXPECT_EQ(Dimension::ReadTicketDimensionFromCode(id, "AXE|3"), QString("X|Y|Z"));
}

TEST_F(DocumentActionsTest, APaymentIsTakenOnATicketOnly)
{
    ActionAddPayment pay;
    // The pane argument is null, so the action finds the shown document through
    // order.receiptPage(), which SetUp linked to `pane`.
    EXPECT_EQ(RunTask(pay.Execute(&order, nullptr)), OrderActionBehaviours::LoopNotAllowed);
    EXPECT_EQ(order.calls, std::vector<QString>{"ShowPaymentPage"});

    const auto quote = DraftReceipt::Create("Quote", true);
    // Only the pane's document changes; the same action object now meets a quote and must stop
    // without opening the payment page again.
    pane.document = quote;
    EXPECT_EQ(RunTask(pay.Execute(&order, nullptr)), OrderActionBehaviours::Return);
    EXPECT_EQ(order.calls.size(), 1u);
}

TEST_F(DocumentActionsTest, ANewDocumentFollowsThePaneAndANewQuoteNeedsItsRight)
{
    // The kind of document created is that of the one shown in the pane: first a ticket, then,
    // once the pane shows a quote, a quote.
    ActionNewReceipt next;
    EXPECT_EQ(RunTask(next.Execute(&order, nullptr)), OrderActionBehaviours::LoopNotAllowed);
    ASSERT_EQ(navigation->opened.size(), 1u);
    // The navigation receives the general receipt interface, so the cast is what proves which kind
    // was created.
    const auto ticketOpened = std::dynamic_pointer_cast<CashRegisterReceiptHeader>(navigation->opened[0]);
    ASSERT_TRUE(ticketOpened);
    EXPECT_NE(ticketOpened->Id, ticket->Id);
    EXPECT_TRUE(db->Find<CashRegisterReceiptHeader>(ticketOpened->Id)); // stored

    pane.document = DraftReceipt::Create("Quote", true);
    // The behaviour returned is the same as after a success, hence the checks on the opened
    // documents and on the dialog.
    EXPECT_EQ(RunTask(next.Execute(&order, nullptr)), OrderActionBehaviours::LoopNotAllowed);
    EXPECT_EQ(navigation->opened.size(), 1u); // no right CreateQuote
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0]->error->Title(), "Action non autorisée");
    dialogs->shown[0]->Close(ContentDialogResult::None);

    // The same action object is run again after the right is granted, so the right must be read at
    // each run and not remembered.
    db->Write([&] { Grant(PermissionTypes::CreateQuote); });
    RunTask(next.Execute(&order, nullptr));
    ASSERT_EQ(navigation->opened.size(), 2u);
    const auto quoteOpened = std::dynamic_pointer_cast<DraftReceipt>(navigation->opened[1]);
    ASSERT_TRUE(quoteOpened);
    EXPECT_EQ(quoteOpened->ReceiptType, "Quote");
    EXPECT_TRUE(db->Find<DraftReceipt>(quoteOpened->Id));
}

namespace {

// Keeps the errors and the opened tickets of a conversion; the progress display and the draft list
// are ignored.
class RecordingQuoteScreens : public IQuoteScreens {
public:
    void DisplaySync(const QString&) override {}
    void HideSync() override {}
    void SimpleError(const QString& message) override { errors.push_back(message); }
    void OpenOrderWithTicket(std::shared_ptr<CashRegisterReceiptHeader> t) override { opened.push_back(t); }
    void ShowDraftList() override {}
    std::vector<QString> errors;
    std::vector<std::shared_ptr<CashRegisterReceiptHeader>> opened;
};

} // namespace

TEST_F(DocumentActionsTest, MakeReceiptTurnsTheCurrentQuoteIntoATicket)
{
    auto screens = std::make_shared<RecordingQuoteScreens>();
    // These two services are provided here because the common fixture does not register them. S1
    // is the code of the salesperson stored by SetUp.
    ctx->Provide<IQuoteScreens>(screens);
    ctx->Provide(std::make_shared<SignedInSalesperson>([] { return std::optional<QString>("S1"); }));
    ActionMakeReceipt make;
    // The pane goes on showing the ticket throughout. What the action converts is the current
    // draft, which is cleared for the first run and set for the second.
    DraftReceipt::SetCurrentTicket(nullptr);
    EXPECT_EQ(RunTask(make.Execute(&order, nullptr)), OrderActionBehaviours::Return); // no quote: nothing
    EXPECT_TRUE(screens->opened.empty());

    const auto quote = DraftReceipt::Create("Quote", true);
    CashRegisterReceiptHeader::AddItem(quote.get(), item, 3, QString(), nullptr);
    quote->UpdateAmounts();
    DraftReceipt::SetCurrentTicket(quote);
    // Copied beforehand, since the conversion removes the quote and its id is still needed for the
    // last check.
    const QString quoteId = quote->Id;
    EXPECT_EQ(RunTask(make.Execute(&order, nullptr)), OrderActionBehaviours::Return);
    ASSERT_EQ(screens->opened.size(), 1u);
    const auto lines = screens->opened[0]->SalesLines();
    ASSERT_EQ(lines.size(), 1u);
    // The line sold on the quote must arrive on the ticket with its quantity of 3, and the quote
    // must be gone from the store, so that the sale does not exist twice.
    EXPECT_EQ(lines[0]->Quantity(), 3);
    EXPECT_FALSE(db->Find<DraftReceipt>(quoteId));
}
