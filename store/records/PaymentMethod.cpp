/*
 * Describes the payment methods to the store and finds them by id or by device module. The two
 * look-ups throw when nothing matches, while AnyCashDrawerModule answers the same drawer question
 * without an exception. Opening a drawer is handed to the service registered in the context.
 */
#include "PaymentMethod.h"

#include "ORCRealmConfig.h"

const Store::ClassInfo& PaymentMethod::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<PaymentMethod>("PaymentMethod")
        .Key(&PaymentMethod::Id, "Id", "id")
        .Field(&PaymentMethod::Code, "Code", "paymentMethodCode")
        .Field(&PaymentMethod::Libelle, "Libelle", "description")
        .Local(&PaymentMethod::LibelleList, "LibelleList")
        .Field(&PaymentMethod::Image, "Image", "image")
        .Field(&PaymentMethod::Module, "Module", "module")
        .Field(&PaymentMethod::ModuleSettings, "ModuleSettings", "moduleSettings")
        .Field(&PaymentMethod::CashRegisterCode, "CashRegisterCode", "CashRegisterCode")
        .Local(&PaymentMethod::LastSync, "LastSync")
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<PaymentMethod> PaymentMethod::GetPaymentMethodFromId(const QString& id,
                                                                     const std::shared_ptr<Store::Database>& db)
{
    auto method = db->All<PaymentMethod>().Where(Store::Field(&PaymentMethod::Id) == id).First();
    // Only the first 64 characters of the id go into the message, which bounds its length.
    if (!method) throw PaymentMethodNotFound("No payment method has the id " + id.left(64).toStdString());
    return method;
}

std::shared_ptr<PaymentMethod> PaymentMethod::GetPaymentWithCashDrawer(const std::shared_ptr<Store::Database>& db)
{
    // When several methods have the drawer module, the first in store order is taken.
    auto method = db->All<PaymentMethod>().Where(Store::Field(&PaymentMethod::Module) == ModuleCashDrawer).First();
    if (!method) throw PaymentMethodNotFound("No payment method drives a cash drawer");
    return method;
}

bool PaymentMethod::AnyCashDrawerModule(const std::shared_ptr<Store::Database>& db)
{
    return db->All<PaymentMethod>().Where(Store::Field(&PaymentMethod::Module) == ModuleCashDrawer).Count() > 0;
}

void PaymentMethod::DeletePaymentMethodsNotSynced(const QString& stamp)
{
    auto db = ORCRealmConfig::realm();
    // Methods to be kept must already carry `stamp` when this runs; those still holding another
    // stamp are removed.
    db->Write([&] { db->All<PaymentMethod>().Where(Store::Field(&PaymentMethod::LastSync) != stamp).Remove(); });
}

void PaymentMethod::TryOpenCashDrawer(bool forceOpening) const
{
    // Neither module nor settings are tested here; that decision belongs to the service.
    Services::Get<DrawerOpener>()(*this, forceOpening);
}
