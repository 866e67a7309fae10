/*
 * Fetches the current context's Lookup on each call and returns its answer unchanged.
 */
#include "TerminalPaymentMethod.h"

namespace TerminalPaymentMethods {

std::optional<TerminalPaymentMethod> Find(const QString& id)
{
    const auto lookup = Services::Current().Shared<Lookup>();
    return (*lookup)(id);
}

} // namespace TerminalPaymentMethods
