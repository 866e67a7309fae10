#pragma once
// The price and line-discount lookups of an item line: the price-list line that prices one
// sale of an item (the cheapest that fits, from the contact, its customer, a customer price
// group or everybody; a VAT-inclusive line turned net once), the line discount that goes with
// it, and the price including VAT shown in item lists. All data is local.
//
// The lookups read an item through PricedItem, made from any item record with the usual field
// names by PricedItem::Of(item), which reads the item's own links in place.

#include "IReceipt.h"
#include "PriceListLine.h"

#include <QString>

#include <memory>
#include <vector>

struct Contact;

struct PricedItem {
    QString No;
    QString SalesUoM;
    QString BaseUoM;
    QString ItemDiscGroup;
    double UnitPrice = 0;
    bool PriceIncludesVAT = false;
    QString VatBusinessPostingGroupPrice;
    QString VatProdPostingGroup;
    // The item's price-list lines, in the order of its links (links to removed lines are
    // skipped), when the links are not the item's own (see Of).
    Store::List<PriceListLine> SalesPrices;
    // The links of the item this was made from, read in place: the lines that a lookup loads
    // stay loaded in the item for the next one.
    const Store::List<PriceListLine>* ItemLinks = nullptr;

    const Store::List<PriceListLine>& Links() const { return ItemLinks ? *ItemLinks : SalesPrices; }

    // Refers to the links of `item`, which must outlive the result.
    template <class I>
    static PricedItem Of(const I& item)
    {
        PricedItem p{item.No,
                     item.SalesUoM,
                     item.BaseUoM,
                     item.ItemDiscGroup,
                     item.UnitPrice,
                     item.PriceIncludesVAT,
                     item.VatBusinessPostingGroupPrice,
                     item.VatProdPostingGroup,
                     {},
                     &item.SalesPrices};
        return p;
    }
};

namespace SalesPriceLookup {

// The unit of a sale: `uom` when given and not empty, else the sales unit, else the base unit.
QString EffectiveUom(const PricedItem& item, const QString& uom);

// The line that prices `qty` of the item for `contact` (none: nobody in particular) in `uom`
// (null or empty: the item's unit) on `currticket` (none: no document): the cheapest fitting
// line, the first among equals; the item's own price as a fallback line (stored when a
// document kept it, else new and unstored); none when the item has no price at all. A stored
// VAT-inclusive line becomes net (in the open write transaction of the shared handle, or one of
// its own).
std::shared_ptr<PriceListLine> GetSalesPrice(const PricedItem& item, double qty,
                                             const std::shared_ptr<Contact>& contact, const QString& uom,
                                             const IReceipt* currticket);
// The unit price of GetSalesPrice's line; 0 without one.
double GetUnitPrice(const PricedItem& item, double qty, const std::shared_ptr<Contact>& contact, const QString& uom,
                    const IReceipt* currticket);
// The line discount of the line priced by `salesPrice`: a new percent discount of the highest
// fitting percentage (0 when none fits); an amount of 0 when there is no price line, the item
// has no lines, or the price line allows no line discount.
std::shared_ptr<Discount> GetSalesDiscountLine(const PricedItem& item, const PriceListLine* salesPrice, double qty,
                                               const std::shared_ptr<Contact>& contact, const QString& uom,
                                               const IReceipt* receipt);
// The price of one unit including VAT for the current ticket's contact (else the default
// contact), rounded to 2 decimals; -1 for no price at all when `fromList`.
double GetUnitPriceInclVAT(const PricedItem& item, bool fromList);
// GetUnitPriceInclVAT(false) as money.
QString SalesPriceString(const PricedItem& item);
// GetUnitPriceInclVAT(true).
double GetSalesPriceFromList(const PricedItem& item);
// The VAT rate of the item for a sale to `contact`.
double GetVATPourc(const PricedItem& item, const std::shared_ptr<Contact>& contact);

} // namespace SalesPriceLookup
