// The cheap tests of model a's pass (output beyond p1 * [-1, 1], the centre enclosure; see
// estimation/kernel.h) over many measurements at once, two per SSE2 instruction.
//
// Every lane computes what the scalar tests compute, operation for operation: the same
// products, sums and comparisons in the same order, each rounded once (SSE2 arithmetic is IEEE
// double, and -ffp-contract=off keeps products and sums apart). The scalar forms' max2, min2
// and interval(a, b) map onto the instructions exactly: maxpd(a, b) is a > b ? a : b and minpd(a,
// b) is a < b ? a : b, lane by lane, NaN and signed zeros included; interval(a, b) is (minpd(a,
// b), maxpd(b, a)). The scalar product's branches on the signs of its factors become masks: p1 is
// the same for every measurement of a box, so its case is chosen once, and the three cases of
// the sine's enclosure are all computed and the one the scalar code takes is kept. So a lane
// fires exactly when the scalar tests would empty the copy, and the decisions (and the live
// sets they clear) are the same bits as the one-at-a-time form's.
#pragma once

#include <cstddef>

#include "interval/interval.h"

namespace estimation_detail {

// fired[j] = 1 when measurement j (time centre t[j], output [ylo[j], yhi[j]], NaN bounds for an
// empty output) is emptied by the cheap tests of model a on the box (x1, x2), 0 otherwise; x1
// and x2 not empty. The arrays hold at least n values, rounded up to an even count.
void screen_sine(const interval& x1, const interval& x2, const double* t, const double* ylo,
                 const double* yhi, std::size_t n, unsigned char* fired);

}  // namespace estimation_detail
