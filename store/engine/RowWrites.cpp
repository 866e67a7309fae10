// Changes of stored records by link, written to their rows without loading them.
#include "DatabaseImpl.h"

namespace Store {

namespace {

// Gives the row a link points at, or throws for a link without a row (row 0) or of another handle.
// It looks at the link alone: whether the row is still in the table is found out by the writers
// below.
std::int64_t StoredRow(const Database* self, const ClassInfo& c, const LinkBase& record)
{
    const std::int64_t row = Internals::Row(record);
    if (!row) throw StoreError("A change by link needs a link to a stored " + c.Name());
    if (!Internals::Of(record, self))
        throw StoreError("A change by link needs a stored " + c.Name() + " of this handle");
    return row;
}

} // namespace

// Null tells the caller that no object is involved and the row can be written directly. Otherwise
// the change goes through the returned object: the one the link holds, the one live for the row,
// or one loaded now because the class has a change hook.
std::shared_ptr<Object> Database::LiveForChange(const ClassInfo& c, int field, const LinkBase& record)
{
    d->RequireWrite("A change by link");
    const FieldInfo& f = c.Fields().at(std::size_t(field));
    if (f.key) throw StoreError(c.Name() + ": the key of a stored record cannot change");
    if (const auto& loaded = Internals::LoadedShared(record)) {
        if (loaded->db_ != this || loaded->removed_)
            throw StoreError("A change by link needs a stored " + c.Name() + " of this handle");
        return loaded;
    }
    const std::int64_t row = StoredRow(this, c, record);
    // A live object has to take the change itself, or it would go on showing the old value beside
    // the changed row.
    if (auto live = d->LiveObject(c, row)) return live;
    if (c.ChangeHook()) {
        auto loaded = d->LoadRow(c, row);
        if (!loaded) throw StoreError("A change by link to a " + c.Name() + " that is not stored");
        return loaded;
    }
    return nullptr;
}

void Database::WriteStoredValue(const ClassInfo& c, int field, const LinkBase& record, const Value& value,
                                const Value& offset)
{
    d->RequireWrite("A change by link");
    const FieldInfo& f = c.Fields().at(std::size_t(field));
    const std::int64_t row = StoredRow(this, c, record);
    // A text and a date-time exclude each other, so at most one extra column is written. A
    // searched text binds value 1, folded 2, row 3; a plain number binds value 1, row 2.
    const bool folded = (f.flags & Search) && f.type == FieldType::Text;
    const bool dateTime = f.type == FieldType::DateTime;
    std::string text = "UPDATE " + d->sql.at(&c).table + " SET " + Quote(f.name) + " = ?";
    if (folded) text += ", " + Quote(FoldedColumn(f)) + " = ?";
    if (dateTime) text += ", " + Quote(OffsetColumn(f)) + " = ?";
    text += " WHERE \"_id\" = ?";
    auto st = d->Stmt(text);
    DatabaseImpl::Bind(st, 1, value);
    int index = 2;
    if (dateTime) DatabaseImpl::Bind(st, index++, offset);
    if (folded) {
        if (const auto* s = std::get_if<QString>(&value)) {
            const QByteArray bytes = FoldedUtf8(*s);
            sqlite3_bind_text(st, index++, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(st, index++);
        }
    }
    sqlite3_bind_int64(st, index, row);
    d->StepDone(st, "Cannot write a record");
    // An UPDATE that finds no row succeeds with 0 changes, while writing the same value again
    // still counts as 1.
    if (sqlite3_changes(d->db) != 1) throw StoreError("A change by link to a " + c.Name() + " that is not stored");
}

void Database::WriteStoredList(const ClassInfo& c, int field, const LinkBase& record,
                               const std::vector<const LinkBase*>& links)
{
    d->RequireWrite("A change by link");
    const auto& s = d->sql.at(&c);
    const std::int64_t row = StoredRow(this, c, record);
    {
        // Without this check a vanished owner would pass unnoticed: the delete would find nothing
        // and the inserts would leave list rows without an owner.
        auto st = d->ClassStmt(s.rowExists);
        sqlite3_bind_int64(st, 1, row);
        if (sqlite3_step(st) != SQLITE_ROW)
            throw StoreError("A change by link to a " + c.Name() + " that is not stored");
    }
    // The links are checked before the delete, so a refused one leaves the old list as it was.
    std::vector<std::int64_t> targets;
    targets.reserve(links.size());
    const FieldInfo& f = c.Fields().at(std::size_t(field));
    for (const LinkBase* l : links) {
        const std::int64_t target = Internals::Row(*l);
        if (!target || !Internals::Of(*l, this))
            throw StoreError(c.Name() + "." + f.name + ": a list set by link holds stored records of this handle only");
        targets.push_back(target);
    }
    {
        // Owner and position are the table's primary key: the old rows must go before places are
        // given out from 0 again.
        auto del = d->ClassStmt(s.listDelete[std::size_t(field)]);
        sqlite3_bind_int64(del, 1, row);
        d->StepDone(del, "Cannot write a list");
    }
    if (targets.empty()) return;
    if (targets.size() > 2) {
        // The whole list in one statement: its targets as a JSON array, their places its indexes.
        std::string array = "[";
        // Targets 7, 9 and 12 become [7,9,12], which json_each turns into the places 0, 1 and 2.
        for (std::size_t p = 0; p < targets.size(); ++p) {
            if (p) array += ',';
            array += std::to_string(targets[p]);
        }
        array += ']';
        auto all = d->ClassStmt(s.listInsertAll[std::size_t(field)]);
        sqlite3_bind_int64(all, 1, row);
        sqlite3_bind_text(all, 2, array.data(), int(array.size()), SQLITE_STATIC);
        d->StepDone(all, "Cannot write a list");
        return;
    }
    auto ins = d->ClassStmt(s.listInsert[std::size_t(field)]);
    // A reset keeps the bindings, so the owner is bound once for the one or two rounds.
    sqlite3_bind_int64(ins, 1, row);
    for (std::size_t p = 0; p < targets.size(); ++p) {
        sqlite3_bind_int64(ins, 2, std::int64_t(p));
        sqlite3_bind_int64(ins, 3, targets[p]);
        d->StepDone(ins, "Cannot write a list");
        sqlite3_reset(ins);
    }
}

} // namespace Store
