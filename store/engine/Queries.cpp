// Running queries: their records, count, maximum and removal.
#include "DatabaseImpl.h"
#include "QueryCompiler.h"

namespace Store {

// Turns the conditions of a query into one SQL statement and runs it on the handle. Run, Count,
// MaxOf and Remove share a path: inside a transaction PrepareQuery first gets the fields the query
// reads, then WhereSql writes the condition text and collects the parameters, bound in that order.
// Run makes live records of the rows, while Remove stages row numbers for RemoveStaged. Combine
// puts two condition trees of one class under a new node that shares both.
Cond Cond::Combine(CondNode::Kind k, const Cond& a, const Cond& b)
{
    if (a.node_->cls != b.node_->cls) throw StoreError("Conditions on two different classes cannot be combined");
    auto n = std::make_shared<CondNode>();
    n->kind = k;
    n->cls = a.node_->cls;
    n->children = {a.node_, b.node_};
    return Cond(n);
}

ReadTransaction::ReadTransaction(const std::shared_ptr<Database>& db) : db_(db)
{
    if (!db_) throw StoreError("A read transaction needs an open database handle");
    db_->d->CheckThread();
    scope_ = std::make_unique<ReadScope>(*db_->d);
}

// Defined here because the header only declares ReadScope, and unique_ptr needs the full type to
// delete it. Members go in reverse order, so the scope ends while db_ still holds the handle.
ReadTransaction::~ReadTransaction() = default;

// Row 0 means not stored. It becomes -1 rather than an empty value, which LinkCompare uses for a
// link to nothing: an unstored target would otherwise match records whose link is null.
std::int64_t StoredRowForQuery(const Object& o)
{
    std::int64_t row = Internals::Row(o);
    // An unstored record matches nothing.
    return row ? row : -1;
}

void QueryBase::AddWhere(const Cond& c)
{
    where_.push_back(c);
}

std::vector<std::shared_ptr<Object>> QueryBase::Run(std::int64_t limit, std::int64_t offset) const
{
    DatabaseImpl& d = *db_->d;
    d.CheckThread();
    if (d.inTx) {
        FieldSet fields = QueryCompiler::QueryFields(*cls_, where_, order_);
        d.PrepareQuery(fields, where_);
    }
    const auto& s = d.sql.at(cls_);
    std::vector<Value> params;
    std::string text;
    text.reserve(s.selectT0.size() + 256);
    text += "SELECT ";
    text += s.selectT0;
    text += " FROM " + s.table + " AS t0" + QueryCompiler(d).WhereSql(*cls_, where_, params) + " ORDER BY ";
    for (const auto& [field, ascending] : order_) {
        const FieldInfo& f = cls_->Fields()[field];
        if (f.type == FieldType::List) throw StoreError("A query cannot be ordered by a list");
        text += "t0." + s.quoted[std::size_t(field)] + (ascending ? " ASC, " : " DESC, ");
    }
    // The row number breaks ties and makes the order total: At(3), run as LIMIT 1 OFFSET 3, finds
    // the same record as entry 3 of ToList().
    text += "t0.\"_id\"";
    // SQLite takes OFFSET only after a LIMIT, and a negative limit means none: -1 with an offset
    // of 5 gives all rows from the sixth on.
    if (limit >= 0 || offset > 0) text += " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
    std::vector<std::shared_ptr<Object>> result;
    std::vector<std::shared_ptr<Object>> fresh;
    {
        auto st = d.Stmt(text);
        for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
        int rc;
        DatabaseImpl::TextCache texts;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) result.push_back(d.Materialize(*cls_, st, &fresh, &texts));
        if (rc != SQLITE_DONE) d.Fail("A query of " + cls_->Name() + " failed", rc);
    }
    // Waits until the statement is out of scope. Records newly built by Materialize have no
    // snapshot before this call; those already live are not in the list.
    d.FinishFresh(*cls_, fresh);
    return result;
}

std::size_t QueryBase::Count() const
{
    DatabaseImpl& d = *db_->d;
    d.CheckThread();
    if (d.inTx) {
        FieldSet fields = QueryCompiler::QueryFields(*cls_, where_, {});
        d.PrepareQuery(fields, where_);
    }
    std::vector<Value> params;
    std::string text = "SELECT COUNT(*) FROM " + d.sql.at(cls_).table + " AS t0"
        + QueryCompiler(d).WhereSql(*cls_, where_, params);
    auto st = d.Stmt(text);
    for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
    if (sqlite3_step(st) != SQLITE_ROW) d.Fail("A count of " + cls_->Name() + " failed");
    return std::size_t(sqlite3_column_int64(st, 0));
}

Value QueryBase::MaxOf(int field) const
{
    DatabaseImpl& d = *db_->d;
    d.CheckThread();
    if (d.inTx) {
        FieldSet fields = QueryCompiler::QueryFields(*cls_, where_, {}, field);
        d.PrepareQuery(fields, where_);
    }
    const FieldInfo& f = cls_->Fields()[field];
    if (f.IsLinkOrList()) throw StoreError("Max applies to values, not to links");
    std::vector<Value> params;
    std::string text = "SELECT MAX(t0." + Quote(f.name) + ") FROM " + d.sql.at(cls_).table + " AS t0"
        + QueryCompiler(d).WhereSql(*cls_, where_, params);
    auto st = d.Stmt(text);
    for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
    if (sqlite3_step(st) != SQLITE_ROW) d.Fail("A maximum of " + cls_->Name() + " failed");
    switch (sqlite3_column_type(st, 0)) {
    case SQLITE_INTEGER: return Value(std::int64_t(sqlite3_column_int64(st, 0)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(st, 0));
    case SQLITE_TEXT:
        return Value(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0)));
    // MAX over no rows, or over nulls alone, still gives one row holding null; Query::Max reports
    // the empty Value as none.
    default: return Value();
    }
}

std::size_t QueryBase::Remove() const
{
    DatabaseImpl& d = *db_->d;
    d.RequireWrite("Remove");
    FieldSet fields = QueryCompiler::QueryFields(*cls_, where_, {});
    d.PrepareQuery(fields, where_);
    std::vector<Value> params;
    d.Exec("CREATE TEMP TABLE IF NOT EXISTS \"__rm\" (\"id\" INTEGER PRIMARY KEY)");
    d.Exec("DELETE FROM temp.\"__rm\"");
    {
        // The whole match is staged before anything is removed, so a condition that looks through
        // links or lists is not evaluated on half-removed data.
        std::string text = "INSERT INTO temp.\"__rm\" (\"id\") SELECT t0.\"_id\" FROM " + d.sql.at(cls_).table
            + " AS t0" + QueryCompiler(d).WhereSql(*cls_, where_, params);
        auto st = d.Stmt(text);
        for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
        d.StepDone(st, "Cannot remove records");
    }
    return d.RemoveStaged(*cls_);
}

} // namespace Store
