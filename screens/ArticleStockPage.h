#pragma once
// The item browser: the register's items as tiles, page by page, with a search box; a tile
// opens the item's card in the Business Central web client (the register's itemCardUrl). It only
// reads the store.
//
// Paging works on the list in memory; a long list shows its first page from the items found
// first, its count, the page count and the information line following on the next turn of the
// event loop, the tiles staying in place. The tiles per page follow the grid's size (one tile is
// 162 × 130) and are kept for the next visits of the page; a page smaller than one tile still shows
// one, and a page past the end after a resize becomes the last one. The search runs once per
// pause of 350 ms in typing, through the order screen's item search, and starts at page 1.

#include "BaseViewModel.h"
#include "Clock.h"
#include "ItemPager.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ILauncher;
namespace Store {
class Database;
}

// The tiles per page of the item browser, kept from one visit to the next (the context owns it).
struct ArticleStockPageSize : TilesPerPage {
    static constexpr int kStart = 16;
    ArticleStockPageSize() : TilesPerPage{kStart} {}
};

class ArticleStockPage : public BaseViewModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(ArticleStockPageVM)
    QML_UNCREATABLE("Made by the item browser's navigation")
    Q_PROPERTY(QAbstractListModel* articles READ Articles CONSTANT)
    Q_PROPERTY(int currentPageNumber READ CurrentPageNumber NOTIFY pageChanged)
    Q_PROPERTY(int maxPageNumber READ MaxPageNumber NOTIFY pageChanged)
    Q_PROPERTY(QString pageNumberText READ PageNumberText NOTIFY pageChanged)
    Q_PROPERTY(QString pageCountText READ PageCountText NOTIFY pageChanged)
    Q_PROPERTY(QString informationText READ InformationText NOTIFY pageChanged)
    Q_PROPERTY(bool backEnabled READ BackEnabled NOTIFY pageChanged)
    Q_PROPERTY(bool forwardEnabled READ ForwardEnabled NOTIFY pageChanged)
    Q_PROPERTY(bool emptyVisible READ EmptyVisible NOTIFY pageChanged)
    Q_PROPERTY(QString searchText READ SearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int tileWidth READ TileWidth CONSTANT)
    Q_PROPERTY(int tileHeight READ TileHeight CONSTANT)
public:
    static constexpr int kTileWidth = 162;
    static constexpr int kTileHeight = 130;

    // Starts on page 1 of every item of `db`; the current ticket is no longer the screens' one.
    // `pageSize` is shared with the later visits of the page.
    ArticleStockPage(std::shared_ptr<Store::Database> db, std::shared_ptr<ILauncher> launcher, ITimerFactory& timers,
                     std::shared_ptr<ArticleStockPageSize> pageSize, QObject* parent = nullptr);

    // Tiles per page: 16 at the first visit, then the grid's.
    int PageSize() const { return pager_.PerPage(); }

    // A new list of items: page 1.
    void Init(ItemList items);

    Q_INVOKABLE void btnForward_Click();
    Q_INVOKABLE void btnBack_Click();
    // The tile grid's size changed: the tiles per page follow; the page number stays.
    Q_INVOKABLE void ArticleStockPage_SizeChanged(double gridWidth, double gridHeight);
    // The search box's text changed: the search waits for a pause in typing.
    Q_INVOKABLE void SearchInput_TextChanging(const QString& text);
    void SearchItemsTimer_Tick();
    // A tile was pressed (its place on the page): the item's card in the browser.
    Q_INVOKABLE void ArticlesGrid_ItemClick(int index);

    QAbstractListModel* Articles() { return &pager_.Tiles(); }
    const std::vector<std::shared_ptr<Item>>& PageItems() const { return pager_.PageItems(); }
    std::shared_ptr<Item> SelectedArticle() const { return selected_; }
    // The items found so far: all of them once CountKnown().
    int Max() const { return pager_.Max(); }
    // Whether the number of items is known (a long list counts them after its first page is shown).
    bool CountKnown() const { return pager_.CountKnown(); }
    int CurrentPageNumber() const { return pager_.CurrentPage(); }
    int MaxPageNumber() const { return pager_.MaxPage(); }
    QString PageNumberText() const { return QString::number(CurrentPageNumber()); }
    QString PageCountText() const
    {
        return CountKnown() ? QStringLiteral(" / ") + QString::number(MaxPageNumber()) : QString();
    }
    QString InformationText() const { return pager_.Summary(); }
    bool BackEnabled() const { return pager_.BackEnabled(); }
    bool ForwardEnabled() const { return pager_.ForwardEnabled(); }
    bool EmptyVisible() const { return PageItems().empty(); }
    QString SearchText() const { return searchText_; }
    int TileWidth() const { return kTileWidth; }
    int TileHeight() const { return kTileHeight; }

Q_SIGNALS:
    void pageChanged();
    void searchTextChanged();

private:
    // The count of list `generation`, on the turn of the event loop after its first page.
    void ShowCount(quint64 generation);

    std::shared_ptr<Store::Database> db_;
    std::shared_ptr<ILauncher> launcher_;
    std::unique_ptr<ITimer> searchTimer_;
    ItemPager pager_;
    QString searchText_;
    std::shared_ptr<Item> selected_;
};

class ContentFrame;
class Context;
// Registers Pages::ArticleStockPage: ArticleStockPage.qml over a new view model at each
// navigation, with the context's store, launcher and timers.
void RegisterArticleStockPage(ContentFrame& frame, Context& context);
