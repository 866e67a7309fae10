#pragma once
// The till actions that move to another screen, show a message or a notification, print, or
// hand the key to Business Central (custom). The factory fills their settings; until their runs
// are built they answer as the base does (nothing done, the key ends).

#include "KeyLayout.h"
#include "NotificationVM.h"
#include "OrderAction.h"

#include <QString>
#include <QStringList>

#include <optional>

class ActionShowTicketList : public OrderAction {
public:
    ActionShowTicketList() : OrderAction(ActionTypes::showTicketList) {}
};

class ActionGoToTicketList : public OrderAction {
public:
    ActionGoToTicketList() : OrderAction(ActionTypes::goToReceipttList) {}
};

class ActionGoHome : public OrderAction {
public:
    ActionGoHome() : OrderAction(ActionTypes::goHome) {}
};

class ActionGoToContactCard : public OrderAction {
public:
    ActionGoToContactCard() : OrderAction(ActionTypes::goToContactCard) {}
};

class ActionGoToContactList : public OrderAction {
public:
    ActionGoToContactList() : OrderAction(ActionTypes::goToContactList) {}
};

class ActionGoToItemList : public OrderAction {
public:
    ActionGoToItemList() : OrderAction(ActionTypes::goToItemList) {}
    std::optional<QStringList> itemNos;
};

class ActionPrintReceipt : public OrderAction {
public:
    ActionPrintReceipt() : OrderAction(ActionTypes::printReceipt) {}
};

class ActionMessage : public OrderAction {
public:
    ActionMessage() : OrderAction(ActionTypes::message) {}
    QString content;
};

class ActionNotify : public OrderAction {
public:
    ActionNotify() : OrderAction(ActionTypes::notify) {}
    QString content;
    NotificationTypes type = NotificationTypes::information;
    int duration = 0; // milliseconds
};

class ActionCustom : public OrderAction {
public:
    ActionCustom() : OrderAction(ActionTypes::custom) {}
    Root btn; // the node, with its whole "type" and its "parameters"
};
