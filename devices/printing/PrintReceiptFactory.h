#pragma once
// The receipt printer providers: the point-of-service printer (EscPosPrintingProvider) or the
// system's print dialog (DefaultPrintingProvider), chosen from the till's printer type. A caller
// subscribes to printEndedTask and calls Print; every print ends with that event, exactly once,
// whatever happened (printed, refused, failed, declined), so that nothing waits forever.

#include "Context.h"
#include "Preferences.h"
#include "RcptLayoutTransform.h"
#include "TicketServices.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class ClaimedPosPrinter;

// How a print ended.
struct PrintFinishedEventArgs {
    enum class Outcome {
        Printed,   // the receipt went to a printer
        Cancelled, // the user closed the print dialog without printing
        Failed,    // not printed: no printer, a failure, or the user declined another printer
    };
    Outcome outcome = Outcome::Printed;
    QString message; // why it failed

    bool Printed() const { return outcome == Outcome::Printed; }
};

// What the printers show, as a service of the context (the composition root gives the window's
// notifications and dialogs).
class IPrintingUi {
public:
    virtual ~IPrintingUi() = default;
    // The in-app error notification.
    virtual void ShowError(const QString& message) = 0;
    // The confirmation dialog with "Oui" and "Non"; true only for "Oui".
    virtual QCoro::Task<bool> CheckYesNo(QString message, QString title) = 0;
};

class IPrintReceiptProvider {
public:
    virtual ~IPrintReceiptProvider() = default;
    virtual void Print(ReceiptPrintLines lines) = 0;
    virtual bool IsPrinterAvailable(const std::shared_ptr<ClaimedPosPrinter>& printer) const = 0;
};

class PrintingProvider : public QObject,
                         public IPrintReceiptProvider,
                         public std::enable_shared_from_this<PrintingProvider> {
    Q_OBJECT
public:
    // Starts printing `lines` without waiting; the end event follows. A failure nobody could
    // foresee goes to the application's error handler, after the end event.
    void Print(ReceiptPrintLines lines) override;
    // The same, awaited: the end event is raised, then its arguments are returned.
    QCoro::Task<PrintFinishedEventArgs> PrintAsync(ReceiptPrintLines lines);

    virtual QCoro::Task<bool> ClaimAndEnable() = 0;
    virtual void ReleaseClaimedPrinter() = 0;
    // Detaches what the print dialog path attached.
    virtual void UnregisterForPrinting() {}

Q_SIGNALS:
    void printEndedTask(const PrintFinishedEventArgs& args);

protected:
    // The print itself; its result is what the end event carries.
    virtual QCoro::Task<PrintFinishedEventArgs> PrintLines(ReceiptPrintLines lines) = 0;
};

namespace PrintReceiptFactory {
// ThermalPrinter: a new EscPosPrintingProvider; anything else: a new DefaultPrintingProvider.
std::shared_ptr<PrintingProvider> Create(PrinterTypes type);
} // namespace PrintReceiptFactory
