#pragma once
// The arithmetic of receipt numbers, apart from the store: a register's pattern (each "#" one
// digit), the numbers already given, the next one.

#include "Record.h"

#include <QString>

#include <optional>

namespace TicketNumbering {

// The value of `number` once every occurrence of `literal` is removed, read as a 32-bit decimal
// integer (surrounding spaces and a sign allowed): 0 for a text that is no integer (a ticket
// still numbered by its key). TicketError for an integer past the 32-bit range: numbering on
// from 0 would give numbers again.
qint64 NumberValue(const QString& number, const QString& literal);

// The number after `max` in `pattern`: the literal part (the pattern without its "#"), then
// max + 1 in at least as many digits as the pattern has "#" (six without any), written in full
// when longer. TicketError when max + 1 is past the 32-bit range.
QString Format(const QString& pattern, qint64 max);

// A stored amount (double or integer column value); 0 for null.
double StoredAmount(const Store::Value& value);

} // namespace TicketNumbering
