#pragma once
// A large catalogue for the benchmarks and for `fakebc --catalogue N`: the sample items,
// references and price lists generated for N items, each item's price-list lines then topped up
// to about ten with quantity breaks of list "VENTE" (for everybody, from 2, 3, ... units, each a
// cent cheaper than the one before).

#include "ItemSets.h"
#include "PriceSets.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace fakebc {

// The lines that top up `lines` (the price-list lines of `items`) to `perItem` lines per item.
inline nlohmann::json CataloguePriceBreaks(const nlohmann::json& items, const nlohmann::json& lines, int perItem = 10)
{
    std::unordered_map<std::string, int> counts;
    for (const auto& line : lines)
        if (line.value("assetType", "") == "Item") ++counts[line.value("assetNo", "")];
    nlohmann::json breaks = nlohmann::json::array();
    int n = 0;
    for (const auto& item : items) {
        const std::string no = item.value("no", "");
        const double price = item.value("unitPrice", 0.0);
        for (int k = counts[no]; k < perItem; ++k) {
            char id[40];
            std::snprintf(id, sizeof id, "f0000009-0000-4000-8000-%012d", ++n);
            const double unitPrice = std::max(0.01, std::round((price - 0.01 * (k + 1)) * 100) / 100);
            breaks.push_back({{"id", id},
                              {"priceListCode", "VENTE"},
                              {"sourceType", "All Customers"},
                              {"sourceNo", ""},
                              {"amountType", "Price"},
                              {"assetType", "Item"},
                              {"assetNo", no},
                              {"minimumQuantity", k + 1},
                              {"unitPrice", unitPrice},
                              {"vatBusinessPostingGroupPrice", ""},
                              {"startingDate", "0001-01-01"},
                              {"endingDate", "0001-01-01"},
                              {"unitofMeasureCode", item.value("salesUoM", "")},
                              {"lineDiscountPercent", 0},
                              {"allowInvoiceDisc", true},
                              {"allowLineDiscount", true},
                              {"priceIncludesVAT", false}});
        }
    }
    return breaks;
}

// Fills the empty item and price sets of every company of a fixture with a catalogue of `count`
// items, two references each and about ten price-list lines per item.
inline void AddLargeCatalogue(nlohmann::json& fixture, int count)
{
    AddSampleItems(fixture, count);
    AddSamplePrices(fixture);
    if (!fixture.is_object() || !fixture.contains("entitySets") || !fixture["entitySets"].is_object()) return;
    for (auto& [companyId, groups] : fixture["entitySets"].items()) {
        if (!groups.is_object()) continue;
        for (auto& [groupName, sets] : groups.items()) {
            if (!sets.is_object() || !sets.contains("items") || !sets.contains("priceListLines")) continue;
            auto array = [](nlohmann::json& set) -> nlohmann::json& { return set.is_object() ? set["value"] : set; };
            nlohmann::json& items = array(sets["items"]);
            nlohmann::json& lines = array(sets["priceListLines"]);
            if (!items.is_array() || !lines.is_array() || int(items.size()) != count) continue;
            for (auto& line : CataloguePriceBreaks(items, lines)) lines.push_back(std::move(line));
        }
    }
}

} // namespace fakebc
