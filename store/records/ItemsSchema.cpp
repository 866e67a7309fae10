#include "Schema.h"

#include "BatchDispatch.h"
#include "Item.h"

std::vector<const Store::ClassInfo*> ItemClasses()
{
    return {&Item::Class(), &ItemCrossReference::Class()};
}

void AddItemHandlers(BatchHandlers& handlers)
{
    handlers.Register(OrvaneAPIs::items, [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
        Item::TreatResponse(method, body, args.stamp, args.localKey, args.throwexception);
    });
    handlers.Register(OrvaneAPIs::itemReferences,
                            [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                                ItemCrossReference::TreatResponse(method, body, args.stamp, args.localKey);
                            });
}
