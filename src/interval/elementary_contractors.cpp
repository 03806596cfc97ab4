// Contractors of the arithmetic operations and of the functions other than exp and sin.
//
// Forward steps intersect the output with the interval image. Backward steps intersect each
// argument with the image of the others through the inverse relation; where that image has
// bounds that are not numbers (inf - inf, 0 * inf, inf / inf) it narrows nothing.
#include <cmath>

#include "interval/contractors.h"
#include "interval/functions.h"
#include "interval/steps.h"

namespace {

using interval_detail::kInfinity;

const interval kLine(-kInfinity, kInfinity);
const interval kNonNegative(0.0, kInfinity);

interval sane(const interval& x) {
    return std::isnan(x.inf) || std::isnan(x.sup) ? kLine : x;
}

// z - y and z + y widened by the rounding of the forward sum and of their own bounds (an ulp of
// the operands' magnitude): a sum may absorb a small operand entirely, 0.5 + 1e-30 is 0.5, and
// the difference must then still reach the small operand.
double below(double v, double a, double b) {
    return v - (std::fabs(a) + std::fabs(b)) * 0x1p-52 - 0x1p-1074;
}
double above(double v, double a, double b) {
    return v + (std::fabs(a) + std::fabs(b)) * 0x1p-52 + 0x1p-1074;
}
interval difference(const interval& z, const interval& y) {
    if (z.empty || y.empty) return interval();
    return sane(interval(below(z.inf - y.sup, z.inf, y.sup), above(z.sup - y.inf, z.sup, y.inf)));
}
interval sum(const interval& z, const interval& y) {
    if (z.empty || y.empty) return interval();
    return sane(interval(below(z.inf + y.inf, z.inf, y.inf), above(z.sup + y.sup, z.sup, y.sup)));
}

// x widened by two ulps of its bounds: the inverse of a rounded operation may miss the value
// it started from (sqrt(2)^2 is 2.0000000000000004), which matters most where the value is a
// single point.
double down(double v) {
    return std::isfinite(v) ? v - std::fabs(v) * 0x1p-51 - 0x1p-1074 : v;
}
double up(double v) {
    return std::isfinite(v) ? v + std::fabs(v) * 0x1p-51 + 0x1p-1074 : v;
}
interval widened(const interval& x) {
    if (x.empty) return x;
    return interval(down(x.inf), up(x.sup));
}

// exp(y) widened by the error that the rounding of y itself carries into it (|y| ulps of the
// result): the logarithm's backward step must reach back to its argument.
interval exp_widened(const interval& y) {
    if (y.empty) return y;
    const double lo = std::exp(y.inf);
    const double hi = std::exp(y.sup);
    return interval(std::isfinite(y.inf) ? lo - lo * (std::fabs(y.inf) + 2) * 0x1p-51 : lo,
                    std::isfinite(hi) ? hi + hi * (std::fabs(y.sup) + 2) * 0x1p-51 : hi);
}

void empty_both(interval& x, interval& y) {
    x = interval();
    y = interval();
}

// The part of x whose magnitude lies in r (r at or above zero), as one interval.
interval magnitude_within(const interval& x, const interval& r) {
    if (x.empty || r.empty) return interval();
    return hull(intersect(x, interval(-r.sup, -r.inf)), intersect(x, r));
}

// The real n-th root of v, n >= 3 whole (odd n: of either sign), moved away from zero (up) or
// toward it by its error: pow with the rounded exponent 1/n is off by about |log v| ulps.
double root(double v, double n, bool up) {
    const double a = std::fabs(v);
    const double r = n == 3 ? std::cbrt(a) : std::pow(a, 1.0 / n);
    if (!std::isfinite(r) || r == 0) return v < 0 ? -r : r;
    const double slack = r * (std::fabs(std::log(a)) + 2) * 0x1p-52;
    const double m = up ? r + slack : r - slack;
    return v < 0 ? -m : m;
}

// Backward step of y = x^n, n >= 1 whole (n = 2 is contract_sqr).
void positive_power_backward(interval& y, interval& x, double n) {
    if (std::fmod(n, 2.0) != 0) {
        if (y.empty) {
            x = interval();
            return;
        }
        if (n == 1) {
            x = intersect(x, y);
        } else {
            x = intersect(x, interval(root(y.inf, n, y.inf < 0), root(y.sup, n, y.sup > 0)));
        }
        return;
    }
    y = intersect(y, kNonNegative);
    if (y.empty) {
        x = interval();
        return;
    }
    x = magnitude_within(x, interval(root(y.inf, n, false), root(y.sup, n, true)));
}

// The branch k of tan holding v (the branch k spans (k pi - pi/2, k pi + pi/2)), told apart
// near a pole by the sign of tan(v); false beyond 1e15, where branches are no longer apart.
bool tan_branch(double v, double tan_v, double& k) {
    if (!(std::fabs(v) <= 1e15)) return false;
    k = std::nearbyint(v / PI);
    const double d = v - k * PI;
    if (d > 1 && tan_v < 0) k += 1;
    if (d < -1 && tan_v > 0) k -= 1;
    return true;
}

void tan_backward(interval& y, interval& x) {
    if (y.empty) {
        x = interval();
        return;
    }
    if (x.empty) return;
    double lo = x.inf;
    double hi = x.sup;
    double k;
    if (std::isfinite(lo)) {
        const double v = std::tan(lo);
        // Below y: y is reached further up the same branch; above y: on the next one.
        if (v < y.inf && tan_branch(lo, v, k)) lo = down(std::atan(y.inf) + k * PI);
        if (v > y.sup && tan_branch(lo, v, k)) lo = down(std::atan(y.inf) + (k + 1) * PI);
    }
    if (std::isfinite(hi)) {
        const double v = std::tan(hi);
        if (v > y.sup && tan_branch(hi, v, k)) hi = up(std::atan(y.sup) + k * PI);
        if (v < y.inf && tan_branch(hi, v, k)) hi = up(std::atan(y.sup) + (k - 1) * PI);
    }
    if (lo > hi) {
        x = interval();
        return;
    }
    x = intersect(x, interval(lo, hi));
}

}  // namespace

void contract_neg(interval& y, interval& x, int dir) {
    if (dir == 1) {
        y = intersect(y, -x);
    } else if (dir == -1) {
        x = intersect(x, -y);
    }
}

void contract_add(interval& z, interval& x, interval& y, int dir) {
    if (dir == 1) {
        z = intersect(z, sane(x + y));
    } else if (dir == -1) {
        x = intersect(x, difference(z, y));
        y = intersect(y, difference(z, x));
    }
}

void contract_sub(interval& z, interval& x, interval& y, int dir) {
    if (dir == 1) {
        z = intersect(z, sane(x - y));
    } else if (dir == -1) {
        x = intersect(x, sum(z, y));
        y = intersect(y, difference(x, z));
    }
}

// x = z y for every solution (y = 0 is none); y = x / z where z is not zero, and where z can
// be zero x can be too and the quotient is the whole line.
void contract_div(interval& z, interval& x, interval& y, int dir) {
    if (dir == 1) {
        z = intersect(z, sane(x / y));
    } else if (dir == -1) {
        x = intersect(x, widened(sane(z * y)));
        y = intersect(y, widened(sane(x / z)));
    }
}

// Both arguments are at least the minimum; an argument that lies above every possible value
// of the minimum (by more than its rounding) cannot be it, so the other one is.
void contract_min(interval& z, interval& x, interval& y, int dir) {
    if (dir == 1) {
        z = intersect(z, min(x, y));
    } else if (dir == -1) {
        if (z.empty) return empty_both(x, y);
        const interval above(z.inf, kInfinity);
        x = intersect(x, above);
        y = intersect(y, above);
        if (x.empty || y.empty) return empty_both(x, y);
        // Beyond the rounding of z only: z may have lost an ulp of the argument that is the
        // minimum, and the other argument would then be taken for it.
        const bool x_above = x.inf > up(up(z.sup));
        const bool y_above = y.inf > up(up(z.sup));
        const interval zw(down(down(z.inf)), up(up(z.sup)));
        if (x_above) y = intersect(y, zw);
        if (y_above) x = intersect(x, zw);
        if (x.empty || y.empty) empty_both(x, y);
    }
}

void contract_max(interval& z, interval& x, interval& y, int dir) {
    if (dir == 1) {
        z = intersect(z, max(x, y));
    } else if (dir == -1) {
        if (z.empty) return empty_both(x, y);
        const interval below(-kInfinity, z.sup);
        x = intersect(x, below);
        y = intersect(y, below);
        if (x.empty || y.empty) return empty_both(x, y);
        const bool x_below = x.sup < down(down(z.inf));
        const bool y_below = y.sup < down(down(z.inf));
        const interval zw(down(down(z.inf)), up(up(z.sup)));
        if (x_below) y = intersect(y, zw);
        if (y_below) x = intersect(x, zw);
        if (x.empty || y.empty) empty_both(x, y);
    }
}

// cos(x) = sin(x + pi/2): the sine's backward step (with its widening of the target) on the
// shifted argument; an end the sine's step leaves in place stays exactly where it was.
void contract_cos(interval& y, interval& x, int dir) {
    if (dir == 1) {
        y = intersect(y, cos(x));
    } else if (dir == -1) {
        const interval z0 = x.empty ? interval() : interval(x.inf + HALF_PI, x.sup + HALF_PI);
        interval z = z0;
        contract_sin(y, z, -1);
        if (z.empty) {
            x = interval();
            return;
        }
        const double lo = z.inf == z0.inf ? x.inf : z.inf - HALF_PI;
        const double hi = z.sup == z0.sup ? x.sup : z.sup - HALF_PI;
        x = intersect(x, interval(lo, hi));
    }
}

void contract_tan(interval& y, interval& x, int dir) {
    if (dir == 1) {
        y = intersect(y, tan(x));
    } else if (dir == -1) {
        tan_backward(y, x);
    }
}

void contract_log(interval& y, interval& x, int dir) {
    if (dir == 1) {
        y = intersect(y, log(x));
    } else if (dir == -1) {
        x = intersect(x, exp_widened(y));
    }
}

void contract_sqrt(interval& y, interval& x, int dir) {
    if (dir == 1) {
        y = intersect(y, sqrt(x));
    } else if (dir == -1) {
        y = intersect(y, kNonNegative);
        x = y.empty ? interval() : intersect(x, widened(sqr(y)));
    }
}

void contract_sqr(interval& y, interval& x, int dir) {
    if (dir == 1) {
        y = intersect(y, sqr(x));
    } else if (dir == -1) {
        y = intersect(y, kNonNegative);
        x = y.empty ? interval() : magnitude_within(x, widened(sqrt(y)));
    }
}

void contract_abs(interval& y, interval& x, int dir) {
    if (dir == 1) {
        y = intersect(y, abs(x));
    } else if (dir == -1) {
        y = intersect(y, kNonNegative);
        x = magnitude_within(x, y);
    }
}

// y = x^n; for n < 0, y = 1 / w with w = x^-n.
void contract_pow(interval& y, interval& x, int n, int dir) {
    if (dir == 1) {
        y = intersect(y, pow(x, n));
        return;
    }
    if (dir != -1) return;
    if (n == 0) {
        if (y.empty || !(y.inf <= 1 && 1 <= y.sup)) x = interval();
        return;
    }
    if (n == 2) return contract_sqr(y, x, -1);
    const double m = std::fabs(static_cast<double>(n));
    if (n > 0) return positive_power_backward(y, x, m);
    // x^n = 0 has no finite solution.
    interval w = y.empty || (y.inf == 0 && y.sup == 0) ? interval() : widened(reciprocal(y));
    if (m == 2) return contract_sqr(w, x, -1);
    positive_power_backward(w, x, m);
}
