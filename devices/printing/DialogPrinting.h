#pragma once
// Printing through the system's print dialog on any installed printer (or into a PDF file): the
// receipt is laid out in a column as wide as the layout's paper (3.8 device-independent pixels,
// 1/96 inch, a millimetre), 20 from the left and the top of the page, text in a monospace font of
// the line's style size (10 without a style), images at their pixel width up to 100, centred. A
// receipt longer than a page goes on over several pages.

#include "Context.h"
#include "PrintReceiptFactory.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QImage>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

class QPrinter;

namespace DialogPrinting {

inline constexpr double DipPerPaperMm = 3.8;
inline constexpr double PageMargin = 20; // left and top
inline constexpr double MaxImageWidth = 100;
inline constexpr int DefaultFontSize = 10;
inline const QString PrintTaskTitle = QStringLiteral("Orvane Commerce");

// One printed line on a page, in device-independent pixels from the page's top left.
struct PlacedLine {
    int line = 0; // its index in the receipt
    QRectF rect;
    QString text;
    QImage image; // null for a text line
    QFont font;
};
struct Page {
    std::vector<PlacedLine> lines;
};

double ColumnWidth(int paperWidthMm);
// The monospace font of a line: the style's size and weight, 10 and regular without a style.
QFont LineFont(const std::optional<PrintStyle>& style);
// The receipt on pages `pageHeight` device-independent pixels high.
std::vector<Page> LayOut(const ReceiptPrintLines& lines, int paperWidthMm, double pageHeight);
// Paints the receipt on `printer`, one page after the other, and gives the pages laid out;
// false when the printer cannot be painted on.
bool Render(QPrinter& printer, const ReceiptPrintLines& lines, int paperWidthMm, std::vector<Page>* laidOut = nullptr);

// The printer the user chooses in the print dialog, set on `printer`; false when the dialog was
// cancelled. A service of the context: the system dialog in the till, a file in tests.
using PrintTargetDialog = ServiceFunction<struct PrintTargetDialogTag, QCoro::Task<bool>(QPrinter* printer)>;
// The system's print dialog (QPrintDialog), awaited without blocking.
std::shared_ptr<PrintTargetDialog> SystemPrintDialog();

} // namespace DialogPrinting

class DefaultPrintingProvider : public PrintingProvider {
    Q_OBJECT
public:
    DefaultPrintingProvider();
    ~DefaultPrintingProvider() override;

    bool IsPrinterAvailable(const std::shared_ptr<ClaimedPosPrinter>&) const override { return true; }
    // Not for this provider: std::logic_error.
    QCoro::Task<bool> ClaimAndEnable() override;
    void ReleaseClaimedPrinter() override;

    void registerForPrinting();
    void UnregisterForPrinting() override;
    bool IsRegistered() const { return printer_ != nullptr; }

    // The pages of the last print, as they were laid out.
    std::vector<DialogPrinting::Page> printPreviewPages;

protected:
    // The width of the register's layout, the print dialog, the pages.
    QCoro::Task<PrintFinishedEventArgs> PrintLines(ReceiptPrintLines lines) override;

private:
    std::unique_ptr<QPrinter> printer_;
};
