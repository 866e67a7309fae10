// Field tables and links.
#include "DatabaseImpl.h"

namespace Store {

const FieldInfo* ClassInfo::FindField(const QString& name) const
{
    for (const auto& f : fields_)
        if (f.name == name) return &f;
    return nullptr;
}

int ClassInfo::FieldIndexAt(std::ptrdiff_t offset) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].offset == offset) return int(i);
    throw StoreError(name_ + ": this member is not in the field table of the class");
}

// Scans all names once, starting at `hint` and wrapping round. A match moves `hint` on; a miss
// returns -1 and leaves it unchanged.
int ClassInfo::JsonFieldIndex(std::string_view member, std::size_t& hint) const
{
    // A few dozen names at most: a scan without copying the member beats a hashed lookup.
    const std::size_t n = json_.size();
    for (std::size_t k = 0; k < n; ++k) {
        // With 5 names and a hint of 3, the order is 3, 4, 0, 1, 2.
        const std::size_t at = hint + k < n ? hint + k : hint + k - n;
        const auto& [lower, index] = json_[at];
        if (lower.size() != member.size()) continue;
        std::size_t i = 0;
        for (; i < member.size(); ++i) {
            char c = member[i];
            // Only the member is folded here, as the names in `json_` are already lower-case.
            if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
            if (c != lower[i]) break;
        }
        if (i == member.size()) {
            hint = at + 1 < n ? at + 1 : 0;
            return index;
        }
    }
    return -1;
}

// Members absent from the field table are not copied.
void ClassInfo::CopyFields(const Object& from, Object& to) const
{
    for (const auto& f : fields_) f.access->Copy(from, to);
}

std::int64_t LinkBase::TargetRow() const
{
    return ptr_ ? Internals::Row(*ptr_) : rowid_;
}

Object* LinkBase::Resolve(const ClassInfo& target) const
{
    // A loaded target needs no handle, so this link still works after the database is closed.
    if (ptr_) return ptr_.get();
    if (!rowid_) return nullptr;
    auto db = db_.lock();
    if (!db) throw StoreError("A link of a " + target.Name() + " was followed after its database handle was closed");
    // Kept in the link, so following it again does not load again.
    ptr_ = db->d->LoadRow(target, rowid_);
    return ptr_.get();
}

bool SameTarget(const LinkBase& a, const LinkBase& b)
{
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    if (a.ptr_ && a.ptr_ == b.ptr_) return true;
    std::int64_t ra = a.TargetRow();
    std::int64_t rb = b.TargetRow();
    // Row 0 means no stored row; without this test, two different unsaved records would compare
    // equal.
    if (ra == 0 || rb == 0) return false;
    return ra == rb;
}

} // namespace Store
