// The trigram index of a class's FullText fields: an SQLite FTS5 table over the folded copies
// of those fields that reads its texts from the class's own table (external content). Queries
// use it only to pre-select rows; the exact GLOB tests stay, so results never depend on it.
//
// Triggers on the class's table note every inserted, changed or removed row in a queue (with
// the texts the index holds for it), so that no write path, rollback or migration can miss the
// index. Rows above the index's mark (the highest row id it was last brought up to date with,
// kept in the meta table) are not in the index: the triggers leave them alone, and they are
// added as they stand when the index is next brought up to date. New rows take ids above every
// existing one, so the inserts of a download cost no note each; a row id reused below the mark
// (the last rows removed, then new ones) is noted as before. Without a mark (never the case once
// the file was opened by this code) every row is noted. The queue is worked off in a few statements at each commit and
// before a query of the open transaction that uses the index: writing the index row by row would make FTS5 flush its
// pending data at every statement of a transaction. A commit may leave the queue for a later
// one (the pages of a download before its last: adding a page to a large index costs more than
// its rows' writes); while a class's queue holds rows, queries outside a transaction do without
// its index, so that no query reads a stale one.

#include "Schema.h"

namespace Store {

namespace {

const QString kPrefix = QStringLiteral("__fts:");
// The tables FTS5 keeps for an external-content index without column sizes.
const char* const kShadowSuffixes[] = {"_data", "_idx", "_config"};
// A query asks for so many trigrams of a word at most: enough to narrow it well.
constexpr int kMaxTrigrams = 32;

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

std::map<QString, QString> SchemaEntries(Schema& d, const char* type)
{
    std::map<QString, QString> out;
    auto st = d.Stmt("SELECT name, sql FROM sqlite_master WHERE type = ? AND substr(name, 1, 6) = '__fts:'");
    sqlite3_bind_text(st, 1, type, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const char* sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        out[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))] = sql ? QString::fromUtf8(sql)
                                                                                                : QString();
    }
    return out;
}

bool IsVirtual(const QString& sql)
{
    return sql.startsWith(QStringLiteral("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive);
}

std::int64_t CountOf(Schema& d, const std::string& sql)
{
    auto st = d.Stmt(sql);
    if (sqlite3_step(st) != SQLITE_ROW) d.Fail("Cannot read the text index");
    return sqlite3_column_int64(st, 0);
}

// Runs `sql` with one row id bound: answers its first column when it reads one.
std::int64_t RunWithRow(Schema& d, const std::string& sql, std::int64_t row)
{
    auto st = d.Stmt(sql);
    sqlite3_bind_int64(st, 1, row);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) return sqlite3_column_int64(st, 0);
    if (rc != SQLITE_DONE) d.Fail("Cannot write the text index", rc);
    return 0;
}

void CollectClasses(const CondNode& n, std::set<const ClassInfo*>& out)
{
    if ((n.kind == CondNode::Like || n.kind == CondNode::StartsWith) && n.cls) out.insert(n.cls);
    for (const auto& child : n.children) CollectClasses(*child, out);
}

} // namespace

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
    s.fullTextQueueName = s.fullTextName + ":queue";
    s.fullTextQueue = Quote(s.fullTextQueueName);
    const std::string table = Quote(c.Name());
    std::string columns, typed, newValues, oldValues, changed, rowValues;
    for (int i : s.fullTextFields) {
        const std::string col = Quote(FoldedColumn(fields[i]));
        columns += ", " + col;
        typed += ", " + col + " TEXT";
        oldValues += ", old." + col;
        rowValues += ", t." + col;
        changed += (changed.empty() ? "" : " OR ") + ("old." + col + " IS NOT new." + col);
    }
    // Our folding (QString::toCaseFolded) is done before: the index compares exactly. It keeps
    // no positions (detail=none): a query asks for the trigrams of a text, not for a phrase.
    s.fullTextCreate = "CREATE VIRTUAL TABLE " + s.fullText + " USING fts5(" + columns.substr(2) + ", content="
        + Literal(c.Name()) + ", content_rowid='_id', tokenize='trigram case_sensitive 1', columnsize=0, detail=none)";
    s.fullTextQueueCreate = "CREATE TABLE " + s.fullTextQueue
        + " (\"row\" INTEGER PRIMARY KEY, \"indexed\" INTEGER NOT NULL" + typed + ")";

    // The first change of a row since the index was brought up to date tells what the index
    // holds for it: nothing for a row inserted since, else the texts it had before.
    auto note = [&](const char* row, const char* indexed, const std::string& values) {
        return "INSERT INTO " + s.fullTextQueue + " (\"row\", \"indexed\"" + (values.empty() ? "" : columns)
            + ") SELECT " + row + ", " + indexed + values + " WHERE NOT EXISTS (SELECT 1 FROM " + s.fullTextQueue
            + " WHERE \"row\" = " + row + ");";
    };
    std::string updateOf;
    for (int i : s.fullTextFields) updateOf += (updateOf.empty() ? "" : ", ") + Quote(FoldedColumn(fields[i]));
    const std::string markKey = Literal(s.fullTextName + ":mark");
    const std::string mark = "COALESCE((SELECT \"value\" FROM " + std::string(kMeta) + " WHERE \"key\" = " + markKey
        + "), 9223372036854775807)";
    auto trigger = [&](const char* what, const std::string& event, const std::string& body) {
        const QString name = s.fullTextName + ":" + what;
        s.fullTextTriggers.emplace_back(name,
                                        "CREATE TRIGGER " + Quote(name) + " " + event + " BEGIN " + body + " END");
    };
    trigger("insert", "AFTER INSERT ON " + table + " WHEN new.\"_id\" <= " + mark, note("new.\"_id\"", "0", {}));
    trigger("delete", "AFTER DELETE ON " + table + " WHEN old.\"_id\" <= " + mark, note("old.\"_id\"", "1", oldValues));
    // Every update of a record sets all its columns: only a changed text concerns the index.
    trigger("update",
            "AFTER UPDATE OF " + updateOf + " ON " + table + " WHEN old.\"_id\" <= " + mark + " AND (" + changed + ")",
            note("old.\"_id\"", "1", oldValues));

    s.fullTextQueued = "SELECT COUNT(*) FROM " + s.fullTextQueue;
    s.fullTextPending = "SELECT EXISTS (SELECT 1 FROM " + s.fullTextQueue + ") OR COALESCE((SELECT MAX(\"_id\") FROM "
        + table + "), 0) > " + mark;
    s.fullTextMark = "SELECT " + mark;
    s.fullTextTop = "SELECT COALESCE(MAX(\"_id\"), 0) FROM " + table;
    s.fullTextAbove = "SELECT COUNT(*) FROM " + table + " WHERE \"_id\" > ?";
    s.fullTextAddAbove = "INSERT INTO " + s.fullText + " (rowid" + columns + ") SELECT \"_id\"" + columns + " FROM "
        + table + " WHERE \"_id\" > ?";
    s.fullTextSetMark = "INSERT OR REPLACE INTO " + std::string(kMeta) + " (\"key\", \"value\") VALUES (" + markKey
        + ", ?)";
    s.fullTextRows = "SELECT COUNT(*) FROM " + table;
    s.fullTextRemoveOld = "INSERT INTO " + s.fullText + " (" + s.fullText + ", rowid" + columns
        + ") SELECT 'delete', \"row\"" + columns + " FROM " + s.fullTextQueue + " WHERE \"indexed\"";
    s.fullTextAddNew = "INSERT INTO " + s.fullText + " (rowid" + columns + ") SELECT t.\"_id\"" + rowValues + " FROM "
        + s.fullTextQueue + " AS q JOIN " + table + " AS t ON t.\"_id\" = q.\"row\"";
    s.fullTextRebuild = "INSERT INTO " + s.fullText + " (" + s.fullText + ") VALUES ('rebuild')";
    s.fullTextClear = "DELETE FROM " + s.fullTextQueue;
}

void Schema::CreateFullText(const ClassInfo& c, bool fill)
{
    const ClassSql& s = sql.at(&c);
    if (s.fullText.empty()) return;
    Exec(s.fullTextCreate);
    Exec(s.fullTextQueueCreate);
    if (fill) Exec(s.fullTextRebuild);
    RunWithRow(*this, s.fullTextSetMark, CountOf(*this, s.fullTextTop));
    for (const auto& [name, create] : s.fullTextTriggers) Exec(create);
}

void Schema::RebuildFullText(const ClassInfo& c)
{
    const ClassSql& s = sql.at(&c);
    Exec(s.fullTextRebuild);
    Exec(s.fullTextClear);
    RunWithRow(*this, s.fullTextSetMark, CountOf(*this, s.fullTextTop));
}

void Schema::AddFullTextTables(std::set<QString>& expected) const
{
    for (const ClassInfo* c : config.classes) {
        const ClassSql& s = sql.at(c);
        if (s.fullText.empty()) continue;
        expected.insert(s.fullTextName);
        expected.insert(s.fullTextQueueName);
        for (const char* suffix : kShadowSuffixes) expected.insert(s.fullTextName + QString::fromLatin1(suffix));
    }
}

bool Schema::FullTextIsCurrent()
{
    std::map<QString, QString> wantTables, wantTriggers;
    for (const ClassInfo* c : config.classes) {
        const ClassSql& s = sql.at(c);
        if (s.fullText.empty()) continue;
        wantTables[s.fullTextName] = QString::fromStdString(s.fullTextCreate);
        wantTables[s.fullTextQueueName] = QString::fromStdString(s.fullTextQueueCreate);
        for (const auto& [name, create] : s.fullTextTriggers) wantTriggers[name] = QString::fromStdString(create);
    }
    std::map<QString, QString> haveTables = SchemaEntries(*this, "table");
    for (const ClassInfo* c : config.classes) {
        const ClassSql& s = sql.at(c);
        if (s.fullText.empty()) continue;
        for (const char* suffix : kShadowSuffixes) haveTables.erase(s.fullTextName + QString::fromLatin1(suffix));
    }
    return haveTables == wantTables && SchemaEntries(*this, "trigger") == wantTriggers;
}

std::map<QString, QString> Schema::DropFullTextTriggers()
{
    auto triggers = SchemaEntries(*this, "trigger");
    for (const auto& [name, create] : triggers) Exec("DROP TRIGGER IF EXISTS " + Quote(name));
    return triggers;
}

void Schema::EvolveFullText(const std::set<const ClassInfo*>& rebuilt, const std::map<QString, QString>& triggersBefore)
{
    std::map<QString, const ClassInfo*> wanted;
    for (const ClassInfo* c : config.classes)
        if (!sql.at(c).fullText.empty()) wanted[sql.at(c).fullTextName] = c;
    // An index that the program no longer declares, declares otherwise, or whose rows were
    // copied into a table made again, is dropped (with its tables) and made anew.
    std::set<const ClassInfo*> current;
    const std::map<QString, QString> tablesBefore = SchemaEntries(*this, "table");
    for (const auto& [name, create] : tablesBefore) {
        if (!IsVirtual(create)) continue;
        auto w = wanted.find(name);
        if (w != wanted.end() && create == QString::fromStdString(sql.at(w->second).fullTextCreate)
            && !rebuilt.count(w->second)) {
            current.insert(w->second);
        } else {
            Exec("DROP TABLE " + Quote(name));
            Exec("DELETE FROM " + std::string(kMeta) + " WHERE \"key\" = " + Literal(name + ":mark"));
        }
    }
    // A kept index keeps its queue, which holds what it has still to take in.
    std::set<QString> keep, keptQueues;
    for (const ClassInfo* c : current) {
        const ClassSql& s = sql.at(c);
        keep.insert(s.fullTextName);
        for (const char* suffix : kShadowSuffixes) keep.insert(s.fullTextName + QString::fromLatin1(suffix));
        auto q = tablesBefore.find(s.fullTextQueueName);
        if (q != tablesBefore.end() && q->second == QString::fromStdString(s.fullTextQueueCreate)) {
            keep.insert(s.fullTextQueueName);
            keptQueues.insert(s.fullTextQueueName);
        }
    }
    for (const auto& [name, create] : SchemaEntries(*this, "table"))
        if (!keep.count(name)) Exec("DROP TABLE IF EXISTS " + Quote(name)); // other queues, left-overs
    for (const ClassInfo* c : current) {
        const ClassSql& s = sql.at(c);
        // Without all its triggers or its queue, the index may have missed changes (a program
        // that does not know it, or knows another form of it, wrote the file): it is made again.
        bool intact = keptQueues.count(s.fullTextQueueName) != 0;
        if (!intact) Exec(s.fullTextQueueCreate);
        for (const auto& [name, create] : s.fullTextTriggers) {
            auto t = triggersBefore.find(name);
            intact = intact && t != triggersBefore.end() && t->second == QString::fromStdString(create);
        }
        if (!intact) RebuildFullText(*c);
        for (const auto& [trigger, create] : s.fullTextTriggers) Exec(create);
    }
    for (const auto& [name, c] : wanted)
        if (!current.count(c)) CreateFullText(*c, true);
}

void Schema::SyncFullText(const ClassInfo& c)
{
    const ClassSql& s = sql.at(&c);
    if (s.fullText.empty()) return;
    const std::int64_t queued = CountOf(*this, s.fullTextQueued);
    const std::int64_t mark = CountOf(*this, s.fullTextMark);
    const std::int64_t top = CountOf(*this, s.fullTextTop);
    if (queued == 0 && top <= mark) return;
    const std::int64_t above = top > mark ? RunWithRow(*this, s.fullTextAbove, mark) : 0;
    // Making the whole index again costs about what adding every row costs; working off the
    // queue costs a removal and an addition per changed row.
    if ((queued + above) * 2 >= CountOf(*this, s.fullTextRows)) {
        Exec(s.fullTextRebuild);
    } else {
        Exec(s.fullTextRemoveOld);
        Exec(s.fullTextAddNew);
        if (above > 0) RunWithRow(*this, s.fullTextAddAbove, mark);
    }
    Exec(s.fullTextClear);
    RunWithRow(*this, s.fullTextSetMark, top);
}

void Schema::SyncFullText()
{
    if (fullTextLater) return;
    for (const ClassInfo* c : config.classes) SyncFullText(*c);
}

void Schema::SyncFullTextFor(const std::vector<Cond>& where)
{
    std::set<const ClassInfo*> classes;
    for (const auto& w : where) CollectClasses(w.Node(), classes);
    for (const ClassInfo* c : classes) SyncFullText(*c);
}

bool Schema::FullTextQueued(const ClassInfo& c)
{
    const ClassSql& s = sql.at(&c);
    return !s.fullText.empty() && CountOf(*this, s.fullTextPending) != 0;
}

bool Schema::FullTextQueued()
{
    for (const ClassInfo* c : config.classes) {
        const ClassSql& s = sql.at(c);
        if (!s.fullText.empty() && CountOf(*this, s.fullTextPending) != 0) return true;
    }
    return false;
}

QStringList Schema::FullTextTerms(const ClassInfo& c, const std::vector<int>& fields, const QStringList& runs) const
{
    const ClassSql& s = sql.at(&c);
    if (s.fullText.empty()) return {};
    for (int f : fields)
        if (std::find(s.fullTextFields.begin(), s.fullTextFields.end(), f) == s.fullTextFields.end()) return {};
    // Reading whether the queue is empty changes nothing; the statement is kept by the handle.
    if (const_cast<Schema*>(this)->FullTextQueued(c)) return {};
    // Every trigram of the runs (3 characters or more) must occur in the indexed texts. Shorter
    // runs, and trigrams holding a NUL (which an FTS5 query cannot carry), are left to the exact
    // tests.
    QStringList terms;
    for (const QString& run : runs) {
        const QList<uint> chars = run.toUcs4();
        for (qsizetype i = 0; i + 3 <= chars.size() && terms.size() < kMaxTrigrams; ++i) {
            if (chars[i] == 0 || chars[i + 1] == 0 || chars[i + 2] == 0) continue;
            const QString term = FtsString(
                QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData() + i), 3));
            if (!terms.contains(term)) terms << term;
        }
    }
    return terms;
}

std::string Schema::FullTextIn(const ClassInfo& c, const QStringList& terms, const std::string& alias,
                               std::vector<Value>& params) const
{
    const ClassSql& s = sql.at(&c);
    params.push_back(Value(terms.join(QStringLiteral(" AND "))));
    return alias + ".\"_id\" IN (SELECT rowid FROM " + s.fullText + " WHERE " + s.fullText + " MATCH ?)";
}

} // namespace Store
