#include "EscPos.h"

#include <QColor>

#include <algorithm>
#include <array>

namespace EscPos {

namespace {

constexpr char ESC = 0x1B, GS = 0x1D, DLE = 0x10, EOT = 0x04;

// The characters of WPC1252 between 0x80 and 0x9F (0 where the page has none).
constexpr std::array<char16_t, 32> kWpc1252Specials = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of `c` in WPC1252, or 0 when the page lacks it.
uint8_t ToWpc1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
    for (size_t i = 0; i < kWpc1252Specials.size(); ++i)
        if (kWpc1252Specials[i] == c) return static_cast<uint8_t>(0x80 + i);
    return 0;
}

} // namespace

QByteArray Initialize()
{
    return QByteArray("\x1b@", 2);
}

QByteArray SelectCodePage()
{
    QByteArray bytes;
    bytes.append(ESC).append('t').append(static_cast<char>(CodePageWpc1252));
    return bytes;
}

QByteArray Justify(Justification justification)
{
    QByteArray bytes;
    bytes.append(ESC).append('a').append(static_cast<char>(justification));
    return bytes;
}

QByteArray EncodeText(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() || c.isLowSurrogate()) {
            if (c.isHighSurrogate()) out.append('?');
            continue;
        }
        const char16_t u = c.unicode();
        if (u == u'\n') {
            out.append('\n');
            continue;
        }
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) continue; // control characters
        // No-break, narrow and thin spaces (the French group separator is U+202F) print as
        // spaces: the page has none of them but the no-break space, which printers differ on.
        if (c.category() == QChar::Separator_Space) {
            out.append(' ');
            continue;
        }
        if (const uint8_t byte = ToWpc1252(u)) {
            out.append(static_cast<char>(byte));
            continue;
        }
        // A letter the page lacks: its base letter when that is in the page.
        const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
        const uint8_t base = decomposed.isEmpty() ? 0 : ToWpc1252(decomposed.at(0).unicode());
        out.append(base >= 0x20 ? static_cast<char>(base) : '?');
    }
    return out;
}

QByteArray RasterImage(const QImage& image)
{
    if (image.isNull()) return {};
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.width() > MaxRasterWidthDots)
        argb = argb.scaledToWidth(MaxRasterWidthDots, Qt::SmoothTransformation);
    const int width = argb.width(), height = argb.height();
    // What no receipt holds is not printed at all.
    if (width <= 0 || height <= 0 || height > MaxRasterRows) return {};
    const int widthBytes = (width + 7) / 8;
    QByteArray bytes;
    // One command per band: each announces exactly the rows that follow it, so that no row of
    // the image can be read by the printer as a command.
    for (int top = 0; top < height; top += RasterBandRows) {
        const int rows = std::min(RasterBandRows, height - top);
        bytes.append(GS).append('v').append('0').append('\0');
        bytes.append(static_cast<char>(widthBytes & 0xFF)).append(static_cast<char>(widthBytes >> 8));
        bytes.append(static_cast<char>(rows & 0xFF)).append(static_cast<char>(rows >> 8));
        const qsizetype start = bytes.size();
        bytes.append(QByteArray(static_cast<qsizetype>(widthBytes) * rows, '\0'));
        for (int y = 0; y < rows; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(top + y));
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = row[x];
                const int grey = qGray(pixel);
                // Laid on white paper: a transparent pixel is white.
                const int onPaper = 255 - qAlpha(pixel) * (255 - grey) / 255;
                if (onPaper < 128) bytes[start + y * widthBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
            }
        }
    }
    return bytes;
}

QByteArray FullCut()
{
    QByteArray bytes;
    bytes.append(GS).append('V').append('\0');
    return bytes;
}

QByteArray StatusQuery(uint8_t n)
{
    QByteArray bytes;
    bytes.append(DLE).append(EOT).append(static_cast<char>(n));
    return bytes;
}

bool IsStatusByte(uint8_t byte)
{
    return (byte & 0x93) == 0x12;
}

bool IsOffline(uint8_t printerStatus)
{
    return printerStatus & 0x08;
}

} // namespace EscPos

EscPosReceiptJob::EscPosReceiptJob()
{
    bytes_ = EscPos::Initialize() + EscPos::SelectCodePage();
}

void EscPosReceiptJob::PrintLine(const QString& text)
{
    bytes_ += EscPos::EncodeText(text);
    bytes_ += '\n';
}

void EscPosReceiptJob::PrintNormal(const QString& text)
{
    bytes_ += EscPos::EncodeText(text);
}

void EscPosReceiptJob::PrintBitmap(const QImage& image)
{
    if (image.isNull()) return;
    bytes_ += EscPos::Justify(EscPos::Justification::Centre);
    bytes_ += EscPos::RasterImage(image);
    bytes_ += EscPos::Justify(EscPos::Justification::Left);
}

void EscPosReceiptJob::CutPaper()
{
    bytes_ += EscPos::FullCut();
}
