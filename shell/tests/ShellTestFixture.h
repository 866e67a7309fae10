#pragma once
// A fixture that puts a scripted dialog layer in place of the window and removes every hook
// afterwards.

#include "FakeDialogHost.h"
#include "NotificationVM.h"
#include "Platform.h"
#include "ToolsDialogs.h"

#include <gtest/gtest.h>

#include <memory>

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = std::make_shared<FakeDialogHost>();
        Tools::SetDialogHost(fake);
        launcher = std::make_shared<RecordingLauncher>();
        Platform::SetLauncher(launcher);
        clipboard = std::make_shared<MemoryClipboard>();
        Platform::SetClipboard(clipboard);
        Tools::SetApplicationExit([this] { ++exits; });
    }
    void TearDown() override
    {
        Tools::SetDialogHost(nullptr);
        Tools::SetSyncLogSink(nullptr);
        Tools::SetApplicationExit(nullptr);
        NotificationVM::ResetHooks();
        Platform::SetLauncher(nullptr);
        Platform::SetClipboard(nullptr);
    }

    std::shared_ptr<FakeDialogHost> fake;
    std::shared_ptr<RecordingLauncher> launcher;
    std::shared_ptr<MemoryClipboard> clipboard;
    int exits = 0;
};
