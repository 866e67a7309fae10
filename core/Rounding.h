#pragma once
// The two roundings of money arithmetic.

// Half away from zero at `decimals` places: line arithmetic, discount shares and every amount
// sent to Business Central. Values of magnitude 1e16 or more are returned unchanged.
double RoundHalfAwayFromZero(double value, int decimals);

// Half to even at `decimals` places: the two document totals. Values of magnitude 1e16 or more
// are returned unchanged.
double RoundHalfToEven(double value, int decimals);
