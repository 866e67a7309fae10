#pragma once
// The glue between the register's payment-method records and the devices: the terminal's
// look-up of a method (on the worker thread of the terminal request, with a database handle
// of its own) and the cash-drawer opening rule of a method.

#include "Context.h"
#include "TerminalPaymentMethod.h"

#include <QString>

#include <functional>
#include <optional>

struct PaymentMethod;

namespace PaymentMethodGlue {

// The stored method `id` read on the calling thread through a handle of its own; nullopt when
// there is none or the file cannot be opened.
std::optional<TerminalPaymentMethod> FindOnOwnHandle(const QString& id);

// The opening rule: nothing without settings or for another module than "CashDrawerSerial";
// otherwise `open` gets the settings' port name when openingMethod is "auto" (exact) or
// `forceOpening` is set. Settings that are not a JSON object of texts throw
// ModuleSettingException.
void OpenCashDrawer(const PaymentMethod& method, bool forceOpening,
                    const std::function<void(const QString& portName)>& open);

} // namespace PaymentMethodGlue
