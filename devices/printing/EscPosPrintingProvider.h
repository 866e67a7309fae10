#pragma once
// Printing on the point-of-service receipt printer (ConfigPrinting's printer): claim and enable
// it, send the lines as one ESC/POS job with the feed to the cutter and the cut, release it. When
// that cannot be done (no printer, claim or enable refused, the job failed, another print holds
// the printer), the user is asked whether to print through the print dialog instead.

#include "EscPos.h"
#include "PrintReceiptFactory.h"

inline const QString PosClaimFailedMessage = QStringLiteral("La demande d'utilisation de l'imprimante PoS a échoué.");
inline const QString PosEnableFailedMessage = QStringLiteral(
    "L'imprimante PoS n'a pas pu être activée. Vérifiez qu'elle est connectée à la machine et qu'elle est allumée.");
inline const QString PosFallbackQuestion = QStringLiteral(
    "Impossible d'imprimer le ticket sur l'imprimante sélectionnée, souhaitez-vous sélectionner une autre imprimante ?");

class EscPosPrintingProvider : public PrintingProvider {
    Q_OBJECT
public:
    // True for a claimed printer that is enabled.
    bool IsPrinterAvailable(const std::shared_ptr<ClaimedPosPrinter>& printer) const override;
    QCoro::Task<bool> ClaimAndEnable() override;
    void ReleaseClaimedPrinter() override;

    // Fills `job`: each text line, each image centred, then one line feed for each line between
    // the print line and the cutter of `printer`, and the cut when it can cut.
    static void PrintLineFeedAndCutPaper(EscPosReceiptJob& job, const ReceiptPrintLines& lines,
                                         const ClaimedPosPrinter* printer);
    // Runs the job on the claimed printer and releases it in every case; whether it printed.
    QCoro::Task<bool> ExecuteJobAndReportResultAsync(QByteArray job);
    // The end of a print through the fallback provider.
    void PrintReceipt_printEndedTask(const PrintFinishedEventArgs& args);

protected:
    QCoro::Task<PrintFinishedEventArgs> PrintLines(ReceiptPrintLines lines) override;

private:
    QCoro::Task<PrintFinishedEventArgs> PrintThroughDialog(ReceiptPrintLines lines);
};
