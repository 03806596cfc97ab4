#include "interval/contractors.h"

#include <cmath>

#include "interval/functions.h"

namespace {

constexpr double kInf = interval_detail::kInfinity;

// A count of periods, rounded up (or down) from the quotient q, as a signed 32-bit integer;
// false when it does not fit (infinite, NaN or huge quotients).
inline bool period_count(double rounded, int& k) {
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return false;
    k = static_cast<int>(rounded);
    return true;
}

// First angle at or above v where the sine equals sin(a1) or sin(a2) (a1, a2 in
// [-pi/2, pi/2]): the smallest of the four family members. False when a count does not fit.
bool first_crossing(double v, double a1, double a2, double& lo) {
    int k1, k2, k3, k4;
    if (!period_count(std::ceil((v - a1) / TWO_PI), k1) ||
        !period_count(std::ceil((v + a1 - PI) / TWO_PI), k2) ||
        !period_count(std::ceil((v - a2) / TWO_PI), k3) ||
        !period_count(std::ceil((v + a2 - PI) / TWO_PI), k4))
        return false;
    const double c1 = k1 * TWO_PI + a1;
    const double c2 = (PI - a1) + k2 * TWO_PI;
    const double c3 = k3 * TWO_PI + a2;
    const double c4 = (PI - a2) + k4 * TWO_PI;
    double m = c1;
    m = interval_detail::min2(m, c2);
    m = interval_detail::min2(m, c3);
    m = interval_detail::min2(m, c4);
    lo = m;
    return true;
}

// Last angle at or below v where the sine equals sin(a1) or sin(a2).
bool last_crossing(double v, double a1, double a2, double& hi) {
    int k1, k2, k3, k4;
    if (!period_count(std::floor((v - a1) / TWO_PI), k1) ||
        !period_count(std::floor((v + a1 - PI) / TWO_PI), k2) ||
        !period_count(std::floor((v - a2) / TWO_PI), k3) ||
        !period_count(std::floor((v + a2 - PI) / TWO_PI), k4))
        return false;
    const double d1 = k1 * TWO_PI + a1;
    const double d2 = (PI - a1) + k2 * TWO_PI;
    const double d3 = k3 * TWO_PI + a2;
    const double d4 = (PI - a2) + k4 * TWO_PI;
    double m = d1;
    m = interval_detail::max2(m, d2);
    m = interval_detail::max2(m, d3);
    m = interval_detail::max2(m, d4);
    hi = m;
    return true;
}

void sin_backward(interval& y, interval& x) {
    const interval unit(-1.0, 1.0);
    y = intersect(y, unit);
    if (y.empty) {
        x = interval();
        return;
    }
    if (x.empty) return;  // stays empty; y has been clipped
    const interval r = intersect(inflate(y, 1e-5), unit);
    const double a1 = std::asin(r.inf);
    const double a2 = std::asin(r.sup);

    double lo = x.inf;
    if (!belongs(std::sin(x.inf), r)) {
        // Where no count of periods can be formed the bound stays as it is.
        if (!first_crossing(x.inf, a1, a2, lo)) lo = x.inf;
    }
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

void mul_backward(const interval& y, interval& a, interval& b) {
    if (y.empty || a.empty || b.empty) {
        // The quotients of the last step would empty a, then b.
        a = interval();
        b = interval();
        return;
    }
    if (!belongs(0.0, y)) {
        const interval neg(-kInf, 0.0);
        const interval pos(0.0, kInf);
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
                    bp = intersect(bp, interval(y.inf / ap.sup, kInf));
                    if (!bp.empty) ap = intersect(ap, interval(y.inf / bp.sup, kInf));
                    settle_pair(ap, bp);
                }
            }
            if (pair_possible(an, bn)) {
                if (bn.inf * an.inf < y.inf) {
                    an = interval();
                    bn = interval();
                } else if (bn.inf != 0 && an.inf != 0) {
                    bn = intersect(bn, interval(-kInf, y.inf / an.inf));
                    if (!bn.empty) an = intersect(an, interval(-kInf, y.inf / bn.inf));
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
                    bn = intersect(bn, interval(-kInf, y.sup / ap.sup));
                    if (!bn.empty) ap = intersect(ap, interval(y.sup / bn.inf, kInf));
                    settle_pair(ap, bn);
                }
            }
            if (pair_possible(an, bp)) {
                if (bp.sup * an.inf > y.sup) {
                    an = interval();
                    bp = interval();
                } else if (bp.sup != 0 && an.inf != 0) {
                    bp = intersect(bp, interval(y.sup / an.inf, kInf));
                    if (!bp.empty) an = intersect(an, interval(-kInf, y.sup / bp.sup));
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
