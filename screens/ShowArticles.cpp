#include "ShowArticles.h"

#include "ActionServices.h"
#include "Async.h"
#include "CashRegisterReceiptHeader.h"
#include "LineActions.h"
#include "ToolsFormat.h"

#include <algorithm>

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

ShowArticles::ShowArticles(IOrderScreen* orderPage, std::shared_ptr<ItemTilesPageSize> pageSize, QObject* parent)
    : BaseViewModel(parent), orderPage_(orderPage), screenObject_(orderPage ? orderPage->ScreenObject() : nullptr),
      pageSize_(std::move(pageSize))
{
}

int ShowArticles::PageCount() const
{
    const int per = MaxPerPage();
    return (Max() + per - 1) / per;
}

void ShowArticles::SetMaxArticles(ItemList items)
{
    all_ = std::move(items);
    ++generation_;
    // The first page is laid out from the rows found first; the count follows on the next turn
    // of the event loop (a page that those rows do not fill needs it at once).
    if (!all_.AllFound() && Max() <= MaxPerPage()) static_cast<void>(all_.size());
    maxPage_ = all_.AllFound() ? PageCount() : 0;
    current_ = 1;
    back_ = false;
    if (Max() > MaxPerPage()) {
        forward_ = true;
        SetArticles();
        if (!all_.AllFound())
            QMetaObject::invokeMethod(
                this, [this, generation = generation_] { ShowCount(generation); }, Qt::QueuedConnection);
        return;
    }
    summary_ = QStringLiteral("Affichage de %1 articles sur %1.").arg(Max());
    std::vector<std::shared_ptr<Item>> page;
    for (std::size_t i = 0; i < all_.size(); ++i)
        if (auto item = all_.at(i)) page.push_back(std::move(item));
    tiles_.Reset(std::move(page));
    forward_ = false;
    Q_EMIT pageChanged();
}

void ShowArticles::FindCount()
{
    if (all_.AllFound()) return;
    static_cast<void>(all_.size());
    maxPage_ = PageCount();
    forward_ = current_ < maxPage_;
}

void ShowArticles::ShowCount(quint64 generation)
{
    // Only the count line changes: the tiles stay where they are.
    if (generation != generation_ || all_.AllFound()) return;
    FindCount();
    summary_ = PageSummary();
    Q_EMIT pageChanged();
}

QString ShowArticles::PageSummary() const
{
    if (!all_.AllFound()) return {};
    const int per = MaxPerPage();
    const int start = (current_ - 1) * per;
    return ItemSearch::PageSummary(start, per, Max());
}

void ShowArticles::SetArticles()
{
    const int per = MaxPerPage();
    const int start = (current_ - 1) * per;
    // A page past the rows found so far needs them all.
    if (start + per > Max()) FindCount();
    const int last = std::min(start + per, Max());
    std::vector<std::shared_ptr<Item>> page;
    for (int i = start; i < last; ++i)
        if (auto item = all_.at(std::size_t(i))) page.push_back(std::move(item));
    summary_ = PageSummary();
    tiles_.Reset(std::move(page));
    Q_EMIT pageChanged();
}

void ShowArticles::btnForward_Click()
{
    FindCount();
    if (current_ >= maxPage_) return;
    ++current_;
    back_ = true;
    forward_ = current_ < maxPage_;
    SetArticles();
}

void ShowArticles::btnBack_Click()
{
    FindCount();
    if (current_ <= 1) return;
    --current_;
    forward_ = true;
    back_ = current_ > 1;
    SetArticles();
}

void ShowArticles::sizeChanged(double gridWidth, double gridHeight)
{
    // Fewer than one tile still shows one.
    const int perPage = std::max(1, int(gridWidth / kTileWidth) * int(gridHeight / kTileHeight));
    if (perPage == MaxPerPage()) return;
    pageSize_->tiles = perPage;
    FindCount();
    maxPage_ = PageCount();
    // A page past the new end becomes the last one, and the links follow the page shown.
    current_ = std::clamp(current_, 1, std::max(1, maxPage_));
    back_ = current_ > 1;
    forward_ = current_ < maxPage_;
    SetArticles();
}

void ShowArticles::tileClicked(int index)
{
    Async::Start(Article_Click(index));
}

QCoro::Task<void> ShowArticles::Article_Click(int index)
{
    if (index < 0 || index >= int(tiles_.Items().size())) co_return;
    // The tiles may go while the price is asked for; the screen is watched on its own.
    IOrderScreen* page = orderPage_;
    QPointer<QObject> screen = screenObject_;
    if (!screen) co_return;
    IReceiptPage* pane = page->receiptPage();
    if (!pane) co_return;
    selected_ = tiles_.Items()[std::size_t(index)];
    const auto item = selected_;
    const bool added = CashRegisterReceiptHeader::AddItem(pane->receipt().get(), item, 1, QString(), nullptr);
    if (added && item->GetUnitPriceInclVAT(true) == -1) {
        pane->UpdateTicket(-1, QString(), QString());
        pane->SetSelectedIndex(pane->LineCount() - 1);
        auto actions = std::make_shared<OrderActions>();
        actions->OrderActionList.push_back(std::make_shared<ActionSetLineUnitPrice>());
        OrderActionButton key;
        key.OrderObject = actions;
        co_await page->ActionPerformed(key);
        if (!screen) co_return;
        pane = page->receiptPage();
        if (!pane) co_return;
    }
    pane->UpdateTicket(-1, QString(), QString());
    const auto& preferences = Services::Get<KeyLayoutPreferences>();
    if (preferences().GoHome) page->OpenCategory(page->LastOrderCategory());
}
