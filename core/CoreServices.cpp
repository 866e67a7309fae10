/*
 * Fills the given context with the desktop's own services, replacing earlier ones of the same
 * type.
 */
#include "CoreServices.h"

#include "Clock.h"
#include "CredentialStore.h"
#include "NetworkState.h"
#include "Platform.h"

void ProvideCoreServices(Context& context)
{
    context.Provide(Time::SystemClock());
    context.Provide(Time::SystemTimers());
    context.Provide(Platform::DesktopLauncher());
    context.Provide(Platform::SystemClipboard());
    context.Provide(Credentials::DesktopStore());
    // The explicit type makes the interface the lookup key.
    context.Provide<INetworkState>(Platform::SystemNetworkState());
}
