#pragma once
// The ESC/POS commands the till sends to a thermal receipt printer, and a receipt print job
// built from them. Text goes out in code page WPC1252 (selected with ESC t 16), which holds every
// French letter, "œ" and "€"; spaces of every kind print as plain spaces; a character the page
// lacks prints as its letter without accent, or "?". Text from a layout never carries printer
// commands: control characters are dropped.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

namespace EscPos {

inline constexpr uint8_t CodePageWpc1252 = 16;

QByteArray Initialize();     // ESC @
QByteArray SelectCodePage(); // ESC t 16
enum class Justification : uint8_t { Left = 0, Centre = 1, Right = 2 };
QByteArray Justify(Justification justification); // ESC a n
// `text` in WPC1252; "\n" stays a line feed, other control characters are dropped, and every
// space character (no-break, narrow no-break, thin...) becomes a plain space.
QByteArray EncodeText(const QString& text);
// The widest line of dots of a thermal receipt printer (72 mm at 203 dpi, 80 mm paper).
inline constexpr int MaxRasterWidthDots = 576;
// Rows sent in one GS v 0 command: well within its size fields and printers' buffers.
inline constexpr int RasterBandRows = 256;
// The longest image printed (half a metre of paper).
inline constexpr int MaxRasterRows = 4000;
// GS v 0: the image in one dot per pixel, a pixel black when it is darker than mid-grey once
// laid on white paper; scaled down to MaxRasterWidthDots when wider, sent in bands of
// RasterBandRows. Empty for a null image or one longer than MaxRasterRows once scaled.
QByteArray RasterImage(const QImage& image);
QByteArray FullCut(); // GS V 0

// The real-time status query DLE EOT n (1: printer, 2: offline cause, 4: paper sensor).
QByteArray StatusQuery(uint8_t n);
// Whether `byte` is an answer to DLE EOT (bits 1 and 4 set, bits 0 and 7 clear).
bool IsStatusByte(uint8_t byte);
// Whether a printer status (DLE EOT 1) reports the printer offline (cover open, paper out...).
bool IsOffline(uint8_t printerStatus);

} // namespace EscPos

// One receipt print job, as the bytes it sends: the printer reset and the code page first, then
// what the job's operations add in order.
class EscPosReceiptJob {
public:
    EscPosReceiptJob();
    // The text and a line feed.
    void PrintLine(const QString& text);
    // The text as it is ("\n" feeds a line).
    void PrintNormal(const QString& text);
    // The image at its own size, centred on the paper.
    void PrintBitmap(const QImage& image);
    void CutPaper();

    const QByteArray& Bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};
