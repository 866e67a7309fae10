// The trigram index of a class's FullText fields: an SQLite FTS5 table over the folded copies
// of those fields, reading its texts from the class's own table (external content), kept in
// step by triggers so that every write, rollback and migration keeps it right. Queries use it
// only to pre-select rows: the exact GLOB tests stay, so results never depend on it.

#include "DatabaseImpl.h"

namespace Store {

namespace {

const QString kPrefix = QStringLiteral("__fts:");
// The tables FTS5 keeps for an external-content index without column sizes.
const char* const kShadowSuffixes[] = {"_data", "_idx", "_config"};

// A text as an SQL string literal.
std::string Literal(const QString& text)
{
    QString q = text;
    q.replace(u'\'', QStringLiteral("''"));
    return ("'" + q + "'").toStdString();
}

// A text as a string of an FTS5 query: in double quotes, inner quotes doubled.
QString FtsString(const QString& text)
{
    QString q = text;
    q.replace(u'"', QStringLiteral("\"\""));
    return "\"" + q + "\"";
}

// Characters as SQLite counts them (code points of the UTF-8 form).
int CodePoints(const QByteArray& utf8)
{
    int n = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::map<QString, QString> SchemaEntries(DatabaseImpl& d, const char* type)
{
    std::map<QString, QString> out;
    auto st = d.Stmt("SELECT name, sql FROM sqlite_master WHERE type = ? AND substr(name, 1, 6) = '__fts:'");
    sqlite3_bind_text(st, 1, type, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const char* sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        out[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))] = sql ? QString::fromUtf8(sql) : QString();
    }
    return out;
}

bool IsVirtual(const QString& sql) { return sql.startsWith(QStringLiteral("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive); }

} // namespace

bool IsFullTextTable(const QString& table) { return table.startsWith(kPrefix); }

void PrepareFullText(const ClassInfo& c, ClassSql& s)
{
    const auto& fields = c.Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldInfo& f = fields[i];
        if (!(f.flags & FullText)) continue;
        if (f.type != FieldType::Text || !(f.flags & Search))
            throw StoreError(c.Name() + "." + f.name + ": a FullText field must be a text flagged Search");
        s.fullTextFields.push_back(int(i));
    }
    if (s.fullTextFields.empty()) return;
    s.fullTextName = kPrefix + c.Name();
    s.fullText = Quote(s.fullTextName);
    std::string columns, newValues, oldValues, changed;
    for (int i : s.fullTextFields) {
        std::string col = Quote(FoldedColumn(fields[i]));
        columns += ", " + col;
        newValues += ", new." + col;
        oldValues += ", old." + col;
        changed += (changed.empty() ? "" : " OR ") + ("old." + col + " IS NOT new." + col);
    }
    // Our folding (QString::toCaseFolded) is done before: the index compares exactly.
    s.fullTextCreate = "CREATE VIRTUAL TABLE " + s.fullText + " USING fts5(" + columns.substr(2) + ", content=" + Literal(c.Name())
        + ", content_rowid='_id', tokenize='trigram case_sensitive 1', columnsize=0)";
    const std::string insert = "INSERT INTO " + s.fullText + " (rowid" + columns + ") VALUES (new.\"_id\"" + newValues + ");";
    const std::string remove = "INSERT INTO " + s.fullText + " (" + s.fullText + ", rowid" + columns + ") VALUES ('delete', old.\"_id\""
        + oldValues + ");";
    std::string updateOf;
    for (int i : s.fullTextFields) updateOf += (updateOf.empty() ? "" : ", ") + Quote(FoldedColumn(fields[i]));
    auto trigger = [&](const char* what, const std::string& event, const std::string& body) {
        const QString name = s.fullTextName + ":" + what;
        s.fullTextTriggers.emplace_back(name, "CREATE TRIGGER " + Quote(name) + " " + event + " BEGIN " + body + " END");
    };
    const std::string table = Quote(c.Name());
    trigger("insert", "AFTER INSERT ON " + table, insert);
    trigger("delete", "AFTER DELETE ON " + table, remove);
    // Every update of a record sets all its columns: the index changes only when a text did.
    trigger("update", "AFTER UPDATE OF " + updateOf + " ON " + table + " WHEN " + changed, remove + " " + insert);
}

void DatabaseImpl::CreateFullText(const ClassInfo& c, bool fill)
{
    const ClassSql& s = sql.at(&c);
    if (s.fullText.empty()) return;
    Exec(s.fullTextCreate);
    if (fill) Exec("INSERT INTO " + s.fullText + " (" + s.fullText + ") VALUES ('rebuild')");
    for (const auto& [name, create] : s.fullTextTriggers) Exec(create);
}

void DatabaseImpl::AddFullTextTables(std::set<QString>& expected) const
{
    for (const ClassInfo* c : config.classes) {
        const ClassSql& s = sql.at(c);
        if (s.fullText.empty()) continue;
        expected.insert(s.fullTextName);
        for (const char* suffix : kShadowSuffixes) expected.insert(s.fullTextName + QString::fromLatin1(suffix));
    }
}

bool DatabaseImpl::FullTextIsCurrent()
{
    std::map<QString, QString> wantTables, wantTriggers;
    for (const ClassInfo* c : config.classes) {
        const ClassSql& s = sql.at(c);
        if (s.fullText.empty()) continue;
        wantTables[s.fullTextName] = QString::fromStdString(s.fullTextCreate);
        for (const auto& [name, create] : s.fullTextTriggers) wantTriggers[name] = QString::fromStdString(create);
    }
    std::map<QString, QString> haveTables;
    for (const auto& [name, create] : SchemaEntries(*this, "table"))
        if (IsVirtual(create)) haveTables[name] = create;
    return haveTables == wantTables && SchemaEntries(*this, "trigger") == wantTriggers;
}

void DatabaseImpl::DropFullTextTriggers()
{
    for (const auto& [name, create] : SchemaEntries(*this, "trigger")) Exec("DROP TRIGGER IF EXISTS " + Quote(name));
}

void DatabaseImpl::EvolveFullText(const std::set<const ClassInfo*>& rebuilt)
{
    std::map<QString, const ClassInfo*> wanted;
    for (const ClassInfo* c : config.classes)
        if (!sql.at(c).fullText.empty()) wanted[sql.at(c).fullTextName] = c;
    std::set<const ClassInfo*> current;
    for (const auto& [name, create] : SchemaEntries(*this, "table")) {
        if (!IsVirtual(create)) continue;
        auto w = wanted.find(name);
        // An index that the program no longer declares, declares otherwise, or whose rows were
        // copied into a table made again, is made anew.
        if (w != wanted.end() && create == QString::fromStdString(sql.at(w->second).fullTextCreate) && !rebuilt.count(w->second))
            current.insert(w->second);
        else
            Exec("DROP TABLE " + Quote(name));
    }
    for (const auto& [name, c] : wanted) {
        if (current.count(c)) {
            for (const auto& [trigger, create] : sql.at(c).fullTextTriggers) Exec(create);
        } else {
            CreateFullText(*c, true);
        }
    }
}

std::string DatabaseImpl::FullTextFilter(const ClassInfo& c, const std::vector<int>& fields, const QStringList& runs,
                                         const std::string& alias, std::vector<Value>& params) const
{
    const ClassSql& s = sql.at(&c);
    if (s.fullText.empty()) return {};
    for (int f : fields)
        if (std::find(s.fullTextFields.begin(), s.fullTextFields.end(), f) == s.fullTextFields.end()) return {};
    // Each run of 3 characters or more must occur in one of the fields; shorter runs and runs
    // holding a NUL (which an FTS5 query cannot carry) are left to the exact tests.
    QStringList phrases;
    for (const QString& run : runs) {
        const QByteArray utf8 = run.toUtf8();
        if (CodePoints(utf8) < 3 || utf8.contains('\0')) continue;
        phrases << FtsString(run);
    }
    if (phrases.isEmpty()) return {};
    QStringList columns;
    for (int f : fields) columns << FtsString(FoldedColumn(c.Fields()[f]));
    params.push_back(Value("{" + columns.join(u' ') + "} : (" + phrases.join(QStringLiteral(" AND ")) + ")"));
    return alias + ".\"_id\" IN (SELECT rowid FROM " + s.fullText + " WHERE " + s.fullText + " MATCH ?) AND ";
}

} // namespace Store
