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
    : BaseViewModel(parent), db_(std::move(db)), launcher_(std::move(launcher)),
      pager_(std::move(pageSize), ItemPager::OnFit::Reload)
{
    if (!db_ || !launcher_) throw std::invalid_argument("The item browser needs the store and a launcher");
    // The browser is no sale: the order screen starts afresh from the ticket list.
    CashRegisterReceiptHeader::SetCurrentTicket(nullptr);
    searchTimer_ = timers.Create();
    searchTimer_->SetSingleShot(true);
    connect(searchTimer_.get(), &ITimer::Tick, this, &ArticleStockPage::SearchItemsTimer_Tick);
    Init(ItemSearch::Find(QString(), db_));
}

void ArticleStockPage::Init(ItemList items)
{
    if (const quint64 later = pager_.Load(std::move(items)))
        QMetaObject::invokeMethod(this, [this, later] { ShowCount(later); }, Qt::QueuedConnection);
    Q_EMIT pageChanged();
}

void ArticleStockPage::ShowCount(quint64 generation)
{
    if (pager_.ShowCount(generation)) Q_EMIT pageChanged();
}

void ArticleStockPage::btnForward_Click()
{
    if (pager_.Forward()) Q_EMIT pageChanged();
}

void ArticleStockPage::btnBack_Click()
{
    if (pager_.Back()) Q_EMIT pageChanged();
}

void ArticleStockPage::ArticleStockPage_SizeChanged(double gridWidth, double gridHeight)
{
    // Fewer than one tile still shows one; a list that fits one page reads as a whole.
    if (pager_.Resize(int(gridWidth / kTileWidth) * int(gridHeight / kTileHeight))) Q_EMIT pageChanged();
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
    const auto& items = PageItems();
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
