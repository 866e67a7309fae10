#pragma once
// A local data folder of its own for each test, and no handle or cached configuration left over.

#include "ORCRealmConfig.h"
#include "Platform.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORCRealmConfig::Reset();
        Platform::SetLocalDataFolder(folder.Path());
    }
    void TearDown() override
    {
        ORCRealmConfig::Reset();
        Platform::SetLocalDataFolder({});
    }
    TempFolder folder;
};
