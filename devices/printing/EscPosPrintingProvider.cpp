/*
 * Prints receipt lines on the shared claimed printer and hands over to the print dialog when the
 * printer did not take them. PrintLines leads the sequence: claim, enable, build the job in
 * memory, execute, release. The printer, its claim, the claiming flag and the fallback provider
 * live in ConfigPrinting's shared state, not in this object, so a print here can meet a claim made
 * elsewhere. The claim is released before the user is asked anything.
 */
#include "EscPosPrintingProvider.h"

#include "ConfigPrinting.h"
#include "PosPrinter.h"

bool EscPosPrintingProvider::IsPrinterAvailable(const std::shared_ptr<ClaimedPosPrinter>& printer) const
{
    return printer && printer->IsEnabled();
}

void EscPosPrintingProvider::ReleaseClaimedPrinter()
{
    ConfigPrinting::ReleaseClaimedPrinter();
}

QCoro::Task<bool> EscPosPrintingProvider::ClaimAndEnable()
{
    // Keeps the provider alive while the coroutine is suspended; the frame itself holds only a raw
    // this.
    auto self = shared_from_this();
    auto& state = ConfigPrinting::Shared();
    // A printer stored after the start (the first set-up proposes one) is looked up now.
    if (!state.Printer && !state.deviceInfo) co_await ConfigPrinting::LoadPrintSettings();
    if (!state.Printer) co_return false;
    // The local pointer keeps the printer alive during the claim, even if the shared state is
    // given another one meanwhile.
    auto printer = state.Printer;
    auto claim = printer->ClaimPrinterAsync();
    state.ClaimedPrinter = co_await std::move(claim);
    if (!state.ClaimedPrinter) {
        Services::Get<IPrintingUi>().ShowError(PosClaimFailedMessage);
        co_return false;
    }
    auto claimed = state.ClaimedPrinter;
    auto enable = claimed->EnableAsync();
    const bool enabled = co_await std::move(enable);
    // The claim stays in the shared state after a refused enable; the caller has to release it, as
    // PrintLines does.
    if (!enabled) {
        Services::Get<IPrintingUi>().ShowError(PosEnableFailedMessage);
        co_return false;
    }
    co_return true;
}

void EscPosPrintingProvider::PrintLineFeedAndCutPaper(EscPosReceiptJob& job, const ReceiptPrintLines& lines,
                                                      const ClaimedPosPrinter* printer)
{
    // Without a printer the job gets neither feed nor cut, only its lines.
    const int feedLines = printer ? printer->Device().LinesToPaperCut : 0;
    for (const auto& line : lines) {
        if (!line) continue;
        if (line->Type == PrintTicketLineContentTypes::Text) job.PrintLine(line->GetValueAsText());
        else if (line->Type == PrintTicketLineContentTypes::Image) job.PrintBitmap(line->GetValueAsImage());
    }
    // Carries the last printed line past the cutter, so it must come before the cut:
    // LinesToPaperCut 4 appends four line feeds.
    job.PrintNormal(QString(feedLines, u'\n'));
    if (printer && printer->Device().CanCutPaper) job.CutPaper();
}

QCoro::Task<bool> EscPosPrintingProvider::ExecuteJobAndReportResultAsync(QByteArray job)
{
    auto self = shared_from_this();
    // Held locally so that the printer outlives the job even if the shared claim is cleared during
    // it. Without a claim nothing is sent and the result is false.
    auto claimed = ConfigPrinting::Shared().ClaimedPrinter;
    bool printed = false;
    try {
        if (claimed) {
            auto execute = claimed->ExecuteAsync(std::move(job));
            printed = co_await std::move(execute);
        }
    } catch (...) {
        // PrintLines releases again when this exception reaches it, so the release must accept
        // that nothing is claimed any more.
        ReleaseClaimedPrinter();
        throw;
    }
    ReleaseClaimedPrinter();
    co_return printed;
}

QCoro::Task<PrintFinishedEventArgs> EscPosPrintingProvider::PrintLines(ReceiptPrintLines lines)
{
    auto self = shared_from_this();
    auto& state = ConfigPrinting::Shared();
    // Another print holds the printer: the question at once.
    if (state.claiming || IsPrinterAvailable(state.ClaimedPrinter)) {
        auto fallback = PrintThroughDialog(std::move(lines));
        co_return co_await std::move(fallback);
    }
    // Set before the first suspension: until the enable succeeds IsPrinterAvailable is still
    // false, and a second print could otherwise start its own claim.
    state.claiming = true;
    bool printed = false;
    try {
        auto claimAndEnable = ClaimAndEnable();
        const bool ready = co_await std::move(claimAndEnable);
        if (ready) {
            EscPosReceiptJob job;
            PrintLineFeedAndCutPaper(job, lines, state.ClaimedPrinter.get());
            auto execute = ExecuteJobAndReportResultAsync(job.Bytes());
            printed = co_await std::move(execute);
        }
    } catch (...) {
        ReleaseClaimedPrinter();
        // Left set, the flag would send each later print straight to the question.
        state.claiming = false;
        throw;
    }
    // A claim whose enable was refused is not kept while the question waits.
    ReleaseClaimedPrinter();
    // Cleared before the question, so another print can try the printer while the user decides.
    state.claiming = false;
    if (printed) co_return PrintFinishedEventArgs{};
    auto fallback = PrintThroughDialog(std::move(lines));
    co_return co_await std::move(fallback);
}

QCoro::Task<PrintFinishedEventArgs> EscPosPrintingProvider::PrintThroughDialog(ReceiptPrintLines lines)
{
    auto self = shared_from_this();
    const QString question = PosFallbackQuestion;
    const QString title = QStringLiteral("Confirmation");
    auto ask = Services::Get<IPrintingUi>().CheckYesNo(question, title);
    const bool yes = co_await std::move(ask);
    if (!yes) {
        PrintFinishedEventArgs declined;
        declined.outcome = PrintFinishedEventArgs::Outcome::Failed;
        declined.message = QStringLiteral("Le ticket n'a pas été imprimé : l'imprimante PoS n'est pas disponible.");
        co_return declined;
    }
    auto provider = PrintReceiptFactory::Create(PrinterTypes::InkPrinter);
    // Stored in the shared state because the end handler looks the provider up there to unregister
    // it.
    ConfigPrinting::Shared().FallbackProvider = provider;
    connect(provider.get(), &PrintingProvider::printEndedTask, this,
            [this](const PrintFinishedEventArgs& args) { PrintReceipt_printEndedTask(args); });
    auto print = provider->PrintAsync(std::move(lines));
    co_return co_await std::move(print);
}

void EscPosPrintingProvider::PrintReceipt_printEndedTask(const PrintFinishedEventArgs&)
{
    auto fallback = ConfigPrinting::Shared().FallbackProvider;
    if (!fallback) return;
    fallback->UnregisterForPrinting();
    // The claim is touched only when the fallback is itself an ESC/POS provider.
    if (dynamic_cast<EscPosPrintingProvider*>(fallback.get())) ReleaseClaimedPrinter();
}
