/*
 * Finds the stored receipt printer and tests it with a short claim, keeping the results in the
 * state of the installed context. The claiming flag spans the awaits, where other code on the same
 * thread can run. Success and failure both release the claim before clearing the flag.
 */
#include "ConfigPrinting.h"

#include "ORCRealmConfig.h"
#include "Preferences.h"
#include "PrintReceiptFactory.h"

namespace ConfigPrinting {

State& Shared()
{
    return Services::Current().Own<State>();
}

void ReleaseClaimedPrinter()
{
    auto& state = Shared();
    if (!state.ClaimedPrinter) return;
    state.ClaimedPrinter->Close();
    state.ClaimedPrinter.reset();
}

QCoro::Task<void> LoadPrintSettings()
{
    auto& state = Shared();
    if (state.deviceInfo) co_return;
    auto settings = OtherSettings::GetOtherSettings();
    const QString id = settings->POSTicketPrinterId;
    if (id.trimmed().isEmpty()) co_return;
    // Set before the first await, so a second call made during the claim returns at once.
    state.deviceInfo = PosPrinterDevice::FromId(id);
    auto printer = PosPrinter::FromId(id, state.timeouts);
    if (!printer || !printer->IsReceiptPresent()) co_return;
    state.Printer = printer;
    // A print that already holds the printer has checked it.
    if (state.claiming) co_return;
    state.claiming = true;
    try {
        auto claim = printer->ClaimPrinterAsync();
        state.ClaimedPrinter = co_await std::move(claim);
        if (state.ClaimedPrinter) {
            // This copy keeps the printer alive through the await even if ReleaseClaimedPrinter
            // clears the shared pointer meanwhile.
            auto claimed = state.ClaimedPrinter;
            auto enable = claimed->EnableAsync();
            const bool enabled = co_await std::move(enable);
            if (enabled) {
                const QString found = state.deviceInfo->Id;
                ORCRealmConfig::realm()->Write([&] { settings->POSTicketPrinterId = found; });
            }
        }
    } catch (...) {
        ReleaseClaimedPrinter();
        state.claiming = false;
        throw;
    }
    ReleaseClaimedPrinter();
    state.claiming = false;
}

} // namespace ConfigPrinting
