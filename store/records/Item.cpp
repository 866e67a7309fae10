#include "Item.h"

#include "Config.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "RecordJson.h"
#include "Telemetry.h"

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

// The pattern of the item queries: the search text anywhere in the field.
QString Anywhere(const QString& text)
{
    return QStringLiteral("*") + text + QStringLiteral("*");
}

// Custom-fields payloads whose search text the rebuild keeps at most.
constexpr std::size_t kKeptPayloads = 4096;

// The relation rebuild on the worker's own handle.
void RebuildRelations(Store::Database& worker)
{
    const auto hook = Services::Find<ItemRebuildObserver>();
    const QString itemType = QStringLiteral("Item");
    const QString groupType = QStringLiteral("Item Discount Group");

    // The lines of each asset number, as positions in store order. The lines are read as links
    // with their asset number, never loaded, on a second connection while this one reads the
    // items and writes their search texts (which no line depends on).
    using Positions = std::unordered_map<QString, std::vector<std::size_t>>;
    auto linesRead = worker.All<PriceListLine>()
                         .Where(Store::Field(&PriceListLine::assetType).In({itemType, groupType}))
                         .RowsAside(&PriceListLine::assetNo);
    auto linesIndexed = std::async(std::launch::async, [&linesRead] {
        std::pair<Store::RowSet<PriceListLine>, Positions> out{linesRead.get(), {}};
        const auto& lines = out.first;
        QString lastAsset;
        std::vector<std::size_t>* lastPositions = nullptr;
        for (std::size_t i = 0; i < lines.Size(); ++i) {
            const QString assetNo = lines.TextAt(i, 0);
            if (assetNo.isEmpty()) continue;
            // The lines of one asset mostly follow one another.
            if (!lastPositions || assetNo != lastAsset) {
                lastAsset = assetNo;
                lastPositions = &out.second[assetNo];
            }
            lastPositions->push_back(i);
        }
        return out;
    });

    // The items as links with the fields the rebuild reads and their stored lists, never loaded:
    // only what changes is written.
    const auto items = worker.All<Item>().Rows(&Item::No, &Item::ItemDiscGroup, &Item::CustomFieldsPayload,
                                               &Item::CustomFieldsData, &Item::SalesPrices);
    // The search texts that change, written together.
    std::vector<std::pair<Store::Link<Item>, QString>> texts;
    // The search text of each item after the rebuild.
    std::vector<QString> data(items.Size());
    // The search text of a custom-fields payload (none without fields), kept for the payloads
    // seen: items share a few payloads, and reading one is most of an item's time.
    std::unordered_map<QString, std::optional<QString>> searchTexts;
    const auto searchTextOf = [&](const QString& no, const QString& payload) -> std::optional<QString> {
        if (const auto known = searchTexts.find(payload); known != searchTexts.end()) return known->second;
        std::optional<std::vector<::CustomFields>> fields;
        try {
            fields = ::CustomFields::Read(payload);
        } catch (const CustomFieldsError& e) {
            // A broken payload fails the rebuild: its search text would stay stale.
            throw CustomFieldsError("Item " + no.toStdString() + ": " + e.what());
        }
        std::optional<QString> fresh;
        if (fields) {
            fresh = QStringLiteral("");
            for (std::size_t i = 0; i < fields->size() && i < 2; ++i) *fresh += (*fields)[i].Value + QStringLiteral(" ");
        }
        if (searchTexts.size() < kKeptPayloads) searchTexts.emplace(payload, fresh);
        return fresh;
    };
    for (std::size_t row = 0; row < items.Size(); ++row) {
        data[row] = items.TextAt(row, 3);
        if (const std::optional<QString> fresh = searchTextOf(items.TextAt(row, 0), items.TextAt(row, 2))) {
            if (data[row].isNull() || *fresh != data[row]) texts.emplace_back(items.LinkAt(row), *fresh);
            data[row] = *fresh;
        }
    }

    // The lists that change, computed in another thread while this one writes the search texts
    // (on this thread after them when the test hook is to see each item).
    using Lists = std::vector<std::pair<Store::Link<Item>, Store::List<PriceListLine>>>;
    const auto listsOf = [&] {
        // Named members, not a structured binding: clang 14 cannot capture one in a lambda.
        const auto indexed = linesIndexed.get();
        const auto& lines = indexed.first;
        const auto& byAsset = indexed.second;
        const auto positionsOf = [&](const QString& asset) -> const std::vector<std::size_t>* {
            // An item without a discount group (none or empty) is not linked to lines without an asset.
            if (asset.isEmpty()) return nullptr;
            const auto it = byAsset.find(asset);
            return it == byAsset.end() ? nullptr : &it->second;
        };
        std::vector<std::size_t> positions;
        Lists lists;
        Item seen; // what the rebuild made of the item, for the test hook
        for (std::size_t row = 0; row < items.Size(); ++row) {
            const QString no = items.TextAt(row, 0);
            const QString discGroup = items.TextAt(row, 1);
            positions.clear();
            const auto* own = positionsOf(no);
            const auto* group = discGroup == no ? nullptr : positionsOf(discGroup);
            if (own) positions = *own;
            if (group) {
                const std::size_t middle = positions.size();
                positions.insert(positions.end(), group->begin(), group->end());
                std::inplace_merge(positions.begin(), positions.begin() + std::ptrdiff_t(middle), positions.end());
            }
            Store::List<PriceListLine> links;
            links.reserve(positions.size());
            for (const std::size_t i : positions) links.push_back(lines.LinkAt(i));
            const bool changed = links != items.ListAt<PriceListLine>(row, 4);
            if (hook) {
                seen.No = no;
                seen.ItemDiscGroup = discGroup;
                seen.CustomFieldsPayload = items.TextAt(row, 2);
                seen.CustomFieldsData = data[row];
                seen.SalesPrices = links;
                (*hook)(seen);
            }
            if (changed) lists.emplace_back(items.LinkAt(row), std::move(links));
        }
        return lists;
    };
    std::future<Lists> listsLater;
    if (!hook) listsLater = std::async(std::launch::async, listsOf);
    worker.SetStoredValues(&Item::CustomFieldsData, texts);
    const Lists lists = hook ? listsOf() : listsLater.get();
    worker.SetStoredLists(&Item::SalesPrices, lists);
}

} // namespace

// ---- Item ----

const Store::ClassInfo& Item::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<Item>("Item")
        .Key(&Item::Id, "Id", "id")
        .Field(&Item::No, "No", "no", Store::Search | Store::Indexed | Store::FullText)
        .Field(&Item::Description, "Description", "description", Store::Search | Store::FullText)
        .Field(&Item::Description2, "Description2", "description2")
        .Field(&Item::BaseUoM, "BaseUoM", "baseUoM")
        .Field(&Item::SalesUoM, "SalesUoM", "salesUoM")
        .Field(&Item::GTIN, "GTIN", "gtin", Store::Search | Store::Indexed | Store::FullText)
        .Field(&Item::VatProdPostingGroup, "VatProdPostingGroup", "vatProdPostingGroup")
        .Field(&Item::UnitPrice, "UnitPrice", "unitPrice")
        .Field(&Item::VatBusinessPostingGroupPrice, "VatBusinessPostingGroupPrice", "vatBusinessPostingGroupPrice")
        .Field(&Item::PriceIncludesVAT, "PriceIncludesVAT", "priceIncludesVAT")
        .Field(&Item::ItemDiscGroup, "ItemDiscGroup", "itemDiscGroup")
        .Field(&Item::ItemPriceGroup, "ItemPriceGroup", "itemPriceGroup")
        .Field(&Item::Inventory, "Inventory", "inventory")
        .Field(&Item::DRMItemFamily, "DRMItemFamily", "drmItemFamily")
        .Field(&Item::CustomFieldsPayload, "CustomFieldsPayload", "customFieldsPayload")
        .Field(&Item::AllowInvoiceDisc, "AllowInvoiceDisc", "allowInvoiceDisc")
        .Local(&Item::CustomFieldsData, "CustomFieldsData", Store::Search | Store::FullText)
        .Local(&Item::Blocked, "Blocked")
        .Local(&Item::PayableInPoints, "PayableInPoints")
        .Field(&Item::modifiedAt, "modifiedAt", "modifiedAt")
        .Local(&Item::lastsync, "lastsync")
        .Local(&Item::SalesPrices, "SalesPrices")
        .Build();
    // clang-format on
    return info;
}

std::optional<std::vector<::CustomFields>> Item::CustomFields() const
{
    return ::CustomFields::Parse(CustomFieldsPayload);
}

QString Item::CustomFields1Value() const
{
    const auto fields = CustomFields();
    return fields && fields->size() > 0 && !(*fields)[0].Value.isNull() ? (*fields)[0].Value : QStringLiteral("");
}

QString Item::CustomFields2Value() const
{
    const auto fields = CustomFields();
    return fields && fields->size() > 1 && !(*fields)[1].Value.isNull() ? (*fields)[1].Value : QStringLiteral("");
}

bool Item::Equals(const Item* a, const Item* b)
{
    if (!a || !b) return false;
    return a->No == b->No;
}

std::size_t Item::GetHashCode(const Item* item)
{
    if (!item) return 0;
    return std::hash<QString>()(item->No);
}

QCoro::Task<BaseResult> Item::UpdateSalesPriceSalesDiscountLineRelShp()
{
    std::exception_ptr failure;
    try {
        auto db = ORCRealmConfig::realm();
        const std::function<void(Store::Database&)> body = RebuildRelations;
        co_await db->WriteOnWorker(body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return BaseResult{true, QString()};

    const QString message = Config::MessageOf(failure);
    AppInsightsHelper::AITrackEvent(AIEvents::Exception, Config::ReadDeepException(failure), std::nullopt, message,
                                    QStringLiteral("Item"), QStringLiteral("UpdateSalesPriceSalesDiscountLineRelShp"));
    co_return BaseResult{false, message};
}

std::shared_ptr<Item> Item::FindArticle(const QString& itemno, const std::shared_ptr<Store::Database>& db)
{
    return db->All<Item>().Where(Store::Field(&Item::No) == itemno && Store::Field(&Item::Blocked) == false).First();
}

std::optional<std::vector<std::shared_ptr<Item>>> Item::FindItemsFromList(const std::optional<QStringList>& itemNos,
                                                                          const std::shared_ptr<Store::Database>& db)
{
    if (!itemNos || itemNos->isEmpty()) return std::nullopt;
    const std::vector<QString> numbers(itemNos->begin(), itemNos->end());
    return db->All<Item>()
        .Where(Store::Field(&Item::No).In(numbers) && Store::Field(&Item::Blocked) == false)
        .OrderBy(&Item::No)
        .ToList();
}

Store::Results<Item> Item::FindArticlesFromSearch(const QString& searchString,
                                                  const std::shared_ptr<Store::Database>& db)
{
    auto query = db->All<Item>().Where(Store::Field(&Item::Blocked) == false);
    if (!searchString.isEmpty()) {
        for (const QString& word : searchString.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // One condition per word over the four fields, so that their text index narrows it.
            query.Where(Store::AnyLike<Item>({&Item::No, &Item::Description, &Item::GTIN, &Item::CustomFieldsData},
                                             Anywhere(word)));
        }
    }
    return query.OrderBy(&Item::No).ToResultsCountLater();
}

Store::Results<Item> Item::GetAllArticles(const std::shared_ptr<Store::Database>& db)
{
    return db->All<Item>().Where(Store::Field(&Item::Blocked) == false).OrderBy(&Item::No).ToResultsCountLater();
}

// ---- ItemCrossReference ----

const Store::ClassInfo& ItemCrossReference::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<ItemCrossReference>("ItemCrossReference")
        .Key(&ItemCrossReference::Id, "Id", "id")
        .Local(&ItemCrossReference::Item, "Item")
        .Field(&ItemCrossReference::ItemNo, "ItemNo", "itemNo")
        .Field(&ItemCrossReference::VariantCode, "VariantCode", "variantCode")
        .Field(&ItemCrossReference::ItemReferenceType, "ItemReferenceType", "itemReferenceType")
        .Field(&ItemCrossReference::ItemReferenceTypeNo, "ItemReferenceTypeNo", "itemReferenceTypeNo")
        .Field(&ItemCrossReference::ItemReferenceNo, "ItemReferenceNo", "itemReferenceNo", Store::Search | Store::Indexed | Store::FullText)
        .Field(&ItemCrossReference::UnitOfMeasure, "UnitOfMeasure", "unitOfMeasure")
        .Field(&ItemCrossReference::ItemDescription, "ItemDescription", "itemDescription")
        .Field(&ItemCrossReference::ItemDescription2, "ItemDescription2", "itemDescription2")
        .Field(&ItemCrossReference::RelatedItemId, "RelatedItemId", "relatedItemId")
        .Field(&ItemCrossReference::RelatedItemNo, "RelatedItemNo", "relatedItemNo")
        .Field(&ItemCrossReference::SystemModifiedAt, "SystemModifiedAt", "systemModifiedAt")
        .Local(&ItemCrossReference::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}

QCoro::Task<void> ItemCrossReference::DeleteAll()
{
    auto db = ORCRealmConfig::realm();
    co_await DeleteAllRecords<ItemCrossReference>(db);
}

std::vector<std::shared_ptr<::Item>> ItemCrossReference::FindArticlesFromReferencePart(
    const QString& searchString, const std::shared_ptr<Store::Database>& db)
{
    std::vector<std::shared_ptr<::Item>> found;
    // The references and their items in one read of the file.
    Store::ReadTransaction read(db);
    const auto references = db->All<ItemCrossReference>()
                                .Where(Store::Field(&ItemCrossReference::ItemReferenceNo).Like(Anywhere(searchString)))
                                .ToList();
    for (const auto& reference : references) {
        const ::Item* item = reference->Item.get();
        if (!item) continue;
        // The live record of the link's target on this handle.
        if (auto live = db->Find<::Item>(item->Id)) found.push_back(std::move(live));
    }
    return found;
}
