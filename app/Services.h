#pragma once
// The composition root: connects the libraries to one another at start (the store gives the
// effective service and its password to the Business Central client and to the telemetry, and
// keeps the synchronisation log that the client and the $batch engine write to). main() and the
// end-to-end tests assemble the till with the same calls, in this order: ProvideSystemServices,
// ConnectServices, the launch, LoadMainWindow, ConnectMainWindow; the tests replace only what
// touches the machine.

#include "BatchUi.h"
#include "Context.h"
#include "DataSync.h"
#include "SyncLog.h"
#include "ToolsDialogs.h"

#include <typeindex>
#include <vector>

class QQuickWindow;

// The synchronisation log of the store, as the client and the $batch engine write to it.
class BackgroundTaskLogSink : public ISyncLog {
protected:
    void Write(const QString& request, const std::optional<QString>& response, const QString& exception) override;
};

// The dialogs of the $batch engine: the shell's progress dialog and the synchronisation log's
// newest record in the detailed error dialog.
class DialogBatchUi : public IBatchUi {
public:
    void HideSync() override;
    void DisplayLastError(std::shared_ptr<IProgressPopup> DownloadPopup) override;
};

// The shell's progress dialog as the $batch engine handles it.
class ProgressPopup : public IProgressPopup {
public:
    explicit ProgressPopup(std::shared_ptr<IProgressDialog> dialog) : dialog_(std::move(dialog)) {}
    void Hide() override
    {
        if (dialog_) dialog_->Hide();
    }
    void SetTitle(const QString& title) override
    {
        if (dialog_) dialog_->SetTitle(title);
    }
private:
    std::shared_ptr<IProgressDialog> dialog_;
};

// The shell's progress dialog around the forced synchronisation.
class DialogSyncProgress : public ISyncProgress {
public:
    void DisplaySync(const QString& title, const QString& message) override;
    void HideSync() override;
};

// Whether a synchronisation with Business Central is under way: the background run, a push run,
// or a foreground run under its progress dialog. The window does not close meanwhile.
bool SynchronisationRunning();

// The system's clock, timers, launcher, clipboard and credential store.
void ProvideSystemServices(Context& context);
// The services of the libraries, wired to one another, with the in-process background task
// scheduler (its firings go to the application object's background activation).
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
