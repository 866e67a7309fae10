// Read access to the records of the old file during a migration, by class and field name.
#include "DatabaseImpl.h"

namespace Store {

// Gives a migration callback read access to the tables of the old file. Migration::Old looks the
// class up in oldTables and sorts its columns into one OldTable, which the OldClass and the
// records taken from it share. Load fetches just the row numbers, once, at the first Count or At;
// a value is queried by row number and field name when a record is asked for it. Asking for a
// value after the migration is an error.
void OldTable::Load() const
{
    if (loaded) return;
    auto keep = db.lock();
    if (!keep) throw StoreError("The migration of " + className + " is over");
    auto st = impl->Stmt("SELECT \"_id\" FROM " + table + " ORDER BY \"_id\"");
    while (sqlite3_step(st) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(st, 0));
    loaded = true;
}

bool Migration::HasOldClass(const QString& className) const
{
    return db_.d->oldTables.count(className) > 0;
}

OldClass Migration::Old(const QString& className) const
{
    DatabaseImpl& d = *db_.d;
    if (!d.migrating) throw StoreError("The old records can only be read inside the migration callback");
    auto it = d.oldTables.find(className);
    if (it == d.oldTables.end()) throw StoreError("The old file has no class named " + className);
    auto t = std::make_shared<OldTable>();
    // The pointer is raw and the handle weak, so an OldClass kept past the callback does not keep
    // the handle open.
    t->impl = &d;
    t->db = d.weakSelf;
    t->className = className;
    t->table = it->second;
    // A table with _id, Day, Day__offset, Name and Name__folded gives the fields Day and Name;
    // Day__offset is kept apart for DateTime(), and the other two are not offered.
    for (const auto& [name, type] : d.TableColumns(t->table)) {
        if (name.endsWith("__offset")) t->offsetColumns << name;
        else if (name != "_id" && !name.endsWith("__folded")) t->columns << name;
    }
    OldClass c;
    c.table_ = t;
    return c;
}

std::size_t OldClass::Count() const
{
    table_->Load();
    return table_->rows.size();
}

QStringList OldClass::FieldNames() const
{
    return table_->columns;
}

OldRecord OldClass::At(std::size_t index) const
{
    table_->Load();
    if (index >= table_->rows.size())
        throw StoreError(QString("The old class %1 has no record at position %2").arg(table_->className).arg(index));
    OldRecord r;
    r.table_ = table_;
    r.row_ = table_->rows[index];
    return r;
}

QVariant OldRecord::Get(const QString& field) const
{
    // Only names found in the table get into the SQL below; asking for an offset or folded column
    // fails here too.
    if (!table_->columns.contains(field))
        throw StoreError("The old class " + table_->className + " has no field " + field + " (it has "
                         + table_->columns.join(", ") + ")");
    if (!table_->impl->migrating || !table_->db.lock())
        throw StoreError("The migration of " + table_->className + " is over");
    auto st = table_->impl->Stmt("SELECT " + Quote(field) + " FROM " + table_->table + " WHERE \"_id\" = ?");
    sqlite3_bind_int64(st, 1, row_);
    // A row that is gone and a stored null both give an invalid QVariant, which Text() and
    // DateTime() turn into null values and Int() into 0.
    if (sqlite3_step(st) != SQLITE_ROW) return {};
    switch (sqlite3_column_type(st, 0)) {
    case SQLITE_INTEGER: return QVariant::fromValue(qint64(sqlite3_column_int64(st, 0)));
    case SQLITE_FLOAT: return sqlite3_column_double(st, 0);
    case SQLITE_TEXT: {
        int n = sqlite3_column_bytes(st, 0);
        return n == 0 ? QStringLiteral("")
                      : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), n);
    }
    case SQLITE_BLOB:
        return QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
    default: return {};
    }
}

QString OldRecord::Text(const QString& field) const
{
    QVariant v = Get(field);
    if (v.isNull()) return QString();
    QString s = v.toString();
    return s.isNull() ? QStringLiteral("") : s;
}

std::int64_t OldRecord::Int(const QString& field) const
{
    return Get(field).toLongLong();
}
double OldRecord::Double(const QString& field) const
{
    return Get(field).toDouble();
}
bool OldRecord::Bool(const QString& field) const
{
    return Get(field).toLongLong() != 0;
}

QDateTime OldRecord::DateTime(const QString& field) const
{
    QVariant v = Get(field);
    if (v.isNull()) return QDateTime();
    // The instant is stored in milliseconds, the offset in seconds: 0 with an offset of 3600
    // becomes 01:00 on 1 January 1970 at +01:00, still the same instant. Without an offset the
    // result stays in UTC.
    QDateTime dt = QDateTime::fromMSecsSinceEpoch(v.toLongLong(), Qt::UTC);
    const QString offsetColumn = field + "__offset";
    if (!table_->offsetColumns.contains(offsetColumn)) return dt;
    auto st = table_->impl->Stmt("SELECT " + Quote(offsetColumn) + " FROM " + table_->table + " WHERE \"_id\" = ?");
    sqlite3_bind_int64(st, 1, row_);
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        dt = dt.toOffsetFromUtc(int(sqlite3_column_int64(st, 0)));
    return dt;
}

} // namespace Store
