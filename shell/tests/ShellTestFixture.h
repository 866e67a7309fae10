#pragma once
// A fixture whose context puts a scripted dialog layer in place of the window, with a recording
// launcher, an in-memory clipboard and an application exit that only counts.

#include "FakeDialogHost.h"
#include "NotificationVM.h"
#include "Platform.h"
#include "TestContext.h"
#include "ToolsDialogs.h"

#include <gtest/gtest.h>

#include <memory>

class ShellTest : public ::testing::Test {
protected:
    ShellTest()
    {
        ctx->Provide<IDialogHost>(fake);
        ctx->Provide<ILauncher>(launcher);
        ctx->Provide<IClipboard>(clipboard);
        ctx->Provide(std::make_shared<Tools::ApplicationExit>([this] { ++exits; }));
    }

    TestContext ctx; // first: installed before the rest of the fixture, removed after it
    std::shared_ptr<FakeDialogHost> fake = std::make_shared<FakeDialogHost>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
    int exits = 0;
};
