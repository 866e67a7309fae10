// Reading the rows of a query as links and a few stored values, without loading the records.
#include "DatabaseImpl.h"
#include "QueryCompiler.h"

#include <QFile>

#include <algorithm>
#include <unordered_map>

namespace Store {

namespace {

// Reads the rows of a statement whose first column is the row and the next ones the fields
// (of these types): the list columns stay empty.
int StepRows(sqlite3_stmt* st, const std::vector<FieldType>& types, std::vector<std::int64_t>& rows,
             std::vector<Value>& values)
{
    // A text equal to the one of the previous row shares its string: rows often come in runs.
    std::vector<std::string> previousBytes(types.size());
    // One remembered text per column, null until the column's first text has been read.
    std::vector<QString> previousText(types.size());
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        rows.push_back(sqlite3_column_int64(st, 0));
        for (std::size_t i = 0; i < types.size(); ++i) {
            const int column = int(i) + 1;
            // A NULL still adds an entry: each row adds exactly one value per field, so field i of
            // row r is found at r * types.size() + i.
            if (sqlite3_column_type(st, column) == SQLITE_NULL) {
                values.emplace_back();
                continue;
            }
            switch (types[i]) {
            case FieldType::Text: {
                // The text is asked for before its length, since reading it may convert the column
                // and the length must be that of the converted bytes.
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
                const std::size_t n = std::size_t(sqlite3_column_bytes(st, column));
                // The null test forces the first read: an empty first text would otherwise match
                // the empty previousBytes. A column holding A, A, B is decoded twice, not three
                // times.
                if (previousText[i].isNull() || previousBytes[i].size() != n
                    || previousBytes[i].compare(0, n, p, n) != 0) {
                    previousBytes[i].assign(p, n);
                    Scalar<QString>::Read(st, column, previousText[i]);
                }
                values.emplace_back(previousText[i]);
                break;
            }
            case FieldType::Double: values.emplace_back(sqlite3_column_double(st, column)); break;
            // Whole numbers, booleans, date-times and links come as 64-bit integers. Lists do not
            // get here, as their column is selected as NULL.
            default: values.emplace_back(std::int64_t(sqlite3_column_int64(st, column))); break;
            }
        }
    }
    // Anything but SQLITE_DONE means that the rows collected so far are incomplete; the callers
    // turn it into an error.
    return rc;
}

} // namespace

// Builds the statement and empties and shapes the row set, but runs nothing, so that ReadRows and
// ReadRowsAside can run the same text on different connections.
QueryBase::RowsSql QueryBase::RowsText(const std::vector<int>& fields, RowSetBase& out) const
{
    DatabaseImpl& d = *db_->d;
    const auto& all = cls_->Fields();
    if (d.inTx) {
        // The live records whose conditions, sort keys or read fields changed are saved first.
        FieldSet changed = QueryCompiler::QueryFields(*cls_, where_, order_, -1);
        auto& own = changed[cls_];
        // A changed read field does not alter which rows are found, but without saving it the row
        // would deliver its old value.
        for (int f : fields)
            if (std::find(own.begin(), own.end(), f) == own.end()) own.push_back(f);
        d.PrepareQuery(changed, where_);
    }
    RowsSql q;
    out.listColumn_.assign(fields.size(), -1);
    out.listWidth_ = 0;
    q.text = "SELECT t0.\"_id\"";
    // A list keeps its place as a NULL column, so field i stays in column i + 1. Fields of the
    // types text, list, list, int give listColumn_ -1, 0, 1, -1 and listWidth_ 2.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldInfo& f = all[fields[i]];
        q.types.push_back(f.type);
        if (f.type == FieldType::List) {
            out.listColumn_[i] = int(out.listWidth_++);
            q.text += ", NULL";
        } else {
            q.text += ", t0." + Quote(f.name);
        }
    }
    // Kept apart from the text because ReadRows uses it again, with the same parameters, as the
    // subquery that limits the list rows.
    q.from = " FROM " + d.sql.at(cls_).table + " AS t0" + QueryCompiler(d).WhereSql(*cls_, where_, q.params);
    q.text += q.from + " ORDER BY ";
    for (const auto& [field, ascending] : order_) {
        const FieldInfo& f = all[field];
        if (f.type == FieldType::List) throw StoreError("A query cannot be ordered by a list");
        q.text += "t0." + Quote(f.name) + (ascending ? " ASC, " : " DESC, ");
    }
    // The row comes last, so records with equal sort keys have a fixed order, and it closes the
    // comma left by the loop.
    q.text += "t0.\"_id\"";
    out.db_ = db_;
    out.width_ = fields.size();
    out.rows_.clear();
    out.values_.clear();
    out.lists_.clear();
    return q;
}

void QueryBase::ReadRows(const std::vector<int>& fields, RowSetBase& out) const
{
    DatabaseImpl& d = *db_->d;
    d.CheckThread();
    const auto& all = cls_->Fields();
    const RowsSql q = RowsText(fields, out);
    const std::vector<Value>& params = q.params;
    const std::string& from = q.from;
    int rc;
    {
        auto st = d.Stmt(q.text);
        for (std::size_t i = 0; i < params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, params[i]);
        rc = StepRows(st, q.types, out.rows_, out.values_);
        if (rc != SQLITE_DONE) d.Fail("A query of " + cls_->Name() + " failed", rc);
    }
    if (out.listWidth_ == 0) return;

    // The lists, one pass over each list table in the order of its owners and positions.
    out.lists_.resize(out.rows_.size() * out.listWidth_);
    std::unordered_map<std::int64_t, std::size_t> indexOf;
    indexOf.reserve(out.rows_.size());
    // Lists arrive in the order of their owners, not of the query, so each owner's place in the
    // result is looked up here.
    for (std::size_t i = 0; i < out.rows_.size(); ++i) indexOf.emplace(out.rows_[i], i);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int k = out.listColumn_[i];
        if (k < 0) continue;
        std::string lists = "SELECT l.\"owner\", l.\"target\" FROM " + ListTable(*cls_, all[fields[i]]) + " AS l";
        // Without conditions each row of the class is in the result, and the whole list table can
        // be read without the subquery.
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
                // The lists of a row lie side by side: with two lists per row, list 1 of row 3 is
                // entry 3 * 2 + 1 = 7. List rows whose owner is not in the result are passed over.
                targets = at == indexOf.end() ? nullptr : &out.lists_[at->second * out.listWidth_ + std::size_t(k)];
                if (!targets) continue;
            }
            targets->push_back(sqlite3_column_int64(st, 1));
        }
        if (rc != SQLITE_DONE) d.Fail("A query of " + cls_->Name() + " failed", rc);
    }
}

// Prepares the query on the handle and returns a function that runs it on a read-only connection
// of its own. That function works from the captured text, parameters, path and shape.
std::function<void(RowSetBase&)> QueryBase::ReadRowsAside(const std::vector<int>& fields) const
{
    DatabaseImpl& d = *db_->d;
    d.CheckThread();
    if (!d.inTx) throw StoreError("Rows read aside need a write transaction of the handle");
    for (int f : fields)
        if (cls_->Fields()[std::size_t(f)].type == FieldType::List)
            throw StoreError("Rows read aside hold no list");
    auto shape = std::make_shared<RowSetBase>();
    // This can save live records, so the test for written changes has to come after it.
    RowsSql q = RowsText(fields, *shape);
    // Saving the live records above may have written: the other connection would not see it.
    if (sqlite3_total_changes64(d.db) != d.changesAtBegin)
        throw StoreError("Rows read aside need a write transaction that has written nothing yet");
    const QByteArray path = QFile::encodeName(d.config.path);
    const std::string name = cls_->Name().toStdString();
    return [shape, q = std::move(q), path, name](RowSetBase& out) {
        static_cast<RowSetBase&>(out) = *shape;
        sqlite3* db = nullptr;
        const auto fail = [&](int rc) {
            // The message is copied before the close, because its text belongs to the connection.
            // A failed open can still leave a connection to close, or none at all, and then the
            // text comes from the code.
            const std::string message = "A query of " + name + " read aside failed: "
                + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
            sqlite3_close(db);
            throw StoreError(QString::fromStdString(message));
        };
        int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        // SQL functions belong to one connection, so a condition that uses the store's own would
        // not compile here without this.
        RegisterFunctions(db);
        sqlite3_exec(db, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, q.text.c_str(), int(q.text.size()), &st, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        for (std::size_t i = 0; i < q.params.size(); ++i) DatabaseImpl::Bind(st, int(i) + 1, q.params[i]);
        rc = StepRows(st, q.types, out.rows_, out.values_);
        // Finalized before the result is looked at: a connection with an open statement refuses to
        // close.
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) fail(rc);
        sqlite3_close(db);
    };
}

} // namespace Store
