#pragma once
// The printer objects that the whole till shares, kept by the installed context: the known
// point-of-service printer, the claim while one is held, the device information once found, and
// the one slot of the print-dialog provider used as a fallback. Everything runs on the UI thread.

#include "Context.h"
#include "PosPrinter.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class PrintingProvider;

namespace ConfigPrinting {

struct State {
    std::shared_ptr<PosPrinter> Printer;               // the printer found for the stored id
    std::shared_ptr<ClaimedPosPrinter> ClaimedPrinter; // while a claim is held
    std::optional<PosPrinterDevice> deviceInfo;        // once found, for the life of the context
    bool claiming = false;                             // a claim is being made or used
    std::shared_ptr<PrintingProvider> FallbackProvider;
    PosPrinterTimeouts timeouts; // of every printer made here
};

// The state of the installed context.
State& Shared();

// Brings the stored receipt printer up: found, claimed, enabled (its id is then stored again)
// and released. Once per context; nothing when no printer is stored. An id that is not a
// printer URI fails (PosPrinterUriError).
QCoro::Task<void> LoadPrintSettings();

// Closes and clears the claimed printer, if any.
void ReleaseClaimedPrinter();

} // namespace ConfigPrinting
