// Writing the changed lists of stored records at a flush.
#include "DatabaseImpl.h"

namespace Store {

void DatabaseImpl::WriteChangedLists(const ClassInfo& c, const Object& o, const std::vector<int>& listFields)
{
    for (int i : listFields) {
        const FieldInfo& f = c.Fields()[i];
        // A list that was empty has no entries in the file to delete first.
        const bool stored = !o.snapshot_ || f.access->LinkCount(*o.snapshot_) > 0;
        const std::vector<int> one{i};
        WriteLists(c, o, stored, &one);
    }
}

} // namespace Store
