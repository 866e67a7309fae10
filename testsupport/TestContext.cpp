/*
 * Fills a fresh context with the fakes held as members and installs it last, once they are all
 * provided. Members are destroyed in reverse order, so the installation goes before the context.
 */
#include "TestContext.h"

TestContext::TestContext()
{
    context_->Provide(std::make_shared<LocalDataLocation>(LocalDataLocation{dataFolder.Path()}));
    context_->Provide<ICredentialStore>(credentials);
    context_->Provide<ILauncher>(launcher);
    context_->Provide<IClipboard>(clipboard);
    context_->Provide<TelemetryClient>(telemetry);
    installation_ = std::make_unique<Services::Installation>(context_);
}

TestContext::~TestContext() = default;

void TestContext::UseDataFolder(const QString& folder)
{
    context_->Provide(std::make_shared<LocalDataLocation>(LocalDataLocation{folder}));
}

std::shared_ptr<ManualTimerFactory> TestContext::UseManualTime(const QDateTime& now)
{
    // One clock object serves both the timers and the context, keeping them in step.
    clock = std::make_shared<FixedClock>(now);
    auto timers = std::make_shared<ManualTimerFactory>(clock);
    context_->Provide<IClock>(clock);
    context_->Provide<ITimerFactory>(timers);
    return timers;
}
