#pragma once
// A context of its own for each test: its own local data folder, so its own database files
// and shared handle.

#include "ORCRealmConfig.h"
#include "Platform.h"
#include "TestContext.h"

#include <gtest/gtest.h>

class StoreTest : public ::testing::Test {
protected:
    StoreTest() { ctx.UseDataFolder(folder.Path()); }
    TempFolder folder;
    TestContext ctx;
};
