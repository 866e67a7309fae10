/*
 * Reads numbers by a strict grammar: a text is taken whole or refused. Whole numbers are built
 * digit by digit in one pass. Decimals go through Trimmed, then CForm, which checks the text and
 * rewrites it with a point, then Convert, which computes the value; an empty string from CForm
 * means refused.
 */
#include "LayoutNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace LayoutNumbers {

namespace {

// Covers the no-break space as well as ASCII blanks.
bool IsBlank(QChar c)
{
    return c.isSpace();
}

QString Trimmed(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// ASCII digits only, unlike QChar::isDigit: callers narrow the digit to char or subtract u'0',
// which digits of other scripts would break.
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The text in C form ("-12.5e3") when it follows the grammar with `separator`, else empty.
std::string CForm(const QString& text, const QString& separator)
{
    std::string out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) out += char(text[i++].unicode());
    int digits = 0;
    while (i < n && IsDigit(text[i])) {
        out += char(text[i++].unicode());
        ++digits;
    }
    if (!separator.isEmpty() && text.mid(i, separator.size()) == separator) {
        i += separator.size();
        out += '.';
        while (i < n && IsDigit(text[i])) {
            out += char(text[i++].unicode());
            ++digits;
        }
    }
    // Digits on one side of the separator are enough: with a comma, "5," and ",5" pass but ","
    // does not.
    if (digits == 0) return {};
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        out += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) out += char(text[i++].unicode());
        int exponentDigits = 0;
        while (i < n && IsDigit(text[i])) {
            out += char(text[i++].unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0) return {};
    }
    // Leftover characters refuse the whole text, so "1 234" gives none: digit grouping is not
    // accepted.
    if (i != n) return {};
    return out;
}

std::optional<double> Convert(const std::string& form)
{
    if (form.empty()) return std::nullopt;
    // from_chars does not depend on the C locale (which the application sets from the desktop).
    const char* begin = form.data();
    // from_chars accepts a leading minus but no plus.
    if (*begin == '+') ++begin;
    double value = 0;
    const auto [end, error] = std::from_chars(begin, form.data() + form.size(), value);
    if (error != std::errc() || end != form.data() + form.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

std::optional<int> ReadWholeNumber(const QString& text)
{
    const QString t = Trimmed(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
    // Empty text, or a sign alone.
    if (i == t.size()) return std::nullopt;
    long long value = 0;
    for (; i < t.size(); ++i) {
        if (!IsDigit(t[i])) return std::nullopt;
        value = value * 10 + (t[i].unicode() - u'0');
        // The extra 1 admits 2147483648 so that -2147483648 can read; the last test refuses it
        // without the minus. Checking after each digit keeps a long text from overflowing value.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> ReadDecimalNumber(const QString& text, const QLocale& locale)
{
    const QString t = Trimmed(text);
    // With a decimal comma, "1.5" fails here and reads as 1.5 on the second pass.
    if (const auto regional = Convert(CForm(t, locale.decimalPoint()))) return regional;
    return Convert(CForm(t, QStringLiteral(".")));
}

} // namespace LayoutNumbers
