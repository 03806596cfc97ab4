// Interval images of the elementary functions, and the angle constants they share with the
// sine contractor.
#pragma once

#include "interval/interval.h"

inline constexpr double PI = 3.141592653589793;
inline constexpr double HALF_PI = 1.5707963267948966;
inline constexpr double THREE_HALF_PI = 3 * HALF_PI;
inline constexpr double FIVE_HALF_PI = 5 * HALF_PI;
inline constexpr double SEVEN_HALF_PI = 7 * HALF_PI;
inline constexpr double TWO_PI = 4 * HALF_PI;

interval abs(const interval& x);
interval exp(const interval& x);
// [-inf, log(sup)] when inf is within 1e-6 of zero or below; empty when sup <= 0.
interval log(const interval& x);
// Wider than 2 pi, or with an infinite bound, or too far from zero for a 32-bit count of
// periods: [-1, 1].
interval sin(const interval& x);
// x shifted by whole periods so that its lower bound lies in [0, p); x not empty. The count
// of periods is a 32-bit integer; when it does not fit (infinite or huge bounds) x is returned
// as it is.
interval modulo(const interval& x, double p);

// cos and tan as sin above: [-1, 1] (tan: the whole line) when the argument is too wide, not
// finite or too far from zero for a count of periods. tan gives the whole line when its
// argument holds a pole.
interval cos(const interval& x);
interval tan(const interval& x);
// The part of x at or above zero, then its square roots; empty when x lies below zero.
interval sqrt(const interval& x);
interval sqr(const interval& x);
// x to the integer power n; for n < 0 the reciprocal of x^-n, which is the whole line when x
// holds zero inside or is [0, 0] (1 / 0 is an infinity of either sign), and a half-line when
// zero is one end of x.
interval pow(const interval& x, int n);
interval min(const interval& a, const interval& b);
interval max(const interval& a, const interval& b);
// 1 / x with the same cases as pow(x, -1).
interval reciprocal(const interval& x);
