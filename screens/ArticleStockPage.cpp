#include "ArticleStockPage.h"

#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "ContentFrame.h"
#include "Context.h"
#include "Platform.h"
#include "StoreServices.h"
#include "WebLinks.h"

#include <algorithm>

namespace {

const QString kItemNoPlaceholder = QStringLiteral("__ITEM_NO__");

} // namespace

ArticleStockPage::ArticleStockPage(std::shared_ptr<Store::Database> db, std::shared_ptr<ILauncher> launcher,
                                   ITimerFactory& timers, std::shared_ptr<ArticleStockPageSize> pageSize,
                                   QObject* parent)
    : BaseViewModel(parent), db_(std::move(db)), launcher_(std::move(launcher)), pageSize_(std::move(pageSize))
{
    if (!db_ || !launcher_ || !pageSize_)
        throw std::invalid_argument("The item browser needs the store, a launcher and its page size");
    // The browser is no sale: the order screen starts afresh from the ticket list.
    CashRegisterReceiptHeader::SetCurrentTicket(nullptr);
    searchTimer_ = timers.Create();
    searchTimer_->SetSingleShot(true);
    connect(searchTimer_.get(), &ITimer::Tick, this, &ArticleStockPage::SearchItemsTimer_Tick);
    Init(ItemSearch::Find(QString(), db_));
}

int ArticleStockPage::PageSize() const
{
    return pageSize_->tiles;
}

void ArticleStockPage::SetPageSize(int size)
{
    pageSize_->tiles = std::max(1, size);
}

int ArticleStockPage::PageCount() const
{
    const int size = PageSize();
    return (Max() + size - 1) / size;
}

void ArticleStockPage::UpdateButtons()
{
    back_ = current_ > 1;
    forward_ = current_ < maxPage_;
}

void ArticleStockPage::Init(ItemList items)
{
    all_ = std::move(items);
    ++generation_;
    // The first page is laid out from the rows found first; the count follows on the next turn
    // of the event loop (a page that those rows do not fill needs it at once).
    if (!all_.AllFound() && Max() <= PageSize()) static_cast<void>(all_.size());
    maxPage_ = all_.AllFound() ? PageCount() : 0;
    current_ = 1;
    back_ = false;
    if (Max() > PageSize()) {
        forward_ = true;
        SetArticles();
        if (!all_.AllFound())
            QMetaObject::invokeMethod(
                this, [this, generation = generation_] { ShowCount(generation); }, Qt::QueuedConnection);
        return;
    }
    forward_ = false;
    information_ = QStringLiteral("Affichage de %1 articles sur %1.").arg(Max());
    std::vector<std::shared_ptr<Item>> page;
    for (std::size_t i = 0; i < all_.size(); ++i)
        if (auto item = all_.at(i)) page.push_back(std::move(item));
    tiles_.Reset(std::move(page));
    Q_EMIT pageChanged();
}

void ArticleStockPage::FindCount()
{
    if (all_.AllFound()) return;
    static_cast<void>(all_.size());
    maxPage_ = PageCount();
    UpdateButtons();
}

void ArticleStockPage::ShowCount(quint64 generation)
{
    // Only the count line changes: the tiles stay where they are.
    if (generation != generation_ || all_.AllFound()) return;
    FindCount();
    information_ = PageInformation();
    Q_EMIT pageChanged();
}

QString ArticleStockPage::PageInformation() const
{
    if (!all_.AllFound()) return {};
    const int size = PageSize();
    const int start = (current_ - 1) * size;
    return ItemSearch::PageSummary(start, size, Max());
}

void ArticleStockPage::SetArticles()
{
    const int size = PageSize();
    const int start = (current_ - 1) * size;
    // A page past the rows found so far needs them all.
    if (start + size > Max()) FindCount();
    const int last = std::min(start + size, Max());
    std::vector<std::shared_ptr<Item>> page;
    for (int i = start; i < last; ++i)
        if (auto item = all_.at(std::size_t(i))) page.push_back(std::move(item));
    information_ = PageInformation();
    tiles_.Reset(std::move(page));
    Q_EMIT pageChanged();
}

void ArticleStockPage::btnForward_Click()
{
    FindCount();
    if (current_ >= maxPage_) return;
    ++current_;
    UpdateButtons();
    SetArticles();
}

void ArticleStockPage::btnBack_Click()
{
    FindCount();
    if (current_ <= 1) return;
    --current_;
    UpdateButtons();
    SetArticles();
}

void ArticleStockPage::ArticleStockPage_SizeChanged(double gridWidth, double gridHeight)
{
    // Fewer than one tile still shows one.
    const int size = std::max(1, int(gridWidth / kTileWidth) * int(gridHeight / kTileHeight));
    if (size == PageSize() && (!all_.AllFound() || maxPage_ == PageCount())) return;
    SetPageSize(size);
    FindCount();
    maxPage_ = PageCount();
    // A page past the new end becomes the last one.
    current_ = std::clamp(current_, 1, std::max(1, maxPage_));
    UpdateButtons();
    // A list that fits one page reads as a whole.
    if (Max() <= size) {
        Init(std::move(all_));
        return;
    }
    SetArticles();
}

void ArticleStockPage::SearchInput_TextChanging(const QString& text)
{
    if (text != searchText_) {
        searchText_ = text;
        Q_EMIT searchTextChanged();
    }
    searchTimer_->Stop();
    searchTimer_->Start(Config::timertick_msec);
}

void ArticleStockPage::SearchItemsTimer_Tick()
{
    searchTimer_->Stop();
    Init(ItemSearch::Find(searchText_, db_));
}

void ArticleStockPage::ArticlesGrid_ItemClick(int index)
{
    const auto& items = tiles_.Items();
    if (index < 0 || index >= int(items.size()) || !items[std::size_t(index)]) return;
    selected_ = items[std::size_t(index)];
    const auto cashRegister = CashRegister::GetCashRegisterSelected(db_);
    if (!cashRegister) return;
    // Nothing is reported: a register without an item card address (or with one that is not
    // https) opens nothing.
    if (const auto url = Tools::CardLink(cashRegister->itemCardUrl, kItemNoPlaceholder, selected_->No))
        static_cast<void>(launcher_->OpenUrl(*url));
}

void RegisterArticleStockPage(ContentFrame& frame, Context& context)
{
    frame.RegisterPage(Pages::ArticleStockPage, QUrl(QStringLiteral("qrc:/Till/Screens/ArticleStockPage.qml")),
                       [&context](const std::any&) -> std::shared_ptr<QObject> {
                           auto launcher = context.Find<ILauncher>();
                           if (!launcher) launcher = Platform::DesktopLauncher();
                           context.Own<ArticleStockPageSize>();
                           return std::make_shared<ArticleStockPage>(context.Get<StoreHandle>()(), std::move(launcher),
                                                                     Time::Timers(),
                                                                     context.Shared<ArticleStockPageSize>());
                       });
}
