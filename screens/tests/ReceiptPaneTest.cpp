// The receipt pane and its line list on a real store: the keys the selected line allows, the
// moves, the run of a key's actions, the contact card's gate, a validated ticket left as it was
// stored, and the customer screen.
#include "PaneTestFixture.h"

#include "ActionTexts.h"
#include "Config.h"
#include "CustomerScreen.h"
#include "LineActions.h"
#include "Preferences.h"
#include "TicketSecondPageVM.h"

#include <QSignalSpy>

namespace {

// Adds nothing to PaneTest: the ticket, order page, store, items and recorded errors used below
// are inherited, and the separate name keeps these tests grouped in the test report.
class ReceiptPaneTest : public PaneTest {};

// An action that answers `result` and records that it ran.
class StepAction : public OrderAction {
public:
    // The log is held as a bare pointer, so the vector passed in must outlive the run. Several
    // steps can share one log, which then shows the order in which they ran.
    StepAction(OrderActionBehaviours result, std::vector<QString>* log, QString name)
        : OrderAction(ActionTypes::message), result_(result), log_(log), name_(std::move(name))
    {
    }
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage*, IReceiptPage*) override
    {
        // Logged before the answer is returned, so a step that ends the run still appears in the
        // log.
        log_->push_back(name_);
        co_return result_;
    }

private:
    OrderActionBehaviours result_;
    std::vector<QString>* log_;
    QString name_;
};

} // namespace

// Selects lines of each type in turn and checks the two key properties, then the signal that must
// carry the same pair of values.
TEST_F(ReceiptPaneTest, TheSelectedLineTypeDecidesWhichKeysWork)
{
    FillTicket();
    ReceiptPageVM pane(ticket, &order);
    QSignalSpy enabling(&pane, &ReceiptPageVM::keyEnablingChanged);
    struct Case {
        int index; // item, comment, sub-total (see FillTicket)
        bool lineValueKeys, addSubtotalKey;
    };
    // Indexes 0 and 3 are items, 1 is the comment and 2 the sub-total. The sequence goes from both
    // keys off to both on, back to off and on again, so a key that kept its earlier state would
    // fail.
    const Case cases[] = {{2, false, false}, {1, false, true}, {0, true, true}, {2, false, false}, {3, true, true}};
    for (const auto& c : cases) {
        pane.SetSelectedIndex(c.index);
        EXPECT_EQ(pane.CommentRelatedKeysEnabled(), c.lineValueKeys) << c.index;
        EXPECT_EQ(pane.AddSubtotalKeyEnabled(), c.addSubtotalKey) << c.index;
        // Stops here if nothing was emitted, because takeLast() needs a non-empty list. Taking the
        // last entry compares the signal's final word after the selection, not an intermediate
        // state.
        ASSERT_FALSE(enabling.isEmpty());
        EXPECT_EQ(enabling.takeLast(), (QVariantList{c.lineValueKeys, c.addSubtotalKey}));
    }
}

TEST_F(ReceiptPaneTest, TheRowsFollowTheLineTypes)
{
    FillTicket();
    ReceiptPageVM pane(ticket, &order);
    auto& lines = pane._ReceiptTemplate();
    ASSERT_EQ(lines.LineCount(), 4); // the deleted line is not shown
    QStringList kinds;
    for (int i = 0; i < lines.LineCount(); ++i)
        kinds << lines.data(lines.index(i), ReceiptTemplate::RowKindRole).toString();
    EXPECT_EQ(kinds, (QStringList{"item", "comment", "subtotal", "item"}));
    // A type the list has no row for must fall back to the "default" row. The line number 90000
    // sorts it after 50000, which puts it at index 4, and the refresh is what makes the list read
    // it.
    AddLine("Remise fidélité", 90000, QStringLiteral("Autre"));
    lines.RefreshTicket(-1, true);
    EXPECT_EQ(lines.data(lines.index(4), ReceiptTemplate::RowKindRole).toString(), "default");
}

// Moves exchange line numbers between visible neighbours. The deleted line at 40000 keeps its
// number although the sub-total goes past it, and the selection follows the moved line from index
// 2 to 3 and later back to 2.
TEST_F(ReceiptPaneTest, MovesSkipDeletedLinesAndKeepTheMovedLineSelected)
{
    FillTicket(); // 10000 item, 20000 comment, 30000 sub-total, 40000 deleted item, 50000 item
    ReceiptPageVM pane(ticket, &order);
    auto& lines = pane._ReceiptTemplate();

    lines.select(2);
    EXPECT_TRUE(lines.MoveUpEnabled());
    EXPECT_TRUE(lines.MoveDownEnabled());
    lines.moveDown(); // the sub-total passes the deleted line and changes places with 50000
    EXPECT_EQ(Descriptions(), (QStringList{"Article 1000", "Bonjour", "Article 2000", "Sous-total"}));
    EXPECT_EQ(deleted->LineNo, 40000);
    EXPECT_EQ(lines.SelectedIndex(), 3);
    // The sub-total now sums both items.
    EXPECT_DOUBLE_EQ(SubtotalLine()->AmountInclVAT(), 14);
    // Being last now, the sub-total has nothing below it, so the property must agree with the
    // moveDown() that follows and changes nothing.
    EXPECT_FALSE(lines.MoveDownEnabled());

    lines.moveDown(); // the last line goes nowhere
    lines.selectFirstLine();
    EXPECT_FALSE(lines.MoveUpEnabled());
    lines.moveUp(); // nor the first one
    EXPECT_EQ(Descriptions(), (QStringList{"Article 1000", "Bonjour", "Article 2000", "Sous-total"}));

    // Index 3 is the sub-total again. Moving it up puts it before "Article 2000" but not back
    // above the comment, since one call moves by one visible line.
    lines.select(3);
    lines.moveUp();
    EXPECT_EQ(Descriptions(), (QStringList{"Article 1000", "Bonjour", "Sous-total", "Article 2000"}));
    EXPECT_EQ(lines.SelectedIndex(), 2);
    EXPECT_TRUE(errors.empty());
}

// The same closing requirement is in force for both documents: the quote's two items change
// places, while the ticket keeps its stored lines and gets the closing notice.
TEST_F(ReceiptPaneTest, AQuoteMovesItsLinesAndATicketRefusesWhileTheRegisterMustBeClosed)
{
    auto quote = DraftReceipt::Create(QStringLiteral("Quote"), true);
    DraftReceipt::SetCurrentTicket(quote);
    for (const auto& article : {item, other})
        CashRegisterReceiptHeader::AddItem(quote.get(), article, 1, QString(), nullptr);
    ReceiptPageVM quotePane(quote, &order);
    RequireClosing();
    quotePane._ReceiptTemplate().select(0);
    quotePane._ReceiptTemplate().moveDown();
    // The quote was filled with `item` then `other`, so finding article 2000 in front proves that
    // the first line really went down.
    EXPECT_EQ(quote->SalesLines().front()->Item()->No, "2000");

    FillTicket();
    ReceiptPageVM pane(ticket, &order);
    // Taken once the pane exists, so the comparison covers the move alone.
    const auto before = StoredLines();
    pane._ReceiptTemplate().select(0);
    pane._ReceiptTemplate().moveDown();
    EXPECT_EQ(StoredLines(), before);
    EXPECT_EQ(Notices().back(), Config::ClosingMandatory);
}

// Gives a validated ticket amounts that do not match its lines, then tries the selection, the
// move, the double tap, an update and an action. Stored lines and totals must come out identical
// and the list must stay silent.
TEST_F(ReceiptPaneTest, AValidatedTicketIsNeitherRecomputedNorMovedNorSelected)
{
    FillTicket();
    ticket->Validate(QStringLiteral("S1"));
    db->Write([&] {
        // What a recompute would change: the totals as the ticket was validated stay.
        ticket->TotalAmountInclVAT = 99.99;
        Line(0)->SetAmount(7.77);
    });
    // Both snapshots are taken before the pane is built, so a recompute made while opening the
    // ticket would be caught as well as one made by the later calls.
    const auto lines = StoredLines();
    const auto totals = Totals();

    ReceiptPageVM pane(ticket, &order);
    QSignalSpy selections(&pane._ReceiptTemplate(), &ReceiptTemplate::salesLineSelectionChanged);
    QSignalSpy taps(&pane._ReceiptTemplate(), &ReceiptTemplate::salesLineDoubleTapped);
    pane._ReceiptTemplate().select(0);
    pane._ReceiptTemplate().moveDown();
    pane._ReceiptTemplate().doubleTap(1);
    pane.UpdateTicket(0, QString(), QString());
    // On an open ticket this action would change a quantity. Here the run must leave the lines
    // alone, and the last notice says that the ticket is validated.
    RunTask(pane.ActionsPerformed({std::make_shared<ActionReverseQuantity>()}, nullptr));

    EXPECT_EQ(StoredLines(), lines);
    EXPECT_EQ(Totals(), totals);
    EXPECT_EQ(pane.TotalText(), Tools::FormatToMonetary(99.99));
    EXPECT_TRUE(selections.isEmpty());
    EXPECT_TRUE(taps.isEmpty());
    EXPECT_FALSE(pane._ReceiptTemplate().MoveDownEnabled());
    EXPECT_EQ(Notices().back(), ActionTexts::ValidatedTicket);
}

// Runs three actions of which the second answers LoopNotAllowed. The third must not run, yet the
// item added by the first must still be shown, totalled and selected.
TEST_F(ReceiptPaneTest, ALoopNotAllowedSecondActionStillRefreshesAndSelectsTheAddedLine)
{
    FillTicket();
    ReceiptPageVM pane(ticket, &order);
    std::vector<QString> log;
    auto add = std::make_shared<ActionAddItem>();
    add->ItemNo = item->No;
    add->UOM = QStringLiteral("PCS");
    add->Quantity = 1;
    QSignalSpy changed(&pane._ReceiptTemplate(), &ReceiptTemplate::ticketChanged);
    RunTask(pane.ActionsPerformed({add, std::make_shared<StepAction>(OrderActionBehaviours::LoopNotAllowed, &log, "b"),
                                   std::make_shared<StepAction>(OrderActionBehaviours::LoopAllowed, &log, "c")},
                                  nullptr));
    // "b" is logged and "c" is not: the answer stops the run after the action that gave it,
    // without taking back what came before.
    EXPECT_EQ(log, std::vector<QString>{"b"});
    // A sub-total follows the item's line, so the item got a new last line, which is selected;
    // the totals follow.
    ASSERT_EQ(pane.LineCount(), 5);
    EXPECT_EQ(pane.SelectedIndex(), 4);
    EXPECT_EQ(Line(4)->Item()->No, item->No);
    // The filled ticket is worth 14 and the added piece 10, so 24 shows that the total was read
    // again after the addition.
    EXPECT_EQ(pane.TotalText(), Tools::FormatToMonetary(24));
    ASSERT_FALSE(changed.isEmpty());
    // The signal's first argument is the index to select, which must agree with the pane's own
    // selection.
    EXPECT_EQ(changed.last().at(0).toInt(), 4);
}

TEST_F(ReceiptPaneTest, TheContactCardOpensOnlyForAKnownCustomerOtherThanTheRegistersOwn)
{
    std::vector<QString> opened;
    // Replaces the opener with one that notes the contact's number, so a card that opens is seen
    // without any window.
    ctx->Provide(std::make_shared<ContactCardOpener>(
        [&](std::shared_ptr<Contact> contact, IOrderPage&, bool) { opened.push_back(contact->No); }));
    auto known = AddContact("c-known", "C100", false);
    auto blocked = AddContact("c-blocked", "C200", true);
    ReceiptPageVM pane(ticket, &order);
    struct Case {
        std::shared_ptr<Contact> contact;
        std::vector<QString> opened;
        QString notice;
    };
    // A missing contact gives the notice with an empty name and a blocked one the notice with its
    // own name. The register's walk-in contact gives neither card nor notice, and the last case
    // opens the card of C100.
    const Case cases[] = {
        {nullptr, {}, Fmt::Format(Config::ContactDeleted, {QString()})},
        {blocked, {}, Fmt::Format(Config::ContactDeleted, {blocked->GlobalName()})},
        {db->Find<Contact>(QStringLiteral("c-walkin")), {}, QString()},
        {known, {"C100"}, QString()},
    };
    for (const auto& c : cases) {
        // Both records are emptied for each case, otherwise the notice of the blocked contact
        // would still be found when the walk-in case expects none.
        opened.clear();
        dialogs->notifications.clear();
        db->Write([&] { ticket->Contact = c.contact; });
        pane.OpenContactCard();
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(Notices().empty() ? QString() : Notices().back(), c.notice);
    }
    db->Write([&] { ticket->Contact = nullptr; });
    // The contact was changed directly in the store, so the pane is refreshed before its contact
    // name is read.
    pane.RefreshTicket();
    EXPECT_EQ(pane.ReceiptContactName(), "Contact supprimé");
}

// Tickets and quotes read their triggers from two different layouts of the register. Each gets one
// trigger that adds a comment, so the text that appears tells which trigger ran.
TEST_F(ReceiptPaneTest, ADoubleTapAndAQuotesContactChangeRunTheLayoutsTriggers)
{
    FillTicket();
    db->Write([&] {
        reg->receiptKeyLayout = QStringLiteral(
            R"({"triggers": {"onCommentLineDoubleClicked": {"type": "addComment", "parameters": {"comment": "Vu"}}}})");
        reg->draftReceiptKeyLayout = QStringLiteral(
            R"({"triggers": {"onContactChanged": {"type": "addComment", "parameters": {"comment": "Nouveau client"}}}})");
    });
    ReceiptPageVM pane(ticket, &order);
    // Tapped first on purpose: had it added anything, the exact list of descriptions checked below
    // would contain one more line.
    pane._ReceiptTemplate().doubleTap(0); // an item line: the layout has no trigger for it
    pane._ReceiptTemplate().doubleTap(1); // the comment
    // The trigger's action need not be finished when doubleTap() returns, hence the wait. The new
    // comment then stands directly under the tapped one, before the sub-total.
    ASSERT_TRUE(WaitUntil([&] { return Descriptions().contains("Vu"); }));
    EXPECT_EQ(Descriptions(), (QStringList{"Article 1000", "Bonjour", "Vu", "Sous-total", "Article 2000"}));

    AddContact("c-known", "C100", false);
    auto quote = DraftReceipt::Create(QStringLiteral("Quote"), true);
    DraftReceipt::SetCurrentTicket(quote);
    ReceiptPageVM quotePane(quote, &order);
    // The contact is passed by its key, so it has to be stored beforehand. The quote starts empty,
    // which makes the trigger's comment its single line.
    quote->ChangeContact(QStringLiteral("c-known"), false);
    ASSERT_TRUE(WaitUntil([&] { return quotePane.LineCount() == 1; }));
    EXPECT_EQ(quote->SalesLines().front()->Description(), "Nouveau client");
    EXPECT_EQ(quotePane.ReceiptContactName(), "Client C100");
}

// Follows the screen from welcome to ticket and back, checking that the cleared state equals the
// starting one: no rows and an empty total.
TEST_F(ReceiptPaneTest, TheCustomerScreenWelcomesThenShowsTheTicketWithoutItsDeletedLines)
{
    FillTicket();
    TicketSecondPageVM screen;
    EXPECT_TRUE(screen.ShowWelcome());
    EXPECT_FALSE(screen.ShowTicket());
    EXPECT_EQ(screen.Lines().rowCount(), 0);
    EXPECT_EQ(screen.TotalAmountIncVAT(), "");

    screen.SetTicket(*ticket);
    EXPECT_FALSE(screen.ShowWelcome());
    QStringList shown;
    for (const auto& row : screen.Lines().Rows()) shown << row.description;
    EXPECT_EQ(shown, (QStringList{"Article 1000", "Bonjour", "Sous-total", "Article 2000"}));
    EXPECT_EQ(screen.TotalAmountIncVAT(), Tools::FormatToMonetary(14));

    // The same ticket again reads nothing; a refresh selects inside the list only.
    QSignalSpy reads(&screen, &TicketSecondPageVM::salesLineListChanged);
    screen.SetTicket(*ticket);
    EXPECT_TRUE(reads.isEmpty());
    // With four rows the valid indexes are 0 to 3. Index 9 therefore leaves no selection, shown as
    // -1, while 3 selects the last row.
    screen.RefreshSalesLineList(9);
    EXPECT_EQ(screen.SelectedIndex(), -1);
    screen.RefreshSalesLineList(3);
    EXPECT_EQ(screen.SelectedIndex(), 3);

    screen.ClearTicket();
    EXPECT_TRUE(screen.ShowWelcome());
    EXPECT_EQ(screen.TotalAmountIncVAT(), "");
    EXPECT_EQ(screen.Lines().rowCount(), 0);
}

// The answer is an index into the given list, or -1 for an empty list. In the third case the
// display at x = 1920 is listed first, so 0 is expected; in the last, indexes 1 and 2 both start
// at 1920 and the earlier one wins.
TEST(CustomerScreenWindow, GoesToTheRightMostDisplayTheEarlierOnATie)
{
    using CustomerScreen::TargetScreen;
    EXPECT_EQ(TargetScreen({}), -1);
    EXPECT_EQ(TargetScreen({QRect(0, 0, 1920, 1040)}), 0);
    EXPECT_EQ(TargetScreen({QRect(1920, 0, 1366, 728), QRect(0, 0, 1920, 1040)}), 0);
    EXPECT_EQ(TargetScreen({QRect(0, 0, 800, 600), QRect(1920, 0, 800, 600), QRect(1920, 600, 800, 600)}), 1);
}

TEST_F(ReceiptPaneTest, TheCustomerWindowStaysClosedWithOneDisplayOrWithoutThePreference)
{
    // The offscreen platform has one display: no window whatever the preference.
    for (const char* openType : {"Never", "Always", "Detection"}) {
        db->Write([&] {
            // The previous setting is removed in the same write, so the store holds one preference
            // at a time and each round tests its own value.
            db->RemoveAll<SecondScreenSettings>();
            auto settings = std::make_shared<SecondScreenSettings>();
            settings->OpenTypeString = QString::fromLatin1(openType);
            db->Add(settings);
        });
        CustomerScreen::TryOpenSecondPage();
        CustomerScreen::OpenSecondPage();
        EXPECT_EQ(CustomerScreen::GetSecondPage(), nullptr) << openType;
    }
    // With no window the pass-through operations do nothing.
    CustomerScreen::SetSecondPageTicket(ticket);
    CustomerScreen::UpdateSecondScreen(0);
    CustomerScreen::ClearSecondPageTicket();
}
