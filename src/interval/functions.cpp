/*
 * Computes the interval that an elementary function takes over an interval argument. Rising
 * functions map end to end, while the others first check whether a turning point, a zero or a pole
 * lies inside. Sine and cosine shift their argument into one period before that check. Where no
 * useful bound can be found, the result widens to the function's whole range instead of failing,
 * and an empty argument gives an empty result.
 */
#include "interval/functions.h"

#include <cmath>

#include "interval/steps.h"

namespace {

// Drops the flag that tells whether x moved; callers here only need to know if a count of periods
// could be formed.
bool shift_into_period(const interval& x, double p, interval& out) {
    bool shifted;
    return interval_detail::shift_into_period(x, p, out, shifted);
}

}  // namespace

interval abs(const interval& x) {
    if (x.empty) return interval();
    if (x.inf >= 0 || x.sup <= 0) return interval(std::fabs(x.inf), std::fabs(x.sup));
    // Zero lies inside x, so the lower bound is 0 and the farther end gives the upper: [-3, 2]
    // becomes [0, 3].
    const double a = std::fabs(x.inf);
    const double b = std::fabs(x.sup);
    return b >= a ? interval(0.0, b) : interval(0.0, a);
}

interval exp(const interval& x) {
    if (x.empty) return interval();
    return interval(std::exp(x.inf), std::exp(x.sup));
}

interval log(const interval& x) {
    return interval_detail::log_of(x);
}

interval modulo(const interval& x, double p) {
    interval r;
    return shift_into_period(x, p, r) ? r : x;
}

interval sin(const interval& x) {
    if (x.empty) return interval();
    if (!std::isfinite(x.inf) || !std::isfinite(x.sup)) return interval(-1.0, 1.0);
    // A single point is evaluated directly, which spares it the rounding of the period shift.
    if (x.inf == x.sup) return interval(std::sin(x.inf));
    if (width(x) > TWO_PI) return interval(-1.0, 1.0);
    interval xr;
    if (!shift_into_period(x, TWO_PI, xr)) return interval(-1.0, 1.0);
    return interval_detail::sin_over_period(xr, std::sin(xr.inf), std::sin(xr.sup));
}

interval cos(const interval& x) {
    if (x.empty) return interval();
    if (!std::isfinite(x.inf) || !std::isfinite(x.sup)) return interval(-1.0, 1.0);
    if (x.inf == x.sup) return interval(std::cos(x.inf));
    if (width(x) > TWO_PI) return interval(-1.0, 1.0);
    interval xr;
    if (!shift_into_period(x, TWO_PI, xr)) return interval(-1.0, 1.0);
    // xr.inf lies in [0, 2 pi) and xr.sup below 4 pi: the minima at pi and 3 pi, the maximum
    // at 2 pi can lie inside.
    const double c0 = std::cos(xr.inf);
    const double c1 = std::cos(xr.sup);
    // On [2, 4] pi lies inside, so the lower bound is -1, and the upper is the larger end value,
    // cos(2), about -0.416.
    const double lower = (xr.inf < PI && PI < xr.sup) || (xr.inf < 3 * PI && 3 * PI < xr.sup)
                             ? -1.0
                             : interval_detail::min2(c0, c1);
    // xr.inf is below 2 pi, so testing the upper end alone shows whether the maximum lies inside.
    const double upper = TWO_PI < xr.sup ? 1.0 : interval_detail::max2(c0, c1);
    return intersect(interval(-1.0, 1.0), interval(lower, upper));
}

interval tan(const interval& x) {
    using interval_detail::kInfinity;
    if (x.empty) return interval();
    const interval line(-kInfinity, kInfinity);
    if (!std::isfinite(x.inf) || !std::isfinite(x.sup)) return line;
    if (x.inf == x.sup) return interval(std::tan(x.inf));
    // Narrower than pi, x holds a pole exactly when tan falls from its lower end to its upper
    // end (tan rises on every branch); the margin keeps two ends that are nearly a period apart
    // from being read as one branch.
    if (!(width(x) < PI - 1e-6)) return line;
    const double a = std::tan(x.inf);
    const double b = std::tan(x.sup);
    // On [1, 2] tan falls from about 1.56 to -2.19, so the pole at pi / 2 lies inside; on [-1, 1]
    // it rises and the two end values are the bounds.
    if (a > b) return line;
    return interval(a, b);
}

interval sqrt(const interval& x) {
    if (x.empty || x.sup < 0) return interval();
    // A negative part of x is cut off at zero: [-4, 9] gives [0, 3].
    return interval(x.inf > 0 ? std::sqrt(x.inf) : 0.0, std::sqrt(x.sup));
}

interval sqr(const interval& x) {
    if (x.empty) return interval();
    if (x.inf >= 0) return interval(x.inf * x.inf, x.sup * x.sup);
    // Squaring reverses the order below zero: [-3, -1] gives [1, 9]. When x straddles zero, as
    // [-3, 2] does, the minimum 0 is inside and the result is [0, 9].
    if (x.sup <= 0) return interval(x.sup * x.sup, x.inf * x.inf);
    return interval(0.0, interval_detail::max2(x.inf * x.inf, x.sup * x.sup));
}

namespace {

// x^m for a whole m >= 3, from the powers of the ends.
interval positive_power(const interval& x, double m) {
    const double a = std::pow(x.inf, m);
    const double b = std::pow(x.sup, m);
    // An odd power rises everywhere, and an even one does at or above zero, so the ends keep their
    // order.
    if (std::fmod(m, 2.0) != 0 || x.inf >= 0) return interval(a, b);
    if (x.sup <= 0) return interval(b, a);
    return interval(0.0, interval_detail::max2(a, b));
}

}  // namespace

interval pow(const interval& x, int n) {
    if (x.empty) return interval();
    if (n == 0) return interval(1.0);
    if (n == 1) return x;
    if (n == 2) return sqr(x);
    if (n == -1) return reciprocal(x);
    if (n == -2) return reciprocal(sqr(x));
    // Converted before the sign is dropped, because negating the smallest int would overflow.
    const double m = std::fabs(static_cast<double>(n));
    const interval p = positive_power(x, m);
    // For [2, 3] and n = -3, p is [8, 27] and the result [1/27, 1/8].
    return n > 0 ? p : reciprocal(p);
}

interval reciprocal(const interval& x) {
    using interval_detail::kInfinity;
    if (x.empty) return interval();
    // 1 / x falls on each side of zero, so the ends swap: [2, 4] gives [0.25, 0.5].
    if (x.inf > 0 || x.sup < 0) return interval(1.0 / x.sup, 1.0 / x.inf);
    // Zero as an end is handled apart, as the sign of a floating-point zero would decide the sign
    // of 1 / 0. [0, 4] gives [0.25, inf].
    if (x.inf == 0 && x.sup > 0) return interval(1.0 / x.sup, kInfinity);
    if (x.sup == 0 && x.inf < 0) return interval(-kInfinity, 1.0 / x.inf);
    return interval(-kInfinity, kInfinity);
}

interval min(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    // Lower and upper ends are compared separately: [1, 5] and [2, 3] give [1, 3], which is
    // neither argument.
    return interval(interval_detail::min2(a.inf, b.inf), interval_detail::min2(a.sup, b.sup));
}

interval max(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    return interval(interval_detail::max2(a.inf, b.inf), interval_detail::max2(a.sup, b.sup));
}
