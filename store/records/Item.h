#pragma once
// The items: what can be rung up, as Business Central sends them, linked after each download
// to their price-list lines; the item queries of the till; the item references (barcodes and
// other numbers under which an item is known).

#include "Context.h"
#include "CustomFields.h"
#include "Database.h"
#include "ORCRealmConfig.h"
#include "PriceListLine.h"
#include "RecordSupport.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IReceipt;
struct Contact;
struct Discount;

struct Item : Store::Object {
    QString Id;
    QString No;
    QString Description;
    QString Description2;
    QString BaseUoM;
    QString SalesUoM;
    QString GTIN;
    QString VatProdPostingGroup;
    double UnitPrice = 0;
    QString VatBusinessPostingGroupPrice;
    bool PriceIncludesVAT = false;
    QString ItemDiscGroup;
    QString ItemPriceGroup;
    double Inventory = 0;
    QString DRMItemFamily;
    QString CustomFieldsPayload;
    bool AllowInvoiceDisc = false;
    QString CustomFieldsData;     // local: search text of the first two custom field values
    bool Blocked = false;         // local: not in the last full download
    bool PayableInPoints = false; // local: set by the loyalty download, kept across downloads
    QDateTime modifiedAt;
    QString lastsync;                       // local
    Store::List<PriceListLine> SalesPrices; // local: the item's lines and its discount group's

    static const Store::ClassInfo& Class();

    // ---- computed ----
    // CustomFieldsPayload parsed; none when it is null or empty.
    std::optional<std::vector<::CustomFields>> CustomFields() const;
    // The value of the first / second custom field; empty when there is no such field.
    QString CustomFields1Value() const;
    QString CustomFields2Value() const;

    // ---- prices and line discounts of a sale (SalesPriceLookup.h) ----
    // The lines are read through the item's own links, loaded once for all of them.
    // The line that prices `qty` for `contact` (none: nobody in particular) in `uom` (null or
    // empty: the item's unit) on `currticket` (none: no document); none without any price.
    std::shared_ptr<PriceListLine> GetSalesPrice(double qty, const std::shared_ptr<Contact>& contact,
                                                 const QString& uom, const IReceipt* currticket) const;
    // The unit price of GetSalesPrice's line; 0 without one.
    double GetUnitPrice(double qty, const std::shared_ptr<Contact>& contact, const QString& uom,
                        const IReceipt* currticket) const;
    // The line discount that goes with the line `salesPrice` (GetSalesPrice's answer).
    std::shared_ptr<Discount> GetSalesDiscountLine(const PriceListLine* salesPrice, double qty,
                                                   const std::shared_ptr<Contact>& contact, const QString& uom,
                                                   const IReceipt* receipt) const;
    // The price of one unit including VAT, rounded to 2 decimals; -1 for no price when `fromList`.
    double GetUnitPriceInclVAT(bool fromList) const;
    // GetUnitPriceInclVAT(false) as money.
    QString SalesPriceString() const;
    // GetUnitPriceInclVAT(true).
    double GetSalesPriceFromList() const;

    // ---- equality of items: by number ----
    // Both present and the same No (exact).
    static bool Equals(const Item* a, const Item* b);
    static bool Equals(const std::shared_ptr<Item>& a, const std::shared_ptr<Item>& b)
    {
        return Equals(a.get(), b.get());
    }
    // The hash of the item's No (0 for none).
    static std::size_t GetHashCode(const Item* item);
    static std::size_t GetHashCode(const std::shared_ptr<Item>& item) { return GetHashCode(item.get()); }
    std::size_t GetHashCode() const { return GetHashCode(this); }

    // ---- after a download ----
    // Links every item to its price-list lines and rebuilds its search text, in one write on a
    // worker thread with a handle of its own; the shared handle is refreshed at the end. Never
    // throws: a failure is reported in the result and to telemetry, and nothing is changed.
    // (The synchronisation's ItemSync::UpdateSalesPriceSalesDiscountLineRelShp shows its progress.)
    static QCoro::Task<BaseResult> UpdateSalesPriceSalesDiscountLineRelShp();

    // ---- queries (shared handle, UI thread) ----
    // The first item of this number (exact), not blocked; none when there is none.
    static std::shared_ptr<Item> FindArticle(const QString& itemno,
                                             const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // The unblocked items of these numbers ascending by No; none for no numbers.
    static std::optional<std::vector<std::shared_ptr<Item>>> FindItemsFromList(
        const std::optional<QStringList>& itemNos,
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // The unblocked items of which every word of the search text matches the number, the
    // description, the barcode or the custom field values ('*' and '?' are wildcards, case
    // ignored), ascending by No. Each item is read when its entry is first read.
    static Store::Results<Item> FindArticlesFromSearch(
        const QString& searchString, const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // The unblocked items ascending by No, each read when its entry is first read.
    static Store::Results<Item> GetAllArticles(const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
};

// The equality comparer of items for hashed containers: by No.
struct ItemNoEqual {
    bool operator()(const std::shared_ptr<Item>& a, const std::shared_ptr<Item>& b) const { return Item::Equals(a, b); }
};
struct ItemNoHash {
    std::size_t operator()(const std::shared_ptr<Item>& item) const { return Item::GetHashCode(item); }
};

struct ItemCrossReference : Store::Object {
    QString Id;
    Store::Link<::Item> Item; // local: the item of RelatedItemId, when it was stored
    QString ItemNo;
    QString VariantCode;
    QString ItemReferenceType;
    QString ItemReferenceTypeNo;
    QString ItemReferenceNo;
    QString UnitOfMeasure;
    QString ItemDescription;
    QString ItemDescription2;
    QString RelatedItemId;
    QString RelatedItemNo;
    QDateTime SystemModifiedAt;
    QString lastsync; // local

    static const Store::ClassInfo& Class();

    // Removes every stored reference (the write lock is awaited without blocking).
    static QCoro::Task<void> DeleteAll();
    // The item of each reference (store order) whose number contains the search text ('*' and
    // '?' are wildcards, case ignored); blocked items included, once per matching reference.
    static std::vector<std::shared_ptr<::Item>> FindArticlesFromReferencePart(
        const QString& searchString, const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
};

// Called in the relation rebuild, on its worker, for each item once its links are set (tests
// make it throw to check the rollback). Optional service of the context: without it the rebuild
// calls nothing.
using ItemRebuildObserver = ServiceFunction<struct ItemRebuildObserverTag, void(const Item&)>;
