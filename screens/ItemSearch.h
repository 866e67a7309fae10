#pragma once
// The order screen's item search and the lists of items that the item tiles page through.
//
// A list is read only where a page shows it: a search answers the store's lazy results (records
// built when their tile is drawn), or, when item references add items that the item query does
// not hold, the numbers and keys of every match, each record found when it is shown.

#include "Database.h"
#include "Item.h"

#include <QString>

#include <memory>
#include <vector>

class ItemList {
public:
    ItemList() = default;
    explicit ItemList(Store::Results<Item> results) : results_(std::move(results)), lazy_(true) {}
    explicit ItemList(std::vector<std::shared_ptr<Item>> items) : items_(std::move(items)) {}
    // Items by key, each found on the handle when it is read.
    ItemList(std::vector<QString> ids, std::shared_ptr<Store::Database> db) : ids_(std::move(ids)), db_(std::move(db))
    {
    }

    // Every item: a search's results find their rows past the first screen here, the first time.
    std::size_t size() const;
    bool empty() const { return lazy_ ? results_.empty() : size() == 0; }
    // The items found so far, finding no more; size() once AllFound().
    std::size_t KnownSize() const { return lazy_ ? results_.KnownSize() : size(); }
    bool AllFound() const { return !lazy_ || results_.AllFound(); }
    // The item at `index` (below size()); none when it was removed since the search.
    std::shared_ptr<Item> at(std::size_t index) const;

private:
    Store::Results<Item> results_;
    bool lazy_ = false;
    std::vector<std::shared_ptr<Item>> items_;
    std::vector<QString> ids_;
    std::shared_ptr<Store::Database> db_;
};

namespace ItemSearch {

// The items found for the search box's text: those of the item references whose number
// contains it, and the unblocked items whose number, description, GTIN or custom fields match
// each of its words; both together, once each, ascending by number. An empty text gives every
// unblocked item.
ItemList Find(const QString& text, const std::shared_ptr<Store::Database>& db);

// The line under the tiles for the page that starts at `start` (from 0), `perPage` tiles a page,
// `count` items in all.
QString PageSummary(int start, int perPage, int count);

} // namespace ItemSearch
