// Interval images of the elementary functions, and the angle constants they share with the
// sine contractor.
#pragma once

#include "interval/interval.h"

extern const double PI;           // 3.141592653589793
extern const double HALF_PI;      // 1.5707963267948966
extern const double THREE_HALF_PI;  // 3 * (pi/2)
extern const double FIVE_HALF_PI;   // 5 * (pi/2)
extern const double SEVEN_HALF_PI;  // 7 * (pi/2)
extern const double TWO_PI;         // 4 * (pi/2)

interval abs(const interval& x);
interval exp(const interval& x);
interval log(const interval& x);
interval sin(const interval& x);
// x shifted by whole periods so that its lower bound lies in [0, p); x not empty.
interval modulo(const interval& x, double p);
