// Changes of many stored records by link at once: the lists or a field of a whole class rebuilt
// in one pass cost a few statements for all the records instead of one to three for each.
#include "DatabaseImpl.h"

#include <new>
#include <unordered_map>

namespace Store {

namespace {

// Records whose value one update writes (four parameters each at most: under the 999 of older
// SQLite builds).
constexpr std::size_t kValueBlock = 240;

// The owners as a JSON array, for `IN (SELECT value FROM json_each(?))`.
std::string JsonArray(const std::vector<std::int64_t>& rows)
{
    std::string array = "[";
    array.reserve(rows.size() * 8 + 2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) array += ',';
        array += std::to_string(rows[i]);
    }
    array += ']';
    return array;
}

// ---- till_places(?): list places handed to SQLite as an array ----
// An eponymous virtual table whose one argument is a pointer bound with sqlite3_bind_pointer
// (type kPlacesType, so SQL text can never forge one): its rows are the places of the array.

constexpr const char* kPlacesType = "till_places";

struct Places {
    const std::int64_t* data = nullptr; // owner, pos, target of each place
    std::size_t size = 0;               // places
};

struct PlacesCursor {
    sqlite3_vtab_cursor base{};
    Places places;
    std::size_t at = 0;
};

enum PlacesColumn { kOwner, kPos, kTarget, kArray };

int PlacesConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**)
{
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(\"owner\", \"pos\", \"target\", \"places\" HIDDEN)");
    if (rc != SQLITE_OK) return rc;
    auto* table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!table) return SQLITE_NOMEM;
    *table = sqlite3_vtab{};
    *out = table;
    return SQLITE_OK;
}

int PlacesDisconnect(sqlite3_vtab* table)
{
    sqlite3_free(table);
    return SQLITE_OK;
}

// Only a scan given its array is a plan.
int PlacesBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn != kArray || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (!c.usable) return SQLITE_CONSTRAINT;
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
        info->estimatedCost = 1;
        return SQLITE_OK;
    }
    return SQLITE_CONSTRAINT;
}

int PlacesOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    auto* cursor = new (std::nothrow) PlacesCursor();
    if (!cursor) return SQLITE_NOMEM;
    *out = &cursor->base;
    return SQLITE_OK;
}

int PlacesClose(sqlite3_vtab_cursor* cursor)
{
    delete reinterpret_cast<PlacesCursor*>(cursor);
    return SQLITE_OK;
}

int PlacesFilter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv)
{
    auto* cursor = reinterpret_cast<PlacesCursor*>(base);
    const auto* places = argc == 1 ? static_cast<const Places*>(sqlite3_value_pointer(argv[0], kPlacesType)) : nullptr;
    cursor->places = places ? *places : Places{};
    cursor->at = 0;
    return SQLITE_OK;
}

int PlacesNext(sqlite3_vtab_cursor* base)
{
    ++reinterpret_cast<PlacesCursor*>(base)->at;
    return SQLITE_OK;
}

int PlacesEof(sqlite3_vtab_cursor* base)
{
    const auto* cursor = reinterpret_cast<PlacesCursor*>(base);
    return cursor->at >= cursor->places.size;
}

int PlacesColumnValue(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int column)
{
    const auto* cursor = reinterpret_cast<PlacesCursor*>(base);
    if (column < kOwner || column > kTarget) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    sqlite3_result_int64(ctx, cursor->places.data[cursor->at * 3 + std::size_t(column)]);
    return SQLITE_OK;
}

int PlacesRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid)
{
    *rowid = sqlite3_int64(reinterpret_cast<PlacesCursor*>(base)->at);
    return SQLITE_OK;
}

sqlite3_module PlacesModule()
{
    sqlite3_module m{};
    m.iVersion = 0;
    m.xCreate = nullptr; // eponymous only: no CREATE VIRTUAL TABLE of it
    m.xConnect = PlacesConnect;
    m.xBestIndex = PlacesBestIndex;
    m.xDisconnect = PlacesDisconnect;
    m.xDestroy = PlacesDisconnect;
    m.xOpen = PlacesOpen;
    m.xClose = PlacesClose;
    m.xFilter = PlacesFilter;
    m.xNext = PlacesNext;
    m.xEof = PlacesEof;
    m.xColumn = PlacesColumnValue;
    m.xRowid = PlacesRowid;
    return m;
}

// Places of list rows one insert writes.
constexpr std::size_t kPlacesBlock = 65536;

// The lists of the owners (each the list of its last pair) into a list table: the places in
// blocks of one insert each, read by SQLite from the array.
void InsertLists(DatabaseImpl& d, const std::string& table, const std::vector<std::int64_t>& owners,
                 const std::unordered_map<std::int64_t, std::size_t>& lastOf,
                 const std::vector<std::pair<const LinkBase*, std::vector<const LinkBase*>>>& lists)
{
    auto ins = d.Stmt("INSERT INTO " + table
                      + " (\"owner\", \"pos\", \"target\") SELECT \"owner\", \"pos\", \"target\" FROM till_places(?)");
    std::vector<std::int64_t> block;
    block.reserve(3 * kPlacesBlock);
    Places places;
    const auto flush = [&] {
        if (block.empty()) return;
        places = Places{block.data(), block.size() / 3};
        sqlite3_bind_pointer(ins, 1, &places, kPlacesType, nullptr);
        d.StepDone(ins, "Cannot write a list");
        sqlite3_reset(ins);
        sqlite3_clear_bindings(ins);
        block.clear();
    };
    for (const std::int64_t owner : owners) {
        const auto& links = lists[lastOf.at(owner)].second;
        for (std::size_t p = 0; p < links.size(); ++p) {
            block.push_back(owner);
            block.push_back(std::int64_t(p));
            block.push_back(Internals::Row(*links[p]));
        }
        // A block ends between two lists.
        if (block.size() >= 3 * kPlacesBlock) flush();
    }
    flush();
}

// The rows of the records given by link (`recordAt(i)` for i < n) in the order given, and in
// `lastOf` the index of each row's last mention (it holds for a record given twice). Throws
// unless each is a stored record of `db`.
template <class RecordAt>
std::vector<std::int64_t> RowsInOrder(const Database* db, const ClassInfo& c, std::size_t n, RecordAt recordAt,
                                      std::unordered_map<std::int64_t, std::size_t>& lastOf)
{
    std::vector<std::int64_t> rows;
    rows.reserve(n);
    lastOf.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const LinkBase& record = recordAt(i);
        const std::int64_t row = Internals::Row(record);
        if (!row) throw StoreError("A change by link needs a link to a stored " + c.Name());
        if (!Internals::Of(record, db))
            throw StoreError("A change by link needs a stored " + c.Name() + " of this handle");
        const auto [at, added] = lastOf.emplace(row, i);
        if (added) rows.push_back(row);
        else at->second = i;
    }
    return rows;
}

} // namespace

void RegisterListPlaces(sqlite3* db)
{
    static const sqlite3_module module = PlacesModule();
    sqlite3_create_module_v2(db, kPlacesType, &module, nullptr, nullptr);
}

void Database::WriteStoredValues(const ClassInfo& c, int field, const std::vector<StoredValue>& values)
{
    d->RequireWrite("A change by link");
    if (values.empty()) return;
    const FieldInfo& f = c.Fields().at(std::size_t(field));
    if (f.key) throw StoreError(c.Name() + ": the key of a stored record cannot change");

    // The rows, in the order given; a record given twice keeps its last value.
    std::unordered_map<std::int64_t, std::size_t> lastOf;
    const std::vector<std::int64_t> rows = RowsInOrder(
        this, c, values.size(), [&](std::size_t i) -> const LinkBase& { return *values[i].record; }, lastOf);

    // One update for a block of records: their rows and values as a VALUES list joined by row.
    const bool folded = (f.flags & Search) && f.type == FieldType::Text;
    const bool dateTime = f.type == FieldType::DateTime;
    const int width = 2 + int(folded) + int(dateTime);
    const auto updateOf = [&](std::size_t n) {
        const std::string& table = d->sql.at(&c).table;
        std::string text = "UPDATE " + table + " SET " + Quote(f.name) + " = v.\"column2\"";
        int column = 3;
        if (folded) text += ", " + Quote(FoldedColumn(f)) + " = v.\"column" + std::to_string(column++) + "\"";
        if (dateTime) text += ", " + Quote(OffsetColumn(f)) + " = v.\"column" + std::to_string(column++) + "\"";
        text += " FROM (VALUES ";
        std::string one = "(?";
        for (int k = 1; k < width; ++k) one += ",?";
        one += ')';
        for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + one;
        return text + ") AS v WHERE " + table + ".\"_id\" = v.\"column1\"";
    };
    std::vector<QByteArray> texts; // the folded copies of a block, read by SQLite in place
    texts.reserve(kValueBlock);
    const auto write = [&](std::size_t from, std::size_t n) {
        auto st = d->Stmt(updateOf(n));
        texts.clear();
        int index = 1;
        for (std::size_t i = from; i < from + n; ++i) {
            const StoredValue& v = values[lastOf.at(rows[i])];
            sqlite3_bind_int64(st, index++, rows[i]);
            DatabaseImpl::Bind(st, index++, v.value);
            if (folded) {
                if (const auto* text = std::get_if<QString>(&v.value)) {
                    texts.push_back(FoldedUtf8(*text));
                    sqlite3_bind_text(st, index++, texts.back().constData(), int(texts.back().size()), SQLITE_STATIC);
                } else {
                    sqlite3_bind_null(st, index++);
                }
            }
            if (dateTime) DatabaseImpl::Bind(st, index++, v.offset);
        }
        d->StepDone(st, "Cannot write a record");
        if (std::size_t(sqlite3_changes(d->db)) != n)
            throw StoreError("A change by link to a " + c.Name() + " that is not stored");
    };
    std::size_t at = 0;
    for (; at + kValueBlock <= rows.size(); at += kValueBlock) write(at, kValueBlock);
    // The rest one by one: one statement text more at most.
    for (; at < rows.size(); ++at) write(at, 1);
}

void Database::WriteStoredLists(const ClassInfo& c, int field,
                                const std::vector<std::pair<const LinkBase*, std::vector<const LinkBase*>>>& lists)
{
    d->RequireWrite("A change by link");
    if (lists.empty()) return;
    const auto& s = d->sql.at(&c);
    const FieldInfo& f = c.Fields().at(std::size_t(field));

    // The rows of the owners, in the order given; an owner given twice keeps its last list.
    std::unordered_map<std::int64_t, std::size_t> lastOf;
    const std::vector<std::int64_t> owners = RowsInOrder(
        this, c, lists.size(), [&](std::size_t i) -> const LinkBase& { return *lists[i].first; }, lastOf);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        for (const LinkBase* l : lists[i].second)
            if (!Internals::Row(*l) || !Internals::Of(*l, this))
                throw StoreError(c.Name() + "." + f.name
                                 + ": a list set by link holds stored records of this handle only");
    }
    const std::string array = JsonArray(owners);
    {
        auto st = d->Stmt("SELECT COUNT(*) FROM " + s.table + " WHERE \"_id\" IN (SELECT \"value\" FROM json_each(?))");
        sqlite3_bind_text(st, 1, array.data(), int(array.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_ROW) d->Fail("Cannot write a list");
        if (std::size_t(sqlite3_column_int64(st, 0)) != owners.size())
            throw StoreError("A change by link to a " + c.Name() + " that is not stored");
    }
    // An empty list table has no rows to remove (a first rebuild).
    bool empty = false;
    {
        auto st = d->Stmt("SELECT NOT EXISTS (SELECT 1 FROM " + ListTable(c, f) + ")");
        if (sqlite3_step(st) != SQLITE_ROW) d->Fail("Cannot write a list");
        empty = sqlite3_column_int(st, 0) != 0;
    }
    if (!empty) {
        auto del = d->Stmt("DELETE FROM " + ListTable(c, f)
                           + " WHERE \"owner\" IN (SELECT \"value\" FROM json_each(?))");
        sqlite3_bind_text(del, 1, array.data(), int(array.size()), SQLITE_STATIC);
        d->StepDone(del, "Cannot write a list");
    }
    InsertLists(*d, ListTable(c, f), owners, lastOf, lists);
}

} // namespace Store
