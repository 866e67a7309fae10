#pragma once
// A fixture that puts a scripted dialog layer in place of the window and removes every hook
// afterwards.

#include "TestContext.h"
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
        ctx->Provide<ILauncher>(launcher);
        clipboard = std::make_shared<MemoryClipboard>();
        ctx->Provide<IClipboard>(clipboard);
        Tools::SetApplicationExit([this] { ++exits; });
    }
    void TearDown() override
    {
        Tools::SetDialogHost(nullptr);
        Tools::SetSyncLogSink(nullptr);
        Tools::SetApplicationExit(nullptr);
        NotificationVM::ResetHooks();
    }

    std::shared_ptr<FakeDialogHost> fake;
    std::shared_ptr<RecordingLauncher> launcher;
    std::shared_ptr<MemoryClipboard> clipboard;
    int exits = 0;
    TestContext ctx;
};
