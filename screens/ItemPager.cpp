#include "ItemPager.h"

#include "ToolsFormat.h"

#include <algorithm>
#include <stdexcept>

QVariant ArticleTiles::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(items_.size())) return {};
    const auto& item = items_[std::size_t(index.row())];
    if (!item) return {};
    switch (role) {
    case NoRole: return item->No;
    case DescriptionRole: return item->Description;
    case PriceRole: {
        const double price = item->GetUnitPriceInclVAT(true);
        return price == -1 ? QString() : Tools::FormatToMonetary(price);
    }
    default: return {};
    }
}

QHash<int, QByteArray> ArticleTiles::roleNames() const
{
    return {{NoRole, "no"}, {DescriptionRole, "description"}, {PriceRole, "price"}};
}

void ArticleTiles::Reset(std::vector<std::shared_ptr<Item>> items)
{
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

ItemPager::ItemPager(std::shared_ptr<TilesPerPage> perPage, OnFit onFit) : perPage_(std::move(perPage)), onFit_(onFit)
{
    if (!perPage_) throw std::invalid_argument("The item tiles need their tiles per page");
    perPage_->tiles = std::max(1, perPage_->tiles);
}

int ItemPager::PageCount() const
{
    const int per = PerPage();
    return (Max() + per - 1) / per;
}

void ItemPager::UpdateLinks()
{
    back_ = current_ > 1;
    forward_ = current_ < maxPage_;
}

quint64 ItemPager::Load(ItemList items)
{
    all_ = std::move(items);
    ++generation_;
    // The first page is laid out from the rows found first; the count follows on the next turn
    // of the event loop (a page that those rows do not fill needs it at once).
    if (!all_.AllFound() && Max() <= PerPage()) static_cast<void>(all_.size());
    maxPage_ = all_.AllFound() ? PageCount() : 0;
    current_ = 1;
    back_ = false;
    if (Max() > PerPage()) {
        forward_ = true;
        ShowPage();
        return all_.AllFound() ? 0 : generation_;
    }
    forward_ = false;
    summary_ = QStringLiteral("Affichage de %1 articles sur %1.").arg(Max());
    std::vector<std::shared_ptr<Item>> page;
    for (std::size_t i = 0; i < all_.size(); ++i)
        if (auto item = all_.at(i)) page.push_back(std::move(item));
    tiles_.Reset(std::move(page));
    return 0;
}

void ItemPager::FindCount()
{
    if (all_.AllFound()) return;
    static_cast<void>(all_.size());
    maxPage_ = PageCount();
    UpdateLinks();
}

bool ItemPager::ShowCount(quint64 generation)
{
    // Only the count line changes: the tiles stay where they are.
    if (generation != generation_ || all_.AllFound()) return false;
    FindCount();
    summary_ = PageSummary();
    return true;
}

QString ItemPager::PageSummary() const
{
    if (!all_.AllFound()) return {};
    return ItemSearch::PageSummary((current_ - 1) * PerPage(), PerPage(), Max());
}

void ItemPager::ShowPage()
{
    const int per = PerPage();
    const int start = (current_ - 1) * per;
    // A page past the rows found so far needs them all.
    if (start + per > Max()) FindCount();
    const int last = std::min(start + per, Max());
    std::vector<std::shared_ptr<Item>> page;
    for (int i = start; i < last; ++i)
        if (auto item = all_.at(std::size_t(i))) page.push_back(std::move(item));
    summary_ = PageSummary();
    tiles_.Reset(std::move(page));
}

bool ItemPager::Forward()
{
    FindCount();
    if (current_ >= maxPage_) return false;
    ++current_;
    UpdateLinks();
    ShowPage();
    return true;
}

bool ItemPager::Back()
{
    FindCount();
    if (current_ <= 1) return false;
    --current_;
    UpdateLinks();
    ShowPage();
    return true;
}

bool ItemPager::Resize(int tiles)
{
    tiles = std::max(1, tiles);
    if (tiles == PerPage() && (!all_.AllFound() || maxPage_ == PageCount())) return false;
    perPage_->tiles = tiles;
    FindCount();
    maxPage_ = PageCount();
    // A page past the new end becomes the last one, and the links follow the page shown.
    current_ = std::clamp(current_, 1, std::max(1, maxPage_));
    UpdateLinks();
    if (onFit_ == OnFit::Reload && Max() <= tiles) {
        Load(std::move(all_));
        return true;
    }
    ShowPage();
    return true;
}
