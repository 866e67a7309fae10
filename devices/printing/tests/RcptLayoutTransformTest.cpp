#include "RcptLayoutTransform.h"

#include <gtest/gtest.h>

TEST(RcptLayoutTransform, Builds) { SUCCEED(); }
