#pragma once
// What the $batch engine needs of the user interface, behind small interfaces that the
// application wires to its dialogs: the caller's progress dialog, closing the progress
// dialogs, and showing the newest synchronisation-log record in the error dialog. The IBatchUi
// is a service of the context (required by every run that reports a failure).

#include <QString>

#include <memory>

// The progress dialog of a caller.
class IProgressPopup {
public:
    virtual ~IProgressPopup() = default;
    virtual void Hide() = 0;
    virtual void SetTitle(const QString& title) = 0;
};

class IBatchUi {
public:
    virtual ~IBatchUi() = default;
    // Closes the progress dialog and the dialogs that may be closed.
    virtual void HideSync() = 0;
    // Shows the newest synchronisation-log record in the error dialog; not awaited.
    virtual void DisplayLastError(std::shared_ptr<IProgressPopup> DownloadPopup) = 0;
};
