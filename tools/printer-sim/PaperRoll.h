#pragma once
// The picture of the paper roll that the stand-in printer would have printed: a thermal roll
// 80 mm wide (576 dots at 203 dpi), text in font A (12 x 24 dots, 48 characters a line, lines of
// 30 dots), images dot for dot, cuts as a dashed line. Needs a QGuiApplication (fonts).

#include "EscPosDecoder.h"

#include <QImage>
#include <QString>

#include <vector>

namespace PrinterSim {

struct PaperGeometry {
    int widthDots = 576;
    int charWidth = 12;
    int lineHeight = 30;
};

QImage RenderRoll(const std::vector<TranscriptEntry>& entries, const PaperGeometry& paper = {});
// Renders and writes a PNG file; answers whether it was written.
bool SaveRoll(const std::vector<TranscriptEntry>& entries, const QString& path, const PaperGeometry& paper = {});

} // namespace PrinterSim
