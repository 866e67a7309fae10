#pragma once
// The composition root: connects the libraries to one another at start by calling each library's
// Provide…Services (declared in a header of that library) in the order of the layers; it builds
// only what joins layers that know nothing of each other, or the application's own. main() and the
// end-to-end tests assemble the till with the same calls, in this order: ProvideSystemServices,
// ConnectServices, the launch, LoadMainWindow, ConnectMainWindow; the tests replace only what
// touches the machine.

#include "Context.h"

#include <typeindex>
#include <vector>

class QQuickWindow;

// Whether a synchronisation with Business Central is under way: the background run, a push run,
// or a foreground run under its progress dialog. The window does not close meanwhile.
bool SynchronisationRunning();

// The system's clock, timers, launcher, clipboard, credential store and network state (the
// core library's).
void ProvideSystemServices(Context& context);
// The services of the libraries, each library's Provide…Services in the order of the layers,
// with what only the application joins: the in-process background task scheduler (its firings go
// to the application object's background activation) and the validation's questionnaire step.
void ConnectServices(Context& context);
// The main window's part, once LoadMainWindow has loaded it: the quit guard that keeps it open
// while a synchronisation runs (and the till's own exit through it), and the automatic sign-out
// restarted by any activity in the till's windows. Both stay in the context.
void ConnectMainWindow(Context& context, QQuickWindow& window);

// The services that production code may ask the context for and that the composition root
// leaves out on purpose, each with what stands in when none is provided. Every other service
// asked for is provided by ProvideSystemServices, ConnectServices, ConnectMainWindow or the
// launch (the root frame, the telemetry client, the window's dialog host).
struct OptionalService {
    std::type_index type;
    const char* fallback;
};
const std::vector<OptionalService>& OptionalServices();
