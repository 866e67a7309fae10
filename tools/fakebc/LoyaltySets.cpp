/*
 * Derives loyalty records from the contacts and items a company already has, and registers
 * handlers that refuse writes to the loyalty sets. AddSampleLoyalty picks the companies that have
 * both groups; for each, the payment method is added to the registers before the set-up, the
 * accounts and the loyalty items are written. Contacts or items that are absent at that moment
 * simply yield empty sets.
 */
#include "LoyaltySets.h"

#include <cstdio>
#include <string>

namespace fakebc {

namespace {

using nlohmann::json;

const char* const kLoyaltySets[] = {"setup", "customers", "items"};

// The records of a set of a fixture's group: an array, or an object with "value".
json* Values(json& group, const char* name)
{
    if (!group.contains(name)) return nullptr;
    json& set = group[name];
    // The result points into the fixture, so callers can change the records through it. An object
    // without "value" gets a null one, which ends as nullptr.
    json* values = set.is_object() ? &set["value"] : &set;
    return values->is_array() ? values : nullptr;
}

// A member that is missing or not a string reads as empty text, which the callers use to skip a
// record.
std::string Text(const json& record, const char* member)
{
    const auto it = record.find(member);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void AddPointsMethod(json& posSets)
{
    json* registers = Values(posSets, "cashRegisters");
    if (!registers) return;
    int n = 0;
    for (json& reg : *registers) {
        // Counts skipped registers too, so the id depends only on the register's position: the
        // third one ends in 3 even if the first two had the method already.
        ++n;
        json& methods = reg["cashRegisterPaymentMethods"];
        // A missing or malformed list is replaced by an empty one, since push_back below needs an
        // array.
        if (!methods.is_array()) methods = json::array();
        bool present = false;
        for (const json& m : methods) present = present || Text(m, "paymentMethodCode") == "FIDELITE";
        if (present) continue;
        char id[40];
        std::snprintf(id, sizeof id, "9a7e0f1d-0000-4000-8000-%012d", n);
        methods.push_back({{"id", id},
                           {"paymentMethodCode", "FIDELITE"},
                           {"description", "Points fidélité"},
                           {"image", ""},
                           {"module", ""},
                           {"moduleSettings", ""},
                           {"CashRegisterCode", Text(reg, "code")}});
    }
}

void AddCompanyLoyalty(json& groups)
{
    json& loyalty = groups[loyaltyGroup];
    // The three sets are looked at before any record is written: a single record in one of them
    // leaves the whole company without generated data, payment method included.
    for (const char* set : kLoyaltySets) {
        const json* values = Values(loyalty, set);
        if (values && !values->empty()) return; // the fixture brings its own
    }
    json& posSets = groups[posGroup];
    AddPointsMethod(posSets);
    loyalty["setup"] = json::array(
        {{{"id", "10ca1700-0000-4000-8000-000000000001"}, {"loyaltyPaymentMethodCode", "FIDELITE"}}});
    json customers = json::array();
    if (const json* contacts = Values(posSets, "contacts")) {
        int i = 0;
        for (const json& c : *contacts) {
            const std::string no = Text(c, "customerNo");
            if (no.empty()) continue;
            // Contacts without a customer number are not counted. The first customer gets 100
            // points worth 10, the sixth 600 worth 60, the seventh none, and the eighth 100 again.
            ++i;
            const double points = 100.0 * (i % 7);
            customers.push_back({{"no", no},
                                 {"loyaltyPoints", points},
                                 {"loyaltyMaxPayableAmount", points / 10},
                                 {"membershipDate", "2025-01-15"},
                                 {"membershipExpirationDate", "2027-01-14"},
                                 {"membershipLevelCode", i % 3 == 0 ? "OR" : "ARGENT"},
                                 {"membershipProgramCode", "FIDELITE"},
                                 {"membershipSalespersonCode", ""}});
        }
    }
    // This set takes the object form, which names its key beside the records; the other two are
    // plain arrays.
    loyalty["customers"] = {{"key", "no"}, {"value", customers}};
    json items = json::array();
    if (const json* catalogue = Values(posSets, "items")) {
        int i = 0;
        for (const json& item : *catalogue) {
            const std::string id = Text(item, "id");
            if (id.empty()) continue;
            // The counter moves only for items with an id, so the first, fourth and seventh of
            // those are payable in points.
            items.push_back({{"id", id}, {"calculatePoints", true}, {"payableInPoints", i++ % 3 == 0}});
        }
    }
    loyalty["items"] = items;
}

} // namespace

void RegisterLoyaltySets(FakeBc& server)
{
    for (const char* set : kLoyaltySets) {
        const WriteHandler refuse = [](const WriteContext& ctx, json&) -> std::optional<Reply> {
            return Reply{405,
                         {{"error",
                           {{"code", "BadRequest_MethodNotAllowed"},
                            {"message",
                             "'" + ctx.method + "' requests for '" + ctx.entitySet
                                 + "' of EntityKind 'EntitySet' are not allowed."}}}}};
        };
        // The group tells these sets from those of posGroup, which has an "items" set as well.
        server.OnPost(set, refuse, loyaltyGroup);
        server.OnPatch(set, refuse, loyaltyGroup);
        server.OnDelete(set, refuse, loyaltyGroup);
    }
}

void AddSampleLoyalty(json& fixture)
{
    if (!fixture.is_object() || !fixture.contains("entitySets") || !fixture["entitySets"].is_object()) return;
    for (auto& [companyId, groups] : fixture["entitySets"].items()) {
        // Both groups must exist beforehand, because the indexing in AddCompanyLoyalty would
        // otherwise create them.
        if (!groups.is_object() || !groups.contains(loyaltyGroup) || !groups.contains(posGroup)) continue;
        AddCompanyLoyalty(groups);
    }
}

} // namespace fakebc
