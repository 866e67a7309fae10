#pragma once
// Numbers written in key layouts and typed on the keypad. A decimal number is read in the
// current regional format first (French: decimal comma) and, when that fails, in the invariant
// format (decimal point), so that a layout written with a point still reads on a French till.

#include <QLocale>
#include <QString>

#include <optional>

namespace LayoutNumbers {

// A whole number: blanks around, an optional leading sign, digits only; none when the text is
// anything else or out of the 32-bit range ("2,5" and "abc" give none).
std::optional<int> ReadWholeNumber(const QString& text);

// A decimal number: blanks around, an optional leading sign, digits with at most one decimal
// separator, an optional exponent; read with the separator of `locale`, then with ".". None
// when neither reads or the value is not finite.
std::optional<double> ReadDecimalNumber(const QString& text, const QLocale& locale = QLocale());

} // namespace LayoutNumbers
