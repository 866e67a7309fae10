/*
 * Picks a provider by printer type and runs its prints. Print starts PrintAsync without waiting
 * for it. PrintAsync awaits the subclass's PrintLines, then raises printEndedTask before it
 * returns or rethrows.
 */
#include "PrintReceiptFactory.h"

#include "Async.h"
#include "DialogPrinting.h"
#include "EscPosPrintingProvider.h"

void PrintingProvider::Print(ReceiptPrintLines lines)
{
    auto self = shared_from_this();
    // The provider and the lines are coroutine parameters, not captures: parameters are moved into
    // the coroutine's frame, while captures would die with this temporary lambda.
    Async::Start([](std::shared_ptr<PrintingProvider> provider, ReceiptPrintLines printed) -> QCoro::Task<void> {
        auto task = provider->PrintAsync(std::move(printed));
        co_await std::move(task);
    }(std::move(self), std::move(lines)));
}

QCoro::Task<PrintFinishedEventArgs> PrintingProvider::PrintAsync(ReceiptPrintLines lines)
{
    auto self = shared_from_this(); // alive until the end event
    PrintFinishedEventArgs result;
    try {
        auto task = PrintLines(std::move(lines));
        result = co_await std::move(task);
    } catch (...) {
        PrintFinishedEventArgs failed;
        failed.outcome = PrintFinishedEventArgs::Outcome::Failed;
        failed.message = QStringLiteral("Le ticket n'a pas pu être imprimé.");
        Q_EMIT printEndedTask(failed);
        // Rethrown so that whoever awaits the task sees the failure too.
        throw;
    }
    Q_EMIT printEndedTask(result);
    co_return result;
}

namespace PrintReceiptFactory {

std::shared_ptr<PrintingProvider> Create(PrinterTypes type)
{
    if (type == PrinterTypes::ThermalPrinter) return std::make_shared<EscPosPrintingProvider>();
    return std::make_shared<DefaultPrintingProvider>();
}

} // namespace PrintReceiptFactory
