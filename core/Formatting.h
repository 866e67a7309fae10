#pragma once
// Text formats of numbers and dates, written with the format strings the till uses everywhere
// ("{0:N2} ", "dd/MM/yyyy", "000000", composite items "{0,-12}"), under the current QLocale
// (French by default: decimal comma, Qt's group separator).
//
// The rules follow the .NET formatting the texts were written for:
//  - standard numeric formats N, F, D, P and G/R with a precision ("N2", "F3", "D6");
//    fixed-point formats round the exact binary value correctly, a true tie going to the even
//    digit (2.675 "N2" is "2,67" because 2.675 is really 2.67499..., 0.125 "N2" is "0,12");
//  - custom numeric patterns with 0, #, '.', ',', '%', '‰', quoted literals, '\' escapes and
//    up to three ';' sections; a double is first cut to 15 significant digits and then rounded
//    half up ("0.00" of 2.675 is "2,68"), as .NET does for custom patterns;
//  - a result that shows only zeros carries no minus sign ("-0,00" is written "0,00");
//  - custom date and time patterns (d, dd, ddd, dddd, M..MMMM, y..yyyy, h, hh, H, HH, m, mm,
//    s, ss, f..fffffff, F..FFFFFFF, t, tt, z, zz, zzz, K, '/' and ':' as the culture's
//    separators, quoted literals, '\' escapes, '%' before a single specifier); any other
//    character (such as 'T' or 'Z') is written as it stands, so "yyyy-MM-ddTHH:mm:ssZ" needs
//    a value already in UTC. A one-character pattern is a standard date format: d, D, t, T,
//    g, G, f, F, s, u, o, O;
//  - composite formatting with {index}, {index,alignment} and {index,alignment:format}, "{{"
//    and "}}" for literal braces.
// A malformed format throws Fmt::FormatError.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <concepts>
#include <initializer_list>
#include <stdexcept>
#include <variant>
#include <vector>

namespace Fmt {

// The locale the till formats with, given the name of the system's locale (as LANG or
// QLocale::system().name() spell it: "fr_FR.UTF-8", "C", "POSIX"): that locale, except that
// the C and POSIX locales, and a name that names no known locale, give fr-FR, the culture of
// the till's texts.
QLocale TillLocale(const QString& systemLocaleName);
// Makes TillLocale of the system's locale the process's default locale when it differs from
// the system's (a real system locale is kept as it is, with its own categories). Called once
// at start, before the application object and the QML engine.
void UseTillLocale();

// A format string that cannot be applied: unbalanced braces, an index past the arguments, an
// unknown format specifier, an unterminated quote.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A format string as callers write it: a QString, a u"..." literal or a UTF-8 "..." literal.
class Pattern {
public:
    Pattern() = default;
    Pattern(QStringView text) : text_(text) {}
    Pattern(const QString& text) : text_(QStringView(text)) {}
    Pattern(const char16_t* text) : text_(QStringView(text)) {}
    Pattern(const char* text) : text_(QString::fromUtf8(text)) {}

    QStringView View() const
    {
        if (const auto* view = std::get_if<QStringView>(&text_)) return *view;
        return std::get<QString>(text_);
    }

private:
    std::variant<QStringView, QString> text_;
};

// One argument of a composite format: a number, a text, a date-time or a truth value.
class Arg {
public:
    template <std::integral T>
        requires(
            !std::same_as<
                T,
                bool> && !std::same_as<T, char> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
    Arg(T value) : value_(static_cast<qint64>(value)) {}
    Arg(double value) : value_(value) {}
    Arg(float value) : value_(static_cast<double>(value)) {}
    Arg(bool value) : value_(value) {}
    Arg(const QString& text) : value_(text) {}
    Arg(QStringView text) : value_(text.toString()) {}
    Arg(const char16_t* text) : value_(QString::fromUtf16(text)) {}
    Arg(const char* text) : value_(QString::fromUtf8(text)) {}
    Arg(QChar c) : value_(QString(c)) {}
    Arg(const QDateTime& value) : value_(value) {}
    Arg(QDate date) : value_(date.startOfDay()) {}

    // The argument written with `format` (empty: its default text).
    QString ToString(QStringView format, const QLocale& locale) const;

private:
    std::variant<qint64, double, bool, QString, QDateTime> value_;
};

// Composite formatting: "{0:N2} {1}" with the arguments in order.
QString Format(Pattern format, std::initializer_list<Arg> args);
QString Format(const QLocale& locale, Pattern format, std::initializer_list<Arg> args);
QString FormatList(Pattern format, const std::vector<Arg>& args);
QString FormatList(const QLocale& locale, Pattern format, const std::vector<Arg>& args);

// A number with a standard or custom numeric format; empty format gives the default text (the
// shortest text that reads back as the same double, without group separators).
QString Number(double value, Pattern format = {});
QString Number(double value, Pattern format, const QLocale& locale);
QString Number(qint64 value, Pattern format = {});
QString Number(qint64 value, Pattern format, const QLocale& locale);
inline QString Number(int value, Pattern format = {})
{
    return Number(qint64(value), format);
}
inline QString Number(int value, Pattern format, const QLocale& locale)
{
    return Number(qint64(value), format, locale);
}

// A date-time with a custom or standard date pattern, in the value's own offset (no
// conversion); empty pattern gives the general format "G". An invalid value gives "".
QString DateTime(const QDateTime& value, Pattern pattern = {});
QString DateTime(const QDateTime& value, Pattern pattern, const QLocale& locale);
inline QString DateTime(QDate date, Pattern pattern = {})
{
    return DateTime(date.startOfDay(), pattern);
}

} // namespace Fmt
