#pragma once
// The order screen as its key grid (OrderActionsPage) and its item tiles (ShowArticles) use it:
// IOrderPage, and the run of a pressed key, the key categories and the search box's
// placeholder. OrderPageVM implements it; the grid's and the tiles' tests use a fake.

#include "ActionFactory.h"
#include "OrderAction.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class OrderActionsPage;
class QObject;

class IOrderScreen : public IOrderPage {
public:
    // The object whose destruction ends the screen: the grid and the tiles hold it by QPointer
    // across their awaits.
    virtual QObject* ScreenObject() = 0;
    // Runs a pressed key: opens its category or runs its actions.
    virtual QCoro::Task<void> ActionPerformed(OrderActionButton key) = 0;
    // Shows the keys of `category` (none: an empty grid) in the action frame.
    virtual void OpenCategory(std::shared_ptr<OrderCategory> category) = 0;
    // The category shown now or last shown.
    virtual std::shared_ptr<OrderCategory> LastOrderCategory() const = 0;
    // Empties the search box and sets its placeholder text.
    virtual void SetSearchHolder(const QString& text) = 0;
    // Whether the action frame shows `grid` now.
    virtual bool ShowsKeyGrid(const OrderActionsPage* grid) const = 0;
};
