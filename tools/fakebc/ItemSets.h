#pragma once
// The item catalogue of the sample company: generated items (entity set "items") and their
// references ("itemReferences"), the same at every call.
//
// Items "70001", "70002", ... with an EAN-13 barcode (`gtin`), a base and sales unit "PCE", the
// VAT product posting group "TVA20" (20 %) or, for food, "TVA5_5" (5.5 %), a list price
// (`unitPrice`, without VAT), an item discount group among "BOISSONS", "EPICERIE", "HYGIENE"
// and "MAISON" (every tenth item has none), two custom fields ("Marque", "Rayon") on every
// other item, and the family "Bottled" on bottled drinks. Each item has two references: its
// own barcode for the unit "PCE" and the barcode of a carton of six, unit "CARTON".

#include <nlohmann/json.hpp>

namespace fakebc {

nlohmann::json SampleItems(int count);
nlohmann::json SampleItemReferences(const nlohmann::json& items);

// Fills the "items" and "itemReferences" sets of every company of a fixture that has them,
// when they are empty, with `count` generated items and their references.
void AddSampleItems(nlohmann::json& fixture, int count = 300);

} // namespace fakebc
