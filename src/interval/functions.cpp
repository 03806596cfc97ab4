#include "interval/functions.h"

#include <cmath>

#include "interval/steps.h"

namespace {

using interval_detail::floor_periods;

// Shifts x by whole periods p so that its lower bound lies in [0, p), the quotient and its
// floor taken in extended precision. Returns false, leaving out unset, when the count of
// periods does not fit a signed 32-bit integer.
bool shift_into_period(const interval& x, double p, interval& out) {
    if (0 <= x.inf && x.inf < p) {
        out = x;
        return true;
    }
    int k;
    if (!floor_periods(x.inf, p, k)) return false;
    const double s = k * p;
    out = interval(x.inf - s, x.sup - s);
    return true;
}

}  // namespace

interval abs(const interval& x) {
    if (x.empty) return interval();
    if (x.inf >= 0 || x.sup <= 0) return interval(std::fabs(x.inf), std::fabs(x.sup));
    const double a = std::fabs(x.inf);
    const double b = std::fabs(x.sup);
    return b >= a ? interval(0.0, b) : interval(0.0, a);
}

interval exp(const interval& x) {
    if (x.empty) return interval();
    return interval(std::exp(x.inf), std::exp(x.sup));
}

interval log(const interval& x) {
    if (x.empty || !(x.sup > 0)) return interval();
    if (belongs(0.0, x)) return interval(-interval_detail::kInfinity, std::log(x.sup));
    const interval a = abs(x);
    return interval(std::log(a.inf), std::log(a.sup));
}

interval modulo(const interval& x, double p) {
    interval r;
    return shift_into_period(x, p, r) ? r : x;
}

interval sin(const interval& x) {
    if (x.empty) return interval();
    if (!std::isfinite(x.inf) || !std::isfinite(x.sup)) return interval(-1.0, 1.0);
    if (x.inf == x.sup) return interval(std::sin(x.inf));
    if (width(x) > TWO_PI) return interval(-1.0, 1.0);
    interval xr;
    if (!shift_into_period(x, TWO_PI, xr)) return interval(-1.0, 1.0);
    const double s0 = std::sin(xr.inf);
    const double s1 = std::sin(xr.sup);
    const double lower = (xr.inf < THREE_HALF_PI && THREE_HALF_PI < xr.sup) ||
                                 (xr.inf < SEVEN_HALF_PI && SEVEN_HALF_PI < xr.sup)
                             ? -1.0
                             : interval_detail::min2(s0, s1);
    const double upper =
        (xr.inf < HALF_PI && HALF_PI < xr.sup) || (xr.inf < FIVE_HALF_PI && FIVE_HALF_PI < xr.sup)
            ? 1.0
            : interval_detail::max2(s0, s1);
    return intersect(interval(-1.0, 1.0), interval(lower, upper));
}
