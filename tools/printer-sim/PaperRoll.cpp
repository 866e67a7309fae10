/*
 * Turns transcript entries into one tall picture. The same walk runs twice: first without a
 * painter to measure the height, then with one to draw into an image of that height. Both passes
 * must move down by the same steps, so spacing belongs outside the painting branches, or the
 * drawing and its measured size drift apart.
 */
#include "PaperRoll.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace PrinterSim {

namespace {

constexpr int kMargin = 16; // blank paper above the first line and below the last

// Content wider than the paper starts at 0 and runs off the right edge. On 576-dot paper a 200-dot
// image starts at 188 when centred and at 376 when set right.
int AlignedX(Align align, int contentWidth, int paperWidth)
{
    switch (align) {
    case Align::Left: return 0;
    case Align::Centre: return std::max(0, (paperWidth - contentWidth) / 2);
    case Align::Right: return std::max(0, paperWidth - contentWidth);
    }
    return 0;
}

// Walks the entries, painting when `painter` is set; answers the height used.
int Walk(const std::vector<TranscriptEntry>& entries, const PaperGeometry& paper, QPainter* painter)
{
    const int columns = std::max(1, paper.widthDots / paper.charWidth);
    int y = kMargin;
    for (const auto& entry : entries) {
        switch (entry.kind) {
        case TranscriptEntry::Kind::Text: {
            const QString text = QString::fromStdString(entry.text);
            // 576 / 12 gives 48 columns, so 24 characters fit at double width. The lower limit of
            // 1 keeps the loop below advancing.
            const int perLine = std::max(1, columns / entry.widthScale);
            // An empty text still makes one pass, so that it takes up a line.
            for (qsizetype at = 0; at < std::max<qsizetype>(1, text.size()); at += perLine) {
                const QString piece = text.mid(at, perLine);
                const int width = static_cast<int>(piece.size()) * paper.charWidth * entry.widthScale;
                if (painter) {
                    QFont font(QStringLiteral("DejaVu Sans Mono"));
                    font.setStyleHint(QFont::Monospace);
                    font.setPixelSize(20);
                    font.setBold(entry.bold);
                    painter->save();
                    painter->translate(AlignedX(entry.align, width, paper.widthDots), y);
                    painter->scale(entry.widthScale, entry.heightScale);
                    painter->setFont(font);
                    // Each character is centred in its own cell, so columns line up whatever
                    // advance the font has. The cells are in unscaled dots, as the painter already
                    // carries the scale.
                    for (qsizetype i = 0; i < piece.size(); ++i)
                        painter->drawText(QRect(static_cast<int>(i) * paper.charWidth, 0, paper.charWidth, 24),
                                          Qt::AlignCenter, piece.mid(i, 1));
                    painter->restore();
                }
                y += paper.lineHeight * entry.heightScale;
            }
            break;
        }
        case TranscriptEntry::Kind::Feed: y += entry.dots ? entry.dots : entry.lines * paper.lineHeight; break;
        case TranscriptEntry::Kind::Image: {
            const int width = entry.width * entry.widthScale;
            const int height = entry.height * entry.heightScale;
            // An image whose pixels were not kept leaves a blank space of its full height.
            if (painter && entry.pixels) {
                QImage image(entry.width, entry.height, QImage::Format_Mono);
                image.setColor(0, qRgb(255, 255, 255));
                image.setColor(1, qRgb(0, 0, 0));
                for (int row = 0; row < entry.height; ++row)
                    for (int col = 0; col < entry.width; ++col)
                        image.setPixel(col, row, (*entry.pixels)[static_cast<size_t>(row) * entry.width + col]);
                painter->drawImage(QRect(AlignedX(entry.align, width, paper.widthDots), y, width, height), image);
            }
            y += height;
            break;
        }
        case TranscriptEntry::Kind::Cut:
            y += 12;
            if (painter) {
                QPen pen(Qt::gray, 2, entry.partial ? Qt::DotLine : Qt::DashLine);
                painter->setPen(pen);
                painter->drawLine(0, y, paper.widthDots, y);
                // Text after the cut is drawn with the painter's current pen, so the grey one must
                // not stay set.
                painter->setPen(Qt::black);
            }
            y += 12;
            break;
        }
    }
    return y + kMargin;
}

} // namespace

QImage RenderRoll(const std::vector<TranscriptEntry>& entries, const PaperGeometry& paper)
{
    // A roll longer than 32768 dots loses its end: the image stops there and the clip drops the
    // rest. No entries at all give a blank strip of 32 dots, the two margins.
    const int height = std::min(Walk(entries, paper, nullptr), 1 << 15);
    QImage roll(paper.widthDots, height, QImage::Format_RGB32);
    roll.fill(Qt::white);
    QPainter painter(&roll);
    painter.setPen(Qt::black);
    painter.setClipRect(roll.rect());
    Walk(entries, paper, &painter);
    painter.end();
    return roll;
}

bool SaveRoll(const std::vector<TranscriptEntry>& entries, const QString& path, const PaperGeometry& paper)
{
    return RenderRoll(entries, paper).save(path, "PNG");
}

} // namespace PrinterSim
