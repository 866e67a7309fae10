#pragma once
// The till actions on the whole document (its discount, groups, dimension values) and those
// that start another document or the payment. The factory fills their settings. Those that
// change the document act in phase two (with a pane) and answer LoopAllowed; addPayment,
// newReceipt and makeReceipt act in phase one and end the key.
//
// Rights: the document discount checks SetReceiptDiscount and a new quote CreateQuote
// themselves; the group and dimension actions need no right.

#include "IReceipt.h"
#include "OrderAction.h"
#include "SharedRecords.h"

#include <QString>

#include <optional>
#include <vector>

class ActionSetInvoiceDiscount : public OrderAction {
public:
    explicit ActionSetInvoiceDiscount(DiscountTypes type)
        : OrderAction(type == DiscountTypes::percent ? ActionTypes::setInvoiceDiscountPercent
                                                     : ActionTypes::setInvoiceDiscountAmount),
          Type(type)
    {
    }
    DiscountTypes Type;
    double Value = 0; // 0: asked on the keypad
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionSetVatBusinessPostingGroup : public OrderAction {
public:
    ActionSetVatBusinessPostingGroup() : OrderAction(ActionTypes::setVatBusinessPostingGroup) {}
    QString PostingGroup;
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionSetCustomerPriceGroup : public OrderAction {
public:
    ActionSetCustomerPriceGroup() : OrderAction(ActionTypes::setCustomerPriceGroup) {}
    QString Code;
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionSetCustomerDiscountGroup : public OrderAction {
public:
    ActionSetCustomerDiscountGroup() : OrderAction(ActionTypes::setCustomerDiscountGroup) {}
    QString Code;
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionSetDimensionValue : public OrderAction {
public:
    ActionSetDimensionValue() : OrderAction(ActionTypes::setDimensionValue) {}
    QString DimensionCode;
    QString DimensionValue;
    std::optional<std::vector<CodeDesc>> DimensionValues;
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionAddPayment : public OrderAction {
public:
    ActionAddPayment() : OrderAction(ActionTypes::addPayment) {}
    QString Type; // the key's caption
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionNewReceipt : public OrderAction {
public:
    ActionNewReceipt() : OrderAction(ActionTypes::newReceipt) {}
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionMakeReceipt : public OrderAction {
public:
    ActionMakeReceipt() : OrderAction(ActionTypes::makeReceipt) {}
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};
