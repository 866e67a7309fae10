/*
 * Links stored payment methods to the devices: one function reads a method through a database
 * opened for that call, the other decides whether a method opens the cash drawer.
 */
#include "PaymentMethodLookup.h"

#include "CashDrawer.h"
#include "ORCRealmConfig.h"
#include "PaymentMethod.h"
#include "PaymentModules.h"

namespace PaymentMethodGlue {

std::optional<TerminalPaymentMethod> FindOnOwnHandle(const QString& id)
{
    try {
        auto db = Store::Database::Open(ORCRealmConfig::GetConfig());
        const auto method = db->All<PaymentMethod>().Where(Store::Field(&PaymentMethod::Id) == id).First();
        if (!method) return std::nullopt;
        return TerminalPaymentMethod{method->Id, method->Code, method->Libelle, method->Module, method->ModuleSettings};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void OpenCashDrawer(const PaymentMethod& method, bool forceOpening, const std::function<void(const QString&)>& open)
{
    if (method.ModuleSettings.isEmpty()) return;
    // Parsed before the module is compared, so malformed settings throw even when the method
    // belongs to another module.
    const ModuleSetting setting = ModuleSetting::Parse(method.ModuleSettings);
    if (method.Module != GetDescription(PaymentModules::Cashdrawer)) return;
    if (setting.OpeningMethod == QStringLiteral("auto") || forceOpening) open(setting.PortName.value_or(QString()));
}

} // namespace PaymentMethodGlue
