#include "ItemSync.h"

#include "BcJson.h"
#include "CashRegister.h"
#include "Config.h"
#include "Item.h"
#include "ORCRealmConfig.h"
#include "PostingSetup.h"
#include "PriceListLine.h"
#include "Query.h"
#include "RecordJson.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {
// A set of hashes in one open-addressed table (0 marks a free place): one probe of memory per
// look-up or insertion, where a node set allocates each entry.
class HashSet {
public:
    bool Contains(std::size_t hash) const
    {
        if (places_.empty()) return false;
        hash = hash ? hash : 1;
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            if (places_[i] == hash) return true;
            if (places_[i] == 0) return false;
        }
    }
    void Insert(std::size_t hash)
    {
        hash = hash ? hash : 1;
        if ((size_ + 1) * 2 > places_.size()) Grow();
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            if (places_[i] == hash) return;
            if (places_[i] == 0) {
                places_[i] = hash;
                ++size_;
                return;
            }
        }
    }

private:
    std::size_t Mask() const { return places_.size() - 1; }
    void Grow()
    {
        std::vector<std::size_t> old = std::move(places_);
        places_.assign(std::max<std::size_t>(old.size() * 2, 4096), 0);
        size_ = 0;
        for (const std::size_t hash : old)
            if (hash) Insert(hash);
    }
    std::vector<std::size_t> places_;
    std::size_t size_ = 0;
};

// The last full download whose stale items were blocked, on a handle of this thread: the stamp
// and the number of stored items right after the blocking. Only this reply handler writes an
// item's stamp and block flag, so until a reply of another stamp comes, or another writer adds
// items, no item of another stamp is left unblocked, and a later page of the same run need not
// look for them again (a full scan per page would make a download quadratic in its pages).
struct BlockedRun {
    std::weak_ptr<Store::Database> db;
    QString stamp;
    std::size_t items = 0;
    // What the handle had seen written to the file right after the run's last page: while it
    // is unchanged, so is the number of items.
    Store::Database::WriteMark mark;
    // A run that began on an empty table, while nothing but its own pages wrote to the file
    // (and another page is announced): the hashes of the numbers and ids of the items it
    // stored, every stored item being one of them. An item whose number and id are neither is
    // not stored.
    bool own = false;
    HashSet seen;
};
thread_local BlockedRun t_blockedRun;
} // namespace

void ItemSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                             const QString&, bool throwexception, std::vector<Item>* decoded)
{
    RequireBody(Body);
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    // A reply that is not a page of items stores nothing and, above all, blocks nothing: taken
    // as an empty page it would block the whole catalogue.
    const nlohmann::json* received = CollectionValues(Body);
    if (!received) return;
    const auto& values = *received;
    auto db = ORCRealmConfig::realm();
    const bool outermost = !db->IsInTransaction();
    if (t_blockedRun.stamp != lastsync || t_blockedRun.db.lock() != db) t_blockedRun = {};
    std::optional<std::size_t> itemsAfterBlock;
    bool ownAfter = false;
    std::vector<std::size_t> hashes; // of the page's numbers and ids
    // A page that announces another one leaves the text index to the last page's commit: adding
    // each page to a large index costs more than writing its items.
    // Its commit need not wait for the disk either: the last page's syncs the set.
    const bool morePages = outermost && PageDurability(Body) == Store::Durability::Relaxed;
    db->Write([&] {
        // Nothing written to the file since this run's previous page: the items are as it left them.
        const bool untouched = throwexception && !t_blockedRun.stamp.isNull() && outermost
            && db->WritesSeen() == t_blockedRun.mark;
        if (morePages) db->LeaveTextIndexesForLater();
        // A full download counts the stored items once per page, before it (unless untouched):
        // whether another writer added items since this run's previous page, whether any item
        // is stored at all, and, with the items the page adds, the count after it.
        std::optional<std::size_t> itemsBefore;
        if (throwexception) itemsBefore = untouched ? t_blockedRun.items : db->All<Item>().Count();
        const bool blockedBefore = itemsBefore && !t_blockedRun.stamp.isNull() && *itemsBefore == t_blockedRun.items;
        const bool noneStored = itemsBefore && *itemsBefore == 0;
        // Every stored item is one this run stored.
        const bool own = untouched && t_blockedRun.own;
        std::vector<Item> page;
        if (decoded) {
            page = std::move(*decoded);
        } else {
            page.resize(values.size());
            for (std::size_t i = 0; i < values.size(); ++i) Store::FromJson(values[i], page[i], Item::Class());
        }
        // The stored items of the page's numbers and ids, read at once. On a page whose numbers
        // and ids are distinct and which gives no stored item another number, the first of them
        // for each number is the one a lookup before each item would find; any other page looks
        // each item up in turn.
        std::unordered_map<QString, QString> numberOfId;
        std::unordered_map<QString, std::shared_ptr<Item>> firstOfNumber;
        bool atOnce = true;
        std::vector<QString> numbers, ids;
        {
            std::unordered_set<QString> seen;
            for (const auto& item : page) {
                if (item.No.isNull() || item.Id.isNull() || !seen.insert(item.No).second
                    || !numberOfId.emplace(item.Id, item.No).second)
                    atOnce = false;
                numbers.push_back(item.No);
                ids.push_back(item.Id);
            }
        }
        // A run that keeps its items' hashes: a page none of whose numbers and ids it stored
        // before finds no stored item.
        ownAfter = morePages && (own || (noneStored && t_blockedRun.stamp.isNull()));
        bool unseen = own;
        if (ownAfter) {
            hashes.reserve(2 * page.size());
            for (std::size_t i = 0; i < page.size(); ++i) {
                hashes.push_back(qHash(numbers[i]));
                hashes.push_back(qHash(ids[i]));
            }
            for (std::size_t i = 0; i < hashes.size() && unseen; ++i) unseen = !t_blockedRun.seen.Contains(hashes[i]);
        }
        // The items the page adds, known when its ids are distinct and were all looked up (or
        // none can be stored): the page's ids less those stored.
        std::optional<std::size_t> added;
        if (atOnce && (noneStored || unseen)) added = page.size();
        if (atOnce && !page.empty() && !added) {
            const auto stored = db->All<Item>()
                                    .Where(Store::Field(&Item::No).In(numbers) || Store::Field(&Item::Id).In(ids))
                                    .ToList();
            std::size_t storedIds = 0;
            for (const auto& item : stored) { // in store order
                const auto same = numberOfId.find(item->Id);
                if (same != numberOfId.end()) {
                    ++storedIds;
                    if (item->No.isNull() || item->No != same->second) atOnce = false;
                }
                firstOfNumber.emplace(item->No, item);
            }
            added = page.size() - storedIds;
        }
        for (auto& item : page) {
            // An item of the same number (even under a new id) hands over its local links.
            std::shared_ptr<Item> previous;
            if (!atOnce) previous = db->All<Item>().Where(Store::Field(&Item::No) == item.No).First();
            else if (const auto it = firstOfNumber.find(item.No); it != firstOfNumber.end()) previous = it->second;
            if (previous) {
                item.SalesPrices = previous->SalesPrices;
                item.PayableInPoints = previous->PayableInPoints;
            }
            item.lastsync = lastsync;
            item.Blocked = false;
            db->Put(item); // the page's items are not kept here
        }
        // Into an empty table nothing but the page's items is stored: none to block.
        if (throwexception && !blockedBefore && !noneStored) {
            // By link: the first page of a full download blocks nearly every stored item, which
            // need not be loaded for that.
            const auto stale = db->All<Item>()
                                   .Where(Store::Field(&Item::lastsync) != lastsync
                                          && Store::Field(&Item::Blocked) == false)
                                   .Rows(&Item::Blocked);
            for (std::size_t i = 0; i < stale.Size(); ++i) db->SetStored(stale.LinkAt(i), &Item::Blocked, true);
        }
        if (throwexception) itemsAfterBlock = added ? *itemsBefore + *added : db->All<Item>().Count();
    }, morePages ? Store::Durability::Relaxed : Store::Durability::Full);
    // Kept only once committed: a rolled-back page blocked nothing.
    if (itemsAfterBlock && outermost) {
        BlockedRun run{db, lastsync, *itemsAfterBlock, db->WritesSeen(), ownAfter, {}};
        if (ownAfter) {
            run.seen = std::move(t_blockedRun.seen);
            for (const std::size_t hash : hashes) run.seen.Insert(hash);
        }
        t_blockedRun = std::move(run);
    } else if (!outermost) {
        t_blockedRun = {};
    }
}

QCoro::Task<BaseResult> ItemSync::UpdateSalesPriceSalesDiscountLineRelShp(std::shared_ptr<IProgressPopup> downloadPage)
{
    if (downloadPage) downloadPage->SetTitle(Config::UpdatingPricesTitle);
    const BaseResult result = co_await Item::UpdateSalesPriceSalesDiscountLineRelShp();
    co_return result;
}

void ItemCrossReferenceSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body,
                                           const QString& lastsync, const QString&,
                                           std::vector<ItemCrossReference>* decoded)
{
    RequireBody(Body);
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    const nlohmann::json* values = CollectionValues(Body);
    if (!values) return; // not a page of references: nothing to store
    auto db = ORCRealmConfig::realm();
    const auto prepare = [&](std::vector<ItemCrossReference>& page) {
        // Linked by their rows, found for the whole page at once: the items are not loaded.
        std::vector<QString> ids;
        ids.reserve(page.size());
        for (const auto& reference : page)
            if (!reference.RelatedItemId.isNull()) ids.push_back(reference.RelatedItemId);
        auto links = db->StoredLinks<::Item>(ids);
        auto link = links.begin();
        for (auto& reference : page) {
            reference.lastsync = lastsync;
            if (!reference.RelatedItemId.isNull()) reference.Item = std::move(*link++);
        }
    };
    if (decoded) PutDownloadedPage(*db, *decoded, prepare, PageDurability(Body));
    else PutDownloadedPage<ItemCrossReference>(*db, *values, prepare, PageDurability(Body));
}

namespace {

const QString kNoDate = QStringLiteral("0001-01-01");

// The server's date text "yyyy-MM-dd" at `time`, in UTC; an error for a text that is not a
// date, so that the whole reply is abandoned. Built directly in UTC: a local-time parse would
// look up the time zone for every line.
QDateTime ParseUtc(const QString& date, QTime time)
{
    QDate day;
    const auto digits = [&](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = date[i].unicode();
            if (c < u'0' || c > u'9') return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    if (date.size() == 10 && date[4] == u'-' && date[7] == u'-') {
        const int year = digits(0, 4), month = digits(5, 2), dayOfMonth = digits(8, 2);
        if (year > 0 && month >= 0 && dayOfMonth >= 0) day = QDate(year, month, dayOfMonth);
    }
    if (!day.isValid())
        throw std::runtime_error("String '" + (date + time.toString(QStringLiteral(" HH:mm:ss"))).toStdString()
                                 + "' was not recognized as a valid DateTime.");
    return QDateTime(day, time, Qt::UTC);
}

} // namespace

void PriceListLineSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                                      const QString&, std::vector<PriceListLine>* decoded)
{
    RequireBody(Body);
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    // A reply that is not a page of lines stores nothing, and is refused: a reply handled
    // without error would count as part of a complete download, whose end removes every line
    // that the run did not bring.
    const nlohmann::json* values = CollectionValues(Body);
    if (!values) throw TreatResponseError("TreatResponse: the answer is not a collection of price-list lines");
    const auto prepare = [&](PriceListLine& line) {
        const QString start = line.startingDate.isEmpty() ? kNoDate : line.startingDate;
        const QString end = line.endingDate.isEmpty() ? kNoDate : line.endingDate;
        line.startingDateDTO = ParseUtc(start, QTime(0, 0));
        line.endingDateDTO = ParseUtc(end, end == kNoDate ? QTime(0, 0) : QTime(23, 59, 59));
        line.lastsync = lastsync;
    };
    if (decoded) PutDownloadedPage(*ORCRealmConfig::realm(), *decoded, prepare, PageDurability(Body));
    else PutDownloadedPage<PriceListLine>(*ORCRealmConfig::realm(), *values, prepare, PageDurability(Body));
}

std::optional<QString> PriceListLineSync::FiltersFor(const QString& priceList)
{
    if (priceList.isEmpty()) return std::nullopt;
    // Each code is one OData literal (quotes doubled, percent-encoded, a blank as %20: OData
    // servers read '+' in a query as a plus sign).
    auto clause = [](const QString& code) { return QStringLiteral("priceListCode eq ") + OData::Literal(code); };
    const QStringList pieces = priceList.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    QString filter = QStringLiteral("?$filter=") + clause(pieces.front());
    for (qsizetype i = 1; i < pieces.size(); ++i) filter += QStringLiteral(" or ") + clause(pieces[i]);
    return filter;
}

std::optional<QString> PriceListLineSync::GetPriceListLineFilters()
{
    const auto reg = CashRegister::GetCashRegisterSelected();
    if (!reg) return std::nullopt;
    return FiltersFor(reg->priceList);
}

namespace {

template <class T>
void TreatSetupResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync)
{
    RequireBody(Body);
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    StoreDownloadedPage<T>(*ORCRealmConfig::realm(), Body, &T::lastsync, lastsync);
}
} // namespace

void VATPostingSetupSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body,
                                        const QString& lastsync, const QString&)
{
    TreatSetupResponse<VATPostingSetup>(requestMethod, Body, lastsync);
}

void GeneralPostingSetupSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body,
                                            const QString& lastsync, const QString&)
{
    TreatSetupResponse<GeneralPostingSetup>(requestMethod, Body, lastsync);
}
