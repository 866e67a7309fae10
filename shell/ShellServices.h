#pragma once
// The shell's services: what the libraries below show through the window's dialogs and
// notifications (the $batch engine's and the forced synchronisation's progress, the receipt
// printers' errors and question, the quotes' exchanges, the documents' and the register's
// notifications, the reason list), the main page's content frame with the shell's pages, and
// what the main page keeps (the signed-in salesperson, the sign-out of an unknown person).

#include "BatchUi.h"
#include "Context.h"
#include "DataSync.h"
#include "ToolsDialogs.h"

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

// Creates the content frame with the shell's pages; the libraries above register theirs in it.
void ProvideShellServices(Context& context);
