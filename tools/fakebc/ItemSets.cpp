/*
 * Generates a catalogue without clock or random numbers: the product table is walked in a circle
 * and the varying fields are computed from the item's index. The references are then derived from
 * the finished items, two for each. AddSampleItems puts both into the companies of a fixture, and
 * the references go in only where the items did, so that they never point at records the fixture
 * brought itself.
 */
#include "ItemSets.h"

#include "FakeBc.h"

#include <cstdio>
#include <string>

using nlohmann::json;

namespace fakebc {

namespace {

struct Product {
    const char* name;
    const char* discountGroup;
    bool food;
    bool bottled;
    double price;
};

const Product kProducts[] = {
    {"Coca-Cola 33cl", "BOISSONS", true, true, 1.20},
    {"Coca-Cola 50cl", "BOISSONS", true, true, 1.65},
    {"Eau minérale 1,5L", "BOISSONS", true, true, 0.55},
    {"Jus d'orange 1L", "BOISSONS", true, true, 2.10},
    {"Limonade artisanale 75cl", "BOISSONS", true, true, 2.90},
    {"Café moulu 250g", "EPICERIE", true, false, 3.45},
    {"Thé vert 20 sachets", "EPICERIE", true, false, 2.75},
    {"Pâtes fusilli 500g", "EPICERIE", true, false, 1.05},
    {"Riz basmati 1kg", "EPICERIE", true, false, 2.60},
    {"Crème brûlée x2", "EPICERIE", true, false, 2.35},
    {"Chocolat noir 70% 100g", "EPICERIE", true, false, 1.95},
    {"Savon de Marseille", "HYGIENE", false, false, 2.20},
    {"Dentifrice menthe", "HYGIENE", false, false, 1.80},
    {"Shampooing doux 250ml", "HYGIENE", false, false, 3.10},
    {"Éponges x3", "MAISON", false, false, 1.50},
    {"Bougie parfumée", "MAISON", false, false, 6.90},
    {"Torchon coton", "MAISON", false, false, 4.25},
};
constexpr int kProductCount = int(sizeof kProducts / sizeof kProducts[0]);

const char* const kBrands[] = {"Kestrani", "Belle Ferme", "Maison Dorée", "Nordique"};

// An EAN-13 barcode: a French prefix, a product number and its check digit.
std::string Ean13(const std::string& prefix, long number)
{
    char digits[16];
    // The prefix must have three digits: with the nine of the number they make the twelve that the
    // check digit is computed from. The modulo keeps a larger number within nine places.
    std::snprintf(digits, sizeof digits, "%s%09ld", prefix.c_str(), number % 1000000000L);
    std::string code(digits, 12);
    int sum = 0;
    // Digits weigh 1 and 3 in turn from the left. For prefix 300 and number 70001 the code is
    // 300000070001 and the sum 3 + 7 * 3 + 1 * 3 = 27, so the check digit is 3.
    for (int i = 0; i < 12; ++i) sum += (code[i] - '0') * (i % 2 == 0 ? 1 : 3);
    // The outer modulo turns a 10 into 0 when the sum is a multiple of ten.
    code += char('0' + (10 - sum % 10) % 10);
    return code;
}

// Expects a kind of eight hex digits, which gives the 36 characters of a GUID. The kind keeps
// items and references apart when their numbers are equal.
std::string Guid(const char* kind, int number)
{
    char text[40];
    std::snprintf(text, sizeof text, "%s-0000-4000-8000-%012d", kind, number);
    return text;
}

// Fills an empty entity set; answers whether it did.
bool Fill(json& sets, const char* name, const json& values)
{
    if (!sets.contains(name)) return false;
    json& set = sets[name];
    // An object without "value" gets a null one here, which the next test turns down.
    json& target = set.is_object() ? set["value"] : set;
    // A set that already holds records is left alone, so a repeated call does not add the items
    // twice.
    if (!target.is_array() || !target.empty()) return false;
    target = values;
    return true;
}

} // namespace

json SampleItems(int count)
{
    json items = json::array();
    for (int i = 0; i < count; ++i) {
        // The table has 17 products, so i = 17 starts again at the first one with series 1: item
        // 70018, "Coca-Cola 33cl - lot 2", at 1.20 + 0.10 = 1.30.
        const Product& p = kProducts[i % kProductCount];
        const int series = i / kProductCount;
        const int number = 70001 + i;
        std::string description = p.name;
        if (series > 0) description += " - lot " + std::to_string(series + 1);
        char stamp[32];
        // The day stops at 28, so that it exists in every month.
        std::snprintf(stamp, sizeof stamp, "2025-%02d-%02dT08:%02d:00Z", 1 + i % 12, 1 + i % 28, i % 60);
        // Several fields run on cycles of their own: the discount group is blank for i = 9, 19,
        // 29, the invoice discount is off for i = 6, 13, 20, and the stock goes 0, 37, 74, 111,
        // 28.
        json item = {
            {"id", Guid("1a1a1a1a", number)},
            {"no", std::to_string(number)},
            {"description", description},
            {"description2", series > 0 ? json("Série " + std::to_string(series + 1)) : json("")},
            {"baseUoM", "PCE"},
            {"salesUoM", "PCE"},
            {"gtin", Ean13("300", number)},
            {"vatProdPostingGroup", p.food ? "TVA5_5" : "TVA20"},
            {"unitPrice", p.price + 0.10 * series},
            {"vatBusinessPostingGroupPrice", ""},
            {"priceIncludesVAT", false},
            {"itemDiscGroup", i % 10 == 9 ? "" : p.discountGroup},
            {"itemPriceGroup", ""},
            {"inventory", double((i * 37) % 120)},
            {"drmItemFamily", p.bottled ? "Bottled" : ""},
            {"customFieldsPayload", ""},
            {"allowInvoiceDisc", i % 7 != 6},
            {"modifiedAt", stamp},
        };
        if (i % 2 == 0) {
            const json fields = json::array({
                {{"name", "BRAND"}, {"caption", "Marque"}, {"value", kBrands[i % 4]}},
                {{"name", "SHELF"}, {"caption", "Rayon"}, {"value", "R" + std::to_string(1 + i % 9)}},
            });
            // The fields are stored as JSON text inside a string, so a reader has to parse the
            // payload a second time.
            item["customFieldsPayload"] = fields.dump();
        }
        items.push_back(item);
    }
    return items;
}

json SampleItemReferences(const json& items)
{
    json references = json::array();
    int number = 0;
    for (const auto& item : items) {
        const std::string no = item.value("no", "");
        long itemNumber = 0;
        try {
            // Text that does not start with a number, or one too large for a long, throws; the
            // count of references made so far then serves as the number, and it grows by two with
            // each item.
            itemNumber = std::stol(no);
        } catch (const std::exception&) {
            itemNumber = number;
        }
        const auto reference = [&](const std::string& code, const char* unit) {
            ++number;
            references.push_back({
                {"id", Guid("2b2b2b2b", number)},
                {"itemNo", no},
                {"variantCode", ""},
                {"itemReferenceType", "Bar Code"},
                {"itemReferenceTypeNo", ""},
                {"itemReferenceNo", code},
                {"unitOfMeasure", unit},
                {"itemDescription", item.value("description", "")},
                {"itemDescription2", ""},
                {"relatedItemId", item.value("id", "")},
                {"relatedItemNo", no},
                {"systemModifiedAt", item.value("modifiedAt", "2025-01-01T00:00:00Z")},
            });
        };
        reference(item.value("gtin", ""), "PCE");
        // The other prefix keeps the carton's code different from the generated barcode of the
        // same item.
        reference(Ean13("376", itemNumber), "CARTON");
    }
    return references;
}

void AddSampleItems(json& fixture, int count)
{
    if (!fixture.is_object() || !fixture.contains("entitySets") || !fixture["entitySets"].is_object()) return;
    for (auto& [companyId, groups] : fixture["entitySets"].items()) {
        if (!groups.is_object() || !groups.contains(posGroup)) continue;
        json& sets = groups[posGroup];
        const json items = SampleItems(count);
        // References only for items of our own making.
        if (Fill(sets, "items", items)) Fill(sets, "itemReferences", SampleItemReferences(items));
    }
}

} // namespace fakebc
