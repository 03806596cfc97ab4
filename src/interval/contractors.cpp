/*
 * Narrows the intervals of exp, sin, scaling and product constraints in place, forward from
 * arguments to result or backward from result to arguments. New bounds are intersected with the
 * old ones, so repeated calls can tighten a chain of constraints. Only the sine's backward step is
 * worked out here, since its inverse has many branches.
 */
#include "interval/contractors.h"

#include <cmath>

#include "interval/functions.h"
#include "interval/steps.h"

namespace {

using interval_detail::first_crossing;
using interval_detail::last_crossing;
using interval_detail::mul_backward;

void sin_backward(interval& y, interval& x) {
    const interval unit(-1.0, 1.0);
    y = intersect(y, unit);
    if (y.empty) {
        x = interval();
        return;
    }
    if (x.empty) return;  // stays empty; y has been clipped
    // The small widening tolerates rounding in the sine; clipping again keeps asin's arguments
    // valid.
    const interval r = intersect(inflate(y, 1e-5), unit);
    const double a1 = std::asin(r.inf);
    const double a2 = std::asin(r.sup);

    double lo = x.inf;
    // An end whose sine already lies in the target stays; otherwise it moves inward to the nearest
    // crossing.
    if (!belongs(std::sin(x.inf), r)) {
        // Where no count of periods can be formed the bound stays as it is.
        if (!first_crossing(x.inf, a1, a2, lo)) lo = x.inf;
    }
    // The first crossing lies past the upper end, so no value in x fits.
    if (lo > x.sup) {
        x = interval();
        return;
    }
    double hi = x.sup;
    if (!belongs(std::sin(x.sup), r)) {
        if (!last_crossing(x.sup, a1, a2, hi)) hi = x.sup;
    }
    x = intersect(x, interval(lo, hi));
}

}  // namespace

void contract_exp(interval& y, interval& x, int dir) {
    if (dir == 1) {
        y = intersect(y, exp(x));
    } else if (dir == -1) {
        x = intersect(x, log(y));
    }
}

void contract_sin(interval& y, interval& x, int dir) {
    if (dir == 1) {
        y = intersect(y, sin(x));
    } else if (dir == -1) {
        sin_backward(y, x);
    }
}

void contract_scale(interval& z, double& t, interval& x, int dir) {
    if (dir == 1) {
        z = intersect(z, t * x);
    } else if (dir == -1) {
        x = intersect(x, z / interval(t));
    }
}

void contract_mul(interval& y, interval& a, interval& b, int dir) {
    if (dir == 1) {
        y = intersect(y, a * b);
    } else if (dir == -1) {
        mul_backward(y, a, b);
    }
}
