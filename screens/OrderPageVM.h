#pragma once
// The order screen: the receipt pane of the open ticket or quote beside the action frame (the
// key grid, the item tiles, the payment screen, or a page a pane opens there), with a top bar
// over the action frame holding the key-category breadcrumb and the item search box.
//
// - A key opens its category, or runs its actions in two phases (IOrderPage::RunKeyActions).
// - The search box searches items 350 ms after its last change (the context's timers).
// - A barcode scanner types like a keyboard: the window's characters go to the barcode dialog
//   while the key grid is shown, the search box has no focus and no comment dialog is open; a
//   code ending with Enter adds its item without showing the dialog.
// - The screen holds Config::taskRunning while it is open, so that no background
//   synchronisation starts while a document is rung up: the first order screen takes it when it
//   is free, the next one (made while the previous one still exists) takes it over, and the last
//   one to go gives it back. A background run that held it first goes on and keeps it. When the
//   last order screen goes, the customer screen goes back to its welcome.

#include "ActionFactory.h"
#include "BaseViewModel.h"
#include "ContactPages.h"
#include "OrderAction.h"
#include "OrderScreen.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

class BarCodeDialogVM;
class CommentDialog;
class ContentFrame;
class ITimer;
class ItemList;
class OrderActionsPage;
class ShowArticles;
struct NavigationParams;

// The breadcrumb of key categories: the root link first, then one link per category opened.
// Every link but the last can be clicked.
class CategoryNavigation : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { TitleRole = Qt::UserRole + 1, ClickableRole, IsRootRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(links_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Link {
        QString title;
        std::shared_ptr<OrderCategory> category;
        bool clickable = false;
    };
    const std::vector<Link>& Links() const { return links_; }
    void Reset(std::shared_ptr<OrderCategory> root);
    void Append(std::shared_ptr<OrderCategory> category, const QString& title);
    // Drops every link after `index`; the link at `index` (but the root) can no longer be clicked.
    void TruncateAfter(int index);

private:
    std::vector<Link> links_;
};

class OrderPageVM : public BaseViewModel, public IOrderScreen, public IContactOrderScreen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the navigation to the order screen")
    Q_PROPERTY(QUrl paneUrl READ PaneUrl NOTIFY paneChanged)
    Q_PROPERTY(QObject* paneViewModel READ PaneViewModel NOTIFY paneChanged)
    Q_PROPERTY(Frame frame READ CurrentFrame NOTIFY frameChanged)
    Q_PROPERTY(QUrl frameUrl READ FrameUrl NOTIFY frameChanged)
    Q_PROPERTY(QObject* frameViewModel READ FrameViewModel NOTIFY frameChanged)
    Q_PROPERTY(QAbstractListModel* breadcrumb READ Breadcrumb CONSTANT)
    Q_PROPERTY(bool topBarVisible READ TopBarVisible NOTIFY searchChanged)
    Q_PROPERTY(bool searchInputVisible READ SearchInputVisible NOTIFY searchChanged)
    Q_PROPERTY(bool searchButtonVisible READ SearchButtonVisible NOTIFY searchChanged)
    Q_PROPERTY(QString searchPlaceholder READ SearchPlaceholder NOTIFY searchChanged)
    Q_PROPERTY(QString searchText READ SearchText NOTIFY searchChanged)
    Q_PROPERTY(bool searchHasFocus READ SearchHasFocus WRITE SetSearchHasFocus NOTIFY searchFocusChanged)
    Q_PROPERTY(bool isQuote READ IsQuote CONSTANT)
public:
    // What the action frame shows.
    enum class Frame { Nothing, KeyGrid, ItemTiles, Payment, Contacts, Other };
    Q_ENUM(Frame)

    // The screen for the navigation's document. The pane comes from the context's
    // ReceiptPaneMaker; `paneUrl` is its QML file (the receipt pane by default).
    explicit OrderPageVM(const NavigationParams& params, QUrl paneUrl = DefaultPaneUrl(), QObject* parent = nullptr);
    ~OrderPageVM() override;

    static QUrl DefaultPaneUrl();
    static QUrl PageUrl();

    // ---- IOrderPage ----
    IReceiptPage* receiptPage() const override;
    QCoro::Task<std::optional<QString>> OpenCommentDialog() override;
    void GoHome() override;
    void DisplayItems(std::vector<std::shared_ptr<Item>> items) override;
    void SearchItems() override;
    void ShowPaymentPage() override;

    // ---- IOrderScreen ----
    QObject* ScreenObject() override { return this; }
    bool ShowsKeyGrid(const OrderActionsPage* grid) const override;

    // ---- IContactOrderScreen ----
    IReceiptPage* ContactReceiptPage() const override { return receiptPage(); }
    void OpenLastCategory() override { OpenCategory(lastOrderCategory_); }
    void SearchClicked() override { searchClicked(); }
    void ShowCustomerPage(QUrl url, std::shared_ptr<QObject> viewModel, bool contactResults) override;

    // ---- the screen ----
    // Picks the key layout of the document and opens its root category.
    void ShowActions();
    // Shows the keys of `category` (none: an empty grid) in the action frame.
    void OpenCategory(std::shared_ptr<OrderCategory> category) override;
    void AddCategoryNavigation(std::shared_ptr<OrderCategory> category, const QString& title);
    // Runs a pressed key: opens its category or runs its actions.
    QCoro::Task<void> ActionPerformed(OrderActionButton key) override;
    // Puts another document into the screen: a new pane for it, the last category again.
    void SetReceipt(std::shared_ptr<IReceipt> document) override;
    // Empties the search box and sets its placeholder text.
    void SetSearchHolder(const QString& text) override;
    // Shows a list of items as tiles (a search result or a fixed list).
    void DisplayItems(ItemList items);
    // Shows a page of another part in the action frame (the contact results, the customer card).
    void ShowInFrame(Frame kind, QUrl url, std::shared_ptr<QObject> viewModel);
    // One character of the window (Enter 13, Escape 27, Backspace 8, else its code): the
    // barcode capture.
    void CharacterReceived(int code);

    // ---- what QML calls ----
    // The search button.
    Q_INVOKABLE void searchClicked();
    // The text of the search box changed (typed).
    Q_INVOKABLE void searchTextEdited(const QString& text);
    // A breadcrumb link was clicked.
    Q_INVOKABLE void breadcrumbClicked(int index);

    QUrl PaneUrl() const { return paneUrl_; }
    QObject* PaneViewModel() const { return pane_.get(); }
    Frame CurrentFrame() const { return frame_; }
    QUrl FrameUrl() const { return frameUrl_; }
    QObject* FrameViewModel() const { return frameViewModel_.get(); }
    QAbstractListModel* Breadcrumb() { return &breadcrumb_; }
    const CategoryNavigation& BreadcrumbLinks() const { return breadcrumb_; }
    bool TopBarVisible() const { return topBarVisible_; }
    bool SearchInputVisible() const { return searchInputVisible_; }
    bool SearchButtonVisible() const { return searchButtonVisible_; }
    QString SearchPlaceholder() const { return searchPlaceholder_; }
    QString SearchText() const { return searchText_; }
    bool SearchHasFocus() const { return searchHasFocus_; }
    void SetSearchHasFocus(bool focused);
    bool IsQuote() const { return isQuote_; }

    int GridWidth() const { return gridWidth_; }
    int GridHeight() const { return gridHeight_; }
    std::shared_ptr<OrderCategory> LastOrderCategory() const override { return lastOrderCategory_; }
    std::shared_ptr<OrderCategory> RootCategory() const { return root_; }
    // The key grid shown now or last shown.
    OrderActionsPage* orderactionspage() const { return keys_.get(); }
    // The item tiles when the action frame shows them.
    ShowArticles* Articles() const;
    BarCodeDialogVM* BarCodePopup() const { return barCode_.get(); }
    CommentDialog* commentDialog() const { return comment_.get(); }
    // Whether this screen holds Config::taskRunning.
    bool HoldsTaskLock() const;

Q_SIGNALS:
    void paneChanged();
    void frameChanged();
    void searchChanged();
    void searchFocusChanged();
    // The keyboard focus should go to the page's own focus sink (barcode capture without a
    // main page; with one, its scanner sink takes the focus).
    void focusSinkRequested();
    // The search box should take the keyboard focus.
    void searchFocusRequested();
    // The contact search asks the contact results to show the contacts of `text`.
    void showContacts(const QString& text);

private Q_SLOTS:
    void OnKeyEnablingChanged(bool commentRelatedKeysEnabled, bool addSubtotalKeyEnabled);

private:
    void MakePane(std::shared_ptr<IReceipt> document);
    void SetFrame(Frame kind, QUrl url, std::shared_ptr<QObject> viewModel);
    void SetSearchTextSilently(const QString& text);
    void SearchItemsTimer_Tick();
    void SearchContacts(const QString& text);
    void SetSearch(bool inputVisible, bool buttonVisible);
    void ApplyValidatedRule();
    bool ValidatedTicket() const;

    std::shared_ptr<IReceipt> document_;
    bool isQuote_ = false;
    QUrl paneUrl_;
    std::shared_ptr<QObject> pane_;
    Frame frame_ = Frame::Nothing;
    QUrl frameUrl_;
    std::shared_ptr<QObject> frameViewModel_;
    std::shared_ptr<OrderActionsPage> keys_;
    CategoryNavigation breadcrumb_;
    std::shared_ptr<OrderCategory> root_;
    std::shared_ptr<OrderCategory> lastOrderCategory_;
    int gridWidth_ = 0;
    int gridHeight_ = 0;
    bool topBarVisible_ = true;
    bool searchInputVisible_ = false;
    bool searchButtonVisible_ = true;
    QString searchPlaceholder_;
    QString searchText_;
    bool searchHasFocus_ = false;
    std::unique_ptr<ITimer> itemSearchTimer_;
    std::unique_ptr<ITimer> contactSearchTimer_;
    std::shared_ptr<BarCodeDialogVM> barCode_;
    std::shared_ptr<CommentDialog> comment_;
    std::unique_ptr<QObject> characterFilter_;
};

// Registers the order screen (Pages::OrderPage) in the content frame: its view model is made
// from the navigation's NavigationParams.
void RegisterOrderPages(ContentFrame& frame);
