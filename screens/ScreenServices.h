#pragma once
// What the screens ask of the context to reach one another without knowing each other's
// classes.

#include "Context.h"

#include <QObject>

#include <memory>

class IOrderPage;

// The payment screen shown in an order screen's key frame: its view model for the order
// screen's ticket. Provided by the composition root from the payment screen.
using PaymentPageMaker = ServiceFunction<struct PaymentPageMakerTag, std::shared_ptr<QObject>(IOrderPage& orderPage)>;
