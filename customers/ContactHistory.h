#pragma once
// The customer card's history tab (the contact's tickets and posted invoices) is made by the
// selling screens, which sit above this library: the card asks the context for this maker and
// shows the view model it returns in the tab's page `HistoryPageUrl`. `orderScreen` is the order
// screen the card was opened from (null otherwise), as a QObject so this library needs no
// screen type. Without a maker the card shows no history tab.

#include "Context.h"

#include <QObject>
#include <QUrl>

#include <memory>

struct Contact;

using MakeContactHistory =
    ServiceFunction<struct MakeContactHistoryTag, std::shared_ptr<QObject>(std::shared_ptr<Contact>, QObject* orderScreen)>;

inline QUrl HistoryPageUrl()
{
    return QUrl(QStringLiteral("qrc:/Till/Screens/TicketInvoiceHistory.qml"));
}
