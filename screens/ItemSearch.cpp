#include "ItemSearch.h"

#include "Query.h"

#include <algorithm>
#include <set>

std::size_t ItemList::size() const
{
    if (lazy_) return results_.size();
    if (db_) return ids_.size();
    return items_.size();
}

std::shared_ptr<Item> ItemList::at(std::size_t index) const
{
    if (lazy_) {
        auto item = results_[index];
        return item && !item->IsRemoved() ? item : nullptr;
    }
    if (db_) return db_->Find<Item>(ids_.at(index));
    return items_.at(index);
}

namespace ItemSearch {

namespace {

using Store::Field;

// Item keys are compared in chunks, so that no statement binds too many values.
constexpr std::size_t kChunk = 500;

struct Match {
    QString no;
    QString id;
};

} // namespace

ItemList Find(const QString& text, const std::shared_ptr<Store::Database>& db)
{
    // An empty text lists every item that is not blocked.
    if (text.isEmpty()) return ItemList(Item::FindArticlesFromSearch(text, db));
    // The references: only their items' keys are read, no record is built.
    const auto refs = db->All<ItemCrossReference>()
                          .Where(Field(&ItemCrossReference::ItemReferenceNo).Like(QStringLiteral("*") + text + "*"))
                          .Rows(&ItemCrossReference::RelatedItemId, &ItemCrossReference::Item);
    std::set<QString> refIds;
    for (std::size_t i = 0; i < refs.Size(); ++i) {
        // A reference counts only when its item is stored (its link is set).
        if (std::holds_alternative<std::monostate>(refs.ValueAt(i, 1))) continue;
        const QString id = refs.TextAt(i, 0);
        if (!id.isEmpty()) refIds.insert(id);
    }
    auto found = Item::FindArticlesFromSearch(text, db);
    if (refIds.empty()) return ItemList(std::move(found));

    // References add items: the union of both, by number, from the keys and numbers alone.
    auto query = db->All<Item>().Where(Field(&Item::Blocked) == false);
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        query.Where(Store::AnyLike<Item>({&Item::No, &Item::Description, &Item::GTIN, &Item::CustomFieldsData},
                                         QStringLiteral("*") + word + "*"));
    const auto rows = query.Rows(&Item::No, &Item::Id);
    std::vector<Match> matches;
    matches.reserve(rows.Size() + refIds.size());
    std::set<QString> seen;
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        matches.push_back({rows.TextAt(i, 0), rows.TextAt(i, 1)});
        seen.insert(rows.TextAt(i, 1));
    }
    std::vector<QString> extra;
    for (const QString& id : refIds)
        if (!seen.count(id)) extra.push_back(id);
    for (std::size_t start = 0; start < extra.size(); start += kChunk) {
        const std::vector<QString> chunk(extra.begin() + std::ptrdiff_t(start),
                                         extra.begin() + std::ptrdiff_t(std::min(extra.size(), start + kChunk)));
        const auto more = db->All<Item>().Where(Field(&Item::Id).In(chunk)).Rows(&Item::No, &Item::Id);
        for (std::size_t i = 0; i < more.Size(); ++i) matches.push_back({more.TextAt(i, 0), more.TextAt(i, 1)});
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.no < b.no; });
    std::vector<QString> ids;
    ids.reserve(matches.size());
    for (auto& m : matches) ids.push_back(std::move(m.id));
    return ItemList(std::move(ids), db);
}

QString PageSummary(int start, int perPage, int count)
{
    if (count - start >= perPage)
        return QStringLiteral("Affichage des articles %1 à %2 sur %3.").arg(start + 1).arg(start + perPage).arg(count);
    return QStringLiteral("Affichage des articles %1 à %2 sur %2.").arg(start + 1).arg(count);
}

} // namespace ItemSearch
