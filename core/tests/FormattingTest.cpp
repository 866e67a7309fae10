/*
 * Checks the text that Fmt produces for numbers, dates and composite patterns against expected
 * strings written in .NET's style. Tables of cases feed parameterised tests, each row going
 * through one Fmt call and one comparison, and separate tests cover locales, errors and a
 * comparison with printf. Calls without a locale rely on the French one the tests run under; the
 * others show that a locale passed in takes its place. Expected numbers are written with an
 * underscore for the group separator, which Fr replaces, and the date tests share the single
 * instant built by Sample.
 */
#include "Formatting.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

// The tests run under the French locale; Qt's French group separator is the narrow no-break
// space U+202F.
static const QString G = QStringLiteral("\u202F");
// Lets the tables show the invisible separator: "1_234,50" becomes 1, U+202F, then 234,50. Each
// underscore is replaced, so an expected text cannot contain a real one.
static QString Fr(const char16_t* text)
{
    return QString::fromUtf16(text).replace(u'_', G);
}

// ---- numbers ----------------------------------------------------------------------------------

struct NumberCase {
    double value;
    // An empty format asks for the default text.
    const char16_t* format;
    const char16_t* expected; // '_' stands for the group separator
};

// Adds nothing to the base class, but TEST_P needs a named fixture to which the Standard and
// Custom tables can both be attached.
class DoubleFormatTest : public ::testing::TestWithParam<NumberCase> {};

// Runs once per row of both tables. The value and the format are added to the failure message
// because the generated test names carry only a row index.
TEST_P(DoubleFormatTest, WritesDotNetText)
{
    const auto& c = GetParam();
    EXPECT_EQ(Fmt::Number(c.value, QStringView(c.format)), Fr(c.expected))
        << c.value << " " << QString::fromUtf16(c.format).toStdString();
}

// Rounding happens before grouping: 999.996 under N2 becomes 1000.00 and so gains a separator. F20
// prints the digits of the stored binary value, which is why 0.1 ends in 555, whereas G3 keeps
// three significant digits and turns 1234.5 into 1,23E+03.
INSTANTIATE_TEST_SUITE_P(Standard, DoubleFormatTest, ::testing::Values(
    NumberCase{1234.5, u"N2", u"1_234,50"},
    NumberCase{-1234.5, u"N2", u"-1_234,50"},
    NumberCase{1234567.891, u"N2", u"1_234_567,89"},
    NumberCase{1234.5, u"N", u"1_234,50"},
    NumberCase{999.996, u"N2", u"1_000,00"},
    NumberCase{123.0, u"N2", u"123,00"},
    NumberCase{0.5, u"n1", u"0,5"},
    // Fixed-point formats round the exact binary value; a true tie goes to the even digit.
    NumberCase{2.675, u"N2", u"2,67"},   // 2.67499999...
    NumberCase{1.005, u"F2", u"1,00"},   // 1.00499999...
    NumberCase{0.125, u"N2", u"0,12"},   // exact tie
    NumberCase{0.375, u"N2", u"0,38"},   // exact tie
    NumberCase{2.5, u"F0", u"2"},
    NumberCase{3.5, u"F0", u"4"},
    NumberCase{0.25, u"F1", u"0,2"},
    NumberCase{0.75, u"F1", u"0,8"},
    NumberCase{0.45, u"F1", u"0,5"},     // 0.4500000000000000111
    NumberCase{0.15, u"F1", u"0,1"},     // 0.1499999999999999944
    NumberCase{1234.5, u"N0", u"1_234"},
    NumberCase{1235.5, u"N0", u"1_236"},
    NumberCase{0.1, u"F20", u"0,10000000000000000555"},
    NumberCase{12345.678, u"F3", u"12345,678"},
    NumberCase{-5.0, u"N2", u"-5,00"},
    // No minus sign on a value that shows as zero.
    NumberCase{-0.001, u"N2", u"0,00"},
    NumberCase{-0.0, u"N2", u"0,00"},
    NumberCase{0.1234, u"P1", u"12,3\u00A0%"},
    NumberCase{1234.5, u"G3", u"1,23E+03"},
    // Default text: shortest round-trip digits, no grouping, scientific beyond 15 digits.
    NumberCase{0.1 + 0.2, u"", u"0,30000000000000004"},
    NumberCase{1234.5, u"", u"1234,5"},
    NumberCase{-60.0, u"", u"-60"},
    NumberCase{1e14, u"", u"100000000000000"},
    NumberCase{1e15, u"", u"1E+15"},
    NumberCase{0.0001, u"", u"0,0001"},
    NumberCase{0.00001, u"", u"1E-05"},
    NumberCase{1.0 / 3.0, u"R", u"0,3333333333333333"},
    NumberCase{std::numeric_limits<double>::quiet_NaN(), u"N2", u"NaN"},
    NumberCase{-std::numeric_limits<double>::infinity(), u"", u"-\u221E"}));

INSTANTIATE_TEST_SUITE_P(Custom, DoubleFormatTest, ::testing::Values(
    NumberCase{1234.5, u"#,##0.00", u"1_234,50"},
    NumberCase{1234567.891, u"#,##0.00", u"1_234_567,89"},
    NumberCase{0.5, u"#,##0.00", u"0,50"},
    NumberCase{1234.0, u"#,#", u"1_234"},
    // Custom patterns first keep 15 significant digits, then round half up.
    NumberCase{2.675, u"0.00", u"2,68"},
    NumberCase{0.125, u"0.00", u"0,13"},
    NumberCase{1.5, u"0.##", u"1,5"},
    NumberCase{1.0, u"0.##", u"1"},
    NumberCase{42.0, u"000000", u"000042"},
    NumberCase{-5.0, u"0;(0)", u"(5)"},
    NumberCase{0.0, u"0;(0);'zéro'", u"zéro"},
    NumberCase{-0.001, u"0.00;(0.00);nul", u"nul"},
    NumberCase{-0.001, u"0.00", u"0,00"},
    NumberCase{-12.5, u"0.0", u"-12,5"},
    NumberCase{0.256, u"0%", u"26%"},
    NumberCase{1234567.0, u"#,##0,k", u"1_235k"},
    NumberCase{7.0, u"'N°' 000", u"N° 007"},
    NumberCase{7.0, u"\\#0", u"#7"}));

struct IntegerCase {
    // Held as an integer because the D formats are refused for a double.
    qint64 value;
    const char16_t* format;
    const char16_t* expected;
};

class IntegerFormatTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerFormatTest, WritesDotNetText)
{
    const auto& c = GetParam();
    EXPECT_EQ(Fmt::Number(c.value, QStringView(c.format)), Fr(c.expected))
        << c.value << " " << QString::fromUtf16(c.format).toStdString();
}

// The precision of D is a minimum number of digits, not counting the sign: -42 under D4 gives
// -0042, and 1234567 under D6 is not cut. The smallest qint64 is included because its magnitude
// does not fit in a positive qint64, so simply negating it would overflow.
INSTANTIATE_TEST_SUITE_P(All, IntegerFormatTest, ::testing::Values(
    IntegerCase{42, u"000000", u"000042"},       // ticket numbers
    IntegerCase{1234567, u"000000", u"1234567"},
    IntegerCase{0, u"000000", u"000000"},
    IntegerCase{42, u"D6", u"000042"},
    IntegerCase{1234567, u"D6", u"1234567"},
    IntegerCase{-42, u"D4", u"-0042"},
    IntegerCase{0, u"D3", u"000"},
    IntegerCase{100, u"D", u"100"},
    IntegerCase{1234, u"N2", u"1_234,00"},
    IntegerCase{-1234, u"N0", u"-1_234"},
    IntegerCase{42, u"F1", u"42,0"},
    IntegerCase{-123, u"", u"-123"},
    IntegerCase{std::numeric_limits<qint64>::min(), u"", u"-9223372036854775808"},
    IntegerCase{12345, u"G3", u"1,23E+04"}));

// glibc's printf rounds the exact binary value with ties to even, as the fixed-point formats
// must: compare on many values of every magnitude.
TEST(FormattingNumbers, FixedPointMatchesCorrectlyRoundedPrintf)
{
    // A fixed start makes each run test the same values. It must not be zero, since the shifts and
    // exclusive-ors below would then yield zero for ever.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // Each call advances the shared state, so adding, removing or reordering calls in the loop
    // changes the values that follow.
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Gives a decimal point like the one expected from printf, where the default locale of the
    // tests would write a comma.
    const QLocale c = QLocale::c();
    for (int n = 0; n < 20000; ++n) {
        // From 0 to 5 decimals.
        const int decimals = int(next() % 6);
        // The exponent runs from -6 to 9, so the scale goes from a millionth to a thousand
        // million.
        const double scale = std::pow(10.0, double(int(next() % 16)) - 6.0);
        double value = double(next() % 2000000001ull) / 1000.0 * scale;
        if (next() % 2) value = -value;
        // Puts a 5 in the fourth decimal, next to a tie when three decimals are asked for. The sum
        // is seldom exact in binary, so the stored value falls just above or just below the tie.
        if (n % 4 == 0) value = std::round(value * 1000.0) / 1000.0 + 0.0005; // near ties
        // Sixty-fourths are exact in binary, so their ties are real: 8/64 is 0.125, halfway
        // between 0.12 and 0.13. This replaces the value drawn above, sign included.
        if (n % 4 == 1) value = double(next() % 100000) / 64.0;               // exact ties
        // Values stay within about 2e15, so the text needs far less room than this.
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
        QString expected = QString::fromLatin1(buffer);
        // True when the text after the sign holds nothing but zeros and the point: "-0.00" has
        // three zeros and one point, which is its size of 5 less 1. "-0.05" gives 3 against 4 and
        // keeps its sign.
        if (expected.startsWith(u'-') && expected.count(u'0') + expected.count(u'.') == expected.size() - 1)
            expected.remove(0, 1); // no minus sign on a zero
        const QString format = QStringLiteral("F%1").arg(decimals);
        // ASSERT ends the test at the first mismatch instead of reporting thousands of them.
        ASSERT_EQ(Fmt::Number(value, format, c), expected) << buffer;
    }
}

TEST(FormattingNumbers, UsesTheGivenLocale)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(Fmt::Number(1234.5, u"N2", english), QStringLiteral("1,234.50"));
    // The default text is not grouped in this locale either; only the decimal sign follows the
    // locale.
    EXPECT_EQ(Fmt::Number(1234.5, u"", english), QStringLiteral("1234.5"));
}

TEST(FormattingNumbers, RejectsUnknownOrMisappliedSpecifiers)
{
    EXPECT_THROW(Fmt::Number(1.0, u"X2"), Fmt::FormatError);
    EXPECT_THROW(Fmt::Number(42.0, u"D6"), Fmt::FormatError); // D is for integers only
    EXPECT_THROW(Fmt::Number(1.0, u"N100"), Fmt::FormatError);
    // A quoted literal that is never closed is an error and not text running to the end of the
    // pattern.
    EXPECT_THROW(Fmt::Number(1.0, u"0 'open"), Fmt::FormatError);
    EXPECT_THROW(Fmt::Number(1.0, u"0.00E+00"), Fmt::FormatError); // not supported
}

// ---- dates ------------------------------------------------------------------------------------

struct DateCase {
    const char16_t* pattern;
    const char16_t* expected;
};

class DateFormatTest : public ::testing::TestWithParam<DateCase> {};

// Wednesday 5 March 2025, 14:07:09.045 in Paris (UTC+1).
static QDateTime Sample()
{
    // The zone is named so that the offset patterns give the same text whatever zone the machine
    // is in. The 45 milliseconds begin with a zero, which shows whether fractions keep their
    // leading zeros.
    return QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9, 45), QTimeZone("Europe/Paris"));
}

TEST_P(DateFormatTest, WritesDotNetText)
{
    const auto& c = GetParam();
    EXPECT_EQ(Fmt::DateTime(Sample(), QStringView(c.pattern)), QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.pattern).toStdString();
}

// A single letter is looked up as a standard format, and a leading percent sign makes it a custom
// one: "d" gives 05/03/2025, "%d" gives 5. Fractions are cut and not rounded, so 45 ms under "ff"
// gives 04. The "u" format converts to UTC first, hence 13:07:09Z for 14:07:09 in Paris.
INSTANTIATE_TEST_SUITE_P(Custom, DateFormatTest, ::testing::Values(
    DateCase{u"dd/MM/yyyy", u"05/03/2025"},
    DateCase{u"dd/MM", u"05/03"},
    DateCase{u"HH:mm", u"14:07"},
    DateCase{u"HH:mm:ss", u"14:07:09"},
    DateCase{u"ddMMyyyy", u"05032025"},
    DateCase{u"ddMMyyyyHHmmss", u"05032025140709"},
    DateCase{u"yyyyMMddHHss", u"202503051409"},
    DateCase{u"yyyy-MM-dd", u"2025-03-05"},
    DateCase{u"yyyy-MM-ddTHH:mm:ss", u"2025-03-05T14:07:09"},
    DateCase{u"yyyy-MM-dd'T'HH:mm:ss", u"2025-03-05T14:07:09"},
    DateCase{u"d/M/yy", u"5/3/25"},
    DateCase{u"hh:mm tt", u"02:07 PM"},
    DateCase{u"h t", u"2 P"},
    DateCase{u"dddd d MMMM yyyy", u"mercredi 5 mars 2025"},
    DateCase{u"ddd dd MMM", u"mer. 05 mars"},
    DateCase{u"HH:mm:ss.fff", u"14:07:09.045"},
    DateCase{u"ss.FFF", u"09.045"},
    DateCase{u"ss.ff", u"09.04"},
    DateCase{u"zzz", u"+01:00"},
    DateCase{u"zz z", u"+01 +1"},
    DateCase{u"'Le' dd \\h", u"Le 05 h"},
    DateCase{u"\"à\" HH", u"à 14"},
    DateCase{u"%d", u"5"},
    DateCase{u"%M", u"3"},
    // One-letter patterns are the culture's standard formats.
    DateCase{u"d", u"05/03/2025"},
    DateCase{u"t", u"14:07"},
    DateCase{u"T", u"14:07:09"},
    DateCase{u"", u"05/03/2025 14:07:09"},
    DateCase{u"s", u"2025-03-05T14:07:09"},
    DateCase{u"u", u"2025-03-05 13:07:09Z"}));

TEST(FormattingDates, UtcValueAndTimeZoneDesignator)
{
    const QDateTime utc = Sample().toUTC();
    EXPECT_EQ(Fmt::DateTime(utc, u"yyyy-MM-ddTHH:mm:ssZ"), QStringLiteral("2025-03-05T13:07:09Z"));
    // K follows the kind of value: Z for a UTC time, the offset for a time in a zone.
    EXPECT_EQ(Fmt::DateTime(utc, u"HH:mmK"), QStringLiteral("13:07Z"));
    EXPECT_EQ(Fmt::DateTime(Sample(), u"HH:mmK"), QStringLiteral("14:07+01:00"));
    const QDateTime msZero(QDate(2025, 3, 5), QTime(14, 7, 9), QTimeZone("Europe/Paris"));
    // FFF drops trailing zeros, and when no digit is left the point before it goes too.
    EXPECT_EQ(Fmt::DateTime(msZero, u"ss.FFF"), QStringLiteral("09"));
}

TEST(FormattingDates, InvalidValuesAndPatterns)
{
    // An invalid date gives an empty text and does not throw, unlike an invalid pattern.
    EXPECT_EQ(Fmt::DateTime(QDateTime(), u"dd/MM/yyyy"), QString());
    EXPECT_EQ(Fmt::DateTime(QDate(2024, 2, 29), u"dd/MM/yyyy"), QStringLiteral("29/02/2024"));
    EXPECT_THROW(Fmt::DateTime(Sample(), u"'open"), Fmt::FormatError);
    EXPECT_THROW(Fmt::DateTime(Sample(), u"H"), Fmt::FormatError); // no such standard format
    // A backslash escapes the character after it, and here there is none.
    EXPECT_THROW(Fmt::DateTime(Sample(), u"ss\\"), Fmt::FormatError);
    EXPECT_THROW(Fmt::DateTime(Sample(), u"ffffffff"), Fmt::FormatError);
}

TEST(FormattingDates, SeparatorsOfTheCultureAndOfTheCLocale)
{
    // The C locale writes its own dates with month names: its separators are the invariant ones,
    // never the space that follows the day in "d MMM yyyy".
    EXPECT_EQ(Fmt::DateTime(Sample(), u"dd/MM/yyyy HH:mm", QLocale::c()), QStringLiteral("05/03/2025 14:07"));
    // The slash in a pattern stands for the locale's date separator, which is a dot in German.
    EXPECT_EQ(Fmt::DateTime(Sample(), u"dd/MM/yyyy", QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("05.03.2025"));
}

// ---- the till's locale ------------------------------------------------------------------------

struct LocaleCase {
    const char* system; // the system's locale name
    const char* chosen; // QLocale::name() of the locale the till uses
};

class TillLocaleTest : public ::testing::TestWithParam<LocaleCase> {};

// QLocale::name() holds only language and territory, so a codeset such as ".UTF-8" or a modifier
// such as "@euro" never appears in the expected name.
TEST_P(TillLocaleTest, TheCAndPosixLocalesGiveFrench)
{
    EXPECT_EQ(Fmt::TillLocale(QString::fromUtf8(GetParam().system)).name(), QString::fromUtf8(GetParam().chosen));
}

// The unknown name "xx_YY" falls back to French like the C locales, while a known one keeps its
// territory: fr_BE does not become fr_FR.
INSTANTIATE_TEST_SUITE_P(
    Names, TillLocaleTest,
    ::testing::Values(LocaleCase{"", "fr_FR"}, LocaleCase{"C", "fr_FR"}, LocaleCase{"C.UTF-8", "fr_FR"},
                      LocaleCase{"C.utf8", "fr_FR"}, LocaleCase{"POSIX", "fr_FR"}, LocaleCase{"xx_YY", "fr_FR"},
                      LocaleCase{"fr_FR.UTF-8", "fr_FR"}, LocaleCase{"fr_BE.UTF-8", "fr_BE"},
                      LocaleCase{"de_DE.UTF-8@euro", "de_DE"}, LocaleCase{"en_US", "en_US"}));

TEST(TillLocale, FrenchAmountsAndKeypadSeparatorUnderTheCLocale)
{
    const QLocale locale = Fmt::TillLocale(QStringLiteral("C"));
    EXPECT_EQ(Fmt::Format(locale, u"{0:N2} €", {4.75}), QStringLiteral("4,75 €"));
    EXPECT_EQ(locale.decimalPoint(), QStringLiteral(","));
    EXPECT_EQ(Fmt::DateTime(Sample(), u"dd/MM/yyyy", locale), QStringLiteral("05/03/2025"));
}

// ---- composite --------------------------------------------------------------------------------

TEST(FormattingComposite, ItemsAlignmentAndBraces)
{
    EXPECT_EQ(Fmt::Format(u"{0:N2} {1}", {1234.5, u"€"}), Fr(u"1_234,50 €"));
    // The number after the comma is a minimum width: 42 in a width of 8 gets six spaces before it,
    // or after it when the width is negative. A longer text is not cut, as the "trop long" case
    // shows.
    EXPECT_EQ(Fmt::Format(u"[{0,8}]", {42}), QStringLiteral("[      42]"));
    EXPECT_EQ(Fmt::Format(u"[{0,-8}]", {42}), QStringLiteral("[42      ]"));
    EXPECT_EQ(Fmt::Format(u"[{0, -6 :N1}]", {3.14159}), QStringLiteral("[3,1   ]"));
    EXPECT_EQ(Fmt::Format(u"[{0,2}]", {u"trop long"}), QStringLiteral("[trop long]"));
    // Doubled braces are plain text, so {{0}} is not an item and only the single-braced {0} takes
    // the argument.
    EXPECT_EQ(Fmt::Format(u"{{0}} {0} }}{{", {5}), QStringLiteral("{0} 5 }{"));
    EXPECT_EQ(Fmt::Format(u"{1}/{0}/{1}", {u"a", u"b"}), QStringLiteral("b/a/b"));
    EXPECT_EQ(Fmt::Format(u"N° {0:000000}", {42}), QStringLiteral("N° 000042"));
    EXPECT_EQ(Fmt::Format(u"{0:dd/MM/yyyy HH:mm}", {Sample()}), QStringLiteral("05/03/2025 14:07"));
    EXPECT_EQ(Fmt::Format(u"{0}", {Sample()}), QStringLiteral("05/03/2025 14:07:09"));
    EXPECT_EQ(Fmt::Format(u"{0} {1} {2}", {true, 2.5, qint64(-7)}), QStringLiteral("True 2,5 -7"));
    // A number format on a text argument is ignored and raises no error.
    EXPECT_EQ(Fmt::Format(u"{0:N2}", {QStringLiteral("texte")}), QStringLiteral("texte"));
    EXPECT_EQ(Fmt::Format(u"sans argument", {}), QStringLiteral("sans argument"));
    EXPECT_EQ(Fmt::FormatList(u"{0} {1}", {Fmt::Arg(1), Fmt::Arg(u"x")}), QStringLiteral("1 x"));
    // Narrow UTF-8 literals and QString patterns are accepted too.
    EXPECT_EQ(Fmt::Format("{0} à {1:HH:mm}", {QStringLiteral("Prêt"), Sample()}), QStringLiteral("Prêt à 14:07"));
    const QString pattern = QStringLiteral("{0:N1}");
    // 2.25 is exact in binary, so this is a true tie and goes to the even digit, 2.
    EXPECT_EQ(Fmt::Format(pattern, {2.25}), QStringLiteral("2,2"));
    EXPECT_EQ(Fmt::Number(7, "000"), QStringLiteral("007"));
}

TEST(FormattingComposite, MalformedPatternsThrow)
{
    // One argument is passed, so {1} and {2000000} are well formed but point past the end; the
    // others break the syntax. A space before the index is refused, though spaces around the width
    // are accepted above.
    for (const char16_t* bad : {u"{0", u"{0}}", u"x}", u"{", u"{a}", u"{ 0}", u"{0,}", u"{0,-}", u"{0:a{b}", u"{0 x}",
                                u"{1}", u"{2000000}"}) {
        EXPECT_THROW(Fmt::Format(QStringView(bad), {1}), Fmt::FormatError) << QString::fromUtf16(bad).toStdString();
    }
    try {
        Fmt::Format(u"{1}", {1});
        // Reached only if the call above did not throw.
        FAIL();
    } catch (const Fmt::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("Index (zero based)"), std::string::npos);
    }
}
