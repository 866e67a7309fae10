#pragma once
// What the terminal glue needs of a payment method, and where it finds it: the context's
// TerminalPaymentMethods::Lookup, which the composition root provides (the register's records
// read through a database handle of their own). It is called on the worker thread of the
// terminal request, so it must open its own database handle there.

#include "Context.h"

#include <QString>

#include <optional>

struct TerminalPaymentMethod {
    QString Id;
    QString Code;           // the journal's payment method code
    QString Libelle;        // the label
    QString Module;         // a PaymentModules description text, or empty
    QString ModuleSettings; // JSON text of a ModuleSetting, or empty
};

namespace TerminalPaymentMethods {

using Lookup = ServiceFunction<struct TerminalPaymentMethodLookupTag,
                               std::optional<TerminalPaymentMethod>(const QString& id)>;

// The method with that Id, or nullopt; MissingServiceError without a Lookup. Any thread.
std::optional<TerminalPaymentMethod> Find(const QString& id);

} // namespace TerminalPaymentMethods
