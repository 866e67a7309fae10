// The item tiles' paging and tap, the barcode matches, and the key grid's places, colours,
// check marks and enabling. The paging and the check marks run on a fake order screen.
#include "OrderTestFixture.h"

#include "BarCodeDialogVM.h"
#include "DocumentActions.h"
#include "ItemSearch.h"
#include "OrderActionsPage.h"
#include "SalesFakes.h"
#include "ShowArticles.h"

#include <QSignalSpy>

namespace {

struct Page {
    int number;
    QString summary;
    bool back, forward;
    int tiles;
};

Page Shown(const ShowArticles& tiles)
{
    return {tiles.CurrentPageNumber(), tiles.Summary(), tiles.BackEnabled(), tiles.ForwardEnabled(),
            int(tiles.PageItems().size())};
}

// The order screen as the key grid and the tiles see it: its pane shows `document`; what they
// ask of it is recorded.
class FakeOrderScreen : public QObject, public IOrderScreen, public StubReceiptPage {
public:
    std::shared_ptr<IReceipt> document;
    bool showsGrid = true;
    QString placeholder;

    IReceiptPage* receiptPage() const override { return const_cast<FakeOrderScreen*>(this); }
    QCoro::Task<std::optional<QString>> OpenCommentDialog() override { co_return std::nullopt; }
    void GoHome() override {}
    void DisplayItems(std::vector<std::shared_ptr<Item>>) override {}
    void SearchItems() override {}
    void ShowPaymentPage() override {}

    QObject* ScreenObject() override { return this; }
    QCoro::Task<void> ActionPerformed(OrderActionButton) override { co_return; }
    void OpenCategory(std::shared_ptr<OrderCategory>) override {}
    std::shared_ptr<OrderCategory> LastOrderCategory() const override { return nullptr; }
    void SetSearchHolder(const QString& text) override { placeholder = text; }
    bool ShowsKeyGrid(const OrderActionsPage*) const override { return showsGrid; }

    std::shared_ptr<IReceipt> receipt() const override { return document; }
    IOrderPage* OrderPage() const override { return const_cast<FakeOrderScreen*>(this); }
};

void Expect(const Page& actual, const Page& expected)
{
    EXPECT_EQ(actual.number, expected.number);
    EXPECT_EQ(actual.summary, expected.summary);
    EXPECT_EQ(actual.back, expected.back);
    EXPECT_EQ(actual.forward, expected.forward);
    EXPECT_EQ(actual.tiles, expected.tiles);
}

} // namespace

class TilesTest : public OrderTest {
protected:
    std::shared_ptr<ItemTilesPageSize> pageSize = std::make_shared<ItemTilesPageSize>();
    std::vector<std::shared_ptr<Item>> Items(int count)
    {
        std::vector<std::shared_ptr<Item>> items;
        db->Write([&] {
            for (int i = 0; i < count; ++i) {
                const QString no = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
                items.push_back(AddItem(qPrintable("p" + no), qPrintable(no), qPrintable("Produit " + no), 1));
            }
        });
        return items;
    }
};

TEST_F(TilesTest, ThirtyItemsAtTwelvePerPageMakeThreePagesWithTheirSummaries)
{
    FakeOrderScreen screen;
    ShowArticles tiles(&screen, pageSize);
    tiles.SetMaxArticles(ItemList(Items(30)));
    EXPECT_EQ(tiles.MaxPageNumber(), 3);
    EXPECT_EQ(tiles.PageCountText(), " / 3");
    Expect(Shown(tiles), {1, "Affichage des articles 1 à 12 sur 30.", false, true, 12});
    tiles.btnForward_Click();
    Expect(Shown(tiles), {2, "Affichage des articles 13 à 24 sur 30.", true, true, 12});
    tiles.btnForward_Click();
    Expect(Shown(tiles), {3, "Affichage des articles 25 à 30 sur 30.", true, false, 6});
    EXPECT_EQ(tiles.PageItems().back()->No, "P029");
    tiles.btnBack_Click();
    tiles.btnBack_Click();
    Expect(Shown(tiles), {1, "Affichage des articles 1 à 12 sur 30.", false, true, 12});
}

TEST_F(TilesTest, OnePageNoPageAndTheClampsOfAResize)
{
    FakeOrderScreen screen;
    ShowArticles tiles(&screen, pageSize);
    const auto items = Items(30);
    tiles.SetMaxArticles(ItemList(std::vector<std::shared_ptr<Item>>(items.begin(), items.begin() + 12)));
    Expect(Shown(tiles), {1, "Affichage de 12 articles sur 12.", false, false, 12});
    tiles.SetMaxArticles(ItemList(std::vector<std::shared_ptr<Item>>{}));
    Expect(Shown(tiles), {1, "Affichage de 0 articles sur 0.", false, false, 0});
    EXPECT_TRUE(tiles.EmptyVisible());

    // Fewer than one tile fits: one per page, never a division by zero.
    tiles.SetMaxArticles(ItemList(items));
    tiles.sizeChanged(100, 50);
    EXPECT_EQ(tiles.MaxPerPage(), 1);
    EXPECT_EQ(tiles.MaxPageNumber(), 30);
    Expect(Shown(tiles), {1, "Affichage des articles 1 à 1 sur 30.", false, true, 1});
    for (int i = 0; i < 29; ++i) tiles.btnForward_Click();
    Expect(Shown(tiles), {30, "Affichage des articles 30 à 30 sur 30.", true, false, 1});
    // Then everything fits: the last page shown becomes the only one, not an empty page.
    tiles.sizeChanged(162 * 6, 130 * 6);
    EXPECT_EQ(tiles.MaxPageNumber(), 1);
    Expect(Shown(tiles), {1, "Affichage des articles 1 à 30 sur 30.", false, false, 30});
}

TEST_F(TilesTest, TheTilesPerPageOfOneResultHoldForTheNextOrderScreen)
{
    FakeOrderScreen screen;
    const auto items = Items(30);
    ShowArticles first(&screen, pageSize);
    first.SetMaxArticles(ItemList(items));
    first.sizeChanged(162 * 3, 130 * 2);
    ShowArticles next(&screen, pageSize);
    next.SetMaxArticles(ItemList(items));
    EXPECT_EQ(next.MaxPageNumber(), 5);
    Expect(Shown(next), {1, "Affichage des articles 1 à 6 sur 30.", false, true, 6});
}

TEST_F(TilesTest, ALongResultShowsItsFirstPageBeforeItsCountWhichFollowsWithoutMovingTheTiles)
{
    FakeOrderScreen screen;
    ShowArticles tiles(&screen, pageSize);
    Items(100);
    const int count = int(db->All<Item>().Where(Store::Field(&Item::Blocked) == false).Count());
    ASSERT_GT(count, int(Store::ResultsBase::kBlock));
    tiles.SetMaxArticles(ItemSearch::Find(QString(), db));
    // The first page, from the rows found first: the count line waits.
    EXPECT_FALSE(tiles.CountKnown());
    Expect(Shown(tiles), {1, QString(), false, true, 12});
    EXPECT_EQ(tiles.PageCountText(), QString());
    const auto first = tiles.PageItems();
    QSignalSpy changed(&tiles, &ShowArticles::pageChanged);
    QCoreApplication::sendPostedEvents(&tiles, QEvent::MetaCall);
    ASSERT_TRUE(tiles.CountKnown());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(tiles.PageCountText(), QStringLiteral(" / %1").arg((count + 11) / 12));
    Expect(Shown(tiles), {1, QStringLiteral("Affichage des articles 1 à 12 sur %1.").arg(count), false, true, 12});
    EXPECT_EQ(tiles.PageItems(), first);

    // A new result before the count of the last one arrives: only its own count is shown.
    tiles.SetMaxArticles(ItemSearch::Find(QString(), db));
    tiles.SetMaxArticles(ItemList(Items(0)));
    QCoreApplication::sendPostedEvents(&tiles, QEvent::MetaCall);
    Expect(Shown(tiles), {1, "Affichage de 0 articles sur 0.", false, false, 0});
    // Paging on before the count arrives finds it.
    tiles.SetMaxArticles(ItemSearch::Find(QString(), db));
    tiles.btnForward_Click();
    Expect(Shown(tiles), {2, QStringLiteral("Affichage des articles 13 à 24 sur %1.").arg(count), true, true, 12});
}

TEST_F(TilesTest, ATileAddsOneUnitAndAnItemWithoutPriceAsksForItAtOnce)
{
    auto page = Open();
    page->DisplayItems(std::vector<std::shared_ptr<Item>>{Item::FindArticle("1000"), Item::FindArticle("5000")});
    RunTask(page->Articles()->Article_Click(0));
    EXPECT_TRUE(keypad->requests.empty());
    keypad->answers.push_back(QStringLiteral("4,2"));
    RunTask(page->Articles()->Article_Click(1));
    ASSERT_EQ(keypad->requests.size(), 1u);
    const auto lines = ticket->SalesLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->Item()->No, "1000");
    EXPECT_EQ(lines[0]->Quantity(), 1);
    EXPECT_EQ(lines[1]->Item()->No, "5000");
    EXPECT_DOUBLE_EQ(lines[1]->UnitPriceInclVAT(), 4.2);
    EXPECT_EQ(page->CurrentFrame(), OrderPageVM::Frame::ItemTiles);

    // With the go-home preference the key grid comes back after a tap.
    goHome = true;
    RunTask(page->Articles()->Article_Click(0));
    EXPECT_EQ(page->CurrentFrame(), OrderPageVM::Frame::KeyGrid);
}

class BarCodeTest : public OrderTest {
protected:
    std::vector<QString> Matches(const QString& code)
    {
        const auto dialog = std::make_shared<BarCodeDialogVM>(nullptr);
        dialog->SetBarCodeValue(code);
        std::vector<QString> found;
        for (const auto& m : dialog->ItemList()) found.push_back(m.item->No + "/" + m.UOM);
        return found;
    }
};

TEST_F(BarCodeTest, SixReferencesGiveFiveThenTheGtinMatches)
{
    db->Write([&] {
        for (int i = 0; i < 6; ++i)
            AddReference(qPrintable(QStringLiteral("r%1").arg(i)), "i1", "1000",
                         qPrintable(QStringLiteral("77%1").arg(i)), qPrintable(QStringLiteral("U%1").arg(i)));
        AddItem("g1", "6000", "Eau", 1, "7799");
        AddItem("g2", "6001", "Eau gazeuse", 1, "7788");
    });
    EXPECT_EQ(Matches("77*"),
              std::vector<QString>({"1000/U0", "1000/U1", "1000/U2", "1000/U3", "1000/U4", "6000/PCS", "6001/PCS"}));
    EXPECT_EQ(Matches("775"), std::vector<QString>({"1000/U5"}));
    EXPECT_EQ(Matches("77?9"), std::vector<QString>({"6000/PCS"}));
}

TEST_F(BarCodeTest, BlockedOrZeroStockGtinItemsAreLeftOutAReferenceNeedsOnlyStock)
{
    db->Write([&] {
        AddItem("b1", "7001", "Bloqué", 1, "880")->Blocked = true;
        AddItem("b2", "7002", "Sans stock", 1, "880", 0);
        AddItem("b3", "7003", "Stock négatif", 1, "880", -2);
        auto sold = AddItem("b4", "7004", "En stock", 1, "880");
        sold->SalesUoM = QStringLiteral("BOX");
        AddReference("rb", "b1", "7001", "880", "PCS"); // blocked, in stock: offered
        AddReference("rz", "b2", "7002", "880", "PCS"); // no stock: not offered
    });
    EXPECT_EQ(Matches("880"), std::vector<QString>({"7001/PCS", "7004/BOX"}));
}

TEST_F(BarCodeTest, AGtinThatIsAlsoAReferenceOfTheSameItemAndUnitIsOneMatch)
{
    db->Write([&] {
        AddItem("c1", "7100", "Coca", 1, "300");
        AddReference("rc", "c1", "7100", "300", "PCS"); // the same code, the same unit
        AddReference("rk", "c1", "7100", "300", "PACK6"); // the same code, another unit
    });
    EXPECT_EQ(Matches("300"), std::vector<QString>({"7100/PCS", "7100/PACK6"}));
}

TEST_F(BarCodeTest, BackspaceEscapeAndEnterOnTheCode)
{
    auto page = Open();
    const auto capture = std::make_shared<BarCodeDialogVM>(page->receiptPage());
    auto& dialog = *capture;
    dialog.CheckCharCode(13); // Enter on an empty code: nothing
    EXPECT_TRUE(ticket->SalesLines().empty());
    dialog.CheckCharCode('4');
    dialog.CheckCharCode(8);
    EXPECT_EQ(dialog.BarCodeValue(), "");
    EXPECT_FALSE(dialog.IsOpen());
    dialog.CheckCharCode('9');
    dialog.CheckCharCode(27);
    EXPECT_EQ(dialog.BarCodeValue(), "");
    timers->Advance(400); // the capture timer was stopped
    EXPECT_TRUE(dialogs->shown.empty());

    // Several matches open the dialog with the list; a pick adds it.
    db->Write([&] { AddReference("r2", "i4", "4000", "5449000000996", "PCS"); });
    auto* host = dialogs.get();
    for (QChar c : QStringLiteral("5449000000996")) dialog.CheckCharCode(c.unicode());
    dialog.CheckCharCode(13);
    ASSERT_EQ(host->shown.size(), 1u);
    EXPECT_EQ(dialog.BarCodeError(), "Plusieurs articles correspondent à ce code-barres :");
    ASSERT_EQ(dialog.Matches()->rowCount(), 2);
    dialog.pick(1);
    ASSERT_EQ(ticket->SalesLines().size(), 1u);
    EXPECT_EQ(ticket->SalesLines()[0]->Item()->No, "2000"); // references first, then the GTIN match
    EXPECT_TRUE(host->OpenDialogs().empty());
}

TEST_F(OrderTest, TheKeyGridPlacesKeysWithTheirSpansAndTheLayoutsLook)
{
    auto page = Open();
    auto* grid = page->orderactionspage();
    EXPECT_EQ(grid->Columns(), 4);
    EXPECT_EQ(grid->Rows(), 3);
    auto role = [&](int key, int r) { return grid->data(grid->index(key), r); };
    const int wide = KeyIndex(*page, "Quantité");
    EXPECT_EQ(role(wide, OrderActionsPage::ColumnRole).toInt(), 2);
    EXPECT_EQ(role(wide, OrderActionsPage::RowRole).toInt(), 1);
    EXPECT_EQ(role(wide, OrderActionsPage::ColumnSpanRole).toInt(), 2);
    EXPECT_EQ(role(wide, OrderActionsPage::RowSpanRole).toInt(), 1);
    const int coffee = KeyIndex(*page, "Café");
    EXPECT_TRUE(role(coffee, OrderActionsPage::CustomLookRole).toBool());
    EXPECT_EQ(role(coffee, OrderActionsPage::BackgroundRole).value<QColor>(), QColor("#6B3E26"));
    EXPECT_EQ(role(coffee, OrderActionsPage::ForegroundRole).value<QColor>(), QColor("#FFFFFF"));
    EXPECT_EQ(role(coffee, OrderActionsPage::FontSizeRole).toInt(), 18);

    // A key without a background colour keeps the default look whatever else it sets.
    OrderActionButton plain;
    plain.HexForeColor = QStringLiteral("#FF0000");
    plain.FontSize = 40;
    OrderActionsPage own(4, 3, nullptr, {plain});
    EXPECT_FALSE(own.data(own.index(0), OrderActionsPage::CustomLookRole).toBool());
}

TEST_F(OrderTest, CheckMarksFollowTheDocumentsValuesOnSingleActionKeys)
{
    auto vat = [](QString group) {
        auto a = std::make_shared<ActionSetVatBusinessPostingGroup>();
        a->PostingGroup = std::move(group);
        return a;
    };
    auto discount = std::make_shared<ActionSetInvoiceDiscount>(DiscountTypes::percent);
    auto keyOf = [](ActionList actions) {
        auto run = std::make_shared<OrderActions>();
        run->OrderActionList = std::move(actions);
        OrderActionButton key;
        key.OrderObject = run;
        return key;
    };
    FakeOrderScreen screen;
    screen.document = ticket;
    OrderActionsPage keys(4, 3, &screen,
                          {keyOf({vat("")}), keyOf({vat("A")}), keyOf({vat("A"), vat("B")}), keyOf({discount})});
    auto* grid = &keys;
    EXPECT_EQ(screen.placeholder, "Recherche articles");
    auto marks = [&] {
        grid->UpdateUI();
        return std::vector<bool>{grid->IsChecked(0), grid->IsChecked(1), grid->IsChecked(2), grid->IsChecked(3)};
    };
    EXPECT_FALSE(grid->HasCheck(2) && grid->IsChecked(2));
    EXPECT_EQ(marks(), std::vector<bool>({false, false, false, false}));
    db->Write([&] { ticket->SetVatBusinessPostingGroup("A"); });
    // A grid the screen no longer shows keeps its marks.
    screen.showsGrid = false;
    EXPECT_EQ(marks(), std::vector<bool>({false, false, false, false}));
    screen.showsGrid = true;
    EXPECT_EQ(marks(), std::vector<bool>({true, true, false, false}));
    db->Write([&] {
        ticket->SetVatBusinessPostingGroup("B");
        ticket->SetDiscount(Discount{int(DiscountTypes::percent), 5});
    });
    EXPECT_EQ(marks(), std::vector<bool>({true, false, false, true}));
    db->Write([&] { ticket->SetDiscount(Discount{int(DiscountTypes::amount), 5}); });
    EXPECT_EQ(marks(), std::vector<bool>({true, false, false, false}));
}
