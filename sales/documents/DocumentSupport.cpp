#include "DocumentSupport.h"

#include <algorithm>

namespace DocumentSupport {

void WriteRecords(const std::vector<Store::Object*>& records, const std::function<void()>& body)
{
    const bool stored = std::any_of(records.begin(), records.end(),
                                    [](const Store::Object* r) { return r->IsManaged(); });
    if (!stored) {
        body();
        return;
    }
    std::vector<Store::Object*> live;
    live.reserve(records.size());
    for (auto* r : records)
        if (r->IsManaged()) live.push_back(r);
    ORCRealmConfig::realm()->WriteRecords(live, body);
}

void RequireOutsideTransaction(const Store::Database& db, const QString& operation)
{
    if (db.IsInTransaction())
        throw TransactionStateError(operation + " opens its own write transaction: it must be called outside one");
}

} // namespace DocumentSupport
