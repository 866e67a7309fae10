#pragma once
// The till's context as main() assembles it: the composition root (ProvideSystemServices, then
// ConnectServices), with the test's stand-ins where the system's would reach the machine: the
// credential store, the launcher, the clipboard and the telemetry of TestContext, and a
// background task registry that only records, so that no task runs behind the test's back.

#include "BackgroundTasks.h"
#include "Config.h"
#include "Services.h"
#include "TestContext.h"

#include <functional>
#include <memory>

// `tasks` replaces the till's background task scheduler (none: the till's own is kept);
// `beforeConnect` runs between the two steps, where a test puts what it gives in place of the
// system's (a manual clock and timers, an environment variable the libraries read).
inline void AssembleTill(TestContext& ctx, std::shared_ptr<IBackgroundTaskRegistry> tasks,
                         const std::function<void()>& beforeConnect = {})
{
    ProvideSystemServices(*ctx);
    ctx->Provide<ICredentialStore>(ctx.credentials);
    ctx->Provide<ILauncher>(ctx.launcher);
    ctx->Provide<IClipboard>(ctx.clipboard);
    ctx->Provide<TelemetryClient>(ctx.telemetry);
    // What the application object prepares at its construction.
    Config::CreateLocks();
    Config::GetUniqueDeviceId();
    if (beforeConnect) beforeConnect();
    ConnectServices(*ctx);
    if (tasks) ctx->Provide<IBackgroundTaskRegistry>(std::move(tasks));
}
