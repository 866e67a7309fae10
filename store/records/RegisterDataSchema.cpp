#include "Schema.h"

#include "BatchDispatch.h"
#include "CashRegister.h"
#include "Dimension.h"
#include "ReasonCode.h"

std::vector<const Store::ClassInfo*> RegisterDataClasses()
{
    return Store::Classes<CashRegister, CashRegisterComment, CashRegisterEntriesCategory, SalesPerson,
                          CashRegisterSalespersonPermission, PaymentMethod, ReasonCode, Dimension>();
}

void AddRegisterDataHandlers(BatchHandlers& handlers)
{
    handlers.Register(OrvaneAPIs::cashRegisters, [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
        CashRegister::TreatResponse(method, body, args.stamp, args.localKey);
    });
    handlers.Register(OrvaneAPIs::cashRegisterPostingGroups,
                            [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                                CashRegisterEntriesCategory::TreatResponse(method, body, args.stamp, args.localKey);
                            });
    handlers.Register(OrvaneAPIs::reasonCodes, [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
        ReasonCode::TreatResponse(method, body, args.stamp, args.localKey);
    });
}
