// The snapshots of the records a read has materialized, taken once the read is over; their
// lists are read when first used.

#include "IdentityMap.h"

#include <algorithm>
#include <string>

namespace Store {

void IdentityMap::FinishFresh(const ClassInfo& c, const std::vector<std::shared_ptr<Object>>& fresh)
{
    for (const auto& o : fresh) TakeSnapshot(c, *o);
}

} // namespace Store
