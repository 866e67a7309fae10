// The run protocol of a key: phase one on the order screen, phase two in the receipt pane, and
// the pane's own runs (triggers, the server's commands).
#include "ActionFactory.h"
#include "ActionTestFixture.h"
#include "ActionTexts.h"
#include "Config.h"
#include "LineActions.h"

namespace {

// An action that answers `result` and records how it was run.
class RecordingAction : public OrderAction {
public:
    explicit RecordingAction(OrderActionBehaviours result, std::vector<QString>* log, QString name)
        : OrderAction(ActionTypes::message), result_(result), log_(log), name_(std::move(name))
    {
    }
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override
    {
        log_->push_back(name_ + (receiptPage ? "+pane" : "") + (orderPage ? "" : "-screen"));
        co_return result_;
    }

private:
    OrderActionBehaviours result_;
    std::vector<QString>* log_;
    QString name_;
};

class RunProtocolTest : public ActionTest {
protected:
    std::shared_ptr<OrderAction> Step(OrderActionBehaviours result, const char* name)
    {
        return std::make_shared<RecordingAction>(result, &log, QString::fromLatin1(name));
    }
    void Press(ActionList actions) { RunTask(order.RunKeyActions(std::move(actions), nullptr)); }
    std::vector<QString> log;
};

constexpr auto Go = OrderActionBehaviours::LoopAllowed;
constexpr auto Stop = OrderActionBehaviours::LoopNotAllowed;
constexpr auto Leave = OrderActionBehaviours::Return;

} // namespace

TEST_F(RunProtocolTest, OnlyLoopAllowedInPhaseOneHandsTheKeyToThePane)
{
    struct Case {
        OrderActionBehaviours first, second;
        std::vector<QString> runs;
        bool refreshed;
    };
    const Case cases[] = {
        {Go, Go, {"a", "a+pane", "b+pane", "c+pane"}, true},
        {Go, Stop, {"a", "a+pane", "b+pane"}, true},
        {Go, Leave, {"a", "a+pane", "b+pane"}, true},
        {Stop, Go, {"a"}, false},
        {Leave, Go, {"a"}, false},
    };
    for (const auto& c : cases) {
        log.clear();
        pane.refreshes.clear();
        Press({Step(c.first, "a"), Step(c.second, "b"), Step(Go, "c")});
        EXPECT_EQ(log, c.runs);
        EXPECT_EQ(pane.refreshes.size(), c.refreshed ? 1u : 0u);
        EXPECT_EQ(order.LastKeyActions.size(), 3u);
    }
}

TEST_F(RunProtocolTest, AnEmptyEntryEndsTheKeyWhereItStands)
{
    Press({nullptr, Step(Go, "b")});
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(pane.refreshes.empty());
    Press({Step(Go, "a"), nullptr, Step(Go, "c")});
    EXPECT_EQ(log, (std::vector<QString>{"a", "a+pane"}));
    EXPECT_EQ(pane.refreshes.size(), 1u); // refreshed however the loop ended
    Press({});
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(RunProtocolTest, AnAddItemKeyAddsOnceAndTheDisplayShowsTheItem)
{
    auto add = std::make_shared<ActionAddItem>();
    add->ItemNo = "1000";
    EXPECT_EQ(RunTask(add->Execute(&order, nullptr)), OrderActionBehaviours::LoopAllowed); // phase one: nothing
    EXPECT_TRUE(ticket->SalesLines().empty());
    Press({add});
    ASSERT_EQ(ticket->SalesLines().size(), 1u);
    EXPECT_EQ(Line(0)->Quantity(), 1); // no "quantity": one unit, added once
    ASSERT_EQ(pane.refreshes.size(), 1u);
    EXPECT_EQ(pane.refreshes[0].itemNo, "1000");
    EXPECT_EQ(ticket->TotalAmountInclVAT, 10);
}

TEST_F(RunProtocolTest, SelectLineNeedsThePaneAndFollowsAnAddedItem)
{
    auto add = std::make_shared<ActionAddItem>();
    add->ItemNo = "2000";
    auto selectFirst = std::make_shared<ActionSelectLine>();
    selectFirst->lineNumber = 1;
    Sell(item, 1);
    Press({selectFirst}); // phase one answers LoopNotAllowed: nothing is selected
    EXPECT_EQ(pane.selected, -1);
    EXPECT_TRUE(pane.refreshes.empty());
    Press({add, selectFirst});
    EXPECT_EQ(ticket->SalesLines().size(), 2u);
    EXPECT_EQ(pane.selected, 0);
    // A line number past the lines shown keeps the selection and lets the key go on.
    auto selectFifth = std::make_shared<ActionSelectLine>();
    selectFifth->lineNumber = 5;
    EXPECT_EQ(Run(*selectFifth), OrderActionBehaviours::LoopAllowed);
    EXPECT_EQ(pane.selected, 0);
}

TEST_F(RunProtocolTest, TheTicketPaneRefusesAValidatedTicketAndAClosingDue)
{
    db->Write([&] { ticket->Validated = true; });
    Press({Step(Go, "a"), Step(Go, "b")});
    EXPECT_EQ(log, std::vector<QString>{"a"}); // phase one ran; the pane refused phase two
    EXPECT_TRUE(pane.refreshes.empty());
    EXPECT_EQ(Notices(), std::vector<QString>{ActionTexts::ValidatedTicket});

    // A register opened on an earlier day must be closed before any key runs.
    db->Write([&] { ticket->Validated = false; });
    auto opening = std::make_shared<CashRegisterEntries>();
    opening->Id = NewGuid();
    opening->Cash_Register_Code = "C1";
    opening->EntryType = "Opening";
    opening->Posting_Date = "2020-01-01";
    db->Write([&] { db->Add(opening); });
    log.clear();
    Press({Step(Go, "a")});
    RunTask(pane.ActionsPerformed({Step(Go, "t")}, nullptr));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Notices().back(), Config::ClosingMandatory);
}

TEST_F(RunProtocolTest, TriggersAndCommandsRunInThePaneWithoutPhaseOne)
{
    RunTask(pane.ActionsPerformed({Step(Go, "trigger"), Step(Go, "command")}, nullptr));
    EXPECT_EQ(log, (std::vector<QString>{"trigger+pane", "command+pane"}));
    EXPECT_EQ(pane.refreshes.size(), 1u);

    // A quote pane makes neither check of a ticket.
    auto quote = std::make_shared<DraftReceipt>();
    db->Write([&] { quote = db->Add(quote); });
    FakeReceiptPane quotePane;
    quotePane.document = quote;
    quotePane.order = &order;
    EXPECT_TRUE(quotePane.ShowsQuote());
    log.clear();
    RunTask(quotePane.ActionsPerformed({Step(Go, "q")}, nullptr));
    EXPECT_EQ(log, std::vector<QString>{"q+pane"});
}
