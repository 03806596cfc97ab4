#include "interval/guaranteed.h"

#include <bit>
#include <cstdint>

#include "interval/contractors.h"
#include "interval/functions.h"
#include "interval/steps.h"

namespace guaranteed {

namespace {

using interval_detail::max2;
using interval_detail::min2;

// The C library's sine and cosine with the last values of each thread kept: a pass asks for
// the same ends in its forward step, its backward step and the check of a cut.
template <double (*F)(double)>
double remembered(double v) {
    struct entry {
        std::uint64_t bits = ~std::uint64_t{0};
        double value = 0;
    };
    thread_local entry memo[8];
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    entry& e = memo[(bits ^ (bits >> 29) ^ (bits >> 45)) & 7u];
    if (e.bits != bits) {
        e.bits = bits;
        e.value = F(v);
    }
    return e.value;
}
double sine(double v) {
    return std::sin(v);
}
double cosine(double v) {
    return std::cos(v);
}

interval non_negative(const interval& x) {
    return intersect(x, make(0.0, inf));
}

// The part of x whose magnitude lies in m (m at or above zero), as one interval.
interval magnitude_within(const interval& x, const interval& m) {
    if (x.empty || m.empty) return interval();
    return hull(intersect(x, make(-m.sup, -m.inf)), intersect(x, m));
}

void empty_both(interval& a, interval& b) {
    a = interval();
    b = interval();
}

// A quotient of bounds of known sign (both halves of the extended division): inf / inf, whose
// sign is known, is bounded by 0.
double quotient(double a, double b) {
    const double q = a / b;
    return q != q ? 0.0 : q;
}

// a^m for a >= 0 and m > 0 by squarings, each product rounded down (clamped at 0) or up.
double power_bound(double a, unsigned m, bool upward) {
    if (a == inf) return inf;
    double r = 1.0;
    double b = a;
    for (;;) {
        if ((m & 1u) != 0) r = upward ? up(r * b) : max2(0.0, down(r * b));
        m >>= 1u;
        if (m == 0) return r;
        b = upward ? up(b * b) : max2(0.0, down(b * b));
    }
}

interval positive_power(const interval& x, unsigned m) {
    if ((m & 1u) == 0) {
        const interval a = guaranteed::abs(x);
        return make(power_bound(a.inf, m, false), power_bound(a.sup, m, true));
    }
    const double lo = x.inf >= 0 ? power_bound(x.inf, m, false) : -power_bound(-x.inf, m, true);
    const double hi = x.sup >= 0 ? power_bound(x.sup, m, true) : -power_bound(-x.sup, m, false);
    return make(lo, hi);
}

// Bounds of v^(1/m) for v >= 0, through exp(log(v) / m), each step rounded away.
double root_down(double v, unsigned m) {
    if (!(v > 0)) return 0.0;
    if (v == inf) v = max_double;
    const double q = down(down2(std::log(v)) / m);
    return max2(0.0, down2(std::exp(q)));
}
double root_up(double v, unsigned m) {
    if (v == inf) return inf;
    if (!(v > 0)) return 0.0;
    return up2(std::exp(up(up2(std::log(v)) / m)));
}

// The range of sin or cos (f) over x, whose peaks lie at shift + j pi: +1 for even j, -1 for
// odd j. The quotients locating the peaks (products by the rounded 1 / pi, cheaper than
// divisions) are within a few ulps of the true ones; the margin, some million ulps, takes in
// every peak that may lie in x (and maybe a neighbour, which only widens).
template <class F>
interval wave(const interval& x, F f, double shift) {
    if (x.empty) return x;
    const interval unit = make(-1.0, 1.0);
    if (!(x.sup - x.inf < 6.0) || !(std::fabs(x.inf) <= 1e15) || !(std::fabs(x.sup) <= 1e15))
        return unit;
    constexpr double inv_pi = 1 / PI;
    const double u_lo = (x.inf - shift) * inv_pi;
    const double u_hi = (x.sup - shift) * inv_pi;
    const double margin = 1e-9 * max2(1.0, max2(std::fabs(u_lo), std::fabs(u_hi)));
    const double j_lo = std::ceil(u_lo - margin);
    const double j_hi = std::floor(u_hi + margin);
    if (j_hi > j_lo) return unit;  // two opposite peaks
    const double a = f(x.inf);
    const double b = f(x.sup);
    double lo = max2(-1.0, down2(min2(a, b)));
    double hi = min2(1.0, up2(max2(a, b)));
    if (j_lo == j_hi) {
        if ((static_cast<long long>(j_lo) & 1) == 0) {
            hi = 1.0;
        } else {
            lo = -1.0;
        }
    }
    return make(lo, hi);
}

// Narrows x to the proposal p of a fast step that is not itself guaranteed: each end moves
// only as far as the slab it cuts off is proven to miss r by the guaranteed forward step f
// (first a little short of the proposal, then further short); an empty proposal empties x
// only when f proves all of x misses r.
template <class F>
void verified_cut(const interval& r, interval& x, const interval& p, F f) {
    if (x.empty) return;
    if (r.empty) {
        x = interval();
        return;
    }
    const auto misses = [&](double lo, double hi) { return intersect(f(make(lo, hi)), r).empty; };
    if (p.empty) {
        if (misses(x.inf, x.sup)) x = interval();
        return;
    }
    double lo = x.inf, hi = x.sup;
    constexpr double shortfalls[] = {0x1p-44, 0x1p-30};
    if (p.inf > x.inf) {
        for (const double s : shortfalls) {
            const double c = p.inf - (std::fabs(p.inf) + 1) * s;
            if (c > x.inf && misses(x.inf, c)) {
                lo = c;
                break;
            }
        }
    }
    if (p.sup < x.sup) {
        for (const double s : shortfalls) {
            const double c = p.sup + (std::fabs(p.sup) + 1) * s;
            if (c < x.sup && misses(c, x.sup)) {
                hi = c;
                break;
            }
        }
    }
    x = make(lo, hi);
}

// Where the sine meets r first from x.inf up and last from x.sup down (not guaranteed: the
// crossings are rounded).
interval sin_proposal(const interval& r, const interval& x) {
    const interval rr = intersect(r, make(-1.0, 1.0));
    if (rr.empty || x.empty) return interval();
    if (rr.inf <= -1 && rr.sup >= 1) return x;
    const auto outside = [&](double v) {
        if (!std::isfinite(v)) return false;
        const double s = remembered<sine>(v);
        return s < rr.inf || s > rr.sup;
    };
    const bool lo_out = outside(x.inf), hi_out = outside(x.sup);
    if (!lo_out && !hi_out) return x;
    const double a1 = std::asin(rr.inf);
    const double a2 = std::asin(rr.sup);
    double lo = x.inf, hi = x.sup;
    if (lo_out && !interval_detail::first_crossing(x.inf, a1, a2, lo)) lo = x.inf;
    if (hi_out && !interval_detail::last_crossing(x.sup, a1, a2, hi)) hi = x.sup;
    if (!(lo <= hi)) return interval();
    return intersect(x, make(lo, hi));
}

// x intersected with {a / b : b in B, b != 0}: where B holds 0 the quotient is two half-lines,
// each intersected with x on its own, and x narrows to the hull of the two parts.
interval div_within(const interval& a, const interval& b, const interval& x) {
    if (x.empty || a.empty || b.empty) return interval();
    if (b.inf > 0 || b.sup < 0 || (b.inf == 0 && b.sup == 0) || (a.inf == 0 && a.sup == 0))
        return intersect(x, div(a, b));
    interval part;
    if (b.sup > 0) {  // a / (0, b.sup]
        const double lo = a.inf >= 0 ? down(quotient(a.inf, b.sup)) : -inf;
        const double hi = a.sup <= 0 ? up(quotient(a.sup, b.sup)) : inf;
        part = intersect(x, make(lo, hi));
    }
    if (b.inf < 0) {  // a / [b.inf, 0)
        const double lo = a.sup <= 0 ? down(quotient(a.sup, b.inf)) : -inf;
        const double hi = a.inf >= 0 ? up(quotient(a.inf, b.inf)) : inf;
        part = hull(part, intersect(x, make(lo, hi)));
    }
    return part;
}

}  // namespace

interval div(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    if (b.inf > 0 || b.sup < 0) {
        if (a.inf == a.sup && b.inf == b.sup) {
            const double q = a.inf / b.inf;
            if (std::isfinite(q) && (q != 0 || a.inf == 0) && std::fabs(a.inf) >= 0x1p-900 &&
                std::fma(q, b.inf, -a.inf) == 0)
                return make(q, q);
        }
        // By the signs, as interval.h's quotient; inf / inf leaves a bound that is not a
        // number, and rounded() gives the whole line then.
        if (b.inf > 0) {
            if (a.inf >= 0) return rounded(a.inf / b.sup, a.sup / b.inf);
            if (a.sup < 0) return rounded(a.inf / b.inf, a.sup / b.sup);
            return rounded(a.inf / b.inf, a.sup / b.inf);
        }
        if (a.inf >= 0) return rounded(a.sup / b.sup, a.inf / b.inf);
        if (a.sup < 0) return rounded(a.sup / b.inf, a.inf / b.sup);
        return rounded(a.sup / b.sup, a.inf / b.sup);
    }
    if (b.inf == 0 && b.sup == 0) return interval();
    if (a.inf == 0 && a.sup == 0) return make(0.0, 0.0);
    double lo = inf, hi = -inf;
    if (b.sup > 0) {  // a / (0, b.sup]
        lo = min2(lo, a.inf >= 0 ? down(quotient(a.inf, b.sup)) : -inf);
        hi = max2(hi, a.sup <= 0 ? up(quotient(a.sup, b.sup)) : inf);
    }
    if (b.inf < 0) {  // a / [b.inf, 0)
        lo = min2(lo, a.sup <= 0 ? down(quotient(a.sup, b.inf)) : -inf);
        hi = max2(hi, a.inf >= 0 ? up(quotient(a.inf, b.inf)) : inf);
    }
    return make(lo, hi);
}

interval sin(const interval& x) {
    return wave(
        x, [](double v) { return remembered<sine>(v); }, HALF_PI);
}

interval cos(const interval& x) {
    return wave(
        x, [](double v) { return remembered<cosine>(v); }, 0.0);
}

interval tan(const interval& x) {
    if (x.empty) return x;
    if (!std::isfinite(x.inf) || !std::isfinite(x.sup) || x.sup - x.inf >= PI ||
        std::fabs(x.inf) > 1e15 || std::fabs(x.sup) > 1e15)
        return whole();
    const double u_lo = (x.inf - HALF_PI) / PI;
    const double u_hi = (x.sup - HALF_PI) / PI;
    const double margin = 1e-9 * max2(1.0, max2(std::fabs(u_lo), std::fabs(u_hi)));
    if (std::floor(u_hi + margin) >= std::ceil(u_lo - margin)) return whole();  // a pole
    const double a = std::tan(x.inf);
    const double b = std::tan(x.sup);
    if (!(a <= b)) return whole();
    return make(down2(a), up2(b));
}

interval pow(const interval& x, int n) {
    if (x.empty) return x;
    if (n == 0) return make(1.0, 1.0);
    const unsigned m = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    if (x.inf == x.sup && (x.inf == 0 || x.inf == 1)) {
        if (x.inf == 0 && n < 0) return interval();
        return x;
    }
    if (n > 0) return positive_power(x, m);
    if (x.inf == 0 && x.sup == 0) return interval();
    return div(make(1.0, 1.0), positive_power(x, m));
}

interval rpow(const interval& x, const interval& y) {
    if (x.empty || y.empty || x.sup <= 0) return interval();
    const double xl = max2(x.inf, 0.0), xu = x.sup;
    if (xl == xu && xl == 1) return make(1.0, 1.0);
    if (y.inf == 0 && y.sup == 0) return make(1.0, 1.0);
    // x^y is monotone in x for a fixed y and in y for a fixed x: its extremes over the box are
    // among the corners (0 and infinite ends by their limits).
    const double c1 = std::pow(xl, y.inf), c2 = std::pow(xl, y.sup);
    const double c3 = std::pow(xu, y.inf), c4 = std::pow(xu, y.sup);
    if (c1 != c1 || c2 != c2 || c3 != c3 || c4 != c4) return make(0.0, inf);
    const double lo = min2(min2(c1, c2), min2(c3, c4));
    const double hi = max2(max2(c1, c2), max2(c3, c4));
    return make(max2(0.0, down2(lo)), up2(hi));
}

void neg_backward(const interval& r, interval& x) {
    x = intersect(x, neg(r));
}

void add_backward(const interval& r, interval& a, interval& b) {
    a = intersect(a, sub(r, b));
    b = intersect(b, sub(r, a));
    if (a.empty || b.empty) empty_both(a, b);
}

void sub_backward(const interval& r, interval& a, interval& b) {
    a = intersect(a, add(r, b));
    b = intersect(b, sub(a, r));
    if (a.empty || b.empty) empty_both(a, b);
}

void mul_backward(const interval& r, interval& a, interval& b) {
    if (r.empty) return empty_both(a, b);
    // Where r and b may both be 0, any a is a solution.
    if (!(holds_zero(r) && holds_zero(b))) a = div_within(r, b, a);
    if (a.empty) return empty_both(a, b);
    if (!(holds_zero(r) && holds_zero(a))) b = div_within(r, a, b);
    if (b.empty) empty_both(a, b);
}

void scale_backward(const interval& r, interval& a, const interval& k) {
    if (r.empty || k.empty) {
        a = interval();
        return;
    }
    if (!(holds_zero(r) && holds_zero(k))) a = div_within(r, k, a);
}

void div_backward(const interval& r, interval& a, interval& b) {
    if (r.empty) return empty_both(a, b);
    a = intersect(a, mul(r, b));  // a = r b
    if (a.empty) return empty_both(a, b);
    // b = a / r where r is not 0; where r and a may both be 0, any b (not 0) is a solution.
    if (!(holds_zero(r) && holds_zero(a))) b = div_within(a, r, b);
    if (b.empty || (b.inf == 0 && b.sup == 0)) empty_both(a, b);
}

// Both arguments are at least the minimum; one that lies above every value of the minimum
// cannot be it, so the other one is (min and max round nothing).
void min_backward(const interval& r, interval& a, interval& b) {
    if (r.empty) return empty_both(a, b);
    const interval above = make(r.inf, inf);
    a = intersect(a, above);
    b = intersect(b, above);
    if (a.empty || b.empty) return empty_both(a, b);
    const bool a_above = a.inf > r.sup;
    const bool b_above = b.inf > r.sup;
    if (a_above) b = intersect(b, r);
    if (b_above) a = intersect(a, r);
    if (a.empty || b.empty) empty_both(a, b);
}

void max_backward(const interval& r, interval& a, interval& b) {
    if (r.empty) return empty_both(a, b);
    const interval below = make(-inf, r.sup);
    a = intersect(a, below);
    b = intersect(b, below);
    if (a.empty || b.empty) return empty_both(a, b);
    const bool a_below = a.sup < r.inf;
    const bool b_below = b.sup < r.inf;
    if (a_below) b = intersect(b, r);
    if (b_below) a = intersect(a, r);
    if (a.empty || b.empty) empty_both(a, b);
}

void sqr_backward(const interval& r, interval& x) {
    x = magnitude_within(x, guaranteed::sqrt(non_negative(r)));
}

void sqrt_backward(const interval& r, interval& x) {
    const interval rr = non_negative(r);
    x = rr.empty ? interval() : intersect(x, guaranteed::sqr(rr));
}

void exp_backward(const interval& r, interval& x) {
    x = intersect(x, guaranteed::log(r));
}

void log_backward(const interval& r, interval& x) {
    x = intersect(x, guaranteed::exp(r));
    if (!x.empty && x.sup <= 0) x = interval();
}

void sin_backward(const interval& r, interval& x) {
    verified_cut(r, x, sin_proposal(r, x), [](const interval& v) { return guaranteed::sin(v); });
}

void cos_backward(const interval& r, interval& x) {
    if (x.empty) return;
    // cos(x) = sin(x + pi/2): the sine's crossings, shifted back (the verification takes in
    // the rounding of the shifts).
    const interval z = make(x.inf + HALF_PI, x.sup + HALF_PI);
    const interval pz = sin_proposal(r, z);
    const interval p =
        pz.empty ? interval() : intersect(x, make(pz.inf - HALF_PI, pz.sup - HALF_PI));
    verified_cut(r, x, p, [](const interval& v) { return guaranteed::cos(v); });
}

void tan_backward(const interval& r, interval& x) {
    interval rr = r, p = x;
    contract_tan(rr, p, -1);
    verified_cut(r, x, p, [](const interval& v) { return guaranteed::tan(v); });
}

void abs_backward(const interval& r, interval& x) {
    x = magnitude_within(x, non_negative(r));
}

void pow_backward(const interval& r, interval& x, int n) {
    if (r.empty) {
        x = interval();
        return;
    }
    if (n == 0) {
        if (!(r.inf <= 1 && 1 <= r.sup)) x = interval();
        return;
    }
    interval w = r;
    if (n < 0) w = div(make(1.0, 1.0), r);  // x^|n| = 1 / r, r not 0
    if (w.empty) {
        x = interval();
        return;
    }
    const unsigned m = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    if (m == 1) {
        x = intersect(x, w);
        return;
    }
    if ((m & 1u) == 0) {
        w = non_negative(w);
        x = w.empty ? interval()
                    : magnitude_within(x, make(root_down(w.inf, m), root_up(w.sup, m)));
        return;
    }
    const double lo = w.inf >= 0 ? root_down(w.inf, m) : -root_up(-w.inf, m);
    const double hi = w.sup >= 0 ? root_up(w.sup, m) : -root_down(-w.sup, m);
    x = intersect(x, make(lo, hi));
}

// log r = y log x for x > 0: the product's backward step on the logarithms.
void rpow_backward(const interval& r, interval& x, interval& y) {
    const interval rr = non_negative(r);
    const interval xx = non_negative(x);
    if (rr.empty || rr.sup <= 0 || xx.empty || xx.sup <= 0 || y.empty) return empty_both(x, y);
    interval lx = guaranteed::log(xx);
    mul_backward(guaranteed::log(rr), y, lx);
    if (y.empty || lx.empty) return empty_both(x, y);
    x = intersect(xx, guaranteed::exp(lx));
    if (x.empty || x.sup <= 0) empty_both(x, y);
}

}  // namespace guaranteed
