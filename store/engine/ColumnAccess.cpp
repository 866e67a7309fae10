// The SQLite side of the typed member access (FieldAccess.h): binding a member to a statement's
// parameter and reading it from a column.
#include "Record.h"

#include <sqlite3.h>

namespace Store {

void Scalar<QString>::Bind(sqlite3_stmt* st, int i, const QString& v)
{
    if (v.isNull()) {
        sqlite3_bind_null(st, i);
        return;
    }
    // The member outlives the statement's step: SQLite reads the text in place.
    sqlite3_bind_text16(st, i, v.utf16(), int(v.size() * 2), SQLITE_STATIC);
}

void Scalar<QString>::Read(sqlite3_stmt* st, int c, QString& v)
{
    if (sqlite3_column_type(st, c) == SQLITE_NULL) {
        v = QString();
        return;
    }
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    int n = sqlite3_column_bytes(st, c);
    v = n == 0 ? QStringLiteral("") : QString::fromUtf8(p, n);
}

void Scalar<int>::Bind(sqlite3_stmt* st, int i, int v)
{
    sqlite3_bind_int(st, i, v);
}
void Scalar<int>::Read(sqlite3_stmt* st, int c, int& v)
{
    v = sqlite3_column_int(st, c);
}

void Scalar<double>::Bind(sqlite3_stmt* st, int i, double v)
{
    sqlite3_bind_double(st, i, v);
}
void Scalar<double>::Read(sqlite3_stmt* st, int c, double& v)
{
    v = sqlite3_column_double(st, c);
}

void Scalar<bool>::Bind(sqlite3_stmt* st, int i, bool v)
{
    sqlite3_bind_int(st, i, v ? 1 : 0);
}
void Scalar<bool>::Read(sqlite3_stmt* st, int c, bool& v)
{
    v = sqlite3_column_int(st, c) != 0;
}

void Scalar<QDateTime>::Bind(sqlite3_stmt* st, int i, const QDateTime& v)
{
    if (v.isValid()) sqlite3_bind_int64(st, i, v.toMSecsSinceEpoch());
    else sqlite3_bind_null(st, i);
}

void Scalar<QDateTime>::Read(sqlite3_stmt* st, int c, QDateTime& v)
{
    if (sqlite3_column_type(st, c) == SQLITE_NULL) v = QDateTime();
    else v = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(st, c), Qt::UTC);
}

void Scalar<QDateTime>::ReadOffset(sqlite3_stmt* st, int c, QDateTime& v)
{
    // Null: a UTC value, or one written before offsets were kept.
    if (v.isValid() && sqlite3_column_type(st, c) != SQLITE_NULL)
        v = v.toOffsetFromUtc(int(sqlite3_column_int64(st, c)));
}

namespace Column {

void BindNull(sqlite3_stmt* st, int index)
{
    sqlite3_bind_null(st, index);
}

void BindRow(sqlite3_stmt* st, int index, std::int64_t row)
{
    if (row) sqlite3_bind_int64(st, index, row);
    else sqlite3_bind_null(st, index);
}

bool ReadRow(sqlite3_stmt* st, int column, std::int64_t& row)
{
    if (sqlite3_column_type(st, column) == SQLITE_NULL) return false;
    row = sqlite3_column_int64(st, column);
    return true;
}

} // namespace Column

} // namespace Store
