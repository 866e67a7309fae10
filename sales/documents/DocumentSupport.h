#pragma once
// Helpers of the sales documents and their lines: the write rules (join the transaction open on
// the shared handle, or open one), the check of operations that must run outside a transaction.

#include "Database.h"
#include "Formatting.h"
#include "ORCRealmConfig.h"
#include "Rounding.h"
#include "ToolsFormat.h"

#include <functional>
#include <stdexcept>
#include <vector>

// An operation called inside a write transaction that must open its own (or the reverse).
class TransactionStateError : public Store::StoreError {
public:
    using Store::StoreError::StoreError;
};

namespace DocumentSupport {

// Runs `body`, which changes only `records`: at once when none of them is stored (plain values),
// else inside the write transaction open on the shared handle, or in one of its own that checks
// and saves only these records.
void WriteRecords(const std::vector<Store::Object*>& records, const std::function<void()>& body);

// Throws TransactionStateError naming `operation` when a write transaction is open on `db`.
void RequireOutsideTransaction(const Store::Database& db, const QString& operation);

} // namespace DocumentSupport
