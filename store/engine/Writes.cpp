// Writing records to their rows: binding a row, its lists, storing (Add, AddOrUpdate) and
// removing records.
#include "WriteBack.h"

#include <QStringEncoder>

#include <algorithm>

namespace Store {

// Turns records into rows and back out of the store. Store first saves the records a record links
// to, then updates or inserts its own row and lists, with every text bound through one shared
// buffer. RemoveStaged deletes the rows staged in a temporary table together with what points at
// them, and ForgetRows then brings the live records in line. Storing, updating and removing all
// need an open write transaction. Snapshots are changed along with the rows, so that a later flush
// does not take these writes for new changes.
void WriteBack::BindRow(sqlite3_stmt* st, const ClassInfo& c, const Object& o, bool skipKey)
{
    // Texts are bound as UTF-8 from one buffer: SQLite neither converts nor copies them.
    bindText.clear();
    bindTextParams.clear();
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const auto append = [&](int index, const QString& text) {
        const std::size_t at = bindText.size();
        // The required space is an upper bound, so the buffer is cut back to the bytes really
        // written.
        bindText.resize(at + std::size_t(utf8.requiredSpace(text.size())));
        char* end = utf8.appendToBuffer(bindText.data() + at, text);
        bindText.resize(std::size_t(end - bindText.data()));
        bindTextParams.push_back({index, at, bindText.size() - at});
        return at;
    };
    // Parameters count from 1 in field order, and a DateTime or a Search text takes two. A plain
    // text key, a Search text and a DateTime get 1, 2-3 and 4-5; with skipKey the last two get 1-2
    // and 3-4. The statement must list its columns in the same order.
    int index = 1;
    for (const auto& f : c.Fields()) {
        if (f.type == FieldType::List || (skipKey && f.key)) continue;
        if (f.type != FieldType::Text) {
            f.access->Bind(st, index++, o);
            if (f.type == FieldType::DateTime) Bind(st, index++, f.access->Offset(o));
            continue;
        }
        const Value v = f.access->Get(o);
        const QString* text = std::get_if<QString>(&v);
        const bool folded = f.flags & Search;
        if (!text) {
            // Both places are used up even without a text, or the fields after it would be bound
            // to the wrong columns.
            sqlite3_bind_null(st, index++);
            if (folded) sqlite3_bind_null(st, index++);
            continue;
        }
        const std::size_t at = append(index++, *text);
        if (!folded) continue;
        // The folded copy: ASCII letters lowered in place of a full case folding when there is
        // nothing else.
        const std::size_t size = bindText.size() - at;
        // In UTF-8 each byte of a non-ASCII character is 0x80 or above, so one such byte is enough
        // to need Fold: "Tea 5" is lowered here to "tea 5", "Café" goes through Fold.
        bool ascii = true;
        for (std::size_t i = at; i < at + size && ascii; ++i) ascii = static_cast<unsigned char>(bindText[i]) < 0x80;
        if (ascii) {
            const std::size_t copy = bindText.size();
            bindText.append(bindText, at, size);
            for (std::size_t i = copy; i < bindText.size(); ++i)
                if (bindText[i] >= 'A' && bindText[i] <= 'Z') bindText[i] = char(bindText[i] + ('a' - 'A'));
            bindTextParams.push_back({index++, copy, size});
        } else {
            append(index++, Fold(*text));
        }
    }
    // Bound only now, from offsets, because each append may move the buffer. SQLite keeps the
    // pointers, so bindText must not change before the statement is stepped.
    for (const auto& p : bindTextParams)
        sqlite3_bind_text(st, p.index, bindText.data() + p.offset, int(p.size), SQLITE_STATIC);
}

// Writes one entry per link: owner row, position from 0, target row. With `replace` the old
// entries go first, even when the list is now empty; `onlyFields` holds indexes into Fields(), and
// null means every list.
void WriteBack::WriteLists(const ClassInfo& c, const Object& o, bool replace, const std::vector<int>* onlyFields)
{
    const auto& s = sql.at(&c);
    for (std::size_t i = 0; i < c.Fields().size(); ++i) {
        const auto& f = c.Fields()[i];
        if (f.type != FieldType::List) continue;
        if (onlyFields && std::find(onlyFields->begin(), onlyFields->end(), int(i)) == onlyFields->end()) continue;
        if (replace) {
            auto del = ClassStmt(s.listDelete[i]);
            sqlite3_bind_int64(del, 1, o.rowid_);
            StepDone(del, "Cannot write a list");
        }
        Object& mo = const_cast<Object&>(o);
        std::size_t n = f.access->LinkCount(o);
        if (n == 0) continue;
        auto ins = ClassStmt(s.listInsert[i]);
        sqlite3_bind_int64(ins, 1, o.rowid_);
        for (std::size_t p = 0; p < n; ++p) {
            sqlite3_bind_int64(ins, 2, std::int64_t(p));
            sqlite3_bind_int64(ins, 3, Internals::Row(*f.access->LinkAt(mo, p)));
            StepDone(ins, "Cannot write a list");
            // A reset keeps the bindings, so the owner is bound just once.
            sqlite3_reset(ins);
        }
    }
}

// `changedFields` narrows the lists only; the columns are all written. The key is among them only
// while migrating.
void WriteBack::UpdateRow(const ClassInfo& c, const Object& o, const std::vector<int>* changedFields)
{
    TILL_ASSERT(inTx, "rows are written inside a write transaction of the handle");
    const auto& s = sql.at(&c);
    const std::string& text = migrating ? s.updateWithKey : s.update;
    if (!text.empty()) {
        auto st = ClassStmt(text);
        BindRow(st, c, o, !migrating);
        // The row id is the statement's last parameter, so its number follows from the count
        // however many columns come before it.
        sqlite3_bind_int64(st, sqlite3_bind_parameter_count(st), o.rowid_);
        StepDone(st, "Cannot write a record");
    }
    WriteLists(c, o, true, changedFields);
}

// Calls Store for each linked record that is loaded but not yet managed, and Store calls back
// here, so a chain of new records is stored from its far end.
void WriteBack::StoreTargets(const ClassInfo& c, Object& o, bool update)
{
    for (const auto& f : c.Fields()) {
        if (!f.IsLinkOrList()) continue;
        std::size_t n = f.access->LinkCount(o);
        for (std::size_t i = 0; i < n; ++i) {
            LinkBase* l = f.access->LinkAt(o, i);
            const auto& target = Internals::LoadedShared(*l);
            if (!target || target->IsManaged()) {
                if (target && target->db_ != self)
                    throw StoreError(c.Name() + "." + f.name + " links to a record of another database handle");
                continue;
            }
            if (target->removed_) throw StoreError(c.Name() + "." + f.name + " links to a removed record");
            auto stored = Store(f.Target(), target, update);
            // Store may answer with another object: if a live record already has the target's key,
            // its values are updated and the link moves to it.
            if (stored != target) Internals::SetLink(*l, stored);
        }
    }
}

WriteBack::StoringMark::StoringMark(WriteBack& d, const ClassInfo& c, const Object& o) : storing(d.storing), record(&o)
{
    if (o.db_ && !o.removed_) throw StoreError(d.Describe(c, o) + " belongs to another database handle");
    if (o.removed_) throw StoreError(d.Describe(c, o) + " was removed and cannot be stored again; store a copy");
    // When this throws, the destructor does not run, so the entry made by the outer mark stays
    // until that mark ends.
    if (!storing.insert(&o).second)
        throw StoreError(d.Describe(c, o) + " links back to itself through unstored records");
}

WriteBack::StoringMark::~StoringMark()
{
    storing.erase(record);
}

// The values of a record written over the live record of the same key.
void WriteBack::StoreInto(const ClassInfo& c, const Object& from, Object& live)
{
    c.CopyFields(from, live);
    UpdateRow(c, live);
    live.snapshot_ = c.Clone(live);
}

// Returns the live record of the row, which need not be `o`: callers must go on with the result.
std::shared_ptr<Object> WriteBack::Store(const ClassInfo& c, const std::shared_ptr<Object>& o, bool update)
{
    TILL_ASSERT(inTx, "rows are written inside a write transaction of the handle");
    if (!o) throw StoreError("A null " + c.Name() + " cannot be stored");
    if (!c.IsInstance(*o)) throw StoreError("The record given is not a " + c.Name());
    // A record already live here is written at once only with `update`; otherwise its changes wait
    // for a flush.
    if (o->db_ == self && !o->removed_) {
        if (update) {
            StoreTargets(c, *o, update);
            UpdateRow(c, *o);
            o->snapshot_ = c.Clone(*o);
        }
        return o;
    }
    const StoringMark mark(*this, c, *o);

    const FieldInfo* k = c.Key();
    if (!k && update) throw StoreError(c.Name() + " has no key: add its records, they cannot be added or updated");
    // Targets come first because the row and its list entries hold their row ids.
    StoreTargets(c, *o, update);
    // Zero means no row has this key. A class without a key keeps the zero and is inserted.
    std::int64_t existing = 0;
    if (k) {
        Value key = k->access->Get(*o);
        existing = RowOfKey(c, std::holds_alternative<QString>(key) ? std::get<QString>(key) : QString());
        if (existing && !update) throw StoreError(Describe(c, *o) + " is already stored");
    }
    if (existing) {
        if (auto liveObject = LiveObject(c, existing); liveObject && liveObject != o) {
            StoreInto(c, *o, *liveObject);
            return liveObject;
        }
        o->rowid_ = existing;
        UpdateRow(c, *o);
        Manage(c, o, existing);
        return o;
    }
    {
        auto st = ClassStmt(sql.at(&c).insert);
        BindRow(st, c, *o);
        StepDone(st, "Cannot add a record");
    }
    // Read before WriteLists, whose own inserts can change the last row id.
    std::int64_t row = sqlite3_last_insert_rowid(db);
    o->rowid_ = row;
    WriteLists(c, *o, false);
    Manage(c, o, row);
    // Only an inserted record is noted as added; one that took over an existing row is not.
    txAdded.push_back(o);
    return o;
}

// Removes the rows listed in temp.__rm, with their list entries and the links to them.
std::size_t WriteBack::RemoveStaged(const ClassInfo& c)
{
    TILL_ASSERT(inTx, "rows are written inside a write transaction of the handle");
    const std::string ids = "(SELECT \"id\" FROM temp.\"__rm\")";
    const auto& s = sql.at(&c);
    std::unordered_set<std::int64_t> rows;
    {
        auto st = Stmt("SELECT \"id\" FROM temp.\"__rm\"");
        while (sqlite3_step(st) == SQLITE_ROW) rows.insert(sqlite3_column_int64(st, 0));
    }
    if (rows.empty()) return 0;
    // A removed record keeps the lists it had: those still in the store are read first.
    if (s.hasLists) {
        auto& map = live[&c];
        const auto& fields = c.Fields();
        for (auto row : rows) {
            auto it = map.find(row);
            const auto o = it == map.end() ? nullptr : it->second.lock();
            if (!o) continue;
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].type == FieldType::List && fields[i].access->ListPending(*o)) LoadStoredList(c, *o, int(i));
        }
    }
    // Each statement reads the staged ids anew, so temp.__rm must stay as it is until the last one
    // has run.
    Exec("DELETE FROM " + s.table + " WHERE \"_id\" IN " + ids);
    for (const auto& f : c.Fields())
        if (f.type == FieldType::List) Exec("DELETE FROM " + ListTable(c, f) + " WHERE \"owner\" IN " + ids);
    for (const auto& [owner, index] : incoming[&c]) {
        const FieldInfo& f = owner->Fields()[index];
        if (f.type == FieldType::List) Exec("DELETE FROM " + ListTable(*owner, f) + " WHERE \"target\" IN " + ids);
        else
            Exec("UPDATE " + sql.at(owner).table + " SET " + Quote(f.name) + " = NULL WHERE " + Quote(f.name) + " IN "
                 + ids);
    }
    ForgetRows(c, rows);
    // Counts the distinct staged ids, whether or not each had a row.
    return rows.size();
}

void WriteBack::ForgetRows(const ClassInfo& c, const std::unordered_set<std::int64_t>& rows)
{
    auto& map = live[&c];
    std::vector<std::shared_ptr<Object>> gone;
    // Walks the smaller side: with 10 live records and 5000 removed rows, 10 steps instead of
    // 5000.
    if (map.size() < rows.size()) {
        for (auto& [row, weak] : map)
            if (rows.count(row))
                if (auto o = weak.lock()) gone.push_back(o);
    } else {
        for (auto row : rows) {
            auto it = map.find(row);
            if (it != map.end())
                if (auto o = it->second.lock()) gone.push_back(o);
        }
    }
    // Erased in a second pass, since the first may be iterating over the map. The removed mark
    // must be set before the links are searched below, where it decides what is a hit.
    for (auto& o : gone) {
        map.erase(o->rowid_);
        o->removed_ = true;
        txRemoved.push_back(o);
    }
    // Live records that link to the removed ones lose the links, in memory and in their
    // snapshot, as the rows did.
    for (const auto& [owner, index] : incoming[&c]) {
        const FieldInfo& f = owner->Fields()[index];
        for (auto& [row, weak] : live[owner]) {
            auto o = weak.lock();
            // A list still in the store loses them with the rows.
            if (!o || f.access->ListPending(*o)) continue;
            for (Object* target : {o.get(), o->snapshot_.get()}) {
                if (!target) continue;
                // Backwards, because an erase shifts the later entries: with rows 4, 7, 7, 9 and 7
                // removed, indexes 2 and 1 go and 4, 9 remain. Going forwards would step over the
                // second 7.
                for (std::size_t i = f.access->LinkCount(*target); i-- > 0;) {
                    LinkBase* l = f.access->LinkAt(*target, i);
                    Object* loaded = Internals::Loaded(*l);
                    // A loaded link is judged by its record, so an equal row number in another
                    // handle is no hit; an unloaded one has only its row number to compare.
                    bool hit = loaded ? (loaded->removed_ && loaded->db_ == self && rows.count(loaded->rowid_))
                                      : rows.count(Internals::Row(*l)) > 0;
                    if (!hit) continue;
                    if (f.type == FieldType::List) f.access->ListErase(*target, i);
                    else Internals::SetLink(*l, nullptr);
                }
            }
        }
    }
}

} // namespace Store
