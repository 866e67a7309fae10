#pragma once
// The key grid built from a register's key layout, and the action factory that turns one layout
// node into one till action with its settings.
//
// A layout that cannot be read must not stop the sale: GetGridActionsKS and GetTriggerAction
// show the failure (the error dialog) and answer an empty grid or no action, so that the order
// screen still sells through its item search and barcode input. Settings that had to keep their
// defaults are shown once per grid (or per trigger) in a notification.

#include "ActionServices.h"
#include "KeyLayout.h"
#include "OrderAction.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// What a key opens or runs.
struct OrderObject {
    virtual ~OrderObject() = default;
};

struct ButtonPosition {
    int X = 0;
    int Y = 0;
    int ColSpan = 1;
    int RowSpan = 1;
};

struct OrderActionButton {
    QString Title;
    ButtonPosition Position;
    std::shared_ptr<::OrderObject> OrderObject; // an OrderCategory or an OrderActions
    QString HexBackGroundColor;
    QString HexForeColor;
    int FontSize = 16;
    QString Base64Image;
    ::ButtonSource ButtonSource; // set by the order screen when it draws the key
};

// One page of keys.
struct OrderCategory : OrderObject {
    std::vector<OrderActionButton> ActionButtons;
};

// The actions a key runs, in order (an entry may be null: no action).
struct OrderActions : OrderObject {
    ActionList OrderActionList;
};

struct GridActions {
    std::shared_ptr<OrderCategory> Category = std::make_shared<OrderCategory>();
    int NbColumns = 0;
    int NbRows = 0;
};

// The trigger nodes of a layout.
enum class LayoutTriggers {
    onItemLineDoubleClicked,
    onCommentLineDoubleClicked,
    onSubtotalLineDoubleClicked,
    onContactChanged,
    onAfterPostReceipt
};

namespace CashRegisterActions {

// The grid of a layout text, with the till's GoHome preference (KeyLayoutPreferences of the
// context). An empty text gives an empty grid; a text that cannot be read is shown in the
// error dialog and gives an empty grid too.
GridActions GetGridActionsKS(const QString& strkeyLayout);

// One page of keys from `keyLayoutroot` (none or empty: an empty page); categories to any depth
// the reading kept. Settings that kept their defaults are added to `problems`.
std::shared_ptr<OrderCategory> GetCategoryKS(const std::optional<std::vector<Root>>& keyLayoutroot,
                                             const LayoutPreferences& otherSettings, QStringList* problems = nullptr);

// The action of node `btn`, null when it has no "type", names no kind, or is nop. Numbers of
// the settings that do not read keep the defaults; they are added to `problems`, or shown at
// once without it.
std::shared_ptr<OrderAction> GenerateActionKS(const Root* btn, bool goToRootPage = false,
                                              QStringList* problems = nullptr);

// The action of a trigger node of `strkeyLayout` (read again at each event), null without a
// layout, without that trigger, or when its node gives no action. A text that cannot be read is
// shown and gives no action.
std::shared_ptr<OrderAction> GetTriggerAction(const QString& strkeyLayout, LayoutTriggers trigger,
                                              bool goToRootPage = false);

} // namespace CashRegisterActions
