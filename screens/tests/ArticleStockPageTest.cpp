// The item browser on a real store: 40 items at 16 per page, one page or none, the clamps after a resize,
// the debounced search through the order screen's item search, and the item card link.
#include "QuoteListFixture.h"

#include "ArticleStockPage.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"

#include <QSignalSpy>

namespace {

class ArticleStockTest : public QuoteListTest {
protected:
    // The visits of one till share the tiles per page.
    std::unique_ptr<ArticleStockPage> Open()
    {
        return std::make_unique<ArticleStockPage>(db, ctx.launcher, *timers, pageSize);
    }

    std::shared_ptr<ArticleStockPageSize> pageSize = std::make_shared<ArticleStockPageSize>();
};

} // namespace

TEST_F(ArticleStockTest, FortyItemsAtSixteenPerPageMakeThreePages)
{
    AddItems(40);
    const auto page = Open();
    EXPECT_EQ(page->PageCountText(), " / 3");
    EXPECT_EQ(page->PageNumberText(), "1");
    const auto expect = [&](int number, const char* information, bool back, bool forward, int tiles) {
        SCOPED_TRACE(information);
        EXPECT_EQ(page->CurrentPageNumber(), number);
        EXPECT_EQ(page->InformationText(), QString::fromUtf8(information));
        EXPECT_EQ(page->BackEnabled(), back);
        EXPECT_EQ(page->ForwardEnabled(), forward);
        EXPECT_EQ(int(page->PageItems().size()), tiles);
    };
    expect(1, "Affichage des articles 1 à 16 sur 40.", false, true, 16);
    EXPECT_EQ(page->PageItems().front()->No, "A001");
    page->btnForward_Click();
    expect(2, "Affichage des articles 17 à 32 sur 40.", true, true, 16);
    page->btnForward_Click();
    expect(3, "Affichage des articles 33 à 40 sur 40.", true, false, 8);
    EXPECT_EQ(page->PageItems().back()->No, "A040");
    page->btnForward_Click(); // past the last page: nothing
    expect(3, "Affichage des articles 33 à 40 sur 40.", true, false, 8);
    page->btnBack_Click();
    page->btnBack_Click();
    expect(1, "Affichage des articles 1 à 16 sur 40.", false, true, 16);
}

TEST_F(ArticleStockTest, OnePageOrNoneReadsAsAWhole)
{
    AddItems(16);
    const auto page = Open();
    EXPECT_EQ(page->InformationText(), "Affichage de 16 articles sur 16.");
    EXPECT_FALSE(page->BackEnabled());
    EXPECT_FALSE(page->ForwardEnabled());
    EXPECT_FALSE(page->EmptyVisible());

    page->SearchInput_TextChanging(QStringLiteral("introuvable"));
    timers->Advance(Config::timertick_msec);
    EXPECT_TRUE(page->EmptyVisible());
    EXPECT_EQ(page->InformationText(), "Affichage de 0 articles sur 0.");
    EXPECT_EQ(page->PageCountText(), " / 0");
}

TEST_F(ArticleStockTest, ThreeCharactersTypedWithinTheDebounceRunOneSearchFromPageOne)
{
    AddItems(40);
    const auto page = Open();
    page->btnForward_Click();
    QSignalSpy shown(page.get(), &ArticleStockPage::pageChanged);
    for (const char* text : {"A", "A0", "A00"}) {
        page->SearchInput_TextChanging(QString::fromLatin1(text));
        timers->Advance(100);
    }
    EXPECT_EQ(shown.count(), 0); // still waiting for the pause
    EXPECT_EQ(page->Max(), 40);
    timers->Advance(Config::timertick_msec - 100);
    EXPECT_EQ(shown.count(), 1);
    // "A00" matches A001..A009: one page, from its start.
    EXPECT_EQ(page->Max(), 9);
    EXPECT_EQ(page->CurrentPageNumber(), 1);
    EXPECT_EQ(page->InformationText(), "Affichage de 9 articles sur 9.");
}

TEST_F(ArticleStockTest, AResizeKeepsThePageWithinTheCountAndAtLeastOneTile)
{
    AddItems(40);
    const auto page = Open();
    page->btnForward_Click();
    page->btnForward_Click();
    // 6 × 5 tiles: two pages, the third is gone and the last one is shown.
    page->ArticleStockPage_SizeChanged(6 * 162 + 20, 5 * 130 + 10);
    EXPECT_EQ(page->PageSize(), 30);
    EXPECT_EQ(page->PageCountText(), " / 2");
    EXPECT_EQ(page->CurrentPageNumber(), 2);
    EXPECT_EQ(page->InformationText(), "Affichage des articles 31 à 40 sur 40.");
    EXPECT_FALSE(page->ForwardEnabled());
    EXPECT_TRUE(page->BackEnabled());
    // A grid smaller than one tile still shows one per page; the page number stays.
    page->ArticleStockPage_SizeChanged(100, 50);
    EXPECT_EQ(page->PageSize(), 1);
    EXPECT_EQ(page->PageCountText(), " / 40");
    EXPECT_EQ(page->CurrentPageNumber(), 2);
    EXPECT_EQ(int(page->PageItems().size()), 1);
    EXPECT_TRUE(page->ForwardEnabled());
    // Large enough for every item: one page that reads as a whole.
    page->ArticleStockPage_SizeChanged(10 * 162, 5 * 130);
    EXPECT_EQ(page->CurrentPageNumber(), 1);
    EXPECT_EQ(page->InformationText(), "Affichage de 40 articles sur 40.");
    // The size survives the page: the next visit starts with it.
    EXPECT_EQ(Open()->PageCountText(), " / 1");
}

TEST_F(ArticleStockTest, ATileOpensTheItemCardWithItsNumberQuotedAndEncoded)
{
    AddItems(3);
    db->Write([&] { db->Find<Item>(db->All<Item>().First()->Id)->No = QStringLiteral("A&B 1"); });
    auto ticket = CashRegisterReceiptHeader::Create(true);
    CashRegisterReceiptHeader::SetCurrentTicket(ticket);
    const auto page = Open();
    EXPECT_EQ(CashRegisterReceiptHeader::CurrentTicket(), nullptr); // the browser is no sale

    const int index = int(std::find_if(page->PageItems().begin(), page->PageItems().end(),
                                       [](const auto& item) { return item->No == "A&B 1"; })
                          - page->PageItems().begin());
    page->ArticlesGrid_ItemClick(index);
    ASSERT_EQ(ctx.launcher->urls.size(), 1u);
    const QUrl url = ctx.launcher->urls[0];
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "businesscentral.dynamics.com");
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).endsWith("IS%20%27%27A%26B%201%27%27"))
        << url.toString(QUrl::FullyEncoded).toStdString();
    EXPECT_EQ(page->SelectedArticle()->No, "A&B 1");

    // No address, or one that is not https: nothing opens, nothing is said.
    for (const char* address : {"", "http://bc.example.com/?no=__ITEM_NO__"}) {
        db->Write([&] { cashRegister->itemCardUrl = QString::fromLatin1(address); });
        page->ArticlesGrid_ItemClick(0);
        page->ArticlesGrid_ItemClick(99); // no such tile
    }
    EXPECT_EQ(ctx.launcher->urls.size(), 1u);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(dialogs->notifications.empty());
}

TEST_F(ArticleStockTest, EveryItemShowsItsFirstPageBeforeItsCountWhichFollowsWithoutMovingTheTiles)
{
    AddItems(100);
    const auto page = Open();
    EXPECT_FALSE(page->CountKnown());
    EXPECT_EQ(int(page->PageItems().size()), 16);
    EXPECT_EQ(page->InformationText(), QString());
    EXPECT_EQ(page->PageCountText(), QString());
    EXPECT_TRUE(page->ForwardEnabled());
    const auto first = page->PageItems();
    QCoreApplication::sendPostedEvents(page.get(), QEvent::MetaCall);
    ASSERT_TRUE(page->CountKnown());
    EXPECT_EQ(page->PageCountText(), " / 7");
    EXPECT_EQ(page->InformationText(), "Affichage des articles 1 à 16 sur 100.");
    EXPECT_EQ(page->PageItems(), first);
    // A page size that the first rows do not fill finds every row at once.
    pageSize->tiles = 80;
    const auto large = Open();
    EXPECT_TRUE(large->CountKnown());
    EXPECT_EQ(large->InformationText(), "Affichage des articles 1 à 80 sur 100.");
}
