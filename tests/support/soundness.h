// Allowances for checking that interval results hold the images of points. Bounds are rounded
// to nearest with no outward rounding, so a result may miss a point's exact image by the
// rounding of its own bounds.
#pragma once

#include <cmath>
#include <limits>

#include "interval/interval.h"

namespace test_support {

// n ulps of v, and at least the smallest denormal.
inline double ulps(double v, int n) {
    return n * std::fabs(v) * std::numeric_limits<double>::epsilon() +
           std::numeric_limits<double>::denorm_min();
}

inline bool holds(const interval& x, double v, double tol = 0) {
    return !x.empty && x.inf - tol <= v && v <= x.sup + tol;
}

// A point is a solution when its rounded image lies inside the target by the allowance: an
// image rounded onto a bound may not be a true solution.
inline bool well_inside(const interval& x, double v, double tol) {
    return !x.empty && x.inf + tol <= v && v <= x.sup - tol;
}

// The point v of `before` survives in `after` within tol, or `before` was no wider than tol
// (its image may round onto one value outside it).
inline bool kept(const interval& after, const interval& before, double v, double tol) {
    if (after.empty) return before.sup - before.inf <= tol;
    return holds(after, v, tol);
}

}  // namespace test_support
