#include "Rounding.h"

#include <cmath>

namespace {
constexpr double kLimit = 1e16;

double PowerOfTen(int decimals)
{
    double p = 1.0;
    for (int i = 0; i < decimals; ++i) p *= 10.0;
    return p;
}
} // namespace

double RoundHalfAwayFromZero(double value, int decimals)
{
    if (!std::isfinite(value) || std::fabs(value) >= kLimit) return value;
    const double power = PowerOfTen(decimals);
    double product = value * power;
    const double whole = std::trunc(product);
    const double fraction = product - whole;
    if (std::fabs(fraction) >= 0.5) product = whole + (product < 0 ? -1.0 : 1.0);
    else product = whole;
    return product / power;
}

double RoundHalfToEven(double value, int decimals)
{
    if (!std::isfinite(value) || std::fabs(value) >= kLimit) return value;
    const double power = PowerOfTen(decimals);
    // nearbyint rounds to even under the default rounding mode.
    return std::nearbyint(value * power) / power;
}
