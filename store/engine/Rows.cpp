// Reading the rows of a query as links and a few stored values, without loading the records.
#include "DatabaseImpl.h"
#include "QueryCompiler.h"

#include <algorithm>
#include <unordered_map>

namespace Store {

void QueryBase::ReadRows(const std::vector<int>& fields, RowSetBase& out) const
{
    DatabaseImpl& d = *db_->d;
    d.CheckThread();
    const auto& all = cls_->Fields();
    if (d.inTx) {
        // The live records whose conditions, sort keys or read fields changed are saved first.
        FieldSet changed = QueryCompiler::QueryFields(*cls_, where_, order_, -1);
        auto& own = changed[cls_];
        for (int f : fields)
            if (std::find(own.begin(), own.end(), f) == own.end()) own.push_back(f);
        d.PrepareQuery(changed, where_);
    }
    out.listColumn_.assign(fields.size(), -1);
    out.listWidth_ = 0;
    std::string text = "SELECT t0.\"_id\"";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldInfo& f = all[fields[i]];
        if (f.type == FieldType::List) {
            out.listColumn_[i] = int(out.listWidth_++);
            text += ", NULL";
        } else {
            text += ", t0." + Quote(f.name);
        }
    }
    std::vector<Value> params;
    const std::string from = " FROM " + d.sql.at(cls_).table + " AS t0"
        + QueryCompiler(d).WhereSql(*cls_, where_, params);
    text += from + " ORDER BY ";
    for (const auto& [field, ascending] : order_) {
        const FieldInfo& f = all[field];
        if (f.type == FieldType::List) throw StoreError("A query cannot be ordered by a list");
        text += "t0." + Quote(f.name) + (ascending ? " ASC, " : " DESC, ");
    }
    text += "t0.\"_id\"";

    out.db_ = db_;
    out.width_ = fields.size();
    out.rows_.clear();
    out.values_.clear();
    out.lists_.clear();
    int rc;
    {
        auto st = d.Stmt(text);
        for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
        // A text equal to the one of the previous row shares its string: rows often come in runs.
        std::vector<std::string> previousBytes(fields.size());
        std::vector<QString> previousText(fields.size());
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            out.rows_.push_back(sqlite3_column_int64(st, 0));
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const int column = int(i) + 1;
                if (sqlite3_column_type(st, column) == SQLITE_NULL) {
                    out.values_.emplace_back();
                    continue;
                }
                switch (all[fields[i]].type) {
                case FieldType::Text: {
                    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
                    const std::size_t n = std::size_t(sqlite3_column_bytes(st, column));
                    if (previousText[i].isNull() || previousBytes[i].size() != n
                        || previousBytes[i].compare(0, n, p, n) != 0) {
                        previousBytes[i].assign(p, n);
                        Scalar<QString>::Read(st, column, previousText[i]);
                    }
                    out.values_.emplace_back(previousText[i]);
                    break;
                }
                case FieldType::Double: out.values_.emplace_back(sqlite3_column_double(st, column)); break;
                default: out.values_.emplace_back(std::int64_t(sqlite3_column_int64(st, column))); break;
                }
            }
        }
        if (rc != SQLITE_DONE) d.Fail("A query of " + cls_->Name() + " failed", rc);
    }
    if (out.listWidth_ == 0) return;

    // The lists, one pass over each list table in the order of its owners and positions.
    out.lists_.resize(out.rows_.size() * out.listWidth_);
    std::unordered_map<std::int64_t, std::size_t> indexOf;
    indexOf.reserve(out.rows_.size());
    for (std::size_t i = 0; i < out.rows_.size(); ++i) indexOf.emplace(out.rows_[i], i);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int k = out.listColumn_[i];
        if (k < 0) continue;
        std::string lists = "SELECT l.\"owner\", l.\"target\" FROM " + ListTable(*cls_, all[fields[i]]) + " AS l";
        if (!where_.empty()) lists += " WHERE l.\"owner\" IN (SELECT t0.\"_id\"" + from + ")";
        lists += " ORDER BY l.\"owner\", l.\"pos\"";
        auto st = d.Stmt(lists);
        for (std::size_t p = 0; p < params.size(); ++p) DatabaseImpl::Bind(st, int(p) + 1, params[p]);
        std::int64_t owner = 0;
        std::vector<std::int64_t>* targets = nullptr;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const std::int64_t o = sqlite3_column_int64(st, 0);
            if (!targets || o != owner) {
                owner = o;
                const auto at = indexOf.find(o);
                targets = at == indexOf.end() ? nullptr : &out.lists_[at->second * out.listWidth_ + std::size_t(k)];
                if (!targets) continue;
            }
            targets->push_back(sqlite3_column_int64(st, 1));
        }
        if (rc != SQLITE_DONE) d.Fail("A query of " + cls_->Name() + " failed", rc);
    }
}

} // namespace Store
