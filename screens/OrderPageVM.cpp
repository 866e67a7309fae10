#include "OrderPageVM.h"

#include "ContactListPageVM.h"

#include "Async.h"
#include "BarCodeDialogVM.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CommentDialog.h"
#include "Config.h"
#include "ContentFrame.h"
#include "CustomerScreen.h"
#include "DraftReceipt.h"
#include "IReceipt.h"
#include "ItemSearch.h"
#include "MainPage.h"
#include "OrderActionsPage.h"
#include "ScreenServices.h"
#include "ShowArticles.h"
#include "ToolsDialogs.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QWindow>

#include <stdexcept>

// ---- the breadcrumb ----

QVariant CategoryNavigation::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(links_.size())) return {};
    const auto& link = links_[std::size_t(index.row())];
    switch (role) {
    case TitleRole: return link.title;
    case ClickableRole: return link.clickable;
    case IsRootRole: return index.row() == 0;
    default: return {};
    }
}

QHash<int, QByteArray> CategoryNavigation::roleNames() const
{
    return {{TitleRole, "title"}, {ClickableRole, "clickable"}, {IsRootRole, "isRoot"}};
}

void CategoryNavigation::Reset(std::shared_ptr<OrderCategory> root)
{
    beginResetModel();
    links_.clear();
    links_.push_back({QString(), std::move(root), true});
    endResetModel();
}

void CategoryNavigation::Append(std::shared_ptr<OrderCategory> category, const QString& title)
{
    if (!links_.empty() && !links_.back().clickable) {
        links_.back().clickable = true;
        const QModelIndex last = index(int(links_.size()) - 1);
        Q_EMIT dataChanged(last, last, {ClickableRole});
    }
    beginInsertRows({}, int(links_.size()), int(links_.size()));
    links_.push_back({title, std::move(category), false});
    endInsertRows();
}

void CategoryNavigation::TruncateAfter(int index)
{
    if (index < 0 || index >= int(links_.size())) return;
    if (index + 1 < int(links_.size())) {
        beginRemoveRows({}, index + 1, int(links_.size()) - 1);
        links_.resize(std::size_t(index) + 1);
        endRemoveRows();
    }
    if (index > 0 && links_.back().clickable) {
        links_.back().clickable = false;
        const QModelIndex at = this->index(index);
        Q_EMIT dataChanged(at, at, {ClickableRole});
    }
}

// ---- the window's characters ----

namespace {

// Hands the window's key presses to the screen as characters, as the window receives them
// (before any item does); nothing is consumed.
class CharacterFilter : public QObject {
public:
    explicit CharacterFilter(OrderPageVM* page) : page_(page) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !qobject_cast<QWindow*>(watched) || !page_) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        int code = 0;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: code = 13; break;
        case Qt::Key_Escape: code = 27; break;
        case Qt::Key_Backspace: code = 8; break;
        default:
            if (!key->text().isEmpty() && key->text().at(0).isPrint()) code = key->text().at(0).unicode();
        }
        if (code != 0) page_->CharacterReceived(code);
        return false;
    }

private:
    QPointer<OrderPageVM> page_;
};

// The order screens of a context: how many exist, and which one holds Config::taskRunning.
struct OrderScreenLock {
    const OrderPageVM* holder = nullptr;
    int open = 0;
};

OrderScreenLock& TheLock()
{
    return Services::Current().Own<OrderScreenLock>();
}

const QString kSearchItems = QStringLiteral("Recherche articles");

// The tiles per page of the context's order screens, kept from one result to the next.
std::shared_ptr<ItemTilesPageSize> TilesPageSize()
{
    Context& context = Services::Current();
    context.Own<ItemTilesPageSize>();
    return context.Shared<ItemTilesPageSize>();
}

} // namespace

// ---- the screen ----

OrderPageVM::OrderPageVM(const NavigationParams& params, INavigation& navigation, QUrl paneUrl, QObject* parent)
    : BaseViewModel(parent),
      document_(params.Document),
      isQuote_(params.IsQuote),
      navigation_(navigation),
      paneUrl_(std::move(paneUrl))
{
    if (!document_) throw std::invalid_argument("The order screen needs a document");

    itemSearchTimer_ = Time::Timers().Create();
    itemSearchTimer_->SetSingleShot(true);
    connect(itemSearchTimer_.get(), &ITimer::Tick, this, &OrderPageVM::SearchItemsTimer_Tick);
    contactSearchTimer_ = Time::Timers().Create();
    contactSearchTimer_->SetSingleShot(true);
    connect(contactSearchTimer_.get(), &ITimer::Tick, this, [this] {
        contactSearchTimer_->Stop();
        Q_EMIT showContacts(searchText_);
    });

    ShowActions();
    MakePane(document_);
    if (keys_) keys_->UpdateUI();

    if (auto* app = QCoreApplication::instance()) {
        characterFilter_ = std::make_unique<CharacterFilter>(this);
        app->installEventFilter(characterFilter_.get());
    }
    // Last, once nothing can fail any more: the lock, taken over from the order screen that
    // still holds it, or taken when free.
    auto& lock = TheLock();
    ++lock.open;
    if (lock.holder && Config::taskRunning.IsHeldBy(LockHolder::UserInterface)) lock.holder = this;
    else if (Config::taskRunning.TryAcquire(LockHolder::UserInterface)) lock.holder = this;
}

OrderPageVM::~OrderPageVM()
{
    characterFilter_.reset();
    auto& lock = TheLock();
    if (lock.holder == this) {
        Config::taskRunning.ReleaseIfHeldBy(LockHolder::UserInterface);
        lock.holder = nullptr;
    }
    // The customer screen goes back to its welcome when the last order screen goes (the next
    // ticket's screen, made before this one goes, already shows its own ticket there).
    if (--lock.open == 0) CustomerScreen::ClearSecondPageTicket();
    // The pages of the frame and the dialogs go before the pane they point to.
    barCode_.reset();
    frameViewModel_.reset();
    keys_.reset();
    pane_.reset();
}

QUrl OrderPageVM::DefaultPaneUrl()
{
    return QUrl(QStringLiteral("qrc:/Till/Screens/ReceiptPage.qml"));
}

QUrl OrderPageVM::PageUrl()
{
    return QUrl(QStringLiteral("qrc:/Till/Screens/OrderPage.qml"));
}

bool OrderPageVM::HoldsTaskLock() const
{
    return TheLock().holder == this && Config::taskRunning.IsHeldBy(LockHolder::UserInterface);
}

void OrderPageVM::MakePane(std::shared_ptr<IReceipt> document)
{
    const auto& maker = Services::Get<ReceiptPaneMaker>();
    auto pane = maker(std::move(document), *this);
    if (pane && !dynamic_cast<IReceiptPage*>(pane.get()))
        throw std::logic_error("The receipt pane is not an IReceiptPage");
    if (pane) {
        QQmlEngine::setObjectOwnership(pane.get(), QQmlEngine::CppOwnership);
        // The pane tells which keys its selected line allows.
        if (pane->metaObject()->indexOfSignal("keyEnablingChanged(bool,bool)") >= 0)
            connect(pane.get(), SIGNAL(keyEnablingChanged(bool, bool)), this, SLOT(OnKeyEnablingChanged(bool, bool)));
    }
    const auto previous = std::move(pane_);
    pane_ = std::move(pane);
    Q_EMIT paneChanged();
}

IReceiptPage* OrderPageVM::receiptPage() const
{
    return dynamic_cast<IReceiptPage*>(pane_.get());
}

bool OrderPageVM::ValidatedTicket() const
{
    return !isQuote_ && document_ && document_->Validated();
}

void OrderPageVM::ShowActions()
{
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    QString layout;
    if (cashRegister) {
        if (isQuote_) layout = cashRegister->draftReceiptKeyLayout;
        else if (ValidatedTicket()) layout = cashRegister->postedReceiptKeyLayout;
        else layout = cashRegister->receiptKeyLayout;
    }
    const GridActions grid = CashRegisterActions::GetGridActionsKS(layout);
    gridWidth_ = grid.NbColumns;
    gridHeight_ = grid.NbRows;
    root_ = grid.Category;
    breadcrumb_.Reset(root_);
    OpenCategory(root_);
}

void OrderPageVM::SetFrame(Frame kind, QUrl url, std::shared_ptr<QObject> viewModel)
{
    if (viewModel) QQmlEngine::setObjectOwnership(viewModel.get(), QQmlEngine::CppOwnership);
    const auto previous = std::move(frameViewModel_);
    frame_ = kind;
    frameUrl_ = std::move(url);
    frameViewModel_ = std::move(viewModel);
    Q_EMIT frameChanged();
}

void OrderPageVM::ShowInFrame(Frame kind, QUrl url, std::shared_ptr<QObject> viewModel)
{
    SetFrame(kind, std::move(url), std::move(viewModel));
}

void OrderPageVM::ShowCustomerPage(QUrl url, std::shared_ptr<QObject> viewModel, bool contactResults)
{
    // The contact search results follow the search box (the debounced showContacts).
    if (contactResults)
        if (auto* list = qobject_cast<ContactListPageVM*>(viewModel.get()))
            connect(this, &OrderPageVM::showContacts, list, &ContactListPageVM::DisplayContacts);
    SetFrame(contactResults ? Frame::Contacts : Frame::Other, std::move(url), std::move(viewModel));
}

void OrderPageVM::SetSearch(bool inputVisible, bool buttonVisible)
{
    searchInputVisible_ = inputVisible;
    searchButtonVisible_ = buttonVisible;
    Q_EMIT searchChanged();
}

void OrderPageVM::SetSearchTextSilently(const QString& text)
{
    searchText_ = text;
    Q_EMIT searchChanged();
}

void OrderPageVM::OpenCategory(std::shared_ptr<OrderCategory> category)
{
    // Emptying the box here starts no search.
    searchInputVisible_ = false;
    SetSearchTextSilently(QString());
    std::vector<OrderActionButton> buttons;
    if (category) buttons = category->ActionButtons;
    keys_ = std::make_shared<OrderActionsPage>(gridWidth_, gridHeight_, this, std::move(buttons));
    SetFrame(Frame::KeyGrid, QUrl(QStringLiteral("qrc:/Till/Screens/OrderActionsPage.qml")), keys_);
    lastOrderCategory_ = std::move(category);
    topBarVisible_ = true;
    Q_EMIT searchChanged();
    keys_->UpdateUI();
    ApplyValidatedRule();
}

void OrderPageVM::ApplyValidatedRule()
{
    if (isQuote_ || !keys_) return;
    if (ValidatedTicket()) {
        keys_->EnableButtons(false);
        keys_->EnableButtonsFromActionType(ActionTypes::printReceipt, true);
    } else {
        keys_->EnableButtonsFromActionType(ActionTypes::printReceipt, false);
    }
}

void OrderPageVM::AddCategoryNavigation(std::shared_ptr<OrderCategory> category, const QString& title)
{
    breadcrumb_.Append(std::move(category), title);
}

void OrderPageVM::breadcrumbClicked(int index)
{
    const auto& links = breadcrumb_.Links();
    if (index < 0 || index >= int(links.size()) || !links[std::size_t(index)].clickable) return;
    const auto category = links[std::size_t(index)].category;
    SetSearch(false, true);
    SetSearchTextSilently(QString());
    OpenCategory(category);
    breadcrumb_.TruncateAfter(index);
}

void OrderPageVM::GoHome()
{
    searchInputVisible_ = false;
    // Here the search follows the emptied box, as a change of its text does.
    if (!searchText_.isEmpty()) {
        searchTextEdited(QString());
    }
    Q_EMIT searchChanged();
    OpenCategory(root_);
    breadcrumb_.TruncateAfter(0);
}

bool OrderPageVM::ShowsKeyGrid(const OrderActionsPage* grid) const
{
    return grid && keys_.get() == grid && frame_ == Frame::KeyGrid;
}

QCoro::Task<void> OrderPageVM::ActionPerformed(OrderActionButton key)
{
    if (CashRegisterEntries::ClosingRequired()) {
        Tools::SimpleError(Config::ClosingMandatory);
        co_return;
    }
    if (auto category = std::dynamic_pointer_cast<OrderCategory>(key.OrderObject)) {
        OpenCategory(category);
        AddCategoryNavigation(category, key.Title);
        co_return;
    }
    const auto actions = std::dynamic_pointer_cast<OrderActions>(key.OrderObject);
    if (!actions) co_return;
    QPointer<OrderPageVM> self(this);
    ActionList list = actions->OrderActionList;
    ButtonSource button = key.ButtonSource;
    co_await RunKeyActions(std::move(list), std::move(button));
    // The barcode capture starts afresh after a key's run.
    if (self) self->barCode_.reset();
}

void OrderPageVM::SetReceipt(std::shared_ptr<IReceipt> document)
{
    if (!document) return;
    document_ = document;
    MakePane(std::move(document));
    OpenCategory(lastOrderCategory_);
}

void OrderPageVM::SetSearchHolder(const QString& text)
{
    searchPlaceholder_ = text;
    SetSearchTextSilently(QString());
}

void OrderPageVM::SetSearchHasFocus(bool focused)
{
    if (searchHasFocus_ == focused) return;
    searchHasFocus_ = focused;
    Q_EMIT searchFocusChanged();
}

void OrderPageVM::searchTextEdited(const QString& text)
{
    searchText_ = text;
    Q_EMIT searchChanged();
    if (frame_ == Frame::KeyGrid || frame_ == Frame::ItemTiles) SearchItems();
    else if (frame_ == Frame::Contacts) SearchContacts(text);
}

void OrderPageVM::SearchItems()
{
    itemSearchTimer_->Stop();
    itemSearchTimer_->Start(Config::timertick_msec);
}

void OrderPageVM::SearchItemsTimer_Tick()
{
    itemSearchTimer_->Stop();
    DisplayItems(ItemSearch::Find(searchText_, ORCRealmConfig::realm()));
}

void OrderPageVM::SearchContacts(const QString& text)
{
    contactSearchTimer_->Stop();
    if (text.isEmpty()) {
        Q_EMIT showContacts(searchText_);
        return;
    }
    contactSearchTimer_->Start(Config::timertick_msec);
}

void OrderPageVM::searchClicked()
{
    if (CashRegisterEntries::ClosingRequired()) {
        Tools::SimpleError(Config::ClosingMandatory);
        return;
    }
    SetSearch(true, searchButtonVisible_);
    if (frame_ == Frame::KeyGrid || frame_ == Frame::ItemTiles) SearchItems();
    else if (frame_ == Frame::Contacts) SearchContacts(searchText_);
    Q_EMIT searchFocusRequested();
}

void OrderPageVM::DisplayItems(std::vector<std::shared_ptr<Item>> items)
{
    DisplayItems(ItemList(std::move(items)));
}

void OrderPageVM::DisplayItems(ItemList items)
{
    if (frame_ != Frame::ItemTiles || !Articles())
        SetFrame(Frame::ItemTiles, QUrl(QStringLiteral("qrc:/Till/Screens/ShowArticles.qml")),
                 std::make_shared<ShowArticles>(this, TilesPageSize()));
    Articles()->SetMaxArticles(std::move(items));
}

ShowArticles* OrderPageVM::Articles() const
{
    return frame_ == Frame::ItemTiles ? qobject_cast<ShowArticles*>(frameViewModel_.get()) : nullptr;
}

void OrderPageVM::ShowPaymentPage()
{
    const auto& maker = Services::Get<PaymentPageMaker>();
    SetFrame(Frame::Payment, QUrl(QStringLiteral("qrc:/Till/Screens/PaymentPage.qml")), maker(*this));
}

QCoro::Task<std::optional<QString>> OrderPageVM::OpenCommentDialog()
{
    const auto host = Tools::DialogHost();
    if (!host) co_return std::nullopt;
    QPointer<OrderPageVM> self(this);
    auto dialog = std::make_shared<CommentDialog>();
    comment_ = dialog;
    ContentDialogRequest request{CommentDialog::Source(), ContentDialogTypes::comment, dialog};
    co_await host->ShowContentDialog(request);
    if (self && self->comment_ == dialog) self->comment_.reset();
    if (!dialog->Result()) co_return std::nullopt;
    co_return dialog->CommentValue();
}

void OrderPageVM::CharacterReceived(int code)
{
    if (CashRegisterEntries::ClosingRequired()) {
        Tools::SimpleError(Config::ClosingMandatory);
        return;
    }
    if (frame_ != Frame::KeyGrid) return;
    if (searchHasFocus_) return;
    if (comment_) return;
    // Another dialog over the screen (a quantity's keypad, a question) keeps the keyboard.
    if (!(barCode_ && barCode_->IsOpen()))
        if (const auto host = Tools::DialogHost(); host && !host->OpenDialogs().empty()) return;
    if (!barCode_) barCode_ = std::make_shared<BarCodeDialogVM>(receiptPage());
    // The focus goes to the main page's scanner sink (the page's own without a main page).
    if (!navigation_.FocusScanSink()) Q_EMIT focusSinkRequested();
    // The dialog may go during its own handling (a key run drops it): keep it alive meanwhile.
    const auto capture = barCode_;
    capture->CheckCharCode(code);
}

void OrderPageVM::OnKeyEnablingChanged(bool commentRelatedKeysEnabled, bool addSubtotalKeyEnabled)
{
    if (!keys_ || frame_ != Frame::KeyGrid) return;
    keys_->EnableCommentRelatedButtons(commentRelatedKeysEnabled);
    keys_->EnableButtonsFromActionType(ActionTypes::addSubTotal, addSubtotalKeyEnabled);
}

// ---- the page ----

void RegisterOrderPages(ContentFrame& frame)
{
    frame.RegisterPage(Pages::OrderPage, OrderPageVM::PageUrl(),
                       [&navigation = Services::Get<INavigation>()](const std::any& parameter) {
                           const auto* params = std::any_cast<NavigationParams>(&parameter);
                           if (!params) throw std::invalid_argument("The order screen is opened with NavigationParams");
                           return std::shared_ptr<QObject>(std::make_shared<OrderPageVM>(*params, navigation));
                       });
}
