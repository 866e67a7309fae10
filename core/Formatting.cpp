/*
 * Formats numbers, dates and composite strings such as "{0:N2}" with .NET-style patterns and the
 * symbols of a QLocale. A number becomes a Digits value, is rounded there, and is then written by
 * a standard letter format or by a custom pattern. Composite splits a string into literal text and
 * items, and Arg::ToString sends each argument to the formatter for the type it holds. Overloads
 * without a locale take Qt's default one at each call, so UseTillLocale affects only what is
 * formatted after it. An invalid pattern throws FormatError.
 */
#include "Formatting.h"

#include <QTime>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace Fmt {
namespace {

// ---------------------------------------------------------------------------------------------
// Numbers are handled as decimal digit strings: value = 0.d1d2d3... x 10^scale. Working on the
// digits (never on value * 10^n in binary) is what makes the roundings exact.

struct Digits {
    // Kept even when the digits round away to zero, so code that writes a sign must test IsZero as
    // well.
    bool negative = false;
    std::string digits; // significant digits, no leading or trailing zeros; empty for zero
    // Position of the decimal point relative to the first digit: 123.45 is "12345" with scale 3,
    // and 0.05 is "5" with scale -1.
    int scale = 0;

    bool IsZero() const { return digits.empty(); }

    // Has to run after every change to the digits, since IsZero and the rounding rely on the
    // stripped form. Removing a leading zero moves the point, so the scale drops with it: 0.0125
    // arrives as "00125" with scale 1 and becomes "125" with scale -1. Removing trailing zeros
    // leaves the scale alone.
    void Normalise()
    {
        std::size_t lead = digits.find_first_not_of('0');
        if (lead == std::string::npos) {
            digits.clear();
            scale = 0;
            return;
        }
        if (lead > 0) {
            digits.erase(0, lead);
            scale -= int(lead);
        }
        digits.erase(digits.find_last_not_of('0') + 1);
    }
};

constexpr int kMaxPrecision = 99;

// Parses "123.456" (as std::to_chars writes a fixed-point magnitude) into digits and scale.
Digits FromFixedText(std::string_view text, bool negative)
{
    Digits d;
    d.negative = negative;
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    d.digits.assign(whole);
    if (dot != std::string_view::npos) d.digits.append(text.substr(dot + 1));
    d.scale = int(whole.size());
    d.Normalise();
    return d;
}

// The exact decimal expansion of a finite double. A double m * 2^-k has exactly k decimals, so
// printing it with k decimals loses nothing.
Digits ExactDigits(double value)
{
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) return Digits{negative, {}, 0};
    int exponent = 0;
    const double mantissa = std::frexp(magnitude, &exponent);
    // frexp gives a mantissa in [0.5, 1), so 53 more binary places make it an integer. Its
    // trailing zero bits show where the lowest set bit lies. For 0.375 (0.75 x 2^-1) there are 51
    // of them, lowestBit is -1 - 53 + 51 = -3, and three decimals are printed.
    const auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    const int lowestBit = exponent - 53 + std::countr_zero(bits);
    const int decimals = lowestBit < 0 ? -lowestBit : 0;
    // Large enough for the extremes: the smallest denormal needs 1074 decimals, the largest double
    // 309 integer digits.
    char buffer[1500];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, decimals);
    return FromFixedText(std::string_view(buffer, result.ptr), negative);
}

// The fewest digits that read back as the same double.
Digits ShortestDigits(double value)
{
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) return Digits{negative, {}, 0};
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string_view text(buffer, result.ptr);
    const std::size_t e = text.find('e');
    Digits d;
    d.negative = negative;
    // The text looks like "1.25e+03": the digits are collected without the point, and the exponent
    // 3 becomes scale 4, because Digits puts the point before the first digit.
    for (char c : text.substr(0, e))
        if (c != '.') d.digits.push_back(c);
    int exponent = 0;
    std::string_view expText = text.substr(e + 1);
    // std::from_chars accepts a minus sign but no plus sign.
    if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
    d.scale = exponent + 1;
    d.Normalise();
    return d;
}

Digits IntegerDigits(qint64 value)
{
    Digits d;
    d.negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest qint64, whose positive
    // counterpart does not fit in a qint64.
    const std::uint64_t magnitude = value < 0 ? ~static_cast<std::uint64_t>(value) + 1
                                              : static_cast<std::uint64_t>(value);
    d.digits = std::to_string(magnitude);
    d.scale = int(d.digits.size());
    d.Normalise();
    return d;
}

// Adds one to the last kept digit and drops what follows. Nines carry to the left: 19.96 kept to
// three digits goes from "1996" to "2" with scale 2, which is 20. When all kept digits are nines,
// or none is kept, the result is a single 1 one place higher: 9.96 kept to two digits becomes "1"
// with scale 2, which is 10.
void RoundUpAt(Digits& d, std::size_t keep)
{
    std::size_t i = keep;
    while (i > 0 && d.digits[i - 1] == '9') --i;
    if (i == 0) {
        d.digits = "1";
        d.scale += 1;
    } else {
        d.digits[i - 1] += 1;
        d.digits.resize(i);
    }
    d.Normalise();
}

// Keeps `keep` significant digits (keep may be zero or negative), rounding the exact value
// to the nearest, a tie going to the even digit.
void RoundHalfEven(Digits& d, int keep)
{
    // With a negative `keep` the value is below a tenth of the last place shown, so it can only
    // round to zero.
    if (keep < 0) {
        d.digits.clear();
        d.Normalise();
        return;
    }
    const auto k = std::size_t(keep);
    if (k >= d.digits.size()) return;
    const char next = d.digits[k];
    bool up = next > '5';
    // A 5 is a tie only when nothing follows it. 0.125 to two decimals gives 0.12 and 0.375 gives
    // 0.38. The double written 1.005 is really 1.00499..., so it gives 1.00 without being a tie.
    // With no digit kept, the previous digit counts as an even zero, so 0.5 gives 0.
    if (next == '5') {
        const bool moreAfter = d.digits.find_first_not_of('0', k + 1) != std::string::npos;
        const bool previousOdd = k > 0 && ((d.digits[k - 1] - '0') % 2 == 1);
        up = moreAfter || previousOdd;
    }
    if (up) {
        RoundUpAt(d, k);
    } else {
        d.digits.resize(k);
        d.Normalise();
    }
}

// Keeps `keep` significant digits, a following digit of 5 or more rounding up.
void RoundHalfUp(Digits& d, int keep)
{
    if (keep < 0) {
        d.digits.clear();
        d.Normalise();
        return;
    }
    const auto k = std::size_t(keep);
    if (k >= d.digits.size()) return;
    // Only the first dropped digit matters, and the sign is not looked at, so ties move away from
    // zero: 25 to one digit gives 30, and -25 gives -30.
    if (d.digits[k] >= '5') {
        RoundUpAt(d, k);
    } else {
        d.digits.resize(k);
        d.Normalise();
    }
}

struct Symbols {
    QString decimal;
    QString group;
    QString percent;
    // A plain hyphen for every locale; the locale's own negative sign is not used.
    QString negative = QStringLiteral("-");
    bool spaceBeforePercent = true;

    // The space flag serves only the standard P format. A custom pattern that wants a space before
    // its percent sign has to contain one.
    explicit Symbols(const QLocale& locale)
        : decimal(locale.decimalPoint()),
          group(locale.groupSeparator()),
          percent(locale.percent()),
          spaceBeforePercent(locale.language() != QLocale::English && locale.language() != QLocale::C)
    {
    }
};

// Positions outside the stored digits read as zero. This supplies the zeros between the point and
// the first digit of 0.05 as well as the trailing zeros that Normalise removed.
QChar DigitAt(const Digits& d, int index)
{
    if (index < 0 || index >= int(d.digits.size())) return u'0';
    return QChar(d.digits[std::size_t(index)]);
}

// The digits of a whole number, "0" for zero.
QString WholeDigits(const Digits& d)
{
    if (d.IsZero()) return QStringLiteral("0");
    // Puts back the zeros that Normalise took off: 1200 is stored as "12" with scale 4, so two
    // zeros are added.
    return QString::fromStdString(d.digits) + QString(std::max(0, d.scale - int(d.digits.size())), u'0');
}

// Call this after rounding: -0.001 in F2 has no digits left by then and shows as 0.00.
QString Sign(const Digits& d, const Symbols& symbols)
{
    // A number that shows as zero carries no sign.
    return d.negative && !d.IsZero() ? symbols.negative : QString();
}

// Integer part and `decimals` decimals of a rounded number, optionally grouped by three.
QString FixedBody(const Digits& d, int decimals, bool grouped, const Symbols& symbols)
{
    QString out;
    if (d.scale > 0) {
        for (int i = 0; i < d.scale; ++i) {
            // d.scale - i is the number of integer digits still to write, so 1234567 gets a
            // separator before its second and fifth digits.
            if (grouped && i > 0 && (d.scale - i) % 3 == 0) out += symbols.group;
            out += DigitAt(d, i);
        }
    } else {
        out += u'0';
    }
    if (decimals > 0) {
        out += symbols.decimal;
        // The index goes negative for small numbers: with scale -1, 0.05 reads positions -1 and 0,
        // giving "05".
        for (int i = 0; i < decimals; ++i) out += DigitAt(d, d.scale + i);
    }
    return out;
}

// .NET's general format: fixed notation unless the exponent is beyond maxDigits or below -4.
QString General(const Digits& d, int maxDigits, const Symbols& symbols)
{
    QString out = Sign(d, symbols);
    int position = d.scale;
    bool scientific = false;
    // `position` is one more than the decimal exponent. 0.0001 has position -3 and stays fixed;
    // 0.00001 has -4 and becomes 1E-05. Scientific notation restarts with one digit before the
    // point.
    if (!d.IsZero() && (position > maxDigits || position < -3)) {
        position = 1;
        scientific = true;
    }
    std::size_t cur = 0;
    if (position > 0) {
        do {
            out += cur < d.digits.size() ? QChar(d.digits[cur++]) : QChar(u'0');
        } while (--position > 0);
    } else {
        out += u'0';
    }
    // A decimal point appears only when digits remain or zeros must precede them, so whole numbers
    // end without one.
    if (cur < d.digits.size() || position < 0) {
        out += symbols.decimal;
        for (; position < 0; ++position) out += u'0';
        while (cur < d.digits.size()) out += QChar(d.digits[cur++]);
    }
    if (scientific) {
        const int exponent = d.scale - 1;
        out += u'E';
        out += exponent < 0 ? u'-' : u'+';
        out += QStringLiteral("%1").arg(std::abs(exponent), 2, 10, QChar(u'0'));
    }
    return out;
}

// A format that is one letter followed only by digits is a standard format.
bool ParseStandard(QStringView format, QChar& letter, int& precision)
{
    // The limit of ten characters leaves at most nine precision digits, which fit in an int.
    // Longer text is treated as a custom pattern.
    if (format.isEmpty() || format.size() > 10) return false;
    const QChar first = format.front();
    if (!((first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z'))) return false;
    // -1 means that no precision was given, so that each format can apply its own default; "N" and
    // "N0" differ this way.
    precision = -1;
    if (format.size() > 1) {
        precision = 0;
        for (QChar c : format.mid(1)) {
            if (c < u'0' || c > u'9') return false;
            precision = precision * 10 + (c.unicode() - u'0');
        }
    }
    letter = first.toUpper();
    if (precision > kMaxPrecision)
        throw FormatError("Precision of the format \"" + format.toString().toStdString() + "\" is above "
                          + std::to_string(kMaxPrecision));
    return true;
}

[[noreturn]] void InvalidSpecifier(QStringView format)
{
    throw FormatError("Format specifier was invalid: \"" + format.toString().toStdString() + "\"");
}

// ---- custom numeric patterns --------------------------------------------------------------

// The sections of a pattern are separated by unquoted ';'. Returns the start of section n, or
// -1 when there is none or it is empty.
int FindSection(QStringView format, int section)
{
    if (section == 0) return 0;
    int index = 0;
    const int size = int(format.size());
    for (int i = 0; i < size; ++i) {
        const QChar c = format[i];
        // Quoted text and escaped characters are skipped, so a ';' inside them does not split the
        // pattern.
        if (c == u'\'' || c == u'"') {
            ++i;
            while (i < size && format[i] != c) ++i;
        } else if (c == u'\\') {
            ++i;
        } else if (c == u';') {
            if (++index == section) {
                // In "0.00;;zero" the negative section is empty: -1 is returned and the caller
                // falls back to the first section.
                if (i + 1 < size && format[i + 1] != u';') return i + 1;
                return -1;
            }
        }
    }
    return -1;
}

// Writes a number through a custom pattern in two passes. The first scans the chosen section to
// count placeholders and find the point, the grouping and the scaling, then rounds. The second
// walks the same section again and emits digits and literal text. Both passes must skip quotes and
// escapes alike, or the counted placeholders would not match those written.
QString Custom(Digits number, QStringView format, bool isDouble, const Symbols& symbols)
{
    // A double is first cut to 15 significant digits, which hides its binary error. 1.00499...
    // becomes 1.005 here and then rounds half up to 1.01 in "0.00", whereas F2 rounds the exact
    // value and gives 1.00.
    if (isDouble) RoundHalfEven(number, 15);
    const int size = int(format.size());
    auto at = [&](int i) { return i < size ? format[i] : QChar(u'\0'); };

    int section = FindSection(format, number.IsZero() ? 2 : number.negative ? 1 : 0);
    if (section < 0) section = 0;
    int digitCount = 0, decimalPos = -1, firstDigit = 0x7FFFFFFF, lastDigit = 0;
    bool grouping = false;
    // Runs a second time only when rounding turns the number into zero and another section applies
    // to zero. The counters are reset because they belong to one section.
    for (;;) {
        digitCount = 0;
        decimalPos = -1;
        firstDigit = 0x7FFFFFFF;
        lastDigit = 0;
        grouping = false;
        int scaleAdjust = 0;
        int thousandPos = -1;
        int thousandCount = 0;
        for (int i = section; i < size && format[i] != u';'; ++i) {
            const QChar c = format[i];
            switch (c.unicode()) {
            case u'#': ++digitCount; break;
            case u'0':
                // Until the scan ends, firstDigit holds the number of placeholders before the
                // first '0', and lastDigit the number up to and including the last '0'.
                if (firstDigit == 0x7FFFFFFF) firstDigit = digitCount;
                ++digitCount;
                lastDigit = digitCount;
                break;
            case u'.':
                if (decimalPos < 0) decimalPos = digitCount;
                break;
            case u',':
                // A comma between integer placeholders asks for grouping; commas directly before
                // the point, or ending the integer part, each divide by 1000. "#,##0" groups,
                // while "0,," shows 1234567 as 1. Commas before the first placeholder or after the
                // point have no effect.
                if (digitCount > 0 && decimalPos < 0) {
                    if (thousandPos >= 0) {
                        if (thousandPos == digitCount) {
                            ++thousandCount;
                            break;
                        }
                        // This comma stands at another place than the previous one, so the earlier
                        // one had a placeholder after it and meant grouping.
                        grouping = true;
                    }
                    thousandPos = digitCount;
                    thousandCount = 1;
                }
                break;
            case u'%': scaleAdjust += 2; break;
            case u'\u2030': scaleAdjust += 3; break;
            case u'\'':
            case u'"':
                ++i;
                while (i < size && format[i] != c) ++i;
                if (i >= size) throw FormatError("Unterminated quote in numeric format");
                break;
            case u'\\': ++i; break;
            case u'E':
            case u'e':
                // Only an E that would start an exponent, as in "0E0" or "0E+0", is refused.
                // Otherwise the letter is literal text.
                if (at(i + 1) == u'0' || ((at(i + 1) == u'+' || at(i + 1) == u'-') && at(i + 2) == u'0'))
                    throw FormatError("Scientific notation is not supported in custom numeric "
                                      "formats: \""
                                      + format.toString().toStdString() + "\"");
                break;
            default: break;
            }
        }
        if (decimalPos < 0) decimalPos = digitCount;
        if (thousandPos >= 0) {
            if (thousandPos == decimalPos) scaleAdjust -= thousandCount * 3;
            else grouping = true;
        }
        if (!number.IsZero()) {
            number.scale += scaleAdjust;
            // Keeps the integer digits plus one digit for each placeholder after the point. The
            // scale has to be adjusted first, so that 0.256 in "0%" is rounded as 25.6 and gives
            // 26%.
            RoundHalfUp(number, number.scale + digitCount - decimalPos);
            // With "0.00;(0.00);zero", -0.001 starts in the negative section, rounds to zero and
            // is then written as "zero". Without a third section the first one is used, so no
            // parentheses surround a zero.
            if (number.IsZero()) {
                const int zeroSection = std::max(FindSection(format, 2), 0);
                if (zeroSection != section) {
                    section = zeroSection;
                    continue;
                }
            }
        }
        break;
    }

    // Turns both counts into positions relative to the point, where 1 is the units digit, 0 the
    // first decimal and -1 the second. For "#,##0.00" firstDigit becomes 1 and lastDigit -2.
    firstDigit = firstDigit < decimalPos ? decimalPos - firstDigit : 0;
    lastDigit = lastDigit > decimalPos ? decimalPos - lastDigit : 0;
    int digPos = number.scale > decimalPos ? number.scale : decimalPos;
    // Positive when the number has more integer digits than the pattern has placeholders, negative
    // when placeholders are left over on the left.
    int adjust = number.scale - decimalPos;
    // Positions (counted from the decimal point) after which a group separator goes.
    const int totalDigits = digPos + (adjust < 0 ? adjust : 0);
    // Leading '#' placeholders that print nothing must not produce separators, so grouping reaches
    // only as far as the digits present or the zeros forced by '0'.
    const int groupedDigits = firstDigit > totalDigits ? firstDigit : totalDigits;
    auto groupAfter = [&](int position) {
        return grouping && position > 1 && position <= groupedDigits && (position - 1) % 3 == 0;
    };

    QString out;
    std::size_t cur = 0;
    auto nextDigit = [&]() -> QChar { return cur < number.digits.size() ? QChar(number.digits[cur++]) : QChar(u'\0'); };
    bool decimalWritten = false;
    for (int i = section; i < size && format[i] != u';'; ++i) {
        QChar c = format[i];
        // 12345 in "0" has four digits too many: 1234 is written when the placeholder is reached,
        // then the placeholder writes 5. Literal text before the placeholder therefore stays in
        // front of the whole number.
        if (adjust > 0 && (c == u'#' || c == u'0' || c == u'.')) {
            // Integer digits beyond the pattern's placeholders go before the first one.
            while (adjust > 0) {
                const QChar digit = nextDigit();
                out += digit.isNull() ? QChar(u'0') : digit;
                if (groupAfter(digPos)) out += symbols.group;
                --digPos;
                --adjust;
            }
        }
        switch (c.unicode()) {
        case u'#':
        case u'0': {
            QChar digit;
            if (adjust < 0) {
                ++adjust;
                // A leftover placeholder prints a zero only from the first '0' onwards: 12 gives
                // "0012" in "0000" and "12" in "####".
                digit = digPos <= firstDigit ? QChar(u'0') : QChar(u'\0');
            } else {
                digit = nextDigit();
                // Once the digits run out, zeros are added up to the last '0' of the pattern, so
                // 0.5 gives "0.5" in "0.0#" and "0.50" in "0.00".
                if (digit.isNull() && digPos > lastDigit) digit = u'0';
            }
            if (!digit.isNull()) {
                out += digit;
                if (groupAfter(digPos)) out += symbols.group;
            }
            --digPos;
            break;
        }
        case u'.':
            if (digPos != 0 || decimalWritten) break;
            // The point is written only if a decimal will follow it: 3 in "#.##" gives "3",
            // without a trailing point.
            if (lastDigit < 0 || (decimalPos < digitCount && cur < number.digits.size())) {
                out += symbols.decimal;
                decimalWritten = true;
            }
            break;
        case u'\u2030': out += QChar(u'\u2030'); break;
        case u'%': out += symbols.percent; break;
        case u',': break;
        case u'\'':
        case u'"':
            for (++i; i < size && format[i] != c; ++i) out += format[i];
            break;
        case u'\\':
            if (!at(i + 1).isNull()) out += format[++i];
            break;
        default: out += c; break;
        }
    }
    // A separate negative section supplies its own marks, so the sign is added only for the first
    // section. It goes before any literal text: -5 in "$0" gives "-$5".
    if (number.negative && section == 0 && !number.IsZero()) out.prepend(symbols.negative);
    return out;
}

// ---- numbers ---------------------------------------------------------------------------------

QString NonFinite(double value)
{
    if (std::isnan(value)) return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-\u221E") : QStringLiteral("\u221E");
}

// Common path for both number types; isDouble tells whether `value` or `integer` holds the number.
// Whole numbers never pass through a double, which could not represent all of them above 2^53.
QString FormatNumber(double value, bool isDouble, qint64 integer, QStringView format, const QLocale& locale)
{
    const Symbols symbols(locale);
    // NaN and the infinities have no digits, so they are answered before the format is even looked
    // at.
    if (isDouble && !std::isfinite(value)) return NonFinite(value);
    auto exact = [&] { return isDouble ? ExactDigits(value) : IntegerDigits(integer); };
    // Doubles round a tie to the even digit, whole numbers away from zero.
    auto roundAt = [&](Digits& d, int keep) {
        if (isDouble) RoundHalfEven(d, keep);
        else RoundHalfUp(d, keep);
    };

    QChar letter;
    int precision = -1;
    if (format.isEmpty()) {
        letter = u'G';
    } else if (!ParseStandard(format, letter, precision)) {
        return Custom(exact(), format, isDouble, symbols);
    }

    switch (letter.unicode()) {
    case u'G':
    case u'R': {
        if (letter == u'R' && !isDouble) InvalidSpecifier(format);
        // "G0" behaves like "G", and any precision after "R" is ignored.
        if (precision <= 0 || letter == u'R') {
            if (!isDouble) {
                const Digits d = IntegerDigits(integer);
                return Sign(d, symbols) + WholeDigits(d);
            }
            Digits d = ShortestDigits(value);
            // At least 15 places are allowed before switching to scientific notation: 1e14 is
            // written in full, 1e15 as 1E+15.
            return General(d, std::max<int>(int(d.digits.size()), 15), symbols);
        }
        Digits d = exact();
        roundAt(d, precision);
        return General(d, precision, symbols);
    }
    case u'N':
    case u'F': {
        if (precision < 0) precision = 2;
        Digits d = exact();
        roundAt(d, d.scale + precision);
        return Sign(d, symbols) + FixedBody(d, precision, letter == u'N', symbols);
    }
    case u'P': {
        if (precision < 0) precision = 2;
        Digits d = exact();
        // Multiplies by 100 by moving the point. Zero must keep scale 0, or FixedBody would write
        // two integer zeros, as in "00.00".
        if (!d.IsZero()) d.scale += 2;
        roundAt(d, d.scale + precision);
        return Sign(d, symbols) + FixedBody(d, precision, true, symbols)
            + (symbols.spaceBeforePercent ? QStringLiteral("\u00A0") : QString()) + symbols.percent;
    }
    case u'D': {
        if (isDouble) InvalidSpecifier(format);
        const Digits d = IntegerDigits(integer);
        QString body = WholeDigits(d);
        // The precision counts digits without the sign: -42 in D5 gives -00042.
        if (precision > body.size()) body.prepend(QString(precision - body.size(), u'0'));
        return Sign(d, symbols) + body;
    }
    default: InvalidSpecifier(format);
    }
}

// ---- dates -------------------------------------------------------------------------------------

// The run of separator characters that follows the first field of a locale's pattern.
QString SeparatorOf(const QString& pattern, QString fallback)
{
    int i = 0;
    while (i < pattern.size() && pattern[i].isLetter()) ++i;
    const int start = i;
    while (i < pattern.size() && !pattern[i].isLetter() && pattern[i] != u'\'') ++i;
    // "dd/MM/yyyy" gives "/". The run stops at a quote, so literal words in a pattern never become
    // part of the separator.
    return i > start ? pattern.mid(start, i - start) : fallback;
}

// The culture's date and time separators. The C locale writes its dates with month names
// ("d MMM yyyy"), so its pattern has no date separator: it has the invariant "/" and ":".
QString DateSeparator(const QLocale& locale)
{
    if (locale.language() == QLocale::C) return QStringLiteral("/");
    return SeparatorOf(locale.dateFormat(QLocale::ShortFormat), QStringLiteral("/"));
}

QString TimeSeparator(const QLocale& locale)
{
    if (locale.language() == QLocale::C) return QStringLiteral(":");
    return SeparatorOf(locale.timeFormat(QLocale::ShortFormat), QStringLiteral(":"));
}

QString Padded(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QChar(u'0'));
}

// `tokenLength` is the number of z in the pattern. An offset of -12600 seconds gives "-3", "-03"
// or "-03:30" for one, two, or three and more.
QString Offset(int seconds, int tokenLength)
{
    const QChar sign = seconds < 0 ? u'-' : u'+';
    const int magnitude = std::abs(seconds) / 60;
    const int hours = magnitude / 60;
    const int minutes = magnitude % 60;
    if (tokenLength == 1) return sign + QString::number(hours);
    if (tokenLength == 2) return sign + Padded(hours, 2);
    return sign + Padded(hours, 2) + u':' + Padded(minutes, 2);
}

// Qt's pattern of the locale's time with seconds.
QString LongTimeQtPattern(const QLocale& locale)
{
    QString pattern = locale.timeFormat(QLocale::ShortFormat);
    if (!pattern.contains(u's')) {
        const int minutes = pattern.indexOf(QStringLiteral("mm"));
        // The seconds go directly after the minutes and not at the end, so that an AM/PM mark
        // stays last: "h:mm AP" becomes "h:mm:ss AP". A pattern without "mm" is left unchanged.
        if (minutes >= 0) pattern.insert(minutes + 2, SeparatorOf(pattern, QStringLiteral(":")) + QStringLiteral("ss"));
    }
    return pattern;
}

QString CustomDate(const QDateTime& value, QStringView pattern, const QLocale& locale);

QString StandardDate(const QDateTime& value, QChar letter, const QLocale& locale)
{
    const QDate date = value.date();
    const QTime time = value.time();
    auto shortDate = [&] { return locale.toString(date, QLocale::ShortFormat); };
    auto longDate = [&] { return locale.toString(date, QLocale::LongFormat); };
    auto shortTime = [&] { return locale.toString(time, QLocale::ShortFormat); };
    auto longTime = [&] { return locale.toString(time, LongTimeQtPattern(locale)); };
    // Case matters here, unlike in the number formats: 'd' is the short date and 'D' the long one.
    switch (letter.unicode()) {
    case u'd': return shortDate();
    case u'D': return longDate();
    case u't': return shortTime();
    case u'T': return longTime();
    case u'g': return shortDate() + u' ' + shortTime();
    case u'G': return shortDate() + u' ' + longTime();
    case u'f': return longDate() + u' ' + shortTime();
    case u'F': return longDate() + u' ' + longTime();
    // The separators are quoted so that the text is the same in every locale; a bare ':' would be
    // replaced by the locale's time separator.
    case u's': return CustomDate(value, u"yyyy'-'MM'-'dd'T'HH':'mm':'ss", locale);
    // This is the one standard format that converts to UTC first, which its literal Z requires.
    case u'u': return CustomDate(value.toUTC(), u"yyyy'-'MM'-'dd HH':'mm':'ss'Z'", locale);
    case u'o':
    case u'O': return CustomDate(value, u"yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffK", locale);
    default: throw FormatError("Unknown standard date format: \"" + QString(letter).toStdString() + "\"");
    }
}

// Walks the pattern one token at a time. A token is usually a run of the same letter, whose length
// selects the form; `length` tells the end of the loop how many pattern characters were used.
QString CustomDate(const QDateTime& value, QStringView pattern, const QLocale& locale)
{
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    const int size = int(pattern.size());
    int i = 0;
    auto runLength = [&](int from) {
        int n = 1;
        while (from + n < size && pattern[from + n] == pattern[from]) ++n;
        return n;
    };
    while (i < size) {
        const QChar c = pattern[i];
        int length = 1;
        switch (c.unicode()) {
        case u'h':
            length = runLength(i);
            // Hours 0 and 12 both show as 12 on the twelve-hour clock.
            out += Padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, std::min(length, 2));
            break;
        case u'H':
            length = runLength(i);
            out += Padded(time.hour(), std::min(length, 2));
            break;
        case u'm':
            length = runLength(i);
            out += Padded(time.minute(), std::min(length, 2));
            break;
        case u's':
            length = runLength(i);
            out += Padded(time.second(), std::min(length, 2));
            break;
        case u'f':
        case u'F': {
            length = runLength(i);
            if (length > 7) throw FormatError("Too many fraction digits in date format");
            // Seven digits are the finest form, and the loop below drops those not asked for. 45
            // ms is 450000, so "ff" divides it down to 4 and pads it to "04".
            qint64 fraction = qint64(time.msec()) * 10000; // in 100 ns units
            for (int k = length; k < 7; ++k) fraction /= 10;
            if (c == u'f') {
                out += Padded(fraction, length);
            } else if (fraction != 0) {
                // 'F' drops trailing zeros: 120 ms in "FFF" gives "12".
                QString digits = Padded(fraction, length);
                while (digits.endsWith(u'0')) digits.chop(1);
                out += digits;
            } else if (out.endsWith(u'.')) {
                // With no fraction to show, the point already written is taken back, so "ss.FFF"
                // leaves no point hanging.
                out.chop(1);
            }
            break;
        }
        case u't': {
            length = runLength(i);
            const QString designator = time.hour() < 12 ? locale.amText() : locale.pmText();
            out += length == 1 ? designator.left(1) : designator;
            break;
        }
        case u'd':
            length = runLength(i);
            if (length <= 2) out += Padded(date.day(), length);
            else out += locale.dayName(date.dayOfWeek(), length == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case u'M':
            length = runLength(i);
            if (length <= 2) out += Padded(date.month(), length);
            else out += locale.monthName(date.month(), length == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case u'y':
            length = runLength(i);
            // The year 2007 gives "7" for y, "07" for yy and "2007" for yyyy.
            if (length == 1) out += QString::number(date.year() % 100);
            else if (length == 2) out += Padded(date.year() % 100, 2);
            else out += Padded(date.year(), length);
            break;
        case u'z':
            length = runLength(i);
            out += Offset(value.offsetFromUtc(), length);
            break;
        // Only a value whose time spec is UTC gets "Z"; another one with a zero offset shows
        // "+00:00".
        case u'K': out += value.timeSpec() == Qt::UTC ? QStringLiteral("Z") : Offset(value.offsetFromUtc(), 3); break;
        case u':': out += TimeSeparator(locale); break;
        case u'/': out += DateSeparator(locale); break;
        case u'\'':
        case u'"': {
            int j = i + 1;
            for (; j < size && pattern[j] != c; ++j) {
                // Inside quotes a backslash takes the next character literally, which lets the
                // quote character itself appear.
                if (pattern[j] == u'\\' && j + 1 < size) ++j;
                out += pattern[j];
            }
            if (j >= size)
                throw FormatError("Cannot find a matching quote character in date format \""
                                  + pattern.toString().toStdString() + "\"");
            length = j - i + 1;
            break;
        }
        case u'%':
            if (i + 1 < size && pattern[i + 1] != u'%') {
                // Lets a single letter be used as a custom pattern: "%d" is the day number,
                // whereas "d" alone is the standard short date.
                out += CustomDate(value, pattern.mid(i + 1, 1), locale);
                length = 2;
            } else {
                throw FormatError("Invalid '%' in date format");
            }
            break;
        case u'\\':
            if (i + 1 >= size) throw FormatError("Trailing '\\' in date format");
            out += pattern[i + 1];
            length = 2;
            break;
        default: out += c; break;
        }
        i += length;
    }
    return out;
}

// ---- composite ---------------------------------------------------------------------------------

[[noreturn]] void Malformed(QStringView format, qsizetype position, const char* what)
{
    throw FormatError(std::string("Input string was not in a correct format (") + what + " at position "
                      + std::to_string(position) + "): \"" + format.toString().toStdString() + "\"");
}

// Copies literal text and replaces each item by its formatted argument. Doubled braces stand for
// one brace. Arguments that no item names are ignored, but an index without an argument throws.
QString Composite(const QLocale& locale, QStringView format, const Arg* args, std::size_t count)
{
    constexpr int kLimit = 1000000;
    QString out;
    out.reserve(format.size() + 16 * qsizetype(count));
    const qsizetype size = format.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = format[i++];
        if (c == u'}') {
            if (i < size && format[i] == u'}') {
                out += u'}';
                ++i;
                continue;
            }
            Malformed(format, i - 1, "unmatched '}'");
        }
        if (c != u'{') {
            out += c;
            continue;
        }
        if (i < size && format[i] == u'{') {
            out += u'{';
            ++i;
            continue;
        }

        // {index[,alignment][:format]}
        const qsizetype start = i - 1;
        if (i >= size || format[i] < u'0' || format[i] > u'9') Malformed(format, start, "missing argument index");
        int index = 0;
        while (i < size && format[i] >= u'0' && format[i] <= u'9') {
            index = index * 10 + (format[i++].unicode() - u'0');
            // Checked after each digit, so the number stays far below the int limit however long
            // the input is.
            if (index >= kLimit) Malformed(format, start, "argument index too large");
        }
        while (i < size && format[i] == u' ') ++i;
        int width = 0;
        bool leftAlign = false;
        if (i < size && format[i] == u',') {
            ++i;
            while (i < size && format[i] == u' ') ++i;
            if (i < size && format[i] == u'-') {
                leftAlign = true;
                ++i;
            }
            if (i >= size || format[i] < u'0' || format[i] > u'9') Malformed(format, start, "missing alignment");
            while (i < size && format[i] >= u'0' && format[i] <= u'9') {
                width = width * 10 + (format[i++].unicode() - u'0');
                if (width >= kLimit) Malformed(format, start, "alignment too large");
            }
            while (i < size && format[i] == u' ') ++i;
        }
        QStringView itemFormat;
        if (i < size && format[i] == u':') {
            const qsizetype from = ++i;
            while (i < size && format[i] != u'}') {
                // The item ends at the first '}', and '{' is refused, so a format inside an item
                // cannot contain braces.
                if (format[i] == u'{') Malformed(format, i, "'{' inside a format item");
                ++i;
            }
            itemFormat = format.mid(from, i - from);
        }
        if (i >= size || format[i] != u'}') Malformed(format, start, "unclosed format item");
        ++i;
        if (std::size_t(index) >= count)
            throw FormatError("Index (zero based) must be greater than or equal to zero and less "
                              "than the size of the argument list: {"
                              + std::to_string(index) + "} with " + std::to_string(count) + " argument(s) in \""
                              + format.toString().toStdString() + "\"");
        const QString text = args[index].ToString(itemFormat, locale);
        // The width is a minimum: "ab" in {0,5} gets three spaces before it and in {0,-5} three
        // after it, while longer text is never cut.
        const qsizetype padding = width - text.size();
        if (padding > 0 && !leftAlign) out += QString(padding, u' ');
        out += text;
        if (padding > 0 && leftAlign) out += QString(padding, u' ');
    }
    return out;
}

} // namespace

QLocale TillLocale(const QString& systemLocaleName)
{
    const QLocale locale(systemLocaleName.trimmed());
    // Qt falls back to the C locale for a name it does not recognise, so an unknown name leads to
    // French as well as "C" itself.
    if (locale.language() == QLocale::C) return QLocale(QLocale::French, QLocale::France);
    return locale;
}

void UseTillLocale()
{
    const QLocale system = QLocale::system();
    const QLocale chosen = TillLocale(system.name());
    // The default is replaced only when another locale was chosen. Otherwise the system locale
    // stays in place, with the user's own regional settings that a locale built from a name would
    // lose.
    if (chosen.name() != system.name()) QLocale::setDefault(chosen);
}

QString Arg::ToString(QStringView format, const QLocale& locale) const
{
    // Booleans and strings ignore the item's format; only numbers and dates use it.
    return std::visit(
        [&](const auto& v) -> QString {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, qint64>) return Number(v, format, locale);
            else if constexpr (std::is_same_v<V, double>) return Number(v, format, locale);
            else if constexpr (std::is_same_v<V, bool>) return v ? QStringLiteral("True") : QStringLiteral("False");
            else if constexpr (std::is_same_v<V, QString>) return v;
            else return DateTime(v, format, locale);
        },
        value_);
}

QString Format(Pattern format, std::initializer_list<Arg> args)
{
    return Composite(QLocale(), format.View(), args.begin(), args.size());
}

QString Format(const QLocale& locale, Pattern format, std::initializer_list<Arg> args)
{
    return Composite(locale, format.View(), args.begin(), args.size());
}

QString FormatList(Pattern format, const std::vector<Arg>& args)
{
    return Composite(QLocale(), format.View(), args.data(), args.size());
}

QString FormatList(const QLocale& locale, Pattern format, const std::vector<Arg>& args)
{
    return Composite(locale, format.View(), args.data(), args.size());
}

QString Number(double value, Pattern format)
{
    return Number(value, format, QLocale());
}

QString Number(double value, Pattern format, const QLocale& locale)
{
    return FormatNumber(value, true, 0, format.View(), locale);
}

QString Number(qint64 value, Pattern format)
{
    return Number(value, format, QLocale());
}

QString Number(qint64 value, Pattern format, const QLocale& locale)
{
    return FormatNumber(0.0, false, value, format.View(), locale);
}

QString DateTime(const QDateTime& value, Pattern pattern)
{
    return DateTime(value, pattern, QLocale());
}

QString DateTime(const QDateTime& value, Pattern format, const QLocale& locale)
{
    const QStringView pattern = format.View();
    // An invalid date gives empty text before the pattern is examined, so even a wrong pattern
    // does not throw here.
    if (!value.isValid()) return {};
    if (pattern.isEmpty()) return StandardDate(value, u'G', locale);
    // A single character is always a standard format, and an unknown one throws.
    if (pattern.size() == 1) return StandardDate(value, pattern.front(), locale);
    return CustomDate(value, pattern, locale);
}

} // namespace Fmt
