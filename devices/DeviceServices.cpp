/*
 * Registers two callbacks in the given context: the look-up of a payment method by its id, and a
 * drawer opener that creates a serial drawer object for each opening.
 */
#include "DeviceServices.h"

#include "CashDrawer.h"
#include "PaymentMethod.h"
#include "PaymentMethodLookup.h"

void ProvideDeviceServices(Context& context)
{
    context.Provide(std::make_shared<TerminalPaymentMethods::Lookup>(PaymentMethodGlue::FindOnOwnHandle));
    context.Provide(std::make_shared<PaymentMethod::DrawerOpener>([](const PaymentMethod& method, bool forceOpening) {
        PaymentMethodGlue::OpenCashDrawer(method, forceOpening,
                                          [](const QString& portName) { CashDrawerSerial(portName).OpenDrawer(); });
    }));
}
