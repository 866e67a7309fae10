// Writing what changed in live records at a flush: the changed columns of a row and its changed
// lists, the rest of the row left as stored.
#include "WriteBack.h"

namespace Store {

void WriteBack::UpdateColumns(const ClassInfo& c, const Object& o, const std::vector<int>& valueFields)
{
    const auto& fields = c.Fields();
    std::string text = "UPDATE " + sql.at(&c).table + " SET ";
    bool first = true;
    auto column = [&](const QString& name) {
        text += (first ? "" : ", ") + Quote(name) + " = ?";
        first = false;
    };
    for (int i : valueFields) {
        const FieldInfo& f = fields[i];
        column(f.name);
        if ((f.flags & Search) && f.type == FieldType::Text) column(FoldedColumn(f));
        if (f.type == FieldType::DateTime) column(OffsetColumn(f));
    }
    text += " WHERE \"_id\" = ?";
    auto st = Stmt(text);
    int index = 1;
    for (int i : valueFields) {
        const FieldInfo& f = fields[i];
        f.access->Bind(st, index++, o);
        if (f.type == FieldType::DateTime) Bind(st, index++, f.access->Offset(o));
        if ((f.flags & Search) && f.type == FieldType::Text) {
            const Value v = f.access->Get(o);
            if (const auto* s = std::get_if<QString>(&v)) {
                const QByteArray folded = FoldedUtf8(*s);
                sqlite3_bind_text(st, index++, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(st, index++);
            }
        }
    }
    sqlite3_bind_int64(st, index, o.rowid_);
    StepDone(st, "Cannot write a record");
}

void WriteBack::WriteChangedLists(const ClassInfo& c, const Object& o, const std::vector<int>& listFields)
{
    for (int i : listFields) {
        // Replaced even when this handle saw it empty: another handle may have filled it since.
        const std::vector<int> one{i};
        WriteLists(c, o, true, &one);
    }
}

} // namespace Store
