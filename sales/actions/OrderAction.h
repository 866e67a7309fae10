#pragma once
// The till actions that keys, triggers and the server's custom commands run, what they see of
// the order screen and the receipt panes, and the run protocol of a key.
//
// A key press runs in two phases. The order screen first runs the key's first action alone,
// without a pane (RunKeyActions); only when it answers LoopAllowed does the current pane run the
// whole list, the first action again, with itself as pane (ActionsPerformed), going on while
// each answers LoopAllowed, and then refreshes the document. Actions that leave the document
// (payment, navigation, printing, a new document) act in phase one and end the key; actions
// that change the document do nothing without a pane and act in phase two. Line triggers and
// the contact trigger go to the pane directly.

#include "ActionTypes.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct Item;
class IOrderPage;
class IReceipt;
class IReceiptLine;
class IReceiptPage;

// What an action answers to its runner: only LoopAllowed lets the key's next action run.
enum class OrderActionBehaviours { LoopNotAllowed = 0, LoopAllowed = 1, Return = 2 };

class OrderAction {
public:
    explicit OrderAction(ActionTypes kind) : kind_(kind) {}
    virtual ~OrderAction() = default;

    // Set by the factory for the after-sale trigger: leave the order screen for a main screen.
    bool GoToRootPage = false;

    ActionTypes Kind() const { return kind_; }

    // Runs the action with the order screen and the pane it is given (either may be null).
    // The base does nothing and answers Return.
    virtual QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage);

private:
    ActionTypes kind_;
};

// The actions of one key, in order; a null entry is "no action" (the factory built none) and
// ends the run where it stands.
using ActionList = std::vector<std::shared_ptr<OrderAction>>;

// The on-screen key that is running, handed to the pane (null for triggers and commands).
using ButtonSource = QPointer<QObject>;

// A receipt pane of the order screen (ticket or quote) as the actions use it: its document and
// its receipt line list. The screens implement it; ActionsPerformed is the protocol itself.
class IReceiptPage {
public:
    virtual ~IReceiptPage() = default;

    // The document the pane shows.
    virtual std::shared_ptr<IReceipt> receipt() const = 0;
    // The order screen that holds the pane (null when there is none).
    virtual IOrderPage* OrderPage() const = 0;

    // ---- the receipt line list ----
    // The index of the selected line among the lines shown, -1 when none is selected.
    virtual int SelectedIndex() const = 0;
    virtual void SetSelectedIndex(int index) = 0;
    // The selected line, none without a selection.
    virtual std::shared_ptr<IReceiptLine> SelectedLine() const = 0;
    // How many lines the list shows.
    virtual int LineCount() const = 0;
    // Recomputes the document's amounts and refreshes the display, the list selecting
    // `selectedIndex`; after an addItem key, `itemNo` and `uom` name the item added.
    virtual void UpdateTicket(int selectedIndex, const QString& itemNo, const QString& uom) = 0;

    // The customer list and the contact card for the pane's document.
    virtual void OpenContactList() = 0;
    virtual void OpenContactCard() = 0;

    // Whether the pane shows a quote (which takes no payment and is never validated).
    bool ShowsQuote() const;

    // Phase two of a key, and the run of triggers and commands: a ticket pane first refuses
    // when the register must be closed and when the ticket is validated; then every action runs
    // in order with the pane's order screen and this pane while each answers LoopAllowed; an
    // empty entry ends the run. However it ended, the document is refreshed.
    QCoro::Task<void> ActionsPerformed(ActionList actions, ButtonSource button);

    // The key being run (its button), for the list pickers of the actions.
    ButtonSource APBtn;
};

// The order screen as the actions and the run protocol use it.
class IOrderPage {
public:
    virtual ~IOrderPage() = default;

    // The receipt pane shown now.
    virtual IReceiptPage* receiptPage() const = 0;
    // The comment dialog: the text typed when it closes with its primary button, none else.
    virtual QCoro::Task<std::optional<QString>> OpenCommentDialog() = 0;

    // The key grid back to its root page, the item search text cleared.
    virtual void GoHome() = 0;
    // These items shown as item keys in the key area.
    virtual void DisplayItems(std::vector<std::shared_ptr<Item>> items) = 0;
    // The order screen's item search.
    virtual void SearchItems() = 0;
    // The key frame shows the payment screen for this order screen.
    virtual void ShowPaymentPage() = 0;

    // A key press of an action key: refuses when the register must be closed; runs the first
    // action without a pane (phase one) and, when it answers LoopAllowed, hands the list to the
    // current pane (phase two).
    QCoro::Task<void> RunKeyActions(ActionList actions, ButtonSource button);

    // The actions of the last key pressed.
    ActionList LastKeyActions;
};
