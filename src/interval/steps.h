// Steps shared by the interval functions, the contractors and the model contractor's inner
// loop, so that all compute the same bits from one piece of code: period counts and the period
// shift of the sine, its bounds over one shifted argument, the logarithm, the crossings of the
// sine backward step, and the backward product.
#pragma once

#include <cmath>

#include "interval/functions.h"
#include "interval/interval.h"

namespace interval_detail {

// True when the (already floored) count q of periods fits a signed 32-bit integer; false for
// NaN and infinities too.
inline bool fits_int32(long double q) {
    return q >= -2147483648.0L && q <= 2147483647.0L;
}

// floor(v / p) with the quotient taken in extended precision, as a 32-bit count; false when it
// does not fit. The double quotient is within 2^-52 |v / p| of the extended one, less than
// 5e-7 while the count fits, so when its fraction keeps 1e-6 away from a whole number both
// have the same floor and the slow extended-precision path is skipped.
inline bool floor_periods(double v, double p, int& k) {
    const double qd = v / p;
    if (qd > -2.0e9 && qd < 2.0e9) {
        double f = static_cast<double>(static_cast<long long>(qd));  // toward zero
        if (f > qd) f -= 1;
        const double frac = qd - f;
        if (frac > 1e-6 && frac < 1 - 1e-6) {
            k = static_cast<int>(f);
            return true;
        }
    }
    const long double q = std::floor(static_cast<long double>(v) / static_cast<long double>(p));
    if (!fits_int32(q)) return false;
    k = static_cast<int>(q);
    return true;
}

// Shifts x by whole periods p so that its lower bound lies in [0, p), the quotient and its
// floor taken in extended precision; `shifted` tells whether x moved. Returns false, leaving
// out unset, when the count of periods does not fit a signed 32-bit integer.
inline bool shift_into_period(const interval& x, double p, interval& out, bool& shifted) {
    shifted = false;
    if (0 <= x.inf && x.inf < p) {
        out = x;
        return true;
    }
    int k;
    if (!floor_periods(x.inf, p, k)) return false;
    const double s = k * p;
    out = interval(x.inf - s, x.sup - s);
    shifted = true;
    return true;
}

// The sine over xr (xr.inf in [0, 2 pi), at most 2 pi wide) from its values s0 and s1 at the
// two ends: -1 or 1 where xr holds a minimum or a maximum strictly inside.
inline interval sin_over_period(const interval& xr, double s0, double s1) {
    const double lower = (xr.inf < THREE_HALF_PI && THREE_HALF_PI < xr.sup) ||
                                 (xr.inf < SEVEN_HALF_PI && SEVEN_HALF_PI < xr.sup)
                             ? -1.0
                             : min2(s0, s1);
    const double upper =
        (xr.inf < HALF_PI && HALF_PI < xr.sup) || (xr.inf < FIVE_HALF_PI && FIVE_HALF_PI < xr.sup)
            ? 1.0
            : max2(s0, s1);
    return intersect(interval(-1.0, 1.0), interval(lower, upper));
}

// The interval logarithm: empty when sup <= 0, [-inf, log(sup)] when inf is within 1e-6 of zero
// or below, [log(inf), log(sup)] otherwise.
inline interval log_of(const interval& x) {
    if (x.empty || !(x.sup > 0)) return interval();
    if (belongs(0.0, x)) return interval(-kInfinity, std::log(x.sup));
    // x.inf > 0 here: abs(x) is x.
    return interval(std::log(x.inf), std::log(x.sup));
}

// A count of periods, rounded up (or down) from the quotient q, as a signed 32-bit integer;
// false when it does not fit (infinite, NaN or huge quotients).
inline bool period_count(double rounded, int& k) {
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return false;
    k = static_cast<int>(rounded);
    return true;
}

// The four family members of the crossings of sin(a1) and sin(a2) for the period counts k1 .. k4
// (a1 + 2 pi k1, pi - a1 + 2 pi k2, a2 + 2 pi k3, pi - a2 + 2 pi k4): their smallest when First,
// their largest otherwise.
template <bool First>
inline double crossing_of(int k1, int k2, int k3, int k4, double a1, double a2) {
    const double c1 = k1 * TWO_PI + a1;
    const double c2 = (PI - a1) + k2 * TWO_PI;
    const double c3 = k3 * TWO_PI + a2;
    const double c4 = (PI - a2) + k4 * TWO_PI;
    double m = c1;
    m = First ? min2(m, c2) : max2(m, c2);
    m = First ? min2(m, c3) : max2(m, c3);
    m = First ? min2(m, c4) : max2(m, c4);
    return m;
}

// 1 / (2 pi), rounded to nearest.
inline constexpr double inverse_two_pi = 1.0 / TWO_PI;

// The count of periods std::ceil(x / TWO_PI) gives (std::floor when !Up), as a signed 32-bit
// integer; false when it does not fit. The product x * inverse_two_pi lies within 3.1 * 2^-53
// |x / 2 pi| of the rounded quotient, less than 4e-10 while it is below 1e6 in magnitude, so when
// its fraction keeps 1e-9 away from a whole number no whole number lies between the two and
// both give the same count without a division. The fraction q - whole is exact (Sterbenz).
template <bool Up>
[[gnu::always_inline]] inline bool periods_of(double x, int& k) {
    const double q = x * inverse_two_pi;
    if (q > -1e6 && q < 1e6) {
        const int whole = static_cast<int>(q);  // toward zero
        const double f = q - whole;
        const double d = std::fabs(f);
        if (d > 1e-9 && d < 1 - 1e-9) {
            k = Up ? whole + (f > 0 ? 1 : 0) : whole - (f < 0 ? 1 : 0);
            return true;
        }
    }
    return period_count(Up ? std::ceil(x / TWO_PI) : std::floor(x / TWO_PI), k);
}

// first_crossing (First) and last_crossing, bit for bit, with the counts from periods_of: the
// four counts are independent, so they are all taken before any is looked at.
template <bool First>
inline bool counted_crossing(double v, double a1, double a2, double& out) {
    int k1 = 0, k2 = 0, k3 = 0, k4 = 0;
    const bool f1 = periods_of<First>(v - a1, k1);
    const bool f2 = periods_of<First>(v + a1 - PI, k2);
    const bool f3 = periods_of<First>(v - a2, k3);
    const bool f4 = periods_of<First>(v + a2 - PI, k4);
    if (!(f1 && f2 && f3 && f4)) return false;
    out = crossing_of<First>(k1, k2, k3, k4, a1, a2);
    return true;
}

// The smallest (First) or largest of the two members of the level sin(a) that counted_crossing
// takes (a + 2 pi k1, pi - a + 2 pi k2); false when a count does not fit. Where its caller
// shows that the other level's members never win, this is counted_crossing's result.
template <bool First>
inline bool level_crossing(double v, double a, double& out) {
    int k1 = 0, k2 = 0;
    const bool f1 = periods_of<First>(v - a, k1);
    const bool f2 = periods_of<First>(v + a - PI, k2);
    if (!(f1 && f2)) return false;
    const double c1 = k1 * TWO_PI + a;
    const double c2 = (PI - a) + k2 * TWO_PI;
    out = First ? min2(c1, c2) : max2(c1, c2);
    return true;
}

// First angle at or above v where the sine equals sin(a1) or sin(a2) (a1, a2 in
// [-pi/2, pi/2]): the smallest of the four family members. False when a count does not fit.
inline bool first_crossing(double v, double a1, double a2, double& lo) {
    int k1, k2, k3, k4;
    if (!period_count(std::ceil((v - a1) / TWO_PI), k1) ||
        !period_count(std::ceil((v + a1 - PI) / TWO_PI), k2) ||
        !period_count(std::ceil((v - a2) / TWO_PI), k3) ||
        !period_count(std::ceil((v + a2 - PI) / TWO_PI), k4))
        return false;
    lo = crossing_of<true>(k1, k2, k3, k4, a1, a2);
    return true;
}

// Last angle at or below v where the sine equals sin(a1) or sin(a2).
inline bool last_crossing(double v, double a1, double a2, double& hi) {
    int k1, k2, k3, k4;
    if (!period_count(std::floor((v - a1) / TWO_PI), k1) ||
        !period_count(std::floor((v + a1 - PI) / TWO_PI), k2) ||
        !period_count(std::floor((v - a2) / TWO_PI), k3) ||
        !period_count(std::floor((v + a2 - PI) / TWO_PI), k4))
        return false;
    hi = crossing_of<false>(k1, k2, k3, k4, a1, a2);
    return true;
}

// One same-sign or opposite-sign pair of factor parts (p of a, q of b) is impossible when
// either part is empty; then both become empty.
inline bool pair_possible(interval& p, interval& q) {
    if (p.empty || q.empty) {
        p = interval();
        q = interval();
        return false;
    }
    return true;
}

inline void settle_pair(interval& p, interval& q) {
    if (p.empty || q.empty) {
        p = interval();
        q = interval();
    }
}

// contract_mul(y, a, b, -1).
inline void mul_backward(const interval& y, interval& a, interval& b) {
    if (y.empty || a.empty || b.empty) {
        // The quotients of the last step would empty a, then b.
        a = interval();
        b = interval();
        return;
    }
    if (!belongs(0.0, y)) {
        const interval neg(-kInfinity, 0.0);
        const interval pos(0.0, kInfinity);
        interval an = intersect(a, neg);
        interval ap = intersect(a, pos);
        interval bn = intersect(b, neg);
        interval bp = intersect(b, pos);
        if (y.inf > 0) {
            // Factors of the same sign.
            if (pair_possible(ap, bp)) {
                if (bp.sup * ap.sup < y.inf) {
                    ap = interval();
                    bp = interval();
                } else if (bp.sup != 0 && ap.sup != 0) {
                    bp = intersect(bp, interval(y.inf / ap.sup, kInfinity));
                    if (!bp.empty) ap = intersect(ap, interval(y.inf / bp.sup, kInfinity));
                    settle_pair(ap, bp);
                }
            }
            if (pair_possible(an, bn)) {
                if (bn.inf * an.inf < y.inf) {
                    an = interval();
                    bn = interval();
                } else if (bn.inf != 0 && an.inf != 0) {
                    bn = intersect(bn, interval(-kInfinity, y.inf / an.inf));
                    if (!bn.empty) an = intersect(an, interval(-kInfinity, y.inf / bn.inf));
                    settle_pair(an, bn);
                }
            }
            b = intersect(b, hull(bp, bn));
            a = intersect(a, hull(ap, an));
        } else if (y.sup < 0) {
            // Factors of opposite signs.
            if (pair_possible(ap, bn)) {
                if (bn.inf * ap.sup > y.sup) {
                    ap = interval();
                    bn = interval();
                } else if (bn.inf != 0 && ap.sup != 0) {
                    bn = intersect(bn, interval(-kInfinity, y.sup / ap.sup));
                    if (!bn.empty) ap = intersect(ap, interval(y.sup / bn.inf, kInfinity));
                    settle_pair(ap, bn);
                }
            }
            if (pair_possible(an, bp)) {
                if (bp.sup * an.inf > y.sup) {
                    an = interval();
                    bp = interval();
                } else if (bp.sup != 0 && an.inf != 0) {
                    bp = intersect(bp, interval(y.sup / an.inf, kInfinity));
                    if (!bp.empty) an = intersect(an, interval(-kInfinity, y.sup / bp.sup));
                    settle_pair(an, bp);
                }
            }
            b = intersect(b, hull(bp, bn));
            a = intersect(a, hull(ap, an));
        }
    }
    a = intersect(a, y / b);
    b = intersect(b, y / a);
}

}  // namespace interval_detail
