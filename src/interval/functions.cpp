#include "interval/functions.h"

#include <cmath>

#include "interval/steps.h"

namespace {

bool shift_into_period(const interval& x, double p, interval& out) {
    bool shifted;
    return interval_detail::shift_into_period(x, p, out, shifted);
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
    return interval_detail::log_of(x);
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
    return interval_detail::sin_over_period(xr, std::sin(xr.inf), std::sin(xr.sup));
}
