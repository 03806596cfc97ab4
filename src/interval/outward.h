// Enclosures in real arithmetic: for every real point of the arguments, the real value of the
// operation lies in the result. The proofs of boxes inside the solution set rest on them, so
// they must hold where the round-to-nearest intervals of interval.h need not.
//
// Each bound of the round-to-nearest result is moved away with std::nextafter: one step for
// the correctly rounded operations (+ - * / sqrt), two for the C library's exp, log, sin, cos
// and tan (within one ulp in glibc). neg, abs, min and max round nothing.
//
// Conventions:
// - an empty argument gives an empty result;
// - an operation that is not defined at some point of its arguments (log of a part <= 0, sqrt
//   of a part < 0, a divisor or a negative power of an interval holding 0, tan over a pole)
//   gives the empty interval, which no test of a measurement accepts: no proof rests on it;
// - an infinite bound means "a real number of unknown size" (an overflow, an infinite
//   argument); a bound that would not be a number (0 * inf) gives the whole line.
#pragma once

#include "interval/interval.h"

namespace outward {

// v moved `steps` doubles toward -inf or +inf (infinities stay).
double down(double v, int steps = 1);
double up(double v, int steps = 1);

// An enclosure of the real number whose nearest double is v: [down(v), up(v)].
interval around(double v);

interval neg(const interval& x);
interval add(const interval& a, const interval& b);
interval sub(const interval& a, const interval& b);
interval mul(const interval& a, const interval& b);
// Empty when b holds 0.
interval div(const interval& a, const interval& b);
interval sqr(const interval& x);
// x^n for any integer n, by repeated products rounded outward; x^0 is 1; for n < 0 empty when
// x holds 0.
interval pow(const interval& x, int n);
// Empty when x reaches below 0.
interval sqrt(const interval& x);
interval exp(const interval& x);
// Empty when x reaches 0 or below.
interval log(const interval& x);
// The range includes +1 or -1 wherever x may hold a peak; [-1, 1] for a wide or infinite x.
interval sin(const interval& x);
interval cos(const interval& x);
// Empty when x may hold a pole (pi/2 + j pi) or is not finite.
interval tan(const interval& x);
interval abs(const interval& x);
interval min(const interval& a, const interval& b);
interval max(const interval& a, const interval& b);

}  // namespace outward
