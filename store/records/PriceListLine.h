#pragma once
// One line of a Business Central sales price list: a unit price, a line discount or both, for
// one item or item discount group, one kind of customer, optional dates, a minimum quantity
// and a unit of measure. Also the vocabularies of the lines and of the register's default
// sources, stored and compared as their description texts.

#include "Context.h"
#include "EnumDescription.h"
#include "Record.h"
#include "RecordSupport.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <set>

namespace Store {
class Cond;
}

enum class AmountTypes { PriceAndDiscount = 0, Any = 1, Price = 2, Discount = 3 };
enum class AssetTypes { Item = 0, ItemDiscountGroup = 1, ItemPriceGroupKST = 2 };
enum class SourceTypes {
    All = 0,
    AllCustomers = 1,
    Customer = 2,
    CustomerPriceGroup = 3,
    CustomerDiscGroup = 4,
    Contact = 5
};
enum class DefaultSourceCodes { DefaultContact = 0, Contact = 1, ContactElseDefaultContact = 2 };

TILL_ENUM_MEMBERS(AmountTypes,
    {AmountTypes::PriceAndDiscount, "PriceAndDiscount", "Price & Discount"},
    {AmountTypes::Any, "Any"},
    {AmountTypes::Price, "Price"},
    {AmountTypes::Discount, "Discount"});
TILL_ENUM_MEMBERS(AssetTypes,
    {AssetTypes::Item, "Item"},
    {AssetTypes::ItemDiscountGroup, "ItemDiscountGroup", "Item Discount Group"},
    {AssetTypes::ItemPriceGroupKST, "ItemPriceGroupKST", "Item Price Group KST"});
TILL_ENUM_MEMBERS(SourceTypes,
    {SourceTypes::All, "All"},
    {SourceTypes::AllCustomers, "AllCustomers", "All Customers"},
    {SourceTypes::Customer, "Customer"},
    {SourceTypes::CustomerPriceGroup, "CustomerPriceGroup", "Customer Price Group"},
    {SourceTypes::CustomerDiscGroup, "CustomerDiscGroup", "Customer Disc. Group"},
    {SourceTypes::Contact, "Contact"});
TILL_ENUM_MEMBERS(DefaultSourceCodes,
    {DefaultSourceCodes::DefaultContact, "DefaultContact", "Default Contact"},
    {DefaultSourceCodes::Contact, "Contact"},
    {DefaultSourceCodes::ContactElseDefaultContact, "ContactElseDefaultContact", "Contact (else Default Contact)"});

struct PriceListLine : Store::Object {
    QString Id;
    QString priceListCode;
    QString sourceType;
    QString sourceNo;
    QString amountType;
    QString assetType;
    QString assetNo;
    double minimumQuantity = 0;
    double unitPrice = 0;
    QString vatBusinessPostingGroupPrice;
    QString startingDate;
    QString endingDate;
    QString unitofMeasureCode;
    double lineDiscountPercent = 0;
    bool allowInvoiceDisc = false;
    bool allowLineDiscount = false;
    bool priceIncludesVAT = false;
    QDateTime startingDateDTO;
    QDateTime endingDateDTO;
    QString lastsync;

    static const Store::ClassInfo& Class();

    // Key of the fallback line that the price lookup builds from an item's own unit price.
    static QString FallbackId(const QString& itemNo) { return QStringLiteral("UNITPRICE_") + itemNo; }
    // The fallback lines: a range of the key's index (a case-folded prefix test would read
    // every line).
    static Store::Cond FallbackLines();
    // The minimum date-time: an open starting or ending date.
    static QDateTime OpenDate();

    // Removes the lines that the download run `lastsync` did not bring, except the fallback
    // lines that open tickets and stored quotes still use (TicketLinks::FallbackLinesInUse and
    // QuoteLinks::FallbackLinesInUse).
    static void Purge(const QString& lastsync);
};
