#pragma once
// The devices' services: the terminal's TerminalPaymentMethods::Lookup (the method read on the
// terminal request's worker, PaymentMethodGlue::FindOnOwnHandle) and the records'
// PaymentMethod::DrawerOpener (PaymentMethodGlue::OpenCashDrawer on the serial drawer).

#include "Context.h"

void ProvideDeviceServices(Context& context);
