#pragma once
// What travels of the items and their prices: the downloads of items, item references,
// price-list lines and posting setups, the price lists a register downloads, and the relation
// rebuild after a download with its progress.

#include "BatchUi.h"
#include "RecordSupport.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

struct Item;
struct ItemCrossReference;
struct PriceListLine;

namespace ItemSync {
// Stores one page of the "items" download. With `throwexception` (the full download) the stored
// items that this run has not brought (yet) are blocked. With `decoded`, the page's items already
// read from it (Body's "value" is then empty); they are taken.
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync, const QString& id,
                   bool throwexception, std::vector<Item>* decoded = nullptr);
// Item::UpdateSalesPriceSalesDiscountLineRelShp with its title on the download page.
QCoro::Task<BaseResult> UpdateSalesPriceSalesDiscountLineRelShp(std::shared_ptr<IProgressPopup> downloadPage = nullptr);
} // namespace ItemSync

namespace ItemCrossReferenceSync {
// Stores one page of the "itemReferences" download, each reference linked to its item; with
// `decoded`, the page's references already read from it.
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& id = {}, std::vector<ItemCrossReference>* decoded = nullptr);
} // namespace ItemCrossReferenceSync

namespace PriceListLineSync {
// Stores one page of the "priceListLines" download, with the dates as points in time (UTC); with
// `decoded`, the page's lines already read from it.
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& id = {}, std::vector<PriceListLine>* decoded = nullptr);
// The query options of the download: the price lists of the selected register; none for all.
std::optional<QString> GetPriceListLineFilters();
// The same from a register's priceList text (none or empty: no filter).
std::optional<QString> FiltersFor(const QString& priceList);
} // namespace PriceListLineSync

namespace VATPostingSetupSync {
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& id = {});
} // namespace VATPostingSetupSync

namespace GeneralPostingSetupSync {
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& id = {});
} // namespace GeneralPostingSetupSync
