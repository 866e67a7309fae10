#pragma once
// What the terminal glue needs of a payment method, and where it finds it. The register's
// payment-method records install the lookup at start-up; it is called on the worker thread of
// the terminal request, so it must open its own database handle there.

#include <QString>

#include <functional>
#include <optional>

struct TerminalPaymentMethod {
    QString Id;
    QString Code;            // the journal's payment method code
    QString Libelle;         // the label
    QString Module;          // a PaymentModules description text, or empty
    QString ModuleSettings;  // JSON text of a ModuleSetting, or empty
};

namespace TerminalPaymentMethods {

using Lookup = std::function<std::optional<TerminalPaymentMethod>(const QString& id)>;

// Installs the lookup (nullptr: none, every method is unknown). Thread-safe.
void SetLookup(Lookup lookup);
// The method with that Id, or nullopt. Thread-safe.
std::optional<TerminalPaymentMethod> Find(const QString& id);

} // namespace TerminalPaymentMethods
