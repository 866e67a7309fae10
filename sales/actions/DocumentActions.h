#pragma once
// The till actions on the whole document (its discount, groups, dimension values) and those
// that start another document or the payment. The factory fills their settings; until their
// runs are built they answer as the base does (nothing done, the key ends).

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
};

class ActionSetVatBusinessPostingGroup : public OrderAction {
public:
    ActionSetVatBusinessPostingGroup() : OrderAction(ActionTypes::setVatBusinessPostingGroup) {}
    QString PostingGroup;
};

class ActionSetCustomerPriceGroup : public OrderAction {
public:
    ActionSetCustomerPriceGroup() : OrderAction(ActionTypes::setCustomerPriceGroup) {}
    QString Code;
};

class ActionSetCustomerDiscountGroup : public OrderAction {
public:
    ActionSetCustomerDiscountGroup() : OrderAction(ActionTypes::setCustomerDiscountGroup) {}
    QString Code;
};

class ActionSetDimensionValue : public OrderAction {
public:
    ActionSetDimensionValue() : OrderAction(ActionTypes::setDimensionValue) {}
    QString DimensionCode;
    QString DimensionValue;
    std::optional<std::vector<CodeDesc>> DimensionValues;
};

class ActionAddPayment : public OrderAction {
public:
    ActionAddPayment() : OrderAction(ActionTypes::addPayment) {}
    QString Type; // the key's caption
};

class ActionNewReceipt : public OrderAction {
public:
    ActionNewReceipt() : OrderAction(ActionTypes::newReceipt) {}
};

class ActionMakeReceipt : public OrderAction {
public:
    ActionMakeReceipt() : OrderAction(ActionTypes::makeReceipt) {}
};
