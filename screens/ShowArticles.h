#pragma once
// The item tiles that replace the key grid in the order screen's action frame after an item
// search (or the go-to-item-list key): the result page by page, as many tiles per page as fit,
// with the back and forward links, the page counter and a summary line. A tap adds one unit of
// the item to the open document; an item without a price asks for it at once.
//
// The paging is ItemPager's: a long result shows its first page before its count.

#include "BaseViewModel.h"
#include "ItemPager.h"
#include "OrderScreen.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The tiles per page of the order screen's item tiles, kept from one result and one order screen
// to the next (the context owns it): 12 until the first size change.
struct ItemTilesPageSize : TilesPerPage {
    static constexpr int kStart = 12;
    ItemTilesPageSize() : TilesPerPage{kStart} {}
};

class ShowArticles : public BaseViewModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShowArticlesVM)
    QML_UNCREATABLE("Made by the order screen")
    Q_PROPERTY(QAbstractListModel* articles READ Articles CONSTANT)
    Q_PROPERTY(int currentPageNumber READ CurrentPageNumber NOTIFY pageChanged)
    Q_PROPERTY(int maxPageNumber READ MaxPageNumber NOTIFY pageChanged)
    Q_PROPERTY(QString pageNumberText READ PageNumberText NOTIFY pageChanged)
    Q_PROPERTY(QString pageCountText READ PageCountText NOTIFY pageChanged)
    Q_PROPERTY(QString summary READ Summary NOTIFY pageChanged)
    Q_PROPERTY(bool backEnabled READ BackEnabled NOTIFY pageChanged)
    Q_PROPERTY(bool forwardEnabled READ ForwardEnabled NOTIFY pageChanged)
    Q_PROPERTY(bool emptyVisible READ EmptyVisible NOTIFY pageChanged)
    Q_PROPERTY(int tileWidth READ TileWidth CONSTANT)
    Q_PROPERTY(int tileHeight READ TileHeight CONSTANT)
public:
    static constexpr int kTileWidth = 162;
    static constexpr int kTileHeight = 130;

    // The tiles of the screen `orderPage`, which a tap adds to, `pageSize` per page.
    ShowArticles(IOrderScreen* orderPage, std::shared_ptr<ItemTilesPageSize> pageSize, QObject* parent = nullptr);

    // Tiles per page, shared with the other pages of tiles of the same size.
    int MaxPerPage() const { return pager_.PerPage(); }

    // Loads a result and shows page 1.
    void SetMaxArticles(ItemList items);

    Q_INVOKABLE void btnForward_Click();
    Q_INVOKABLE void btnBack_Click();
    // The tile grid's size changed: the tiles per page follow.
    Q_INVOKABLE void sizeChanged(double gridWidth, double gridHeight);
    // A tile was tapped (its place on the page shown).
    Q_INVOKABLE void tileClicked(int index);
    QCoro::Task<void> Article_Click(int index);

    QAbstractListModel* Articles() { return &pager_.Tiles(); }
    const std::vector<std::shared_ptr<Item>>& PageItems() const { return pager_.PageItems(); }
    // The items found so far: all of them once CountKnown().
    int Max() const { return pager_.Max(); }
    // Whether the number of items is known (a long result counts them after its first page is shown).
    bool CountKnown() const { return pager_.CountKnown(); }
    int CurrentPageNumber() const { return pager_.CurrentPage(); }
    int MaxPageNumber() const { return pager_.MaxPage(); }
    QString PageNumberText() const { return QString::number(CurrentPageNumber()); }
    QString PageCountText() const
    {
        return CountKnown() ? QStringLiteral(" / ") + QString::number(MaxPageNumber()) : QString();
    }
    QString Summary() const { return pager_.Summary(); }
    bool BackEnabled() const { return pager_.BackEnabled(); }
    bool ForwardEnabled() const { return pager_.ForwardEnabled(); }
    bool EmptyVisible() const { return PageItems().empty(); }
    int TileWidth() const { return kTileWidth; }
    int TileHeight() const { return kTileHeight; }
    std::shared_ptr<Item> SelectedArticle() const { return selected_; }

Q_SIGNALS:
    void pageChanged();

private:
    // The count of result `generation`, on the turn of the event loop after its first page.
    void ShowCount(quint64 generation);

    IOrderScreen* orderPage_ = nullptr;
    QPointer<QObject> screenObject_;
    ItemPager pager_;
    std::shared_ptr<Item> selected_;
};
