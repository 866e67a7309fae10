// The order screen's view model over a real store: the search debounce, the two phases of a
// key, the breadcrumb, the routing of the window's characters, the scan, the lock and the
// validated-ticket rule of the key grid.
#include "OrderTestFixture.h"

#include "BarCodeDialogVM.h"
#include "CommentDialog.h"
#include "Config.h"
#include "OrderActionsPage.h"
#include "ShowArticles.h"

#include <QSignalSpy>

namespace {

// An action that records each run and answers what it is told.
class RecordingAction : public OrderAction {
public:
    RecordingAction(ActionTypes kind, OrderActionBehaviours answer, std::vector<QString>* log, QString name)
        : OrderAction(kind), answer_(answer), log_(log), name_(std::move(name))
    {
    }
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override
    {
        log_->push_back(name_ + (orderPage ? "+page" : "") + (receiptPage ? "+pane" : ""));
        co_return answer_;
    }

private:
    OrderActionBehaviours answer_;
    std::vector<QString>* log_;
    QString name_;
};

OrderActionButton KeyOf(ActionList actions)
{
    auto run = std::make_shared<OrderActions>();
    run->OrderActionList = std::move(actions);
    OrderActionButton key;
    key.Title = QStringLiteral("Touche");
    key.OrderObject = run;
    return key;
}

} // namespace

TEST_F(OrderTest, ThreeCharactersUnder350msGiveOneSearchWithTheWholeText)
{
    auto page = Open();
    ASSERT_EQ(page->CurrentFrame(), OrderPageVM::Frame::KeyGrid);
    QSignalSpy frames(page.get(), &OrderPageVM::frameChanged);
    page->searchTextEdited("c");
    timers->Advance(200);
    page->searchTextEdited("co");
    timers->Advance(340);
    page->searchTextEdited("coc");
    timers->Advance(349);
    EXPECT_EQ(frames.count(), 0);
    EXPECT_EQ(page->CurrentFrame(), OrderPageVM::Frame::KeyGrid);
    timers->Advance(1);
    EXPECT_EQ(frames.count(), 1);
    ASSERT_EQ(page->CurrentFrame(), OrderPageVM::Frame::ItemTiles);
    QStringList shown;
    for (const auto& item : page->Articles()->PageItems()) shown << item->No;
    EXPECT_EQ(shown, QStringList({"2000", "4000"})); // "coc" in both Coca-Cola, ascending by number
    timers->Advance(1000);
    EXPECT_EQ(frames.count(), 1);

    // A reference number finds its item too, once, and the tiles page is reused.
    auto* tiles = page->Articles();
    page->searchTextEdited("376");
    timers->Advance(350);
    EXPECT_EQ(page->Articles(), tiles);
    ASSERT_EQ(page->Articles()->PageItems().size(), 1u);
    EXPECT_EQ(page->Articles()->PageItems()[0]->No, "2000");
}

TEST_F(OrderTest, AFirstActionAnsweringReturnNeverReachesThePaneALoopAllowedOneRunsTwice)
{
    auto page = Open();
    std::vector<QString> log;
    auto leave = std::make_shared<RecordingAction>(ActionTypes::goHome, OrderActionBehaviours::Return, &log, "home");
    auto after = std::make_shared<RecordingAction>(ActionTypes::selectLine, OrderActionBehaviours::LoopAllowed, &log,
                                                   "b");
    RunTask(page->ActionPerformed(KeyOf({leave, after})));
    EXPECT_EQ(log, std::vector<QString>({"home+page"}));
    EXPECT_TRUE(Pane().refreshes.empty());

    log.clear();
    auto add = std::make_shared<RecordingAction>(ActionTypes::selectLine, OrderActionBehaviours::LoopAllowed, &log,
                                                 "add");
    auto stop = std::make_shared<RecordingAction>(ActionTypes::selectLine, OrderActionBehaviours::LoopNotAllowed, &log,
                                                  "stop");
    RunTask(page->ActionPerformed(KeyOf({add, stop, after})));
    EXPECT_EQ(log, std::vector<QString>({"add+page", "add+page+pane", "stop+page+pane"}));
    EXPECT_EQ(Pane().refreshes.size(), 1u);
}

TEST_F(OrderTest, TheBreadcrumbGrowsWithCategoriesTruncatesOnAClickAndItsLastLinkIsInert)
{
    auto page = Open();
    const auto& crumbs = page->BreadcrumbLinks();
    auto titles = [&] {
        QStringList t;
        for (const auto& link : crumbs.Links()) t << link.title + (link.clickable ? "" : "#");
        return t;
    };
    EXPECT_EQ(titles(), QStringList({""})); // the root link, always clickable
    Press(*page, "Boissons");
    EXPECT_EQ(titles(), QStringList({"", "Boissons#"}));
    EXPECT_EQ(Titles(*page), QStringList({"Coca-Cola 33 cl", "Sodas"}));
    Press(*page, "Sodas");
    EXPECT_EQ(titles(), QStringList({"", "Boissons", "Sodas#"}));
    EXPECT_EQ(Titles(*page), QStringList({"Limonade"}));

    auto* grid = page->orderactionspage();
    page->breadcrumbClicked(2); // the current category: nothing happens
    EXPECT_EQ(page->orderactionspage(), grid);
    EXPECT_EQ(titles(), QStringList({"", "Boissons", "Sodas#"}));

    page->breadcrumbClicked(1);
    EXPECT_EQ(titles(), QStringList({"", "Boissons#"}));
    EXPECT_EQ(Titles(*page), QStringList({"Coca-Cola 33 cl", "Sodas"}));
    Press(*page, "Sodas");
    page->breadcrumbClicked(0);
    EXPECT_EQ(titles(), QStringList({""}));
    EXPECT_EQ(Titles(*page).size(), 4);
    EXPECT_EQ(page->LastOrderCategory(), page->RootCategory());
}

TEST_F(OrderTest, CharactersReachTheBarcodeOnlyOnTheKeyGridWithoutSearchFocusOrAnotherDialog)
{
    struct Case {
        const char* name;
        std::function<void(OrderPageVM&)> arrange;
        bool reaches;
    };
    std::vector<QCoro::Task<std::optional<QString>>> comments;
    std::vector<QCoro::Task<ContentDialogResult>> others;
    const std::vector<Case> cases = {
        {"key grid", [](OrderPageVM&) {}, true},
        {"item tiles", [](OrderPageVM& p) { p.DisplayItems(std::vector<std::shared_ptr<Item>>{}); }, false},
        {"payment screen", [](OrderPageVM& p) { p.ShowInFrame(OrderPageVM::Frame::Payment, {}, nullptr); }, false},
        {"search box focused", [](OrderPageVM& p) { p.SetSearchHasFocus(true); }, false},
        {"comment dialog open", [&comments](OrderPageVM& p) { comments.push_back(p.OpenCommentDialog()); }, false},
        {"keypad dialog open",
         [&](OrderPageVM&) {
             others.push_back(dialogs->ShowContentDialog({QUrl(), ContentDialogTypes::check, nullptr}));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = Open();
        c.arrange(*page);
        QSignalSpy focus(page.get(), &OrderPageVM::focusSinkRequested);
        Type(*page, "37");
        EXPECT_EQ(page->BarCodePopup() != nullptr, c.reaches);
        EXPECT_EQ(focus.count(), c.reaches ? 2 : 0);
        if (c.reaches) {
            EXPECT_EQ(page->BarCodePopup()->BarCodeValue(), "37");
        }
        for (const auto& dialog : dialogs->OpenDialogs()) dialog->Hide();
        for (auto& pending : comments) RunTask(std::move(pending));
        for (auto& pending : others) RunTask(std::move(pending));
        comments.clear();
        others.clear();
    }
}

TEST_F(OrderTest, AScanEndingWithEnterAddsTheItemWithoutShowingTheDialog)
{
    auto page = Open();
    Type(*page, "3760001", 15);
    page->CharacterReceived(13);
    timers->Advance(1000);
    EXPECT_TRUE(dialogs->shown.empty());
    const auto lines = ticket->SalesLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Item()->No, "2000");
    EXPECT_EQ(lines[0]->Unit_of_Measure_Code(), "PCS"); // the reference's unit
    ASSERT_FALSE(Pane().refreshes.empty());
    EXPECT_EQ(Pane().refreshes.back().itemNo, "2000");
    EXPECT_EQ(Pane().SelectedIndex(), 0);

    // Typed by hand, without Enter: the dialog opens 350 ms after the last character.
    Type(*page, "999", 100);
    EXPECT_TRUE(dialogs->shown.empty());
    timers->Advance(350);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0]->Kind(), ContentDialogTypes::barcode);
    page->CharacterReceived(13);
    EXPECT_EQ(page->BarCodePopup()->BarCodeError(), "Aucun article trouvé.");
    EXPECT_EQ(dialogs->shown.size(), 1u);
    page->CharacterReceived(27);
    EXPECT_TRUE(dialogs->OpenDialogs().empty());
    EXPECT_EQ(page->BarCodePopup()->BarCodeValue(), "");
}

TEST_F(OrderTest, TheLockIsTakenWhenFreeHandedToTheNextScreenAndReleasedByTheLastOne)
{
    {
        auto first = Open();
        EXPECT_TRUE(first->HoldsTaskLock());
        EXPECT_TRUE(Config::taskRunning.IsHeldBy(LockHolder::UserInterface));
        // The next ticket's screen is made while this one still exists.
        auto next = Open(CashRegisterReceiptHeader::Create(true));
        EXPECT_TRUE(next->HoldsTaskLock());
        first.reset();
        EXPECT_TRUE(Config::taskRunning.IsHeldBy(LockHolder::UserInterface)); // no gap between the sales
        next.reset();
        EXPECT_FALSE(Config::taskRunning.IsHeld());
    }
    // A background run that holds it goes on: the screen neither takes nor releases it.
    ASSERT_TRUE(Config::taskRunning.TryAcquire(LockHolder::Background));
    {
        auto page = Open();
        EXPECT_FALSE(page->HoldsTaskLock());
    }
    EXPECT_TRUE(Config::taskRunning.IsHeldBy(LockHolder::Background));
    Config::taskRunning.Release();
}

TEST_F(OrderTest, ACommentIsTypedOrPickedAndEnterOnAnEmptyBoxChoosesNothing)
{
    auto page = Open();
    struct Case {
        std::function<void(CommentDialog&)> act;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {[](CommentDialog& d) { d.pickComment(1); }, QStringLiteral("À emporter")},
        {[](CommentDialog& d) { d.confirm("Bien cuit"); }, QStringLiteral("Bien cuit")},
        {[](CommentDialog& d) { d.confirm(""); }, std::nullopt},
    };
    for (const auto& c : cases) {
        auto pending = page->OpenCommentDialog();
        ASSERT_NE(page->commentDialog(), nullptr);
        EXPECT_EQ(page->commentDialog()->CommentList(), QStringList({"Sans glaçon", "À emporter"}));
        c.act(*page->commentDialog());
        dialogs->shown.back()->Close(ContentDialogResult::Primary);
        EXPECT_EQ(RunTask(std::move(pending)), c.expected);
        EXPECT_EQ(page->commentDialog(), nullptr);
    }
}

TEST_F(OrderTest, AValidatedTicketKeepsOnlyItsPrintKeysEnabledAtEveryCategory)
{
    db->Write([&] {
        reg->postedReceiptKeyLayout = QStringLiteral(R"({"columns": 3, "rows": 1, "root": [
            {"type": "addItem", "description": "Article", "left": 0, "parameters": {"itemNo": "1000"}},
            {"type": "printReceipt", "description": "Imprimer", "left": 1},
            {"type": "nop", "description": "Plus", "left": 2, "children": [
                {"type": "deleteLine", "description": "Supprimer", "left": 0},
                {"type": "printReceipt", "description": "Réimprimer", "left": 1}]}]})");
        ticket->Validated = true;
    });
    auto page = Open();
    auto* grid = page->orderactionspage();
    EXPECT_EQ(Titles(*page), QStringList({"Article", "Imprimer", "Plus"}));
    EXPECT_FALSE(grid->IsEnabled(0));
    EXPECT_TRUE(grid->IsEnabled(1));
    EXPECT_TRUE(grid->IsEnabled(2)); // a category key is untouched
    Press(*page, "Plus");
    EXPECT_FALSE(page->orderactionspage()->IsEnabled(0));
    EXPECT_TRUE(page->orderactionspage()->IsEnabled(1));
}

TEST_F(OrderTest, ThePanesSelectedLineSetsWhichKeysWork)
{
    auto page = Open();
    auto* grid = page->orderactionspage();
    const int quantity = KeyIndex(*page, "Quantité");
    const int coffee = KeyIndex(*page, "Café");
    Q_EMIT Pane().keyEnablingChanged(false, false); // a sub-total line selected
    EXPECT_FALSE(grid->IsEnabled(quantity));
    EXPECT_TRUE(grid->IsEnabled(coffee));
    Q_EMIT Pane().keyEnablingChanged(true, true); // an item line
    EXPECT_TRUE(grid->IsEnabled(quantity));
}
