#pragma once
// The till actions that move to another screen, show a message or a notification, print, or
// hand the key to Business Central (custom). The factory fills their settings. They act in
// phase one and end the key, except message and notify (which let it go on) and custom (which
// sends its request in phase two, with the pane, and runs the server's commands there).

#include "KeyLayout.h"
#include "NotificationVM.h"
#include "OrderAction.h"

#include <QString>
#include <QStringList>

#include <optional>

class ActionShowTicketList : public OrderAction {
public:
    ActionShowTicketList() : OrderAction(ActionTypes::showTicketList) {}
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionGoToTicketList : public OrderAction {
public:
    ActionGoToTicketList() : OrderAction(ActionTypes::goToReceipttList) {}
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionGoHome : public OrderAction {
public:
    ActionGoHome() : OrderAction(ActionTypes::goHome) {}
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionGoToContactCard : public OrderAction {
public:
    ActionGoToContactCard() : OrderAction(ActionTypes::goToContactCard) {}
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionGoToContactList : public OrderAction {
public:
    ActionGoToContactList() : OrderAction(ActionTypes::goToContactList) {}
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionGoToItemList : public OrderAction {
public:
    ActionGoToItemList() : OrderAction(ActionTypes::goToItemList) {}
    std::optional<QStringList> itemNos;
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionPrintReceipt : public OrderAction {
public:
    ActionPrintReceipt() : OrderAction(ActionTypes::printReceipt) {}
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionMessage : public OrderAction {
public:
    ActionMessage() : OrderAction(ActionTypes::message) {}
    QString content;
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionNotify : public OrderAction {
public:
    ActionNotify() : OrderAction(ActionTypes::notify) {}
    QString content;
    NotificationTypes type = NotificationTypes::information;
    int duration = 0; // milliseconds
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};

class ActionCustom : public OrderAction {
public:
    ActionCustom() : OrderAction(ActionTypes::custom) {}
    Root btn; // the node, with its whole "type" and its "parameters"
    // How many custom answers led to this action: 0 for a key or a trigger, one more for each
    // command of a custom answer that is itself a custom action.
    int Depth = 0;
    // How many custom actions run nested in one another at most: an answer whose commands ask
    // for a custom action again and again stops at that depth with an error.
    static constexpr int MaxDepth = 3;
    QCoro::Task<OrderActionBehaviours> Execute(IOrderPage* orderPage, IReceiptPage* receiptPage) override;
};
