#include "Schema.h"

#include "BatchDispatch.h"
#include "IReceipt.h"
#include "PostingSetup.h"
#include "PriceListLine.h"

std::vector<const Store::ClassInfo*> PriceClasses()
{
    return {&PriceListLine::Class(), &VATPostingSetup::Class(), &GeneralPostingSetup::Class()};
}

void AddPriceHandlers(BatchHandlers& handlers)
{
    handlers.Register(
        OrvaneAPIs::priceListLines,
        [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
            PriceListLine::TreatResponse(method, body, args.stamp, args.localKey);
        },
        [](const QString& lastsync) { PriceListLine::Purge(lastsync); });
    handlers.Register(OrvaneAPIs::vatPostingSetup, [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
        VATPostingSetup::TreatResponse(method, body, args.stamp, args.localKey);
    });
    handlers.Register(OrvaneAPIs::genPostingSetup, [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
        GeneralPostingSetup::TreatResponse(method, body, args.stamp, args.localKey);
    });
}
