// The cheap tests of model a's pass (output beyond p1 * [-1, 1], the centre enclosure; see
// estimation/kernel.h) over many measurements at once, four per AVX instruction where the
// processor has AVX2 (chosen once at run time), two per SSE2 instruction otherwise.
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
// sets they clear) are the same bits as the one-at-a-time form's, on either instruction set.
#pragma once

#include <cstddef>

#include "interval/interval.h"

namespace estimation_detail {

// fired[j] = 1 when measurement j (time centre t[j], output [ylo[j], yhi[j]], NaN bounds for an
// empty output) is emptied by the cheap tests of model a on the box (x1, x2), 0 otherwise; x1
// and x2 not empty. The arrays hold at least n values rounded up to a multiple of 4 (the
// values past n are read and their flags written, but mean nothing).
void screen_sine(const interval& x1, const interval& x2, const double* t, const double* ylo,
                 const double* yhi, std::size_t n, unsigned char* fired);

// The forms screen_sine chooses between, for the tests; the AVX2 one only where
// screen_has_avx2().
bool screen_has_avx2();
void screen_sine_sse2(const interval& x1, const interval& x2, const double* t, const double* ylo,
                      const double* yhi, std::size_t n, unsigned char* fired);
void screen_sine_avx2(const interval& x1, const interval& x2, const double* t, const double* ylo,
                      const double* yhi, std::size_t n, unsigned char* fired);
// The same tests eight lanes at a time, where screen_has_avx512() (screen_sine elsewhere);
// the arrays hold n values rounded up to a multiple of 8. The same bits as screen_sine.
bool screen_has_avx512();
void screen_sine_avx512(const interval& x1, const interval& x2, const double* t, const double* ylo,
                        const double* yhi, std::size_t n, unsigned char* fired);

}  // namespace estimation_detail
