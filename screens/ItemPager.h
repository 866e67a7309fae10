#pragma once
// The paging of a list of items into pages of tiles, shared by the order screen's item tiles and
// the item browser: the page shown, its tiles, the back and forward links, the page count and
// the line under the tiles.
//
// A long list shows its first page from the items found first; its count, the page count and
// the summary line follow on the next turn of the event loop (the owner posts ShowCount), the
// tiles staying in place. Paging never divides by zero nor shows an empty page while items
// exist: a page of fewer than one tile counts as one tile, and a page past the end after a
// resize becomes the last one.

#include "ItemSearch.h"

#include <QAbstractListModel>

#include <memory>
#include <vector>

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

// Tiles per page, kept from one list to the next (each screen's is state its context owns).
struct TilesPerPage {
    int tiles = 1;
};

class ItemPager {
public:
    // What a resize that makes the whole list fit one page does: keep the page shown (its line
    // "Affichage des articles 1 à N sur N.") or read the list again as one page.
    enum class OnFit { KeepPage, Reload };

    ItemPager(std::shared_ptr<TilesPerPage> perPage, OnFit onFit);

    // A new list: page 1. Answers the list's generation when its count is to follow (ShowCount
    // on the next turn of the event loop), 0 when it is known.
    quint64 Load(ItemList items);
    // The count of list `generation`, when it is still the one shown: answers whether the page
    // changed (only its count line and links do).
    bool ShowCount(quint64 generation);
    // The next or previous page; false when there is none.
    bool Forward();
    bool Back();
    // The grid now holds `tiles` tiles (at least one): answers whether the page changed.
    bool Resize(int tiles);

    int PerPage() const { return perPage_->tiles; }
    ArticleTiles& Tiles() { return tiles_; }
    const std::vector<std::shared_ptr<Item>>& PageItems() const { return tiles_.Items(); }
    // The items found so far: all of them once CountKnown().
    int Max() const { return int(all_.KnownSize()); }
    // Whether the number of items is known.
    bool CountKnown() const { return all_.AllFound(); }
    int CurrentPage() const { return current_; }
    int MaxPage() const { return maxPage_; }
    QString Summary() const { return summary_; }
    bool BackEnabled() const { return back_; }
    bool ForwardEnabled() const { return forward_; }

private:
    int PageCount() const;
    void UpdateLinks();
    // Finds every item of the list when only the first ones are known; the page count and the
    // links follow.
    void FindCount();
    QString PageSummary() const;
    // Fills the tiles of the current page.
    void ShowPage();

    std::shared_ptr<TilesPerPage> perPage_;
    OnFit onFit_;
    ItemList all_;
    quint64 generation_ = 0; // of all_
    ArticleTiles tiles_;
    int current_ = 1;
    int maxPage_ = 0;
    QString summary_;
    bool back_ = false;
    bool forward_ = false;
};
