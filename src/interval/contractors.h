// Contractors of the elementary constraints: each narrows its arguments in place by
// intersection; dir = 1 forward, -1 backward, any other value changes nothing.
#pragma once

#include "interval/interval.h"

void contract_exp(interval& y, interval& x, int dir);               // y = exp(x)
void contract_sin(interval& y, interval& x, int dir);               // y = sin(x)
void contract_scale(interval& z, double& t, interval& x, int dir);  // z = t * x
void contract_mul(interval& y, interval& a, interval& b, int dir);  // y = a * b

// The other elementary constraints, for the contractor of typed expressions. Each backward
// step keeps every value of its arguments for which the constraint can hold (up to the
// rounding of the bounds: the inverses are widened by a few ulps, so that a value that is a
// single point survives the round trip) and empties all of them when none can.
void contract_neg(interval& y, interval& x, int dir);               // y = -x
void contract_add(interval& z, interval& x, interval& y, int dir);  // z = x + y
void contract_sub(interval& z, interval& x, interval& y, int dir);  // z = x - y
void contract_div(interval& z, interval& x, interval& y, int dir);  // z = x / y
void contract_min(interval& z, interval& x, interval& y, int dir);  // z = min(x, y)
void contract_max(interval& z, interval& x, interval& y, int dir);  // z = max(x, y)
void contract_cos(interval& y, interval& x, int dir);               // y = cos(x)
void contract_tan(interval& y, interval& x, int dir);               // y = tan(x)
void contract_log(interval& y, interval& x, int dir);               // y = log(x)
void contract_sqrt(interval& y, interval& x, int dir);              // y = sqrt(x)
void contract_sqr(interval& y, interval& x, int dir);               // y = x^2
void contract_abs(interval& y, interval& x, int dir);               // y = |x|
void contract_pow(interval& y, interval& x, int n, int dir);        // y = x^n, n whole
