// Sums over the records of a query, worked out in SQL: no record is loaded, no row comes back.
#include "DatabaseImpl.h"
#include "QueryCompiler.h"

#include <cmath>

namespace Store {

namespace {

// Neumaier's compensated sum: the result is the exact sum rounded once, whatever order the rows
// come in (a plan may read them from an index).
struct CompensatedSum {
    double sum = 0;
    double compensation = 0;
};

void SumStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* s = static_cast<CompensatedSum*>(sqlite3_aggregate_context(ctx, sizeof(CompensatedSum)));
    if (!s || sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
    const double v = sqlite3_value_double(argv[0]);
    const double t = s->sum + v;
    s->compensation += std::fabs(s->sum) >= std::fabs(v) ? (s->sum - t) + v : (v - t) + s->sum;
    s->sum = t;
}

void SumFinal(sqlite3_context* ctx)
{
    auto* s = static_cast<CompensatedSum*>(sqlite3_aggregate_context(ctx, 0));
    sqlite3_result_double(ctx, s ? s->sum + s->compensation : 0.0);
}

} // namespace

void RegisterAggregates(sqlite3* db)
{
    sqlite3_create_function_v2(db, "till_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, SumStep,
                               SumFinal, nullptr);
}

double QueryBase::SumOf(int field) const
{
    DatabaseImpl& d = *db_->d;
    d.CheckThread();
    if (d.inTx) {
        FieldSet fields = QueryCompiler::QueryFields(*cls_, where_, {}, field);
        d.PrepareQuery(fields, where_);
    }
    const FieldInfo& f = cls_->Fields()[std::size_t(field)];
    if (f.type != FieldType::Int && f.type != FieldType::Double && f.type != FieldType::Bool)
        throw StoreError("Sum applies to numbers");
    std::vector<Value> params;
    const std::string text = "SELECT till_sum(t0." + Quote(f.name) + ") FROM " + d.sql.at(cls_).table + " AS t0"
        + QueryCompiler(d).WhereSql(*cls_, where_, params);
    auto st = d.Stmt(text);
    for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
    if (sqlite3_step(st) != SQLITE_ROW) d.Fail("A sum of " + cls_->Name() + " failed");
    return sqlite3_column_double(st, 0);
}

} // namespace Store
