#pragma once
// The price lists and posting setups of the sample company: price-list lines ("priceListLines")
// for the generated items, the VAT posting setup ("vatPostingSetup") and the general posting
// setup ("genPostingSetup"), the same at every call.
//
// Price list "VENTE" (the sample registers' list): every item's public price (every seventh
// one including VAT at the item's rate for "NATIONAL"), a lower price for the customer price
// group "PRO" on every third item, a price from 6 units for "FIDELE" on every fifth item valid
// during 2024-2099, discounts per item discount group for "REVENDEUR" (10 %) and for everybody
// on drinks from 12 units (5 %), and a 15 % discount on every eleventh item for "ASSOCIATION".
// Price list "PROMO" has lines that a till of list "VENTE" never downloads. VAT: "NATIONAL"
// with "TVA20" (20 %) and "TVA5_5" (5.5 %), "EXPORT" and "INTRA" at 0 %.

#include <nlohmann/json.hpp>

namespace fakebc {

nlohmann::json SamplePriceListLines(const nlohmann::json& items);
nlohmann::json SampleVatPostingSetup();
nlohmann::json SampleGenPostingSetup();

// Fills the three sets of every company of a fixture that has them, when they are empty, from
// the company's items (call after AddSampleItems).
void AddSamplePrices(nlohmann::json& fixture);

} // namespace fakebc
