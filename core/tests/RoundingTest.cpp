#include "Rounding.h"

#include <gtest/gtest.h>

struct RoundCase {
    double value;
    int decimals;
    double awayFromZero;
    double toEven;
};

class RoundingTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundingTest, BothRoundings)
{
    const auto& c = GetParam();
    // Exact: a rounded amount is the double nearest its decimal text.
    EXPECT_EQ(RoundHalfAwayFromZero(c.value, c.decimals), c.awayFromZero) << c.value;
    EXPECT_EQ(RoundHalfToEven(c.value, c.decimals), c.toEven) << c.value;
}

INSTANTIATE_TEST_SUITE_P(Money, RoundingTest, ::testing::Values(
    RoundCase{10.125, 2, 10.13, 10.12},
    RoundCase{-10.125, 2, -10.13, -10.12},
    RoundCase{2.5, 0, 3.0, 2.0},
    RoundCase{3.5, 0, 4.0, 4.0},
    RoundCase{-2.5, 0, -3.0, -2.0},
    RoundCase{1.0049, 2, 1.0, 1.0},
    RoundCase{0.0, 2, 0.0, 0.0},
    RoundCase{12.3456, 3, 12.346, 12.346},
    // The product value * 10^d is a double: 2.675 * 100 is exactly 267.5, 1.005 * 100 is just
    // under 100.5.
    RoundCase{2.675, 2, 2.68, 2.68},
    RoundCase{1.005, 2, 1.0, 1.0},
    // Amounts of a thousand and more are rounded like the small ones.
    RoundCase{1000.5, 0, 1001.0, 1000.0},
    RoundCase{1234.565, 2, 1234.57, 1234.56},
    RoundCase{-5000.005, 2, -5000.01, -5000.0},
    RoundCase{98765.4321, 2, 98765.43, 98765.43},
    RoundCase{123456789012345.67, 1, 123456789012345.7, 123456789012345.7},
    // From 1e16 on, values are left as they are: scaling 15000000000000002 by 10 and back
    // would give 15000000000000004.
    RoundCase{1e16, 2, 1e16, 1e16},
    RoundCase{15000000000000002.0, 1, 15000000000000002.0, 15000000000000002.0},
    RoundCase{-2.5e16, 0, -2.5e16, -2.5e16}));
