#pragma once
// The context a test runs with: fakes of the core services, installed for the object's
// lifetime (the context installed before it comes back afterwards). A test that needs a
// service of its own provides it: `ctx->Provide<IClock>(clock);`.
//
// Given by default: a temporary local data folder, an in-memory credential store, a recording
// launcher, an in-memory clipboard and a recording telemetry client. The clock and the timers
// are the system ones until a test provides others.

#include "Context.h"
#include "Fakes.h"
#include "TestSupport.h"

#include <memory>

class TestContext {
public:
    TestContext();
    ~TestContext();
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    Context& operator*() const { return *context_; }
    Context* operator->() const { return context_.get(); }
    const std::shared_ptr<Context>& Shared() const { return context_; }

    // Makes `folder` the local data folder (the default is a temporary one of this context).
    void UseDataFolder(const QString& folder);
    // A fixed clock at `now` with manual timers that move it; both provided to the context.
    std::shared_ptr<ManualTimerFactory> UseManualTime(const QDateTime& now);

    TempFolder dataFolder;
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
    std::shared_ptr<RecordingTelemetryClient> telemetry = std::make_shared<RecordingTelemetryClient>();
    std::shared_ptr<FixedClock> clock; // set by UseManualTime

private:
    std::shared_ptr<Context> context_ = std::make_shared<Context>();
    std::unique_ptr<Services::Installation> installation_;
};
