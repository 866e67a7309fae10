// Results of a query built when they are read: the query selects the rows only, and the
// records are read a block at a time, as the entries are first read.
#include "DatabaseImpl.h"
#include "QueryCompiler.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace Store {

namespace {

// The statement reading one block of rows; the unused places are bound to null, which matches
// no row, so that one prepared statement serves every block. The text depends on the class
// alone, so it is shared by every handle of the thread.
const std::string& BlockText(const ClassInfo& c, const ClassSql& s)
{
    thread_local std::unordered_map<const ClassInfo*, std::string> texts;
    auto& text = texts[&c];
    if (text.empty()) {
        text = "SELECT " + s.columns + " FROM " + s.table + " WHERE \"_id\" IN (?";
        for (std::size_t i = 1; i < ResultsBase::kBlock; ++i) text += ", ?";
        text += ")";
    }
    return text;
}

} // namespace

std::vector<std::int64_t> QueryBase::RowIds() const
{
    DatabaseImpl& d = *db_->d;
    d.CheckThread();
    if (d.inTx) {
        FieldSet fields = QueryCompiler::QueryFields(*cls_, where_, order_, -1);
        d.PrepareQuery(fields, where_);
    }
    std::vector<Value> params;
    std::string text = "SELECT t0.\"_id\" FROM " + d.sql.at(cls_).table + " AS t0"
        + QueryCompiler(d).WhereSql(*cls_, where_, params) + " ORDER BY ";
    for (const auto& [field, ascending] : order_) {
        const FieldInfo& f = cls_->Fields()[field];
        if (f.type == FieldType::List) throw StoreError("A query cannot be ordered by a list");
        text += "t0." + d.sql.at(cls_).quoted[std::size_t(field)] + (ascending ? " ASC, " : " DESC, ");
    }
    text += "t0.\"_id\"";
    std::vector<std::int64_t> rows;
    auto st = d.Stmt(text);
    for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(st, 0));
    if (rc != SQLITE_DONE) d.Fail("A query of " + cls_->Name() + " failed", rc);
    return rows;
}

std::optional<QueryBase::FirstRows> QueryBase::FirstRowIds(std::size_t limit) const
{
    DatabaseImpl& d = *db_->d;
    d.CheckThread();
    // Inside a write the rows are found at once, as the write's changes stand.
    if (d.inTx) return std::nullopt;
    const ClassSql& s = d.sql.at(cls_);
    const QueryCompiler::TextIndexUse use = QueryCompiler(d).TextIndexOf(*cls_, where_);
    if (use.any && use.required.isEmpty()) return std::nullopt;
    if (!use.required.isEmpty()) {
        // Walking the order visits about limit x rows / candidates rows to find `limit`; the
        // index hands over its candidates, each tested and sorted. The walk is the cheaper way
        // from about sqrt(limit x rows / 3) candidates (a test in order costs about a third of
        // a candidate's).
        std::int64_t rows = 0;
        {
            auto st = d.Stmt("SELECT MAX(\"_id\") FROM " + s.table);
            if (sqlite3_step(st) == SQLITE_ROW) rows = sqlite3_column_int64(st, 0);
        }
        const auto enough = std::max<std::int64_t>(256, std::int64_t(std::sqrt(double(limit) * double(rows) / 3)));
        std::string candidates = "[";
        std::int64_t count = 0;
        {
            auto st = d.Stmt("SELECT rowid FROM " + s.fullText + " WHERE " + s.fullText + " MATCH ? LIMIT "
                             + std::to_string(enough));
            DatabaseImpl::Bind(st, 1, Value(use.required.join(QStringLiteral(" AND "))));
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                if (count++) candidates += ',';
                candidates += std::to_string(sqlite3_column_int64(st, 0));
            }
            if (rc != SQLITE_DONE) d.Fail("A query of " + cls_->Name() + " failed", rc);
        }
        if (count < enough) {
            // Few candidates: every row at once, from them (the index is not asked again).
            candidates += ']';
            std::vector<Value> params{Value(QString::fromStdString(candidates))};
            const std::string where = QueryCompiler(d, false).WhereSql(*cls_, where_, params);
            std::string text = "SELECT t0.\"_id\" FROM " + s.table
                + " AS t0 WHERE t0.\"_id\" IN (SELECT \"value\" FROM json_each(?)) AND (" + where.substr(7)
                + ") ORDER BY ";
            for (const auto& [field, ascending] : order_) {
                const FieldInfo& f = cls_->Fields()[field];
                if (f.type == FieldType::List) throw StoreError("A query cannot be ordered by a list");
                text += "t0." + s.quoted[std::size_t(field)] + (ascending ? " ASC, " : " DESC, ");
            }
            text += "t0.\"_id\"";
            FirstRows out{{}, true};
            auto st = d.Stmt(text);
            for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) out.rows.push_back(sqlite3_column_int64(st, 0));
            if (rc != SQLITE_DONE) d.Fail("A query of " + cls_->Name() + " failed", rc);
            return out;
        }
    }
    std::vector<Value> params;
    std::string text = "SELECT t0.\"_id\" FROM " + s.table + " AS t0"
        + QueryCompiler(d, false).WhereSql(*cls_, where_, params) + " ORDER BY ";
    for (const auto& [field, ascending] : order_) {
        const FieldInfo& f = cls_->Fields()[field];
        if (f.type == FieldType::List) throw StoreError("A query cannot be ordered by a list");
        text += "t0." + s.quoted[std::size_t(field)] + (ascending ? " ASC, " : " DESC, ");
    }
    text += "t0.\"_id\" LIMIT " + std::to_string(limit + 1);
    FirstRows out;
    auto st = d.Stmt(text);
    for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) out.rows.push_back(sqlite3_column_int64(st, 0));
    if (rc != SQLITE_DONE) d.Fail("A query of " + cls_->Name() + " failed", rc);
    out.all = out.rows.size() <= limit;
    return out;
}

void IdentityMap::BuildRows(const ClassInfo& c, const std::int64_t* rows, std::size_t count,
                            std::shared_ptr<Object>* out)
{
    // The rows to read, with their places; the live ones are taken as they are.
    std::vector<std::pair<std::int64_t, std::size_t>> pending;
    for (std::size_t i = 0; i < count; ++i) {
        if (out[i]) continue;
        if (auto o = LiveObject(c, rows[i])) out[i] = std::move(o);
        else pending.emplace_back(rows[i], i);
    }
    if (pending.empty()) return;
    std::sort(pending.begin(), pending.end());
    const std::string& text = BlockText(c, sql.at(&c));
    std::vector<std::shared_ptr<Object>> fresh;
    for (std::size_t at = 0; at < pending.size(); at += ResultsBase::kBlock) {
        const std::size_t n = std::min(ResultsBase::kBlock, pending.size() - at);
        auto st = Stmt(text);
        for (std::size_t i = 0; i < ResultsBase::kBlock; ++i) {
            if (i < n) sqlite3_bind_int64(st, int(i) + 1, pending[at + i].first);
            else sqlite3_bind_null(st, int(i) + 1);
        }
        const auto first = pending.begin() + std::ptrdiff_t(at), last = first + std::ptrdiff_t(n);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const std::int64_t row = sqlite3_column_int64(st, 0);
            const auto place = std::lower_bound(first, last, std::make_pair(row, std::size_t(0)));
            if (place == last || place->first != row) continue;
            out[place->second] = Materialize(c, st, &fresh);
        }
        if (rc != SQLITE_DONE) Fail("Cannot read " + c.Name() + " records", rc);
    }
    // As for any read: the lists of the new records and their stored values, once read.
    FinishFresh(c, fresh);
}

std::shared_ptr<Object> IdentityMap::RemovedRecord(const ClassInfo& c)
{
    auto o = c.Create();
    o->removed_ = true;
    o->class_ = &c;
    return o;
}

ResultsBase::ResultsBase(const std::shared_ptr<Database>& db, const ClassInfo& c, std::vector<std::int64_t> rows)
    : state_(std::make_shared<State>())
{
    state_->db = db;
    state_->cls = &c;
    state_->rows = std::move(rows);
    state_->built.resize(state_->rows.size());
}

struct ResultsBase::Rest {
    std::vector<Cond> where;
    std::vector<std::pair<int, bool>> order;
};

ResultsBase::ResultsBase(const std::shared_ptr<Database>& db, const ClassInfo& c, std::vector<std::int64_t> rows,
                         const QueryBase& rest)
    : ResultsBase(db, c, std::move(rows))
{
    // A walk that found no more than a block found every row.
    if (state_->rows.size() > kBlock) {
        state_->rows.resize(kBlock);
        state_->built.resize(kBlock);
        state_->rest = std::make_shared<Rest>(Rest{rest.where_, rest.order_});
    }
}

void ResultsBase::FindRest(State& s)
{
    const auto db = s.db.lock();
    if (!db)
        throw StoreError("The results of a query of " + s.cls->Name()
                         + " were read after their database handle was closed");
    struct RestQuery : QueryBase {
        RestQuery(std::shared_ptr<Database> db, const ClassInfo& c, const Rest& rest) : QueryBase(std::move(db), c)
        {
            where_ = rest.where;
            order_ = rest.order;
        }
        using QueryBase::RowIds;
    };
    const std::vector<std::int64_t> all = RestQuery(db, *s.cls, *s.rest).RowIds();
    // The rows found first keep their places; the others follow the last of them, once each.
    const std::unordered_set<std::int64_t> known(s.rows.begin(), s.rows.end());
    auto from = all.begin();
    if (!s.rows.empty())
        if (auto last = std::find(all.begin(), all.end(), s.rows.back()); last != all.end()) from = last + 1;
    for (auto it = from; it != all.end(); ++it)
        if (!known.count(*it)) s.rows.push_back(*it);
    s.built.resize(s.rows.size());
    s.rest.reset();
}

std::shared_ptr<Object> ResultsBase::ObjectAt(std::size_t index) const
{
    if (state_ && state_->rest && index >= state_->rows.size()) FindRest(*state_);
    if (index >= KnownSize())
        throw StoreError((state_ ? state_->cls->Name() : QStringLiteral("Query")) + " results: no record at position "
                         + QString::number(index) + " of " + QString::number(KnownSize()));
    State& s = *state_;
    const auto db = s.db.lock();
    if (!db)
        throw StoreError("The results of a query of " + s.cls->Name()
                         + " were read after their database handle was closed");
    db->d->CheckThread();
    if (!s.built[index]) BuildBlock(s, *db, index / kBlock);
    if (auto o = s.built[index]) return o;
    // The row was removed after the query: the entry stays unbuilt (a rollback may bring the
    // row back) and gives a removed record meanwhile.
    return IdentityMap::RemovedRecord(*s.cls);
}

void ResultsBase::BuildBlock(State& s, Database& db, std::size_t block) const
{
    const std::size_t first = block * kBlock;
    const std::size_t count = std::min(kBlock, s.rows.size() - first);
    db.d->BuildRows(*s.cls, s.rows.data() + first, count, s.built.data() + first);
}

} // namespace Store
