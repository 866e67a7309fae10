/*
 * Prints a receipt on a printer the user picks. PrintLines prepares a new QPrinter, awaits the
 * choice, then has Render paint on it. Render asks LayOut for the pages in units of 1/96 inch and
 * scales the painter to the printer's resolution, so the layout does not depend on the device. The
 * pages laid out are also handed back to the provider, which keeps them until a later print
 * replaces them.
 */
#include "DialogPrinting.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <stdexcept>

namespace DialogPrinting {

// Paper of 80 mm gives a column of 304.
double ColumnWidth(int paperWidthMm)
{
    return paperWidthMm * DipPerPaperMm;
}

QFont LineFont(const std::optional<PrintStyle>& style)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Set in pixels because the layout unit is the pixel of 1/96 inch, which Render scales later.
    // A size of zero or less falls back to the default.
    font.setPixelSize(style && style->fontSize > 0 ? style->fontSize : DefaultFontSize);
    font.setBold(style && style->bold);
    return font;
}

std::vector<Page> LayOut(const ReceiptPrintLines& lines, int paperWidthMm, double pageHeight)
{
    const double width = ColumnWidth(paperWidthMm);
    // There is at least one page, so an empty receipt gives one blank page.
    std::vector<Page> pages(1);
    double y = PageMargin;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        if (!line) continue;
        PlacedLine placed;
        // The index counts skipped entries too, so it still points into the original receipt.
        placed.line = static_cast<int>(i);
        if (line->Type == PrintTicketLineContentTypes::Text) {
            placed.text = line->GetValueAsText();
            placed.font = LineFont(line->Style);
            const QFontMetricsF metrics(placed.font);
            // The huge height leaves the text free to wrap over as many lines as the column width
            // requires.
            const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignLeft | Qt::TextWordWrap,
                                                       placed.text);
            // Empty text has no height of its own; the line spacing keeps it as a blank line. The
            // top is set further down, once the page is known.
            placed.rect = QRectF(PageMargin, 0, width, std::max(bounds.height(), metrics.lineSpacing()));
        } else if (line->Type == PrintTicketLineContentTypes::Image) {
            placed.image = line->GetValueAsImage();
            // The width is a divisor below, so an image without one is skipped.
            if (placed.image.isNull() || placed.image.width() == 0) continue;
            // Shrinks wide images but never enlarges small ones. An image of 200 by 50 is shown as
            // 100 by 25; in a column of 304 its left edge is 20 + (304 - 100) / 2 = 122.
            const double shown = std::min<double>(placed.image.width(), MaxImageWidth);
            const double height = placed.image.height() * shown / placed.image.width();
            placed.rect = QRectF(PageMargin + std::max(0.0, (width - shown) / 2), 0, shown, height);
        } else {
            continue;
        }
        // A line is never split between pages. One taller than a page stays on the current page if
        // that is still empty, since a new page would give it no more room.
        if (y + placed.rect.height() > pageHeight && !pages.back().lines.empty()) {
            pages.emplace_back();
            y = PageMargin;
        }
        placed.rect.moveTop(y);
        y += placed.rect.height();
        pages.back().lines.push_back(std::move(placed));
    }
    return pages;
}

bool Render(QPrinter& printer, const ReceiptPrintLines& lines, int paperWidthMm, std::vector<Page>* laidOut)
{
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // At 1200 dpi one layout unit is 12.5 printer pixels. The page height is divided by the same
    // factor that the painter is scaled by, so page breaks match what is painted.
    const double scale = printer.resolution() / 96.0;
    const double pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height() / scale;
    const auto pages = LayOut(lines, paperWidthMm, pageHeight);
    // Handed over before painting, so the caller has the pages even if a later one fails.
    if (laidOut) *laidOut = pages;
    for (size_t p = 0; p < pages.size(); ++p) {
        // begin has already started the first page, so only the following ones are requested.
        if (p > 0 && !printer.newPage()) return false;
        // Saved and restored for each page, otherwise the scale would multiply from one page to
        // the next.
        painter.save();
        painter.scale(scale, scale);
        for (const auto& placed : pages[p].lines) {
            if (!placed.image.isNull()) {
                painter.drawImage(placed.rect, placed.image);
            } else {
                painter.setFont(placed.font);
                painter.drawText(placed.rect, Qt::AlignLeft | Qt::TextWordWrap, placed.text);
            }
        }
        painter.restore();
    }
    return painter.end();
}

std::shared_ptr<PrintTargetDialog> SystemPrintDialog()
{
    return std::make_shared<PrintTargetDialog>([](QPrinter* printer) -> QCoro::Task<bool> {
        QPointer<QPrintDialog> dialog = new QPrintDialog(printer);
        // The dialog deletes itself once closed, so nothing here has to free it.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        const int result = co_await qCoro(dialog.data(), &QDialog::finished);
        co_return result == QDialog::Accepted;
    });
}

} // namespace DialogPrinting

DefaultPrintingProvider::DefaultPrintingProvider() = default;
DefaultPrintingProvider::~DefaultPrintingProvider() = default;

QCoro::Task<bool> DefaultPrintingProvider::ClaimAndEnable()
{
    throw std::logic_error("The print dialog provider claims no printer.");
    // Not reached, but it makes this a coroutine, so the exception is kept in the task and thrown
    // when that is awaited.
    co_return false;
}

void DefaultPrintingProvider::ReleaseClaimedPrinter()
{
    throw std::logic_error("The print dialog provider claims no printer.");
}

void DefaultPrintingProvider::registerForPrinting()
{
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setDocName(DialogPrinting::PrintTaskTitle);
    printer_->setColorMode(QPrinter::GrayScale);
}

void DefaultPrintingProvider::UnregisterForPrinting()
{
    printer_.reset();
}

QCoro::Task<PrintFinishedEventArgs> DefaultPrintingProvider::PrintLines(ReceiptPrintLines lines)
{
    // Keeps the provider alive while the coroutine is suspended, even if its last outside owner
    // lets go.
    auto self = shared_from_this();
    const int paperWidth = PrintReceiptLayout::GetPrintReceiptLayout().paperWidth;
    // Starts each print with a new QPrinter, so the choices of an earlier dialog do not carry
    // over.
    UnregisterForPrinting();
    registerForPrinting();
    PrintFinishedEventArgs result;
    // Printing needs the widgets of a QApplication (the print dialog).
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        result.outcome = PrintFinishedEventArgs::Outcome::Failed;
        result.message = QStringLiteral("L'impression n'est pas disponible sur ce poste.");
        co_return result;
    }
    QPrinter* printer = printer_.get();
    auto choose = Services::Get<DialogPrinting::PrintTargetDialog>()(printer);
    const bool chosen = co_await std::move(choose);
    if (!chosen) {
        result.outcome = PrintFinishedEventArgs::Outcome::Cancelled;
        co_return result;
    }
    // Cleared only after a choice was made: a cancelled print keeps the earlier pages, while one
    // that cannot start painting leaves none.
    printPreviewPages.clear();
    // The member is tested again because UnregisterForPrinting may have reset it during the await.
    if (!printer_ || !DialogPrinting::Render(*printer_, lines, paperWidth, &printPreviewPages)) {
        result.outcome = PrintFinishedEventArgs::Outcome::Failed;
        result.message = QStringLiteral("Le ticket n'a pas pu être imprimé.");
        Services::Get<IPrintingUi>().ShowError(result.message);
    }
    co_return result;
}
