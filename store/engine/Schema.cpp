// The schema of a store file: the SQL texts of the classes, the tables, lists and indexes, and
// their evolution to the program's classes.
#include "Schema.h"

#include <algorithm>

namespace Store {

namespace {

// Evolve moves replaced and removed tables to names with this prefix. RegisterClasses refuses
// class names that start with two underscores, so no class can collide with them.
const char* const kOldPrefix = "__old_";

// These words are part of the file format: TablesAreCurrent and Evolve compare them with the types
// found in the file. With another word here, existing columns of that type would count as retyped,
// and Evolve would not copy their values.
const char* DeclaredType(FieldType t)
{
    switch (t) {
    case FieldType::Text: return "TEXT";
    case FieldType::Int: return "INTEGER";
    case FieldType::Double: return "REAL";
    case FieldType::Bool: return "BOOLEAN";
    case FieldType::DateTime: return "DATETIME";
    case FieldType::Link: return "LINK";
    case FieldType::List: return "";
    }
    return "";
}

} // namespace

QString Fold(const QString& s)
{
    return s.toCaseFolded();
}

// Gives the same bytes as Fold(s).toUtf8() without the detour for plain ASCII: "AbC" is lowered in
// place to "abc". The first byte from 0x80 up drops the half-done work and folds the whole text
// from the original.
QByteArray FoldedUtf8(const QString& s)
{
    QByteArray u = s.toUtf8();
    for (char& c : u) {
        if (static_cast<unsigned char>(c) >= 0x80) return Fold(s).toUtf8();
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    }
    return u;
}

// Makes a name usable as an SQL identifier; a quote inside is doubled, so a"b becomes "a""b".
std::string Quote(const QString& identifier)
{
    QString q = identifier;
    q.replace(u'"', QStringLiteral("\"\""));
    return ("\"" + q + "\"").toStdString();
}

// A list Tags of a class Item lives in the table "Item:Tags". Class names cannot contain a colon,
// so Evolve can split such a name at its first one.
std::string ListTable(const ClassInfo& c, const FieldInfo& f)
{
    return Quote(c.Name() + ":" + f.name);
}
// The column exists only for text fields with the Search flag; it must be written together with
// the text itself, as WriteStoredValue does.
QString FoldedColumn(const FieldInfo& f)
{
    return f.name + "__folded";
}
QString OffsetColumn(const FieldInfo& f)
{
    return f.name + "__offset";
}

// Fills classesByName, incoming and sql from the configured classes without touching the file. The
// methods below take their table names from sql, so this has to run before them.
void Schema::RegisterClasses()
{
    if (config.classes.empty()) throw StoreError("The configuration of " + config.path + " names no record class");
    for (const ClassInfo* c : config.classes) {
        // Names with two leading underscores are kept for the store's own tables, and a colon
        // separates class and list in the name of a list table.
        if (c->Name().isEmpty() || c->Name().startsWith("__") || c->Name().contains(u':'))
            throw StoreError("Invalid record class name '" + c->Name() + "'");
        if (!classesByName.emplace(c->Name(), c).second)
            throw StoreError("The record class " + c->Name() + " is listed twice");
    }
    // A second pass, because a link may point to a class listed later: the names must be complete
    // before the targets are checked.
    for (const ClassInfo* c : config.classes) {
        ClassSql s;
        s.table = Quote(c->Name());
        std::string cols = "\"_id\"";
        std::string insertCols, insertVals, updates, updatesWithKey, upsertSet;
        const auto& fields = c->Fields();
        // Indexed by field like the class's fields; the entries of fields that are not lists stay
        // empty.
        s.listLoad.resize(fields.size());
        s.listDelete.resize(fields.size());
        s.listInsert.resize(fields.size());
        s.listInsertAll.resize(fields.size());
        s.quoted.resize(fields.size());
        s.quotedFolded.resize(fields.size());
        std::string qualified = "t0.\"_id\"";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const auto& f = fields[i];
            s.quoted[i] = Quote(f.name);
            if ((f.flags & Search) && f.type == FieldType::Text) s.quotedFolded[i] = Quote(FoldedColumn(f));
            if (f.IsLinkOrList()) {
                const ClassInfo* t = f.target();
                // The name alone is not enough: another class description under the same name is
                // refused too, since its rows would not be those of this file.
                auto found = classesByName.find(t->Name());
                if (found == classesByName.end() || found->second != t)
                    throw StoreError(c->Name() + "." + f.name + " links to " + t->Name()
                                     + ", which is not a class of this file");
                // Noted under the target, so that from a class one can find the fields that point
                // to it.
                incoming[t].emplace_back(c, int(i));
            }
            if (f.type == FieldType::List) {
                s.hasLists = true;
                std::string lt = ListTable(*c, f);
                s.listLoad[i] = "SELECT \"target\" FROM " + lt + " WHERE \"owner\" = ? ORDER BY \"pos\"";
                s.listDelete[i] = "DELETE FROM " + lt + " WHERE \"owner\" = ?";
                s.listInsert[i] = "INSERT INTO " + lt + " (\"owner\", \"pos\", \"target\") VALUES (?, ?, ?)";
                s.listInsertAll[i] = "INSERT INTO " + lt
                    + " (\"owner\", \"pos\", \"target\") SELECT ?, \"key\", \"value\" FROM json_each(?)";
                // A list has no column in the class's table, so the column texts below leave it
                // out.
                continue;
            }
            std::string q = Quote(f.name);
            cols += ", " + q;
            qualified += ", t0." + q;
            s.columnFields.push_back(int(i));
            // Extends the insert and update texts in step, so one order of parameters serves them:
            // the value, then its folded text or its offset. A text Name with Search and a
            // date-time At give Name, Name__folded, At, At__offset. Code that binds these
            // statements depends on this order.
            auto add = [&](const std::string& col) {
                if (!insertCols.empty()) {
                    insertCols += ", ";
                    insertVals += ", ";
                }
                insertCols += col;
                insertVals += "?";
                updatesWithKey += (updatesWithKey.empty() ? "" : ", ") + col + " = ?";
                // A stored key never changes (but in a migration): leaving it out spares the
                // key's index.
                if (!f.key) {
                    updates += (updates.empty() ? "" : ", ") + col + " = ?";
                    upsertSet += (upsertSet.empty() ? "" : ", ") + col + " = excluded." + col;
                }
            };
            add(q);
            if ((f.flags & Search) && f.type == FieldType::Text) add(Quote(FoldedColumn(f)));
            if (f.type == FieldType::DateTime) {
                add(Quote(OffsetColumn(f)));
                s.offsetFields.push_back(int(i));
            }
        }
        // When reading, the offsets come after the columns of all fields, unlike in the insert.
        // With a date-time At and a number No, the select gives _id, At, No, At__offset, while the
        // insert takes At, At__offset, No. Thus the field at place n of columnFields is always
        // column n + 1.
        for (int i : s.offsetFields) {
            cols += ", " + Quote(OffsetColumn(fields[std::size_t(i)]));
            qualified += ", t0." + Quote(OffsetColumn(fields[std::size_t(i)]));
        }
        s.columns = cols;
        s.selectT0 = qualified;
        // A class that has only lists has no columns to name, and SQL allows no empty column list.
        if (insertCols.empty()) s.insert = "INSERT INTO " + s.table + " DEFAULT VALUES";
        else s.insert = "INSERT INTO " + s.table + " (" + insertCols + ") VALUES (" + insertVals + ")";
        // Stays empty when the class has no column besides its key: there is nothing to update
        // then.
        s.update = updates.empty() ? std::string() : "UPDATE " + s.table + " SET " + updates + " WHERE \"_id\" = ?";
        s.updateWithKey = updatesWithKey.empty()
            ? std::string()
            : "UPDATE " + s.table + " SET " + updatesWithKey + " WHERE \"_id\" = ?";
        s.byRow = "SELECT " + cols + " FROM " + s.table + " WHERE \"_id\" = ?";
        s.rowExists = "SELECT 1 FROM " + s.table + " WHERE \"_id\" = ?";
        if (const FieldInfo* k = c->Key()) {
            std::string kq = Quote(k->name);
            s.findKey = "SELECT " + cols + " FROM " + s.table + " WHERE " + kq + " = ?";
            // In SQL "= ?" does not match NULL, so a null key needs its own statement. A unique
            // index lets several nulls in; the lowest row is taken.
            s.findNullKey = "SELECT " + cols + " FROM " + s.table + " WHERE " + kq
                + " IS NULL ORDER BY \"_id\" LIMIT 1";
            s.rowOfKey = "SELECT \"_id\" FROM " + s.table + " WHERE " + kq + " = ?";
            s.rowOfNullKey = "SELECT \"_id\" FROM " + s.table + " WHERE " + kq + " IS NULL ORDER BY \"_id\" LIMIT 1";
            if (k->type != FieldType::Text) throw StoreError(c->Name() + ": the key must be a text");
            // The insert that updates the stored row of its key in place instead (same row, same
            // place in store order).
            if (!upsertSet.empty()) s.upsert = s.insert + " ON CONFLICT (" + kq + ") DO UPDATE SET " + upsertSet;
        }
        // Has to come before the texts are moved into the map, because s is given up there.
        PrepareFullText(*c, s);
        sql.emplace(c, std::move(s));
    }
    TILL_ASSERT(sql.size() == config.classes.size() && classesByName.size() == config.classes.size(),
                "one set of SQL texts per class of the file");
}

// Makes the tables of a new file. The version is not written here; that is left to WriteVersion,
// which needs the meta table made first.
void Schema::CreateAll()
{
    TILL_ASSERT(InSqlTransaction(), "a new file's schema is made inside the opening's write transaction");
    Exec(std::string("CREATE TABLE ") + kMeta + " (\"key\" TEXT PRIMARY KEY, \"value\")");
    for (const ClassInfo* c : config.classes) {
        CreateClass(*c);
        CreateLists(*c);
        CreateIndexes(*c);
        CreateFullText(*c, false);
    }
}

// The one description of a class's columns: CreateClass makes the table from it, and
// TablesAreCurrent and Evolve compare the file with it. A column added here therefore makes
// existing files evolve.
std::vector<std::pair<QString, QString>> Schema::ExpectedColumns(const ClassInfo& c) const
{
    std::vector<std::pair<QString, QString>> cols{{"_id", "INTEGER"}};
    for (const auto& f : c.Fields()) {
        if (f.type == FieldType::List) continue;
        cols.emplace_back(f.name, DeclaredType(f.type));
        if ((f.flags & Search) && f.type == FieldType::Text) cols.emplace_back(FoldedColumn(f), "TEXT");
        if (f.type == FieldType::DateTime) cols.emplace_back(OffsetColumn(f), "INTEGER");
    }
    return cols;
}

std::vector<std::pair<QString, QString>> Schema::TableColumns(const std::string& quotedTable)
{
    std::vector<std::pair<QString, QString>> cols;
    auto st = Stmt("PRAGMA table_info(" + quotedTable + ")");
    while (sqlite3_step(st) == SQLITE_ROW)
        cols.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                          QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))).toUpper());
    return cols;
}

bool Schema::TableExists(const QString& name)
{
    auto st = Stmt("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    Bind(st, 1, Value(name));
    return sqlite3_step(st) == SQLITE_ROW;
}

void Schema::CreateClass(const ClassInfo& c)
{
    // An INTEGER PRIMARY KEY is SQLite's own row number, so links can store it and it stays the
    // same when Evolve copies the rows. Without IF NOT EXISTS, a table still in place is an error
    // instead of being taken over with the wrong columns.
    std::string ddl = "CREATE TABLE " + sql.at(&c).table + " (\"_id\" INTEGER PRIMARY KEY";
    for (const auto& [name, type] : ExpectedColumns(c)) {
        if (name == "_id") continue;
        ddl += ", " + Quote(name) + " " + type.toStdString();
    }
    Exec(ddl + ")");
}

void Schema::CreateLists(const ClassInfo& c)
{
    // Also called for classes that already have their tables: lists new to the class are added,
    // the others keep their rows. The primary key without row ids stores the targets in the order
    // in which listLoad reads them, and the index on the target finds the lists that hold a given
    // record.
    for (const auto& f : c.Fields()) {
        if (f.type != FieldType::List) continue;
        std::string lt = ListTable(c, f);
        Exec(
            "CREATE TABLE IF NOT EXISTS " + lt
            + " (\"owner\" INTEGER NOT NULL, \"pos\" INTEGER NOT NULL, \"target\" INTEGER NOT NULL, PRIMARY KEY (\"owner\", \"pos\")) WITHOUT ROWID");
        Exec("CREATE INDEX IF NOT EXISTS " + Quote(c.Name() + ":" + f.name + "__target") + " ON " + lt
             + " (\"target\")");
    }
}

namespace {

// The name of an index over several fields: the class and the fields, in order.
QString IndexName(const ClassInfo& c, const std::vector<int>& fields)
{
    // Item with No and Name gives "Item__No__Name". An entry with one field gets the same name as
    // the index of an Indexed field, so only one of the two is made.
    QString name = c.Name();
    for (int f : fields) name += "__" + c.Fields()[std::size_t(f)].name;
    return name;
}

} // namespace

// Can be repeated, since an index whose name exists is left alone. That test looks at the name
// only: an index that has to cover other columns under the same name must be dropped first, as
// Evolve does with the key's.
void Schema::CreateIndexes(const ClassInfo& c)
{
    const std::string& t = sql.at(&c).table;
    for (const auto& fields : c.Indexes()) {
        std::string columns;
        for (int f : fields) columns += (columns.empty() ? "" : ", ") + Quote(c.Fields()[std::size_t(f)].name);
        Exec("CREATE INDEX IF NOT EXISTS " + Quote(IndexName(c, fields)) + " ON " + t + " (" + columns + ")");
    }
    // The key's index must be unique, as the ON CONFLICT of the upsert text works only with a
    // unique index on that column. Links get an index even without the Indexed flag.
    for (const auto& f : c.Fields()) {
        if (f.type == FieldType::List) continue;
        if (f.key)
            Exec("CREATE UNIQUE INDEX IF NOT EXISTS " + Quote(c.Name() + "__key") + " ON " + t + " (" + Quote(f.name)
                 + ")");
        else if ((f.flags & Indexed) || f.type == FieldType::Link)
            Exec("CREATE INDEX IF NOT EXISTS " + Quote(c.Name() + "__" + f.name) + " ON " + t + " (" + Quote(f.name)
                 + ")");
    }
}

// Lets a still empty table be filled without keeping these indexes up to date row by row. They
// stay away until CreateIndexes runs again, and IndexesPresent reports OthersMissing meanwhile. A
// table with even one row is left as it is.
void Schema::DropIndexesWhileEmpty(const ClassInfo& c)
{
    const std::string& t = sql.at(&c).table;
    {
        // The statement ends with its block: one still reading the table would make the DROP INDEX
        // below fail.
        auto st = Stmt("SELECT EXISTS (SELECT 1 FROM " + t + ")");
        if (sqlite3_step(st) != SQLITE_ROW) Fail("Cannot read the table of " + c.Name());
        if (sqlite3_column_int(st, 0) != 0) return;
    }
    for (const auto& fields : c.Indexes()) Exec("DROP INDEX IF EXISTS " + Quote(IndexName(c, fields)));
    // The key's index stays, because upserts need it and it keeps duplicate keys out while the
    // table is filled.
    for (const auto& f : c.Fields())
        if (f.type != FieldType::List && !f.key && ((f.flags & Indexed) || f.type == FieldType::Link))
            Exec("DROP INDEX IF EXISTS " + Quote(c.Name() + "__" + f.name));
}

void Schema::CheckKeys(const ClassInfo& c)
{
    const FieldInfo* k = c.Key();
    if (!k) return;
    // GROUP BY puts nulls into one group, so two records with a null key are refused here,
    // although a unique index would accept them. For other duplicates this names the key and the
    // count before the making of the index could fail.
    auto st = Stmt("SELECT " + Quote(k->name) + ", COUNT(*) FROM " + sql.at(&c).table + " GROUP BY " + Quote(k->name)
                   + " HAVING COUNT(*) > 1 LIMIT 1");
    if (sqlite3_step(st) == SQLITE_ROW) {
        QString key = sqlite3_column_type(st, 0) == SQLITE_NULL
            ? QStringLiteral("null")
            : "'" + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "'";
        throw StoreError(QString("%1: the key %2 is held by %3 records after the migration")
                             .arg(c.Name(), key)
                             .arg(sqlite3_column_int64(st, 1)));
    }
}

// Compares tables and columns with the program's classes, changing nothing. Ordinary indexes are
// not looked at here; IndexesPresent does that.
bool Schema::TablesAreCurrent()
{
    std::set<QString> tables;
    {
        auto st = Stmt("SELECT name FROM sqlite_master WHERE type = 'table'");
        while (sqlite3_step(st) == SQLITE_ROW)
            tables.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    }
    std::set<QString> expected{"__store_meta"};
    for (const ClassInfo* c : config.classes) {
        expected.insert(c->Name());
        for (const auto& f : c->Fields())
            if (f.type == FieldType::List) expected.insert(c->Name() + ":" + f.name);
        if (!tables.count(c->Name())) return false;
        auto have = TableColumns(sql.at(c).table);
        auto want = ExpectedColumns(*c);
        // Sorted because the order of the columns does not matter: the statements name their
        // columns.
        std::sort(have.begin(), have.end());
        std::sort(want.begin(), want.end());
        if (have != want) return false;
    }
    AddFullTextTables(expected);
    // A table left from a removed class or list counts as a difference too. Names with sqlite_ are
    // SQLite's own tables.
    for (const QString& t : tables)
        if (!t.startsWith("sqlite_") && !expected.count(t)) return false;
    if (tables.size() < expected.size()) return false;
    return FullTextIsCurrent();
}

// Compares index names only. A missing key index ends the search at once, as it outranks the
// others; a missing index of another kind is noted and the search goes on, since a later class may
// still lack its key index.
Schema::Indexes Schema::IndexesPresent()
{
    std::set<QString> indexes;
    {
        auto st = Stmt("SELECT name FROM sqlite_master WHERE type = 'index'");
        while (sqlite3_step(st) == SQLITE_ROW)
            indexes.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    }
    // A missing key index is made by an evolution, which checks the keys first.
    Indexes state = Indexes::Current;
    for (const ClassInfo* c : config.classes) {
        for (const auto& f : c->Fields()) {
            if (f.type == FieldType::List) continue;
            if (f.key && !indexes.count(c->Name() + "__key")) return Indexes::KeyMissing;
            if (!f.key && ((f.flags & Indexed) || f.type == FieldType::Link)
                && !indexes.count(c->Name() + "__" + f.name))
                state = Indexes::OthersMissing;
        }
        for (const auto& fields : c->Indexes())
            if (!indexes.count(IndexName(*c, fields))) state = Indexes::OthersMissing;
    }
    return state;
}

void Schema::WriteVersion(std::uint64_t v)
{
    // The key column is the primary key of the meta table, so this replaces the stored version
    // instead of adding a second row.
    auto st = Stmt(std::string("INSERT OR REPLACE INTO ") + kMeta
                   + " (\"key\", \"value\") VALUES ('schemaVersion', ?)");
    sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(v));
    StepDone(st, "Cannot write the schema version");
    // Set after the step, so that the version in memory follows the one in the file.
    version = v;
}

// Brings the tables to the program's classes in a fixed order: rebuild changed tables, set aside
// removed ones, run the migration, drop the old tables, then check keys and make indexes.
// Meanwhile oldTables tells under which table name the former data of a class is found. The new
// version is not written here.
void Schema::Evolve(std::uint64_t oldVersion, const std::function<void()>& migrate)
{
    TILL_ASSERT(InSqlTransaction(), "the schema evolves inside the opening's write transaction");
    TILL_ASSERT(oldTables.empty() && !migrating, "one evolution at a time");
    std::set<QString> tables;
    {
        auto st = Stmt("SELECT name FROM sqlite_master WHERE type = 'table'");
        while (sqlite3_step(st) == SQLITE_ROW)
            tables.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    }
    // Tables are only collected here and dropped after the migration, which may still need to read
    // them.
    std::vector<std::string> dropAfter;
    // The triggers of the trigram indexes are made again once the tables are right.
    const auto fullTextTriggers = DropFullTextTriggers();
    std::set<const ClassInfo*> rebuilt;
    // Classes of the program.
    for (const ClassInfo* c : config.classes) {
        const ClassSql& s = sql.at(c);
        // A new class gets no entry in oldTables, as there is no former data.
        if (!tables.count(c->Name())) {
            CreateClass(*c);
            CreateLists(*c);
            rebuilt.insert(c);
            continue;
        }
        auto have = TableColumns(s.table);
        auto want = ExpectedColumns(*c);
        auto sorted = [](auto v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        // One added, removed or retyped column is enough to rebuild the table: rename it, create
        // it anew and copy what still fits.
        if (sorted(have) != sorted(want)) {
            QString oldName = kOldPrefix + c->Name();
            // Indexes follow a renamed table: drop ours first, they are made again below.
            std::vector<std::string> indexes;
            {
                // Indexes without an SQL text are those SQLite made itself, and they cannot be
                // dropped. The names are collected first, so that no drop happens while the list
                // is being read.
                auto st = Stmt(
                    "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
                Bind(st, 1, Value(c->Name()));
                while (sqlite3_step(st) == SQLITE_ROW)
                    indexes.push_back(
                        Quote(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))));
            }
            for (const auto& i : indexes) Exec("DROP INDEX " + i);
            Exec("ALTER TABLE " + s.table + " RENAME TO " + Quote(oldName));
            CreateClass(*c);
            // Both lists grow in step, so each value lands in its own column. The row number is
            // copied as well, since links and list tables refer to records by it.
            std::string into = "\"_id\"", from = "\"_id\"";
            std::map<QString, QString> haveTypes(have.begin(), have.end());
            for (const auto& f : c->Fields()) {
                if (f.type == FieldType::List) continue;
                auto h = haveTypes.find(f.name);
                // A field changed from INTEGER to REAL, for example, is not converted: it is null
                // in the new table, and the old value remains readable in the old table during the
                // migration.
                if (h == haveTypes.end() || h->second != DeclaredType(f.type)) continue; // added or retyped: default
                into += ", " + Quote(f.name);
                from += ", " + Quote(f.name);
                if ((f.flags & Search) && f.type == FieldType::Text) {
                    // Computed from the text, not copied: the old table has no such column if the
                    // field was not searched before.
                    into += ", " + Quote(FoldedColumn(f));
                    from += ", till_fold(" + Quote(f.name) + ")";
                }
                // A file written before offsets were kept has none: its date-times stay UTC.
                if (f.type == FieldType::DateTime && haveTypes.count(OffsetColumn(f))) {
                    into += ", " + Quote(OffsetColumn(f));
                    from += ", " + Quote(OffsetColumn(f));
                }
            }
            Exec("INSERT INTO " + s.table + " (" + into + ") SELECT " + from + " FROM " + Quote(oldName)
                 + " ORDER BY \"_id\"");
            oldTables[c->Name()] = Quote(oldName);
            dropAfter.push_back(Quote(oldName));
            rebuilt.insert(c);
        } else {
            // Nothing was moved, so the former data is in the current table, and the migration
            // finds it under the class name just the same.
            oldTables[c->Name()] = s.table;
        }
        CreateLists(*c);
    }
    // Tables that the program no longer has: removed classes and removed lists.
    for (const QString& t : tables) {
        if (t.startsWith("__") || t.startsWith("sqlite_")) continue; // also the trigram indexes
        int colon = int(t.indexOf(u':'));
        if (colon < 0) {
            if (classesByName.count(t)) continue;
            QString oldName = kOldPrefix + t;
            // A removed class is set aside, not dropped at once, so that the migration can still
            // take over its records.
            Exec("ALTER TABLE " + Quote(t) + " RENAME TO " + Quote(oldName));
            oldTables[t] = Quote(oldName);
            dropAfter.push_back(Quote(oldName));
        } else {
            // "Item:Tags" is split into Item and Tags. The table goes if the class is gone, or if
            // the class has no list of that name any more; until then it keeps its name.
            auto c = classesByName.find(t.left(colon));
            const FieldInfo* f = c == classesByName.end() ? nullptr : c->second->FindField(t.mid(colon + 1));
            if (!f || f->type != FieldType::List) dropAfter.push_back(Quote(t));
        }
    }
    // Before the migration, so that its changes reach the indexes.
    EvolveFullText(rebuilt, fullTextTriggers);
    // A difference in the tables alone does not call the migration: the file's version must also
    // be lower than the program's.
    if (oldVersion < config.schemaVersion && config.migration) {
        migrating = true;
        try {
            migrate();
        } catch (...) {
            // The flag is lowered on failure too, before the exception goes on to the caller.
            migrating = false;
            throw;
        }
        migrating = false;
    }
    // Cleared before the drops, so that no entry names a table that is gone.
    oldTables.clear();
    for (const auto& t : dropAfter) Exec("DROP TABLE IF EXISTS " + t);
    for (const ClassInfo* c : config.classes) {
        // A rebuilt table has had no key index since it was made, so duplicates copied or written
        // by the migration show up here. The check must come before CreateIndexes makes the unique
        // index.
        CheckKeys(*c);
        // The key may have moved to another field: its index is made again.
        Exec("DROP INDEX IF EXISTS " + Quote(c->Name() + "__key"));
        CreateIndexes(*c);
    }
}

} // namespace Store
