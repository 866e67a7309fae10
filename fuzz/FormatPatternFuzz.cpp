// A format string applied to arguments of every kind, as composite format, as a number format
// and as a date format, in the French locale.
#include "Formatting.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QLocale french(QLocale::French, QLocale::France);
    static const std::vector<Fmt::Arg> args{
        Fmt::Arg(42),
        Fmt::Arg(-2.675),
        Fmt::Arg("texte"),
        Fmt::Arg(true),
        Fmt::Arg(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7, 123), Qt::UTC)),
        Fmt::Arg(1e300),
    };
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        (void)Fmt::FormatList(french, pattern, args);
    } catch (const Fmt::FormatError&) {
    }
    try {
        (void)Fmt::Number(-1234.5678, pattern, french);
    } catch (const Fmt::FormatError&) {
    }
    try {
        (void)Fmt::Number(qint64(-9007199254740993), pattern, french);
    } catch (const Fmt::FormatError&) {
    }
    try {
        (void)Fmt::DateTime(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::OffsetFromUTC, 3600), pattern, french);
    } catch (const Fmt::FormatError&) {
    }
    return 0;
}
