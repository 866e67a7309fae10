/*
 * Prices one sale of an item by narrowing its linked price-list lines in two passes: first by what
 * is sold (item, unit, quantity, date), then by who buys (contact, customer, group, everybody).
 * GetSalesPrice does the main work and picks the cheapest net line; that line is then handed to
 * GetSalesDiscountLine, which looks for the highest percentage if the line permits a discount.
 * GetUnitPriceInclVAT puts VAT back on for display, guided by the ticket being rung up. A price
 * lookup can write to the store, because a VAT-inclusive stored line is rewritten as net. The Item
 * members near the end only forward to these functions.
 */
#include "SalesPriceLookup.h"

#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Contact.h"
#include "Item.h"
#include "ORCRealmConfig.h"
#include "PostingSetup.h"
#include "Rounding.h"
#include "ToolsFormat.h"

#include <algorithm>

namespace {

// Price-list lines and register settings hold their kinds as description text, so the lookups
// compare strings. Keeping the descriptions here spares a GetDescription call for each line
// tested.
struct Texts {
    QString item = GetDescription(AssetTypes::Item);
    QString itemDiscountGroup = GetDescription(AssetTypes::ItemDiscountGroup);
    QString price = GetDescription(AmountTypes::Price);
    QString discount = GetDescription(AmountTypes::Discount);
    QString priceAndDiscount = GetDescription(AmountTypes::PriceAndDiscount);
    QString any = GetDescription(AmountTypes::Any);
    QString all = GetDescription(SourceTypes::All);
    QString allCustomers = GetDescription(SourceTypes::AllCustomers);
    QString customer = GetDescription(SourceTypes::Customer);
    QString customerPriceGroup = GetDescription(SourceTypes::CustomerPriceGroup);
    QString customerDiscGroup = GetDescription(SourceTypes::CustomerDiscGroup);
    QString contact = GetDescription(SourceTypes::Contact);
    QString defaultContact = GetDescription(DefaultSourceCodes::DefaultContact);
    QString contactOnly = GetDescription(DefaultSourceCodes::Contact);
    QString contactElseDefault = GetDescription(DefaultSourceCodes::ContactElseDefaultContact);
};

// Built on the first call rather than at program start, then kept unchanged for the rest of the
// run.
const Texts& T()
{
    static const Texts texts;
    return texts;
}

// Both ends are inclusive. An end that equals OpenDate or is not a valid date sets no limit, so a
// line with neither end fits at any time.
bool InDate(const PriceListLine& line, const QDateTime& now)
{
    const QDateTime& open = PriceListLine::OpenDate();
    return (line.startingDateDTO == open || !line.startingDateDTO.isValid() || now >= line.startingDateDTO)
        && (line.endingDateDTO == open || !line.endingDateDTO.isValid() || now <= line.endingDateDTO);
}

// The sign is dropped so that a negative quantity meets the same minimum as a sale: with a minimum
// of 3, both 5 and -5 fit, while -2 does not.
bool InQuantity(const PriceListLine& line, double qty)
{
    return std::abs(qty) >= line.minimumQuantity;
}

// The default contact of the selected register; none without a selected register.
std::shared_ptr<Contact> DefaultContact(const std::shared_ptr<CashRegister>& reg)
{
    return reg ? Contact::GetDefaultNoRefresh() : nullptr;
}

// The register's setting decides whose price group counts, and a setting that matches none of the
// three texts gives no group. Whatever that yields, a group on the document replaces it.
QString PriceGroup(const std::shared_ptr<CashRegister>& reg, const std::shared_ptr<Contact>& contact,
                   const IReceipt* currticket)
{
    const QString setting = reg ? reg->defaultPriceSource : QString();
    QString group;
    if (setting == T().defaultContact) {
        if (auto def = DefaultContact(reg)) group = def->CustomerPriceGroup;
    } else if (setting == T().contactOnly) {
        if (contact) group = contact->CustomerPriceGroup;
    } else if (setting == T().contactElseDefault) {
        // An empty group of the contact is its group; only a contact without one falls back.
        if (contact && !contact->CustomerPriceGroup.isNull()) group = contact->CustomerPriceGroup;
        else if (auto def = DefaultContact(reg)) group = def->CustomerPriceGroup;
    }
    // An empty document group leaves the group found above in place; it does not clear it.
    if (currticket) {
        const QString documentGroup = currticket->CustomerPriceGroup();
        if (!documentGroup.isEmpty()) group = documentGroup;
    }
    return group;
}

// The item's links with every stored target loaded, in one read for those not loaded yet.
const Store::List<PriceListLine>& LoadedLinks(Store::Database& db, const PricedItem& item)
{
    const auto& links = item.Links();
    // Targets must be loaded before the callers walk the links and read the lines' fields.
    if (!links.empty()) db.Load(links);
    return links;
}

// Keeps the order of `fitting` and adds to what `chosen` already holds, so the order of the calls
// ranks the sources.
void AppendSource(std::vector<PriceListLine*>& chosen, const std::vector<PriceListLine*>& fitting,
                  const QString& sourceType, const QString& sourceNo)
{
    for (auto* line : fitting)
        if (line->sourceType == sourceType && line->sourceNo == sourceNo) chosen.push_back(line);
}

} // namespace

namespace SalesPriceLookup {

QString EffectiveUom(const PricedItem& item, const QString& uom)
{
    if (!uom.isEmpty()) return uom;
    if (!item.SalesUoM.isEmpty()) return item.SalesUoM;
    return item.BaseUoM;
}

// Works in four steps: collect the lines that fit the sale, keep those meant for this buyer, turn
// VAT-inclusive ones net, then take the lowest price. The conversion has to come before the
// comparison, because 120 including 20% VAT is 100 net and beats a net price of 110.
std::shared_ptr<PriceListLine> GetSalesPrice(const PricedItem& item, double qty,
                                             const std::shared_ptr<Contact>& contact, const QString& uom,
                                             const IReceipt* currticket)
{
    const QString unit = EffectiveUom(item, uom);
    // Read once, so that all lines are judged at the same instant even if one expires during the
    // loop.
    const QDateTime now = Time::Clock().Now();
    auto db = ORCRealmConfig::realm();
    const auto& links = LoadedLinks(*db, item);

    std::vector<PriceListLine*> chosen;
    std::vector<PriceListLine*> fitting;
    for (const auto& link : links) {
        auto* line = link.get();
        // A link whose line was removed gives null.
        if (!line) continue;
        const bool priceType = line->amountType == T().priceAndDiscount || line->amountType == T().price
            || line->amountType == T().any;
        if (line->assetType == T().item && line->assetNo == item.No && line->unitofMeasureCode == unit
            && InQuantity(*line, qty) && priceType && InDate(*line, now))
            fitting.push_back(line);
    }
    // The register and the price group are looked up only when some line could use them.
    if (!fitting.empty()) {
        // The more specific sources go in first. They do not win by that alone, since a cheaper
        // general line still beats them, but at equal prices the earlier one is kept.
        if (contact) AppendSource(chosen, fitting, T().contact, contact->No);
        if (contact && !contact->CustomerNo.isEmpty()) AppendSource(chosen, fitting, T().customer, contact->CustomerNo);
        const QString group = PriceGroup(SelectedRegisterNoRefresh(), contact, currticket);
        if (!group.isEmpty()) AppendSource(chosen, fitting, T().customerPriceGroup, group);
        for (auto* line : fitting)
            if (line->sourceType == T().all || line->sourceType == T().allCustomers) chosen.push_back(line);
    }

    // The item's own price. A fallback line enters the store only with a document line that
    // keeps it; until then each lookup makes a new one.
    std::shared_ptr<PriceListLine> fallback;
    // Tested on `chosen`, not `fitting`: an item whose lines are all for other buyers still sells
    // at its own price. A price of 0 counts as no price and makes no fallback.
    if (chosen.empty() && item.UnitPrice != 0) {
        fallback = db->Find<PriceListLine>(PriceListLine::FallbackId(item.No));
        if (!fallback) {
            fallback = std::make_shared<PriceListLine>();
            fallback->Id = PriceListLine::FallbackId(item.No);
            fallback->assetType = T().item;
            fallback->amountType = T().price;
            fallback->unitofMeasureCode = unit;
            // The item's price is copied together with its VAT flag and group, so the conversion
            // below treats the fallback like any other line.
            fallback->unitPrice = item.UnitPrice;
            fallback->priceIncludesVAT = item.PriceIncludesVAT;
            fallback->vatBusinessPostingGroupPrice = item.VatBusinessPostingGroupPrice;
            fallback->allowInvoiceDisc = true;
            fallback->allowLineDiscount = true;
        }
        // `chosen` holds bare pointers; `fallback` keeps the object alive until the return.
        chosen.push_back(fallback.get());
    }

    // VAT-inclusive prices become net, once: a stored line stays net until the next download.
    auto rateOf = [&](const PriceListLine& line) {
        return VATPostingSetup::GetVATPostingSetupFromPostingGroup(line.vatBusinessPostingGroupPrice,
                                                                   item.VatProdPostingGroup);
    };
    // Clearing the flag along with the division is what makes the conversion happen once. At a
    // rate of 20, 120 becomes 100; a second pass would make it 83.33.
    auto toNet = [](PriceListLine& line, double rate) {
        line.unitPrice = line.unitPrice / (1 + rate / 100);
        line.priceIncludesVAT = false;
    };
    std::vector<Store::Object*> storedToConvert;
    std::vector<std::pair<PriceListLine*, double>> rates;
    for (auto* line : chosen) {
        if (!line->priceIncludesVAT) continue;
        // A line outside the store can be changed directly. Stored ones are gathered for a single
        // write, and the search keeps a line that was chosen twice from being divided twice.
        if (!line->IsManaged()) {
            toNet(*line, rateOf(*line));
        } else if (std::find(storedToConvert.begin(), storedToConvert.end(), line) == storedToConvert.end()) {
            storedToConvert.push_back(line);
            // The rate is looked up here, before the write, so that the write itself only sets
            // fields.
            rates.emplace_back(line, rateOf(*line));
        }
    }
    if (!storedToConvert.empty()) {
        // Joins the caller's open transaction on the shared handle, if any; else a write of
        // these lines alone.
        db->WriteRecords(storedToConvert, [&] {
            for (auto& [line, rate] : rates) toNet(*line, rate);
        });
    }

    if (chosen.empty()) return nullptr;
    PriceListLine* best = chosen.front();
    // Strictly lower, so the first of several equal prices stays.
    for (auto* line : chosen)
        if (line->unitPrice < best->unitPrice) best = line;
    // Returns the owning pointer. A new fallback is neither linked nor stored, so the searches
    // below would not find it.
    if (fallback && best == fallback.get()) return fallback;
    // A stored line is the live record the link holds; it needs no second read.
    if (best->IsManaged())
        for (const auto& link : links)
            if (link.get() == best) return link.Shared();
    return db->Find<PriceListLine>(best->Id);
}

double GetUnitPrice(const PricedItem& item, double qty, const std::shared_ptr<Contact>& contact, const QString& uom,
                    const IReceipt* currticket)
{
    // Runs the whole lookup, including its possible write. A result of 0 can mean either no line
    // or a line priced at 0.
    const auto line = GetSalesPrice(item, qty, contact, uom, currticket);
    return line ? line->unitPrice : 0.0;
}

std::shared_ptr<Discount> GetSalesDiscountLine(const PricedItem& item, const PriceListLine* salesPrice, double qty,
                                               const std::shared_ptr<Contact>& contact, const QString& uom,
                                               const IReceipt* receipt)
{
    const QString unit = EffectiveUom(item, uom);
    auto result = std::make_shared<Discount>();
    // Returned as constructed: the percent type is set only further down, once a discount is
    // allowed.
    if (!salesPrice || item.Links().empty() || !salesPrice->allowLineDiscount) return result;

    const QDateTime now = Time::Clock().Now();
    std::vector<PriceListLine*> fitting;
    for (const auto& link : LoadedLinks(*ORCRealmConfig::realm(), item)) {
        auto* line = link.get();
        if (!line) continue;
        const bool asset = line->assetType == T().item || line->assetType == T().itemDiscountGroup;
        const bool assetNo = line->assetNo == item.No || line->assetNo == item.ItemDiscGroup;
        const bool discountType = line->amountType == T().priceAndDiscount || line->amountType == T().discount
            || line->amountType == T().any;
        // Unlike a price line, a discount line with an empty unit fits every unit.
        if (asset && assetNo && (line->unitofMeasureCode == unit || line->unitofMeasureCode == QStringLiteral(""))
            && InQuantity(*line, qty) && discountType && InDate(*line, now))
            fitting.push_back(line);
    }

    std::vector<PriceListLine*> list;
    if (!fitting.empty()) {
        const auto reg = SelectedRegisterNoRefresh();
        const QString setting = reg ? reg->defaultDiscountSource : QString();
        const QString C = contact ? contact->CustomerDiscountGroup : QString();
        const QString R = receipt ? receipt->CustomerDiscountGroup() : QString();
        // Evaluated only in the branches that need the default contact.
        auto defaultGroup = [&] {
            const auto def = DefaultContact(reg);
            return def ? def->CustomerDiscountGroup : QString();
        };
        if (contact) AppendSource(list, fitting, T().contact, contact->No);
        if (contact && !contact->CustomerNo.isEmpty()) AppendSource(list, fitting, T().customer, contact->CustomerNo);
        // C is the contact's discount group and R the document's. C is used here even if R is set,
        // in which case the lines of both groups compete.
        if (!C.isEmpty() && setting == T().contactOnly) AppendSource(list, fitting, T().customerDiscGroup, C);
        // Without C and R, this branch and the next both add the default group's lines. The
        // duplicates do not matter, because only the maximum is taken.
        if ((C.isEmpty() || setting == T().defaultContact) && R.isEmpty())
            AppendSource(list, fitting, T().customerDiscGroup, defaultGroup());
        // A group made only of blanks counts as missing here and gives way to the default one.
        if ((C.isEmpty() || setting == T().contactElseDefault) && R.isEmpty())
            AppendSource(list, fitting, T().customerDiscGroup, C.trimmed().isEmpty() ? defaultGroup() : C);
        if (!R.isEmpty()) AppendSource(list, fitting, T().customerDiscGroup, R);
        for (auto* line : fitting)
            if (line->sourceType == T().all || line->sourceType == T().allCustomers) list.push_back(line);
    }

    result->DiscountType = int(DiscountTypes::percent);
    if (!list.empty()) {
        // The highest percentage, also when every fitting line is below 0.
        double highest = list.front()->lineDiscountPercent;
        // The percentages compete and are not added up: 5, 12 and 10 give 12.
        for (auto* line : list) highest = std::max(highest, line->lineDiscountPercent);
        result->DiscountValue = highest;
    }
    return result;
}

// The current ticket's VAT group outranks that of `contact`, so the rate may differ from the
// contact's own.
double GetVATPourc(const PricedItem& item, const std::shared_ptr<Contact>& contact)
{
    return VATPostingSetup::GetVATPourc(item.VatProdPostingGroup, contact);
}

// Prices a quantity of 1, so lines with a higher minimum do not show up in the result.
double GetUnitPriceInclVAT(const PricedItem& item, bool fromList)
{
    const std::shared_ptr<IReceipt> ticket = CashRegisterReceiptHeader::CurrentTicket();
    std::shared_ptr<Contact> contact = ticket ? ticket->Contact() : nullptr;
    if (!contact) contact = DefaultContact(SelectedRegisterNoRefresh());

    const auto first = GetSalesPrice(item, 1, contact, QString(), ticket.get());
    // The ticket's price group displaces the contact's own. If nothing fits with the ticket, the
    // second lookup leaves it out and lets the contact's or register's group count.
    const auto line = first ? first : GetSalesPrice(item, 1, contact, QString(), nullptr);
    double price = line ? line->unitPrice : 0.0;
    const double rate = GetVATPourc(item, contact);
    // A line found by the first lookup at price 0 is a real price and stays 0; it never becomes
    // -1.
    if (price == 0 && !first) {
        price = item.UnitPrice;
        if (price == 0 && fromList) return -1;
    }
    // The line is net by now, so VAT is added exactly once: 12.46 at 20% is 14.952, shown as
    // 14.95.
    return RoundHalfAwayFromZero(price * (1 + rate / 100), 2);
}

QString SalesPriceString(const PricedItem& item)
{
    return Tools::FormatToMonetary(GetUnitPriceInclVAT(item, false));
}

double GetSalesPriceFromList(const PricedItem& item)
{
    return GetUnitPriceInclVAT(item, true);
}

} // namespace SalesPriceLookup

// ---------------------------------------------------------------------------------------------
// The item's prices and line discounts: the lookups over its own links (loaded in place, so that
// they stay loaded in the item).

std::shared_ptr<PriceListLine> Item::GetSalesPrice(double qty, const std::shared_ptr<Contact>& contact,
                                                   const QString& uom, const IReceipt* currticket) const
{
    // The temporary PricedItem points at this item's links and ends with the call, so the item
    // outlives it as Of requires.
    return SalesPriceLookup::GetSalesPrice(PricedItem::Of(*this), qty, contact, uom, currticket);
}

double Item::GetUnitPrice(double qty, const std::shared_ptr<Contact>& contact, const QString& uom,
                          const IReceipt* currticket) const
{
    return SalesPriceLookup::GetUnitPrice(PricedItem::Of(*this), qty, contact, uom, currticket);
}

std::shared_ptr<Discount> Item::GetSalesDiscountLine(const PriceListLine* salesPrice, double qty,
                                                     const std::shared_ptr<Contact>& contact, const QString& uom,
                                                     const IReceipt* receipt) const
{
    return SalesPriceLookup::GetSalesDiscountLine(PricedItem::Of(*this), salesPrice, qty, contact, uom, receipt);
}

double Item::GetUnitPriceInclVAT(bool fromList) const
{
    return SalesPriceLookup::GetUnitPriceInclVAT(PricedItem::Of(*this), fromList);
}

QString Item::SalesPriceString() const
{
    return SalesPriceLookup::SalesPriceString(PricedItem::Of(*this));
}

double Item::GetSalesPriceFromList() const
{
    return SalesPriceLookup::GetSalesPriceFromList(PricedItem::Of(*this));
}

// ---------------------------------------------------------------------------------------------
// The VAT rate of a document, or of the ticket being rung up.

double VATPostingSetup::GetVATPostingSetupFromPostingGroup(const IReceipt& receipt, const QString& VatProdPostingGroup)
{
    // Takes the receipt's business group as it is, even when empty; the fallbacks are in
    // GetVATPourc.
    return GetVATPostingSetupFromPostingGroup(receipt.VatBusinessPostingGroup(), VatProdPostingGroup);
}

// The first non-empty business group wins: the current ticket's, then the contact's, then the
// register's default. A ticket without a group does not stop the search.
double VATPostingSetup::GetVATPourc(const QString& VatProdPostingGroup, const std::shared_ptr<Contact>& contact)
{
    if (const std::shared_ptr<IReceipt> ticket = CashRegisterReceiptHeader::CurrentTicket();
        ticket && !ticket->VatBusinessPostingGroup().isEmpty())
        return GetVATPostingSetupFromPostingGroup(ticket->VatBusinessPostingGroup(), VatProdPostingGroup);
    if (contact && !contact->VATBusPostingGroup.isEmpty())
        return GetVATPostingSetupFromPostingGroup(contact->VATBusPostingGroup, VatProdPostingGroup);
    const auto reg = SelectedRegisterNoRefresh();
    // Without a selected register the setup is looked up with an empty business group.
    return GetVATPostingSetupFromPostingGroup(reg ? reg->defaultVatBusinessPostingGroup : QString(),
                                              VatProdPostingGroup);
}
