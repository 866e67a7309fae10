#include "Schema.h"

#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Dimension.h"
#include "ReasonCode.h"

std::vector<const Store::ClassInfo*> RegisterDataClasses()
{
    return Store::Classes<CashRegister, CashRegisterEntries, CashRegisterComment, CashRegisterEntriesCategory,
                          SalesPerson, CashRegisterSalespersonPermission, PaymentMethod, ReasonCode, Dimension>();
}
