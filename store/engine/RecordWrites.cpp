// Write transactions over a few given records: only those are checked and saved, instead of
// every live record of the handle as Write does at its start and at its commit.
#include "DatabaseImpl.h"

#include <algorithm>

namespace Store {

void Database::WriteRecords(const std::vector<Object*>& records, const std::function<void()>& body)
{
    d->CheckThread();
    if (d->inTx) {
        d->NestedRecords(records, body);
        return;
    }
    d->RequireNotLost();
    std::vector<std::shared_ptr<Object>> held;
    bool hooks = false;
    for (Object* o : records) {
        if (!o || !o->IsManaged() || o->db_ != this) throw StoreError("WriteRecords needs live records of this handle");
        auto live = d->LiveObject(*o->class_, o->rowid_);
        if (live.get() != o) throw StoreError(d->Describe(*o->class_, *o) + " is not the live record of its row");
        if (std::find(held.begin(), held.end(), live) == held.end()) held.push_back(std::move(live));
        hooks = hooks || bool(o->class_->ChangeHook());
    }
    // A hook may change other records: such a write is a full one.
    if (hooks) {
        Write(body);
        return;
    }
    // A change made to them outside a transaction is refused, as by Write.
    QStringList culprits;
    for (const auto& o : held) {
        if (d->Unchanged(*o->class_, *o)) continue;
        const auto changed = d->ChangedFields(*o->class_, *o);
        QStringList names;
        for (int f : changed) names << o->class_->Fields()[f].name;
        culprits << d->Describe(*o->class_, *o) + " (" + names.join(", ") + ")";
        o->class_->CopyFields(*o->snapshot_, *o);
    }
    if (!culprits.isEmpty())
        throw StoreError("Records were changed outside a write transaction; the changes were undone: "
                         + culprits.join("; "));

    d->Exec("BEGIN IMMEDIATE");
    d->StartTransactionOf(held);
    d->txPartial = true;
    try {
        body();
        d->RequireNotLost();
        for (const auto& o : held) {
            if (o->removed_ || d->Unchanged(*o->class_, *o)) continue;
            d->SaveChanged(*o->class_, *o, d->ChangedFields(*o->class_, *o));
        }
        d->CommitFlushed();
    } catch (...) {
        if (d->inTx) d->Rollback();
        d->txLost = false;
        throw;
    }
}

} // namespace Store
