#include "Schema.h"

#include "BatchDispatch.h"
#include "Contact.h"
#include "ContactNotes.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "ReferenceTables.h"

std::vector<const Store::ClassInfo*> ContactClasses()
{
    return {&Contact::Class(),         &ContactNotes::Class(),       &Salutation::Class(),
            &CountryRegion::Class(),   &PostCode::Class(),           &CustomerPriceGroup::Class(),
            &CustomerDiscountGroup::Class()};
}

void AddContactHandlers(BatchHandlers& handlers)
{
    handlers.Register(OrvaneAPIs::contacts, [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
        Contact::TreatResponse(method, body, args.stamp, args.localKey, args.throwexception);
    });
    handlers.Register(OrvaneAPIs::contactNotes, [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
        ContactNotes::TreatResponse(method, body, args.stamp, args.localKey, args.throwexception);
    });
    handlers.Register(
        OrvaneAPIs::salutationsv2,
        [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
            Salutation::TreatResponse(method, body, args.stamp, args.localKey);
        },
        [](const QString& lastsync) {
            // The salutations that a complete download did not bring again.
            auto db = ORCRealmConfig::realm();
            db->Write([&] { db->All<Salutation>().Where(Store::Field(&Salutation::lastsync) != lastsync).Remove(); });
        });
    handlers.Register(OrvaneAPIs::countries, [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
        CountryRegion::TreatResponse(method, body, args.stamp, args.localKey);
    });
    handlers.Register(OrvaneAPIs::postCodes, [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
        PostCode::TreatResponse(method, body, args.stamp, args.localKey);
    });
    handlers.Register(OrvaneAPIs::customerPriceGroups,
                            [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                                CustomerPriceGroup::TreatResponse(method, body, args.stamp, args.localKey);
                            });
    handlers.Register(OrvaneAPIs::customerDiscountGroups,
                            [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                                CustomerDiscountGroup::TreatResponse(method, body, args.stamp, args.localKey);
                            });
}
