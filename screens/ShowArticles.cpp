#include "ShowArticles.h"

#include "ActionServices.h"
#include "Async.h"
#include "CashRegisterReceiptHeader.h"
#include "LineActions.h"
#include "ToolsFormat.h"

#include <algorithm>

ShowArticles::ShowArticles(IOrderScreen* orderPage, std::shared_ptr<ItemTilesPageSize> pageSize, QObject* parent)
    : BaseViewModel(parent), orderPage_(orderPage), screenObject_(orderPage ? orderPage->ScreenObject() : nullptr),
      pager_(std::move(pageSize), ItemPager::OnFit::KeepPage)
{
}

void ShowArticles::SetMaxArticles(ItemList items)
{
    if (const quint64 later = pager_.Load(std::move(items)))
        QMetaObject::invokeMethod(this, [this, later] { ShowCount(later); }, Qt::QueuedConnection);
    Q_EMIT pageChanged();
}

void ShowArticles::ShowCount(quint64 generation)
{
    if (pager_.ShowCount(generation)) Q_EMIT pageChanged();
}

void ShowArticles::btnForward_Click()
{
    if (pager_.Forward()) Q_EMIT pageChanged();
}

void ShowArticles::btnBack_Click()
{
    if (pager_.Back()) Q_EMIT pageChanged();
}

void ShowArticles::sizeChanged(double gridWidth, double gridHeight)
{
    // Fewer than one tile still shows one.
    if (pager_.Resize(int(gridWidth / kTileWidth) * int(gridHeight / kTileHeight))) Q_EMIT pageChanged();
}

void ShowArticles::tileClicked(int index)
{
    Async::Start(Article_Click(index));
}

QCoro::Task<void> ShowArticles::Article_Click(int index)
{
    if (index < 0 || index >= int(PageItems().size())) co_return;
    // The tiles may go while the price is asked for; the screen is watched on its own.
    IOrderScreen* page = orderPage_;
    QPointer<QObject> screen = screenObject_;
    if (!screen) co_return;
    IReceiptPage* pane = page->receiptPage();
    if (!pane) co_return;
    selected_ = PageItems()[std::size_t(index)];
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
