#pragma once
// The $batch engine's interfaces of the user interface, recording what they are asked.

#include "BatchUi.h"

#include <vector>

class RecordingProgressPopup : public IProgressPopup {
public:
    void Hide() override { ++hidden; }
    void SetTitle(const QString& title) override { titles.push_back(title); }
    int hidden = 0;
    std::vector<QString> titles;
};

class RecordingBatchUi : public IBatchUi {
public:
    void HideSync() override { ++hideSyncCalls; }
    void DisplayLastError(std::shared_ptr<IProgressPopup> popup) override
    {
        ++displayedErrors;
        displayedPopup = std::move(popup);
    }
    int hideSyncCalls = 0;
    int displayedErrors = 0;
    std::shared_ptr<IProgressPopup> displayedPopup;
};
