#pragma once
// The item tiles that replace the key grid in the order screen's action frame after an item
// search (or the go-to-item-list key): the result page by page, as many tiles per page as fit,
// with the back and forward links, the page counter and a summary line. A tap adds one unit of
// the item to the open document; an item without a price asks for it at once.
//
// A long result shows its first page from the items found first; its count, the page count
// and the summary line follow on the next turn of the event loop, the tiles staying in place.
//
// Paging never divides by zero nor shows an empty page while items exist: a page of fewer than
// one tile counts as one tile, and a page past the end after a resize becomes the last one.

#include "BaseViewModel.h"
#include "ItemSearch.h"
#include "OrderScreen.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The tiles of the page shown: the item's number, description and price.
class ArticleTiles : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { NoRole = Qt::UserRole + 1, DescriptionRole, PriceRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(items_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset(std::vector<std::shared_ptr<Item>> items);
    const std::vector<std::shared_ptr<Item>>& Items() const { return items_; }

private:
    std::vector<std::shared_ptr<Item>> items_;
};

// The tiles per page of the order screen's item tiles, kept from one result and one order screen
// to the next (the context owns it): 12 until the first size change.
struct ItemTilesPageSize {
    static constexpr int kStart = 12;
    int tiles = kStart;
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
    int MaxPerPage() const { return pageSize_->tiles; }

    // Loads a result and shows page 1.
    void SetMaxArticles(ItemList items);
    // Shows page CurrentPageNumber.
    void SetArticles();

    Q_INVOKABLE void btnForward_Click();
    Q_INVOKABLE void btnBack_Click();
    // The tile grid's size changed: the tiles per page follow.
    Q_INVOKABLE void sizeChanged(double gridWidth, double gridHeight);
    // A tile was tapped (its place on the page shown).
    Q_INVOKABLE void tileClicked(int index);
    QCoro::Task<void> Article_Click(int index);

    QAbstractListModel* Articles() { return &tiles_; }
    const std::vector<std::shared_ptr<Item>>& PageItems() const { return tiles_.Items(); }
    // The items found so far: all of them once CountKnown().
    int Max() const { return int(all_.KnownSize()); }
    // Whether the number of items is known (a long result counts them after its first page is shown).
    bool CountKnown() const { return all_.AllFound(); }
    int CurrentPageNumber() const { return current_; }
    int MaxPageNumber() const { return maxPage_; }
    QString PageNumberText() const { return QString::number(current_); }
    QString PageCountText() const
    {
        return CountKnown() ? QStringLiteral(" / ") + QString::number(maxPage_) : QString();
    }
    QString Summary() const { return summary_; }
    bool BackEnabled() const { return back_; }
    bool ForwardEnabled() const { return forward_; }
    bool EmptyVisible() const { return tiles_.Items().empty(); }
    int TileWidth() const { return kTileWidth; }
    int TileHeight() const { return kTileHeight; }
    std::shared_ptr<Item> SelectedArticle() const { return selected_; }

Q_SIGNALS:
    void pageChanged();

private:
    int PageCount() const;
    // Finds every item of the result when only the first ones are known; the page count and
    // the forward link follow.
    void FindCount();
    // The count of result `generation`, on the turn of the event loop after its first page.
    void ShowCount(quint64 generation);
    QString PageSummary() const;

    IOrderScreen* orderPage_ = nullptr;
    QPointer<QObject> screenObject_;
    std::shared_ptr<ItemTilesPageSize> pageSize_;
    ItemList all_;
    quint64 generation_ = 0; // of all_
    ArticleTiles tiles_;
    int current_ = 1;
    int maxPage_ = 0;
    QString summary_;
    bool back_ = false;
    bool forward_ = false;
    std::shared_ptr<Item> selected_;
};
