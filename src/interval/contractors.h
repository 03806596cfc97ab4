// Contractors of the elementary constraints: each narrows its arguments in place by
// intersection; dir = 1 forward, -1 backward, any other value changes nothing.
#pragma once

#include "interval/interval.h"

void contract_exp(interval& y, interval& x, int dir);               // y = exp(x)
void contract_sin(interval& y, interval& x, int dir);               // y = sin(x)
void contract_scale(interval& z, double& t, interval& x, int dir);  // z = t * x
void contract_mul(interval& y, interval& a, interval& b, int dir);  // y = a * b
