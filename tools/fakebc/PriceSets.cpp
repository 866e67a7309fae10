/*
 * Builds price-list lines and posting set-ups for the sample company and puts them into a
 * fixture's JSON in place. AddSamplePrices walks the companies, locates each set through SetOf and
 * fills the empty ones from the generators. Price lines are computed from the items already in the
 * fixture, so the items have to be there first. Nothing is random: an item's position decides
 * which lines it gets, so equal items give equal lines.
 */
#include "PriceSets.h"

#include "FakeBc.h"

#include <cmath>
#include <cstdio>
#include <string>

using nlohmann::json;

namespace fakebc {

namespace {

// The prefix keeps the kinds of record apart (1 item lines, 2 discount-group lines, 3 and 4 the
// two set-ups), since the set-ups restart n at 1. Id(1, 12) gives
// "f0000001-0000-4000-8000-000000000012", 36 characters, which fits the buffer.
std::string Id(int prefix, int n)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "f%07d-0000-4000-8000-%012d", prefix, n);
    return buffer;
}

double Round2(double v)
{
    return std::round(v * 100) / 100;
}

// Gives every line the same full set of members with neutral values; callers then overwrite only
// what differs.
json Line(const std::string& id, const std::string& list, const std::string& sourceType, const std::string& sourceNo,
          const std::string& amountType, const std::string& assetType, const std::string& assetNo,
          const std::string& uom)
{
    return {{"id", id},
            {"priceListCode", list},
            {"sourceType", sourceType},
            {"sourceNo", sourceNo},
            {"amountType", amountType},
            {"assetType", assetType},
            {"assetNo", assetNo},
            {"minimumQuantity", 0},
            {"unitPrice", 0},
            {"vatBusinessPostingGroupPrice", ""},
            {"startingDate", "0001-01-01"},
            {"endingDate", "0001-01-01"},
            {"unitofMeasureCode", uom},
            {"lineDiscountPercent", 0},
            {"allowInvoiceDisc", true},
            {"allowLineDiscount", true},
            {"priceIncludesVAT", false}};
}

// Accepts a set stored as a bare array or as an object with the array under "value". The pointer
// leads into the fixture itself, so assigning through it changes the fixture; null means there is
// no array to fill.
json* SetOf(json& sets, const char* name)
{
    if (!sets.contains(name)) return nullptr;
    json& set = sets[name];
    json& target = set.is_object() ? set["value"] : set;
    return target.is_array() ? &target : nullptr;
}

} // namespace

json SamplePriceListLines(const json& items)
{
    json lines = json::array();
    int n = 0;
    int index = 0;
    for (const auto& item : items) {
        ++index;
        const std::string no = item.value("no", "");
        // The base unit stands in only when "salesUoM" is absent; an empty one is kept.
        const std::string uom = item.value("salesUoM", item.value("baseUoM", ""));
        const double price = item.value("unitPrice", 0.0);
        const double rate = item.value("vatProdPostingGroup", "") == "TVA5_5" ? 5.5 : 20;

        json pub = Line(Id(1, ++n), "VENTE", "All Customers", "", "Price", "Item", no, uom);
        // Index counts from 1, so the 7th, 14th, ... items carry a price with VAT: 10.00 at 5.5 %
        // becomes 10.55. The business group names whose VAT is included.
        if (index % 7 == 0) {
            pub["unitPrice"] = Round2(price * (1 + rate / 100));
            pub["priceIncludesVAT"] = true;
            pub["vatBusinessPostingGroupPrice"] = "NATIONAL";
        } else {
            pub["unitPrice"] = price;
        }
        lines.push_back(pub);
        if (index % 3 == 0) {
            json pro = Line(Id(1, ++n), "VENTE", "Customer Price Group", "PRO", "Price", "Item", no, uom);
            pro["unitPrice"] = Round2(price * 0.9);
            lines.push_back(pro);
        }
        // The conditions are independent, so lines add up: item 15 gets the public, PRO and FIDELE
        // lines.
        if (index % 5 == 0) {
            json fidele = Line(Id(1, ++n), "VENTE", "Customer Price Group", "FIDELE", "Price & Discount", "Item", no,
                               uom);
            fidele["unitPrice"] = Round2(price * 0.85);
            fidele["minimumQuantity"] = 6;
            fidele["startingDate"] = "2024-01-01";
            fidele["endingDate"] = "2099-12-31";
            lines.push_back(fidele);
        }
        if (index % 11 == 0) {
            json asso = Line(Id(1, ++n), "VENTE", "Customer Disc. Group", "ASSOCIATION", "Discount", "Item", no, "");
            asso["lineDiscountPercent"] = 15;
            lines.push_back(asso);
        }
        if (index % 13 == 0) {
            json promo = Line(Id(1, ++n), "PROMO", "All Customers", "", "Price", "Item", no, uom);
            promo["unitPrice"] = Round2(price * 0.5);
            lines.push_back(promo);
        }
    }
    // Here assetNo holds a discount group code instead of an item number. n runs on from the item
    // lines.
    for (const char* group : {"BOISSONS", "EPICERIE", "HYGIENE", "MAISON"}) {
        json reseller = Line(Id(2, ++n), "VENTE", "Customer Disc. Group", "REVENDEUR", "Discount",
                             "Item Discount Group", group, "");
        reseller["lineDiscountPercent"] = 10;
        lines.push_back(reseller);
    }
    json drinks = Line(Id(2, ++n), "VENTE", "All Customers", "", "Discount", "Item Discount Group", "BOISSONS", "");
    drinks["lineDiscountPercent"] = 5;
    drinks["minimumQuantity"] = 12;
    lines.push_back(drinks);
    return lines;
}

json SampleVatPostingSetup()
{
    json setups = json::array();
    int n = 0;
    const struct {
        const char* bus;
        const char* prod;
        double rate;
    } pairs[] = {
        {"NATIONAL", "TVA20", 20}, {"NATIONAL", "TVA5_5", 5.5}, {"EXPORT", "TVA20", 0},
        {"EXPORT", "TVA5_5", 0},   {"INTRA", "TVA20", 0},       {"INTRA", "TVA5_5", 0},
    };
    for (const auto& p : pairs)
        setups.push_back({{"id", Id(3, ++n)},
                          {"vatBusPostingGroup", p.bus},
                          {"vatProdPostingGroup", p.prod},
                          {"vatPercentage", p.rate}});
    return setups;
}

json SampleGenPostingSetup()
{
    json setups = json::array();
    int n = 0;
    for (const char* bus : {"NATIONAL", "EXPORT", "INTRA"})
        for (const char* prod : {"MARCH", "SERVICES"})
            setups.push_back({{"id", Id(4, ++n)}, {"genBusPostingGroup", bus}, {"genProdPostingGroup", prod}});
    return setups;
}

// Only empty sets are filled, so existing records survive. An empty items array still yields the
// five discount-group lines, after which a later call no longer fills the price lines; add the
// items before calling.
void AddSamplePrices(json& fixture)
{
    if (!fixture.is_object() || !fixture.contains("entitySets") || !fixture["entitySets"].is_object()) return;
    for (auto& [companyId, groups] : fixture["entitySets"].items()) {
        if (!groups.is_object() || !groups.contains(posGroup)) continue;
        json& sets = groups[posGroup];
        json* items = SetOf(sets, "items");
        if (json* lines = SetOf(sets, "priceListLines"); lines && lines->empty() && items)
            *lines = SamplePriceListLines(*items);
        if (json* vat = SetOf(sets, "vatPostingSetup"); vat && vat->empty()) *vat = SampleVatPostingSetup();
        if (json* gen = SetOf(sets, "genPostingSetup"); gen && gen->empty()) *gen = SampleGenPostingSetup();
    }
}

} // namespace fakebc
