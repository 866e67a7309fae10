#pragma once
// The till actions on the lines of the current document (ticket or quote): add an item, delete
// a line, set a line's quantity, discount or unit price, reverse a quantity, add a comment or a
// sub-total, select a line. Each does its work in phase two (with a pane) and answers
// LoopAllowed, except selectLine which needs a pane to answer LoopAllowed at all.
//
// Refusals are shown with the shared dialogs and notifications; a wrong input never raises.

#include "IReceipt.h"
#include "OrderAction.h"

#include <QString>

#include <optional>

class ActionAddItem : public OrderAction {
public:
    ActionAddItem() : OrderAction(ActionTypes::addItem) {}
    QString ItemNo;
    int Quantity = 0; // 0 adds one unit
    QString UOM;
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionDeleteLine : public OrderAction {
public:
    ActionDeleteLine() : OrderAction(ActionTypes::deleteLine) {}
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionSetLineQuantity : public OrderAction {
public:
    ActionSetLineQuantity() : OrderAction(ActionTypes::setLineQuantity) {}
    // The largest quantity the keypad takes (in magnitude).
    static constexpr double MAX_QUANTITY = 9999;
    double Value = 0; // 0: asked on the keypad
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionSetLineDiscount : public OrderAction {
public:
    explicit ActionSetLineDiscount(DiscountTypes type)
        : OrderAction(type == DiscountTypes::percent ? ActionTypes::setLineDiscountPercent
                                                     : ActionTypes::setLineDiscountAmount),
          Type(type)
    {
    }
    DiscountTypes Type;
    double Value = -1; // below 0: asked on the keypad
    bool ReasonMandatory = false;
    std::optional<QString> DefaultReasonCode; // none: the layout gave none
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionSetLineUnitPrice : public OrderAction {
public:
    ActionSetLineUnitPrice() : OrderAction(ActionTypes::setLineUnitPrice) {}
    std::optional<double> Value; // including VAT; none: asked on the keypad
    bool ReasonMandatory = false;
    std::optional<QString> DefaultReasonCode;
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionReverseQuantity : public OrderAction {
public:
    ActionReverseQuantity() : OrderAction(ActionTypes::reverseLineQuantity) {}
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionAddComment : public OrderAction {
public:
    ActionAddComment() : OrderAction(ActionTypes::addComment) {}
    QString Text; // empty: asked in the comment dialog
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionAddSubtotal : public OrderAction {
public:
    ActionAddSubtotal() : OrderAction(ActionTypes::addSubTotal) {}
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionSelectLine : public OrderAction {
public:
    ActionSelectLine() : OrderAction(ActionTypes::selectLine) {}
    int lineNumber = 0; // counted from 1
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

namespace LineNumbers {

// The LineNo of a line inserted after `selected` in `receipt` (every line of the document
// counts, those marked deleted too): `preferred` when it lies strictly between `selected` and
// the next line (or above `selected` when it is the last one), else the middle of the gap. When
// there is no room the document's lines are first renumbered 10000, 20000, ... in their order
// (inside the write transaction open on the shared handle), and `preferred` is asked again
// with the new numbers. Must run inside a write transaction.
int After(IReceipt& receipt, const IReceiptLine& selected,
          const std::function<int(int selectedLineNo, std::optional<int> nextLineNo)>& preferred);

} // namespace LineNumbers
