// The line actions on a real store: their main paths, refusals and limits.
#include "LineActions.h"
#include "ActionTestFixture.h"
#include "ActionTexts.h"
#include "Config.h"
#include "LayoutNumbers.h"
#include "PriceListLine.h"

namespace {

// These tests run the line actions against a ticket held in a store, with scripted answers in
// place of the cashier. The usual path is to sell items, set pane.selected, queue what the keypad,
// the dialogs or the reason list will answer, and call Run. The outcome is then read from the
// ticket line and from the notices, dialogs and requests that were recorded. The queued answers
// must be in place before Run, because the action asks for them while it runs. The ticket, the
// pane and the recordings are shared by the runs of one test, so the loops reset what the next
// case depends on.
class LineActionsTest : public ActionTest {
protected:
    // A ticket whose lines carry these numbers (items of 10.00, no VAT), the first one selected.
    void LinesNumbered(std::vector<int> numbers)
    {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            // A separate article for each number keeps the lines apart. Adding the same article
            // twice can merge into one line, as the first test shows, and lines[i] below would
            // then run past the end.
            const auto article = AddArticle(i);
            CashRegisterReceiptHeader::AddItem(ticket.get(), article, 1, QString(), nullptr);
        }
        // The list is taken once, before the numbers change, so index i still means the i-th
        // article added while the numbers are being rewritten.
        const auto lines = ticket->SalesLines();
        db->Write([&] {
            for (std::size_t i = 0; i < numbers.size(); ++i) lines[i]->SetLineNo(numbers[i]);
        });
        ticket->UpdateAmounts();
        pane.selected = 0;
    }
    // Article i has the id "a" followed by 5000 + i, so i = 0 gives "a5000" with number 5000. It
    // is looked up before it is created, because the numbering test calls LinesNumbered once per
    // case on the same store and would otherwise add the same id again.
    std::shared_ptr<Item> AddArticle(std::size_t i)
    {
        const QByteArray no = QByteArray::number(5000 + int(i));
        std::shared_ptr<Item> article = db->Find<Item>(QString::fromLatin1("a" + no));
        if (!article) db->Write([&] { article = AddItem(("a" + no).constData(), no.constData(), 10); });
        return article;
    }
    // The notifications shown since the last call.
    std::vector<QString> NewNotices()
    {
        // Notices() returns the whole history, so only the part after the first `seen` entries is
        // new. `seen` moves to the end afterwards, and a second call without a run in between
        // gives an empty list.
        auto all = Notices();
        std::vector<QString> fresh(all.begin() + long(seen), all.end());
        seen = all.size();
        return fresh;
    }
    // The confirmation dialogs shown, their texts.
    std::vector<QString> Confirmations() const
    {
        std::vector<QString> texts;
        // Error dialogs and dialogs with an empty confirmation text are skipped. An answered
        // dialog stays in `shown`, so the result covers the whole test and not just the last run.
        for (const auto& d : dialogs->shown)
            if (!d->error && !d->confirmation.content.isEmpty()) texts.push_back(d->confirmation.content);
        return texts;
    }
    // Count of notices already handed out by NewNotices. It must never exceed the size of the
    // history, since it is used as an offset from its beginning.
    std::size_t seen = 0;
};

} // namespace

TEST_F(LineActionsTest, AddItemOfAnUnknownNumberSaysSoAndAddsNothing)
{
    ActionAddItem add;
    add.ItemNo = "9999";
    add.Quantity = 3;
    EXPECT_EQ(Run(add), OrderActionBehaviours::LoopAllowed);
    EXPECT_TRUE(ticket->SalesLines().empty());
    EXPECT_EQ(NewNotices(), std::vector<QString>{"Article 9999 n'a pas été trouvé."});
    // The same action object is reused with its quantity of 3, so the two runs that follow give 3
    // + 3 = 6 on one line.
    add.ItemNo = "1000";
    Run(add);
    Run(add); // merged into the same line
    ASSERT_EQ(ticket->SalesLines().size(), 1u);
    EXPECT_EQ(Line(0)->Quantity(), 6);
}

TEST_F(LineActionsTest, TheQuantityKeypadTakesUpTo9999)
{
    // `quantity` is what the line must hold after the run, and a null `notice` means that nothing
    // may be shown. Text that is no number, empty text and a closed keypad all leave the 2 in
    // place silently; only a number above the limit is explained.
    struct Case {
        std::optional<QString> typed;
        double quantity;
        const char* notice;
    };
    const Case cases[] = {
        {"9999", 9999, nullptr}, {"10000", 2, "Vous ne pouvez pas saisir une quantité supérieure à 9999."},
        {"2,5", 2.5, nullptr},   {"abc", 2, nullptr},
        {"", 2, nullptr},        {std::nullopt, 2, nullptr}, // closed without validating
    };
    Sell(item, 2);
    pane.selected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.value_or("(closed)").toStdString());
        // Back to 2 before each case, so that a refused entry is told apart from a value left by
        // the case before. Without it, "10000" would find the 9999 of the first case.
        db->Write([&] { Line(0)->SetQuantity(2); });
        keypad->answers = {c.typed};
        ActionSetLineQuantity set;
        EXPECT_EQ(Run(set), OrderActionBehaviours::LoopAllowed);
        EXPECT_EQ(Line(0)->Quantity(), c.quantity);
        EXPECT_EQ(NewNotices(), c.notice ? std::vector<QString>{c.notice} : std::vector<QString>{});
    }
    // The first request belongs to the first case, opened while the line held 2, which is why 2 is
    // the proposed value.
    const auto& request = keypad->requests.front();
    EXPECT_EQ(request.title, "Modifier la quantité");
    EXPECT_EQ(request.InitialValue, "2");
    EXPECT_EQ(request.MaxLength, 9);
    EXPECT_FALSE(request.displayplusminus);
    EXPECT_FALSE(request.DisableComma);

    // A quantity of the layout is set as it stands, without the keypad.
    ActionSetLineQuantity fixed;
    // Deliberately above 9999: the limit belongs to what is typed, not to a value that comes with
    // the key.
    fixed.Value = 12000;
    const auto asked = keypad->requests.size();
    Run(fixed);
    EXPECT_EQ(Line(0)->Quantity(), 12000);
    EXPECT_EQ(keypad->requests.size(), asked);
}

TEST_F(LineActionsTest, ATypedLineDiscountStaysWithinItsBounds)
{
    // `taken` says whether the typed value must end up on the line. "abc" is neither taken nor
    // explained, unlike a number outside the bounds.
    struct Case {
        DiscountTypes type;
        QString typed;
        bool taken;
        const char* notice;
    };
    const Case cases[] = {
        {DiscountTypes::percent, "100", true, nullptr},
        {DiscountTypes::percent, "100,5", false,
         "100,5% n'est pas un pourcentage de remise possible. \nLa remise doit être comprise entre 0 et 100%"},
        {DiscountTypes::percent, "-5", false,
         "-5% n'est pas un pourcentage de remise possible. \nLa remise doit être comprise entre 0 et 100%"},
        {DiscountTypes::amount, "20", true, nullptr}, // the gross amount of 2 × 10.00
        {DiscountTypes::amount, "20,01", false,
         "20,01 € n'est pas un montant de remise possible. \nLa remise doit être comprise entre 0 et 20 €"},
        {DiscountTypes::amount, "-1", false,
         "-1 € n'est pas un montant de remise possible. \nLa remise doit être comprise entre 0 et 20 €"},
        {DiscountTypes::amount, "abc", false, nullptr},
    };
    Sell(item, 2);
    pane.selected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The line goes back to its gross amount of 20.00 before each case. The amounts are
        // recomputed as well, because the upper bound of an amount discount is that gross amount.
        db->Write([&] { Line(0)->SetDiscount({}); });
        ticket->UpdateAmounts();
        keypad->answers = {c.typed};
        ActionSetLineDiscount discount(c.type);
        Run(discount);
        ticket->UpdateAmounts();
        const auto value = LayoutNumbers::ReadDecimalNumber(c.typed);
        // The parsed value is dereferenced only for a case marked as taken, so the text of such a
        // case has to be a readable number. A refused case expects the empty discount set by the
        // reset.
        const Discount expected = c.taken ? Discount{int(c.type), *value} : Discount{};
        EXPECT_EQ(Line(0)->Discount(), expected);
        EXPECT_EQ(NewNotices(), c.notice ? std::vector<QString>{c.notice} : std::vector<QString>{});
        EXPECT_GE(Line(0)->AmountInclVAT(), 0); // never below zero, never above 20
        EXPECT_LE(Line(0)->AmountInclVAT(), 20);
    }
    EXPECT_EQ(keypad->requests.front().title, "Remise ligne");
}

// The comparison is strict: with a threshold of 10, a discount of 10 goes through without a
// question and 10.01 opens one. The three runs build on each other, since the refused one must
// leave the 10 of the first run on the line.
TEST_F(LineActionsTest, TheThresholdAsksAboveItsValueOnly)
{
    db->Write([&] { reg->lineDiscWarningThreshold = 10; });
    Sell(item, 1);
    pane.selected = 0;
    keypad->answers = {"10"};
    ActionSetLineDiscount percent(DiscountTypes::percent);
    Run(percent);
    EXPECT_TRUE(Confirmations().empty());
    EXPECT_EQ(Line(0)->Discount().DiscountValue, 10);

    keypad->answers = {"10,01"};
    // Queued before the run, because the action needs the answer to decide whether the discount is
    // written.
    dialogs->Answer(ContentDialogResult::None); // "Non"
    Run(percent);
    ASSERT_EQ(Confirmations().size(), 1u);
    EXPECT_EQ(Confirmations()[0],
              "La remise de 10,01% excède la limite de 10% paramétrée sur la caisse.\nVoulez-vous continuer ?");
    EXPECT_EQ(dialogs->shown.back()->confirmation.title, "Confirmation");
    EXPECT_EQ(Line(0)->Discount().DiscountValue, 10); // refused: unchanged

    keypad->answers = {"10,01"};
    dialogs->Answer(ContentDialogResult::Primary); // "Oui"
    Run(percent);
    EXPECT_EQ(Line(0)->Discount().DiscountValue, 10.01);
}

// Running the same key twice is a toggle: the first run sets 10% and the reason, the second finds
// that discount already there and removes both. The value and the reason come with the key, so
// neither the keypad nor the list may open.
TEST_F(LineActionsTest, AFixedLineDiscountTogglesWithItsDefaultReason)
{
    Sell(item, 1);
    pane.selected = 0;
    ActionSetLineDiscount key(DiscountTypes::percent);
    key.Value = 10;
    key.DefaultReasonCode = "GESTE";
    Run(key);
    EXPECT_EQ(Line(0)->Discount(), (Discount{int(DiscountTypes::percent), 10}));
    EXPECT_EQ(Line(0)->ReasonCode(), "GESTE");
    Run(key);
    EXPECT_EQ(Line(0)->Discount().DiscountValue, 0);
    EXPECT_EQ(Line(0)->ReasonCode(), "");
    EXPECT_TRUE(keypad->requests.empty());
    EXPECT_TRUE(pickerTitles.empty()); // a default reason is taken without the list
}

TEST_F(LineActionsTest, AMandatoryReasonIsMandatory)
{
    Sell(item, 1);
    pane.selected = 0;
    // The reason is written straight into the field of the concrete ticket line type, hence the
    // cast. It gives the list something to preselect.
    db->Write([&] { std::dynamic_pointer_cast<CashRegisterReceiptLine>(Line(0))->ReasonCode = "FIDELE"; });
    ActionSetLineDiscount key(DiscountTypes::percent);
    key.Value = 10;
    key.ReasonMandatory = true;
    // Closing the list without a choice applies nothing, with or without an empty default.
    for (const auto& noDefault : {std::optional<QString>(), std::optional<QString>("")}) {
        // An empty default code counts as no default: the list has to open in both passes, which
        // the two picker titles confirm.
        key.DefaultReasonCode = noDefault;
        picks = {std::nullopt};
        Run(key);
        EXPECT_EQ(Line(0)->Discount().DiscountValue, 0);
    }
    ASSERT_EQ(pickerTitles.size(), 2u);
    EXPECT_EQ(pickerTitles[0], "Sélection motif remise ligne");
    ASSERT_EQ(pickerRows.size(), 2u);
    ASSERT_TRUE(pickerPreselected);
    EXPECT_EQ(pickerPreselected->code, "FIDELE"); // the line's reason

    // A typed discount with a reason chosen writes the reason.
    ActionSetLineDiscount typed(DiscountTypes::amount);
    typed.ReasonMandatory = true;
    // Both answers are queued here, one for the reason list and one for the keypad, since this
    // action has neither a fixed value nor a default reason.
    picks = {ReasonCode::Choice{"GESTE", "Motif GESTE"}};
    keypad->answers = {"2"};
    Run(typed);
    EXPECT_EQ(Line(0)->Discount(), (Discount{int(DiscountTypes::amount), 2}));
    EXPECT_EQ(Line(0)->ReasonCode(), "GESTE");
}

// The right is checked when the action runs, so the refusal must come back as an error dialog with
// the line untouched. Discount and price go through the same checks in one loop because the dialog
// is the same for both.
TEST_F(LineActionsTest, LineRightsAreCheckedByTheActions)
{
    Sell(item, 1);
    pane.selected = 0;
    Revoke(PermissionTypes::SetLineDiscount);
    Revoke(PermissionTypes::SetLinePrice);
    ActionSetLineDiscount discount(DiscountTypes::percent);
    discount.Value = 10;
    ActionSetLineUnitPrice price;
    price.Value = 5;
    for (OrderAction* action : std::initializer_list<OrderAction*>{&discount, &price}) {
        // Emptied for each action, so that the size of 1 and the index 0 below refer to the dialog
        // of this run.
        dialogs->shown.clear();
        EXPECT_EQ(Run(*action), OrderActionBehaviours::LoopAllowed);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        ASSERT_TRUE(dialogs->shown[0]->error);
        EXPECT_EQ(dialogs->shown[0]->error->Title(), "Action non autorisée");
        EXPECT_EQ(dialogs->shown[0]->error->SimpleMessage(),
                  "Vous n'avez pas les autorisations nécessaires pour effectuer cette action.");
        // Run has already returned while the error dialog is still open, so the test closes it
        // itself.
        dialogs->shown[0]->Close(ContentDialogResult::None);
    }
    EXPECT_EQ(Line(0)->Discount().DiscountValue, 0);
    EXPECT_EQ(Line(0)->UnitPrice(), 10);
}

// The refusal comes from the price list line attached to the ticket line, not from a right. The
// notice must name both the article and the list code, so that the cashier knows which list stands
// in the way.
TEST_F(LineActionsTest, APriceListThatForbidsLineDiscountsIsNamed)
{
    Sell(item, 1);
    pane.selected = 0;
    auto price = std::make_shared<PriceListLine>();
    price->Id = NewGuid();
    price->priceListCode = "PROMO";
    price->allowLineDiscount = false;
    db->Write([&] {
        // The object returned by Add replaces the local one, and that is the one attached to the
        // line.
        price = db->Add(price);
        Line(0)->SetSalesPrice(price);
    });
    ActionSetLineDiscount discount(DiscountTypes::percent);
    discount.Value = 10;
    Run(discount);
    EXPECT_EQ(
        NewNotices(),
        std::vector<QString>{"L'article 1000 ne peut pas être remisé car la liste de prix PROMO ne l'autorise pas."});
    EXPECT_EQ(Line(0)->Discount().DiscountValue, 0);
}

// The cashier types a positive amount and the line stores it with the sign of its own total: 5 on
// -20.00 becomes -5, and -20 - (-5) = -15. The bound works on the size of the total, so 21 is
// refused here just as it would be on a sale of 20.00.
TEST_F(LineActionsTest, ADiscountOnALineTakenBackKeepsItsSign)
{
    Sell(item, -2); // a return line of -20.00
    pane.selected = 0;
    keypad->answers = {"5"};
    ActionSetLineDiscount amount(DiscountTypes::amount);
    Run(amount);
    ticket->UpdateAmounts();
    EXPECT_EQ(Line(0)->Discount().DiscountValue, -5);
    EXPECT_DOUBLE_EQ(Line(0)->AmountInclVAT(), -15); // the refund is smaller, not larger
    EXPECT_EQ(keypad->requests.back().InitialValue, "0");
    keypad->answers = {"21"};
    Run(amount);
    // This is the first call of NewNotices in the test, so one notice also proves that the
    // accepted discount of 5 raised none.
    EXPECT_EQ(NewNotices().size(), 1u);
    EXPECT_EQ(Line(0)->Discount().DiscountValue, -5);
}

// The entered price includes VAT while the line stores it without. At 20%, 12 is stored as 12 /
// 1.2 = 10 and 18 as 18 / 1.2 = 15. The keypad proposes the price with VAT again, so the stored 10
// is shown as "12,00".
TEST_F(LineActionsTest, AUnitPriceIsEnteredIncludingVat)
{
    Sell(item, 1);
    pane.selected = 0;
    db->Write([&] { Line(0)->SetVATPourcentage(20); });
    ActionSetLineUnitPrice fixed;
    fixed.Value = 12;
    fixed.DefaultReasonCode = "GESTE";
    Run(fixed);
    EXPECT_DOUBLE_EQ(Line(0)->UnitPrice(), 10);
    // After a price set by hand, no price list line is attached to the ticket line.
    EXPECT_EQ(Line(0)->SalesPrice(), nullptr);
    EXPECT_EQ(Line(0)->ReasonCode(), "GESTE");

    ActionSetLineUnitPrice asked;
    keypad->answers = {"18"};
    Run(asked);
    EXPECT_EQ(keypad->requests.back().title, "Prix unitaire");
    EXPECT_EQ(keypad->requests.back().InitialValue, "12,00");
    EXPECT_DOUBLE_EQ(Line(0)->UnitPrice(), 15);
    // The price is proposed with its two decimals, as the ticket shows it.
    fixed.Value = 5.1;
    Run(fixed);
    keypad->answers = {"18"};
    // This run also puts the unit price back to 15, the value that the refused negative prices
    // below must leave alone.
    Run(asked);
    EXPECT_EQ(keypad->requests.back().InitialValue, "5,10");

    // A negative price, typed or from the layout, is refused.
    keypad->answers = {"-18"};
    Run(asked);
    fixed.Value = -1;
    Run(fixed);
    EXPECT_EQ(NewNotices(), (std::vector<QString>{ActionTexts::NegativeUnitPrice, ActionTexts::NegativeUnitPrice}));
    EXPECT_DOUBLE_EQ(Line(0)->UnitPrice(), 15);
}

TEST_F(LineActionsTest, ReverseAndDeleteWorkOnTheSelectedLine)
{
    Sell(item, 2);
    Sell(other, 1);
    pane.selected = 0;
    ActionReverseQuantity reverse;
    Run(reverse);
    EXPECT_EQ(Line(0)->Quantity(), -2);
    Run(reverse);
    EXPECT_EQ(Line(0)->Quantity(), 2);
    ActionDeleteLine remove;
    pane.selected = 1;
    Run(remove);
    ASSERT_EQ(ticket->SalesLines().size(), 1u);
    EXPECT_EQ(Line(0)->Item(), item);
    // -1 stands for no selection.
    pane.selected = -1;
    EXPECT_EQ(Run(remove), OrderActionBehaviours::LoopAllowed); // nothing selected: nothing
    EXPECT_EQ(ticket->SalesLines().size(), 1u);
}

// Only the step from sale to return needs the right. The opposite direction, from -2 to 2, must
// pass with the right still revoked.
TEST_F(LineActionsTest, ATicketLineBecomesAReturnOnlyUnderTheReturnRight)
{
    Sell(item, 2);
    pane.selected = 0;
    Revoke(PermissionTypes::CreateReturn);
    ActionReverseQuantity reverse;
    EXPECT_EQ(Run(reverse), OrderActionBehaviours::LoopAllowed);
    EXPECT_EQ(Line(0)->Quantity(), 2); // no refund without the right
    ASSERT_EQ(dialogs->shown.size(), 1u);
    ASSERT_TRUE(dialogs->shown[0]->error);
    EXPECT_EQ(dialogs->shown[0]->error->Title(), "Action non autorisée");
    dialogs->shown[0]->Close(ContentDialogResult::None);
    // A return line put back to a sale needs no right.
    db->Write([&] { Line(0)->SetQuantity(-2); });
    Run(reverse);
    EXPECT_EQ(Line(0)->Quantity(), 2);
    // Still the one dialog of the refused run, so the second run raised no error.
    EXPECT_EQ(dialogs->shown.size(), 1u);
}

TEST_F(LineActionsTest, CommentsAndSubtotalsGetANumberBetweenTheirNeighbours)
{
    struct Case {
        std::vector<int> lines;
        int selected; // index
        bool subtotal;
        std::vector<int> after;
    };
    // After the last line the new number is that line's plus 1000. Between two lines a comment
    // takes the next number minus 100 (20000 gives 19900) and a subtotal the selected number plus
    // 1000 (10000 gives 11000). When that does not fit between the neighbours, the middle is used:
    // 10000 and 10050 give 10025, 10000 and 10500 give 10250.
    const Case cases[] = {
        {{10000, 20000, 30000}, 2, false, {10000, 20000, 30000, 31000}},
        {{10000, 20000, 30000}, 0, false, {10000, 19900, 20000, 30000}},
        {{10000, 10050}, 0, false, {10000, 10025, 10050}},
        {{10000, 10001}, 0, false, {10000, 19900, 20000}}, // no room: renumbered first
        {{10000, 20000}, 0, true, {10000, 11000, 20000}},
        {{10000, 10500}, 0, true, {10000, 10250, 10500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lines) + (c.subtotal ? " subtotal" : " comment"));
        ticket = CashRegisterReceiptHeader::Create(true);
        // The pane has to follow the new ticket, because the actions take their document from it
        // and would otherwise add to the ticket of the previous case.
        pane.document = ticket;
        LinesNumbered(c.lines);
        pane.selected = c.selected;
        if (c.subtotal) {
            ActionAddSubtotal subtotal;
            Run(subtotal);
        } else {
            ActionAddComment comment;
            comment.Text = "Emballage cadeau";
            Run(comment);
        }
        EXPECT_EQ(LineNumbers(), c.after);
    }
}

TEST_F(LineActionsTest, ACommentWithoutTextAsksForItAndFollowsTheLastLine)
{
    ActionAddComment comment;
    // The answer of the comment dialog. It is asked for through the order screen, so the last run,
    // which passes no screen, opens no dialog and adds nothing.
    order.comments = {QString("Livrer demain")};
    Run(comment); // a document without lines: 10000
    EXPECT_EQ(LineNumbers(), std::vector<int>{10000});
    EXPECT_EQ(Line(0)->Type(), "Comment");
    EXPECT_EQ(Line(0)->Description(), "Livrer demain");
    order.comments = {std::nullopt}; // the dialog closed: nothing
    Run(comment);
    EXPECT_EQ(ticket->SalesLines().size(), 1u);
    EXPECT_EQ(order.commentDialogs, 2);
    EXPECT_EQ(RunTask(comment.Execute(nullptr, &pane)), OrderActionBehaviours::LoopAllowed); // no order screen
    EXPECT_EQ(order.commentDialogs, 2);
}

// The two items at 10.00 give 20 and the other article 4, hence 24. A subtotal also needs
// something to sum: with a subtotal line selected, or with no lines at all, the action adds
// nothing.
TEST_F(LineActionsTest, ASubtotalSumsTheLinesAboveIt)
{
    Sell(item, 2);
    Sell(other, 1);
    ActionAddSubtotal subtotal;
    Run(subtotal); // nothing selected: after the last line
    ASSERT_EQ(ticket->SalesLines().size(), 3u);
    const auto line = Line(2);
    EXPECT_EQ(line->Type(), "Sub-total");
    EXPECT_EQ(line->LineNo(), 21000);
    EXPECT_DOUBLE_EQ(line->Amount(), 24);
    // On a sub-total line, or on a document without lines, nothing.
    pane.selected = 2;
    Run(subtotal);
    EXPECT_EQ(ticket->SalesLines().size(), 3u);
    ticket = CashRegisterReceiptHeader::Create(true);
    pane.document = ticket;
    pane.selected = -1;
    Run(subtotal);
    EXPECT_TRUE(ticket->SalesLines().empty());
}

TEST_F(LineActionsTest, TheReasonIsWrittenOnTicketLinesOnly)
{
    Sell(item, 1);
    ReasonCode::SetReceiptLineReasonCode("GESTE", Line(0)->Id());
    EXPECT_EQ(Line(0)->ReasonCode(), "GESTE");
    ReasonCode::SetReceiptLineReasonCode("", Line(0)->Id());
    EXPECT_EQ(Line(0)->ReasonCode(), "");
    // The line has no reason at this point, so a write that ignored the empty id would show up as
    // "GESTE".
    ReasonCode::SetReceiptLineReasonCode("GESTE", QString());
    EXPECT_EQ(Line(0)->ReasonCode(), "");

    auto quote = DraftReceipt::Create(QStringLiteral("Quote"), true);
    CashRegisterReceiptHeader::AddItem(quote.get(), item, 1, QString(), nullptr);
    const auto quoteLine = quote->SalesLines().at(0);
    // A quote line has an id as well, but it is no ticket line, so the call must leave it without
    // a reason.
    ReasonCode::SetReceiptLineReasonCode("GESTE", quoteLine->Id());
    EXPECT_EQ(quoteLine->ReasonCode(), "");
}
