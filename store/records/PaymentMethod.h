#pragma once
// The payment methods of the registers, with the device module each may drive (Caisse-AP
// terminal over TCP or a serial line, serial cash drawer) and its JSON connection settings.

#include "Context.h"
#include "Database.h"
#include "ORCRealmConfig.h"

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// A look-up that found nothing.
class PaymentMethodNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PaymentMethod : Store::Object {
    // The module texts that Module holds (the device glue names them PaymentModules).
    static inline const QString ModuleCaisseAPTcp = QStringLiteral("CaisseAP320TCP");
    static inline const QString ModuleCaisseAPSerial = QStringLiteral("CaisseAP320Serial");
    static inline const QString ModuleCashDrawer = QStringLiteral("CashDrawerSerial");

    QString Id;
    QString Code;
    QString Libelle;
    QString LibelleList;
    QString Image;
    QString Module;
    QString ModuleSettings;
    QString CashRegisterCode;
    QString LastSync;

    static const Store::ClassInfo& Class();

    // Over every stored method of every register, in store order, on the shared handle.
    static std::shared_ptr<PaymentMethod> GetPaymentMethodFromId(
        const QString& id,
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm()); // throws when none
    static std::shared_ptr<PaymentMethod> GetPaymentWithCashDrawer(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm()); // throws when none
    static bool AnyCashDrawerModule(const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // Removes every stored method whose LastSync is not `stamp` (inside the open write
    // transaction of the shared handle, or in one of its own).
    static void DeletePaymentMethodsNotSynced(const QString& stamp);

    // Opens this method's cash drawer when it is a "CashDrawerSerial" method with settings and
    // its openingMethod is "auto" (exact) or `forceOpening` is set; a settings text that is not
    // JSON throws. The rule and the drawer live with the devices: the context's DrawerOpener,
    // which the composition root provides.
    void TryOpenCashDrawer(bool forceOpening) const;
    using DrawerOpener = ServiceFunction<struct PaymentMethodDrawerOpenerTag,
                                         void(const PaymentMethod& method, bool forceOpening)>;
};
