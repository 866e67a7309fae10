#pragma once
// The system's services that the core library gives the context: the clock, the timers, the
// launcher, the clipboard, the credential store and the network state.

#include "Context.h"

void ProvideCoreServices(Context& context);
