// The inner loop of the model contractor: one forward-backward pass of one measurement on its
// copy (p1, p2), with the contractors' steps written out inline.
//
// Every step computes what contract_sin, contract_exp, contract_mul and contract_scale compute,
// in the same order and with the same operands, so the copies come out bit for bit the same.
// What is left out is only work whose outcome is already known:
// - once the output interval is emptied by the forward product, the rest of the pass empties
//   both components, so they are set empty at once;
// - the sine is taken at the ends of z once, in the forward step, and its values decide the
//   backward step's membership tests where they are far enough from the test's bounds (the
//   forward step sees z shifted by whole periods, a few ulps away from z itself);
// - membership of a sine value in a target holding [-1, 1] is certain;
// - the arc sines are taken only when a crossing is searched, and only the one of the band's
//   nearer end where the sine at the end of z lies on one side of the band (crossing_one);
// - the exponential of a value beyond log(1000) exceeds 1000, which decides the forward step of
//   model b without it;
// - for model a, the forward steps are first run on an enclosure of the sine over z taken from
//   one close sine at its centre; when the output interval misses that product by more than
//   the enclosure's slack can move it, the copy is empty whatever the exact sine gives, and
//   the exact one is not needed.
//
// A pass also tells whether the copy is empty for every sub-box of (p1, p2) as well (the
// measurement is then "dead" below this box and the paver does not pass it again there). That
// holds only where an emptiness test is inclusion-monotone in floating point: for p1' within p1
// and p2' within p2, the same test on the sub-box must empty its copy too. Round-to-nearest is
// monotone, so fabs, max, t * p2 (z' lies within z), the sign-case interval product (p1' * r'
// lies within p1 * r for r' within r) and comparisons with fixed bounds are; the interval sine
// is not at the level of ulps (the period shift of z' may differ from that of z, and so may the
// sine values taken at the shifted ends), and glibc's exp is not guaranteed monotone either.
// The tests that certify a dead measurement, one by one:
// - sine, output beyond p1 * [-1, 1]: M' <= M for p1' within p1, so the sub-box's test fires;
// - sine, centre enclosure: the exact r' of any sub-box lies within the true range of the sine
//   over z' (within z) widened by the shift error, which the 1e-9 slack covers, so r' lies within
//   [lower, upper] of the enclosure of z and p1' * r' within the product that misses the output;
// - sine, exact forward product empties the output interval: certified only when the output
//   misses p1 * r widened by the same 1e-9 slack (r' lies within it for every sub-box);
// - exponential, z beyond log(1000): z'.inf >= z.inf;
// - exponential, forward product empties the output interval: certified when it misses p1 * r
//   with r widened by a relative 1e-12 (far above exp's error of an ulp).
// Copies emptied in the backward steps (period counts, arc sines, quotients) are never
// certified: the paver passes those measurements again on the sub-boxes.
#pragma once

#include <cmath>

#include "estimation/numeric_contract.h"
#include "interval/functions.h"
#include "interval/interval.h"
#include "interval/near_sin.h"
#include "interval/steps.h"
#include "model/model.h"

namespace estimation_detail {

using interval_detail::kInfinity;
using interval_detail::log_of;
using interval_detail::max2;
using interval_detail::min2;
using interval_detail::mul_backward;
using interval_detail::period_count;
using interval_detail::shift_into_period;
using interval_detail::sin_over_period;

using interval_detail::inverse_two_pi;
using interval_detail::periods_of;

// interval_detail::shift_into_period(x, TWO_PI, out, shifted), bit for bit: where the product
// x.inf * inverse_two_pi has a fraction 2e-6 away from whole numbers, the rounded quotient's
// fraction keeps 1e-6 away (see periods_of), so floor_periods takes that quotient's floor,
// which is the product's.
inline bool shift_into_two_pi(const interval& x, interval& out, bool& shifted) {
    shifted = false;
    if (0 <= x.inf && x.inf < TWO_PI) {
        out = x;
        return true;
    }
    const double q = x.inf * inverse_two_pi;
    if (!(q > -1e6 && q < 1e6)) return shift_into_period(x, TWO_PI, out, shifted);
    int whole = static_cast<int>(q);  // toward zero
    const double f = q - whole;
    const double d = std::fabs(f);
    if (!(d > 2e-6 && d < 1 - 2e-6)) return shift_into_period(x, TWO_PI, out, shifted);
    if (f < 0) --whole;
    const double s = whole * TWO_PI;
    out = interval(x.inf - s, x.sup - s);
    shifted = true;
    return true;
}

// What the forward sine step learnt about sin at the two ends of its argument.
struct sine_ends {
    enum kind { none, near, exact };
    kind known = none;
    double at_inf = 0;
    double at_sup = 0;
};

// The interval sine, also reporting the sine values it took.
inline interval sin_forward(const interval& x, sine_ends& ends) {
    ends.known = sine_ends::none;
    if (x.empty) return interval();
    if (!std::isfinite(x.inf) || !std::isfinite(x.sup)) return interval(-1.0, 1.0);
    if (x.inf == x.sup) {
        const double s = std::sin(x.inf);
        ends = {sine_ends::exact, s, s};
        return interval(s);
    }
    if (width(x) > TWO_PI) return interval(-1.0, 1.0);
    interval xr;
    bool shifted;
    if (!shift_into_two_pi(x, xr, shifted)) return interval(-1.0, 1.0);
    const double s0 = std::sin(xr.inf);
    const double s1 = std::sin(xr.sup);
    // The shift by k periods is off by a few ulps of |x| (the rounded 2 pi, the product and the
    // difference); the sine moves no more than its argument.
    if (!shifted) {
        ends = {sine_ends::exact, s0, s1};
    } else if (std::fabs(x.inf) <= near_bound && std::fabs(x.sup) <= near_bound) {
        ends = {sine_ends::near, s0, s1};
    }
    return sin_over_period(xr, s0, s1);
}

// Where sin(v) lies against the test's bounds [lo, hi] (belongs(sin(v), [lo + 1e-6, hi - 1e-6])
// with lo, hi as belongs computes them): within them, certainly below lo, certainly above hi,
// or outside them on a side not known (a value that is not a number). `hint` is a value within
// 1e-9 of sin(v) when `near`, or sin(v) itself when `exact`.
enum class sine_side { within, below, above, outside };

inline sine_side side_of(double s, double lo, double hi) {
    if (lo <= s && s <= hi) return sine_side::within;
    if (s < lo) return sine_side::below;
    if (s > hi) return sine_side::above;
    return sine_side::outside;
}

inline sine_side sine_at(double v, double lo, double hi, sine_ends::kind known, double hint) {
    if (known == sine_ends::exact) return side_of(hint, lo, hi);
    if (lo <= -1.0 && hi >= 1.0 && std::isfinite(v)) return sine_side::within;  // |sin| <= 1
    if (known == sine_ends::near) {
        if (hint >= lo + sine_slack && hint <= hi - sine_slack) return sine_side::within;
        if (hint < lo - sine_slack) return sine_side::below;
        if (hint > hi + sine_slack) return sine_side::above;
    }
    return side_of(std::sin(v), lo, hi);
}

// interval_detail::first_crossing and last_crossing, bit for bit, without divisions.
inline bool first_crossing(double v, double a1, double a2, double& lo) {
    return interval_detail::counted_crossing<true>(v, a1, a2, lo);
}

inline bool last_crossing(double v, double a1, double a2, double& hi) {
    return interval_detail::counted_crossing<false>(v, a1, a2, hi);
}

// Up to this magnitude of v, every count of counted_crossing(v, ...) fits, and the four members it
// takes lie within 1e-9 of crossings of the true sine (the rounded pi and 2 pi, the products by
// counts below 2e4 and the arc sines' last bits).
inline constexpr double one_family_bound = 1e5;

// counted_crossing<First>(v, a1, a2, out) bit for bit where sin(v) lies below sin(a1) (Low) or
// above sin(a2) (!Low) by more than the tests' 1e-6, sin(a2) - sin(a1) >= 1e-5, |v| <= 1e5: only
// the members of a = a1 (or a2) are taken. Going from v towards the crossing, the sine meets
// sin(a1) before it can meet sin(a2), at least sin(a2) - sin(a1) further on (the sine's slope is at
// most 1), and no member of the other family lies within 1e-9 below v (the sine there is still
// below sin(a1)); so every member of the other family lies more than 1e-5 - 2e-9 beyond the nearest
// of this one, and the minimum (maximum) of the four comes out as that of these two: in the chain
// of min2 (max2) of crossing_of, the other family's members never win and never tie.
template <bool First, bool Low>
inline bool crossing_one(double v, double a, double& out) {
    return interval_detail::level_crossing<First>(v, a, out);
}

// The crossing from v (First: the first at or above v, else the last at or below) of the sine
// backward step with band r, its arc sines taken when first needed (have_1, have_2): only one of
// them where sin(v)'s side and the band allow it (crossing_one).
template <bool First>
inline bool crossing_from(double v, sine_side side, const interval& r, double& a1, double& a2,
                          bool& have_1, bool& have_2, double& out) {
    const bool one = std::fabs(v) <= one_family_bound && r.sup - r.inf >= 1e-5;
    if (one && side == sine_side::below) {
        if (!have_1) a1 = std::asin(r.inf), have_1 = true;
        return crossing_one<First, true>(v, a1, out);
    }
    if (one && side == sine_side::above) {
        if (!have_2) a2 = std::asin(r.sup), have_2 = true;
        return crossing_one<First, false>(v, a2, out);
    }
    if (!have_1) a1 = std::asin(r.inf), have_1 = true;
    if (!have_2) a2 = std::asin(r.sup), have_2 = true;
    return interval_detail::counted_crossing<First>(v, a1, a2, out);
}

// contract_sin(y, x, -1), with what the forward step knows about sin at the ends of x.
inline void sin_backward(interval& y, interval& x, const sine_ends& ends) {
    const interval unit(-1.0, 1.0);
    y = intersect(y, unit);
    if (y.empty) {
        x = interval();
        return;
    }
    if (x.empty) return;
    const interval r = intersect(inflate(y, 1e-5), unit);
    const double blo = r.inf - 1e-6;
    const double bhi = r.sup + 1e-6;
    double a1 = 0, a2 = 0;
    bool have_1 = false, have_2 = false;
    double lo = x.inf;
    const sine_side at_inf = sine_at(x.inf, blo, bhi, ends.known, ends.at_inf);
    if (at_inf != sine_side::within) {
        if (!crossing_from<true>(x.inf, at_inf, r, a1, a2, have_1, have_2, lo)) lo = x.inf;
    }
    if (lo > x.sup) {
        x = interval();
        return;
    }
    double hi = x.sup;
    const sine_side at_sup = sine_at(x.sup, blo, bhi, ends.known, ends.at_sup);
    if (at_sup != sine_side::within) {
        if (!crossing_from<false>(x.sup, at_sup, r, a1, a2, have_1, have_2, hi)) hi = x.sup;
    }
    x = intersect(x, interval(lo, hi));
}

// Beyond this, exp gives more than 1000 (log(1000) = 6.907755278982137; the margin is far
// above the exponential's error).
inline constexpr double exp_above_1000 = 6.90775527900;

// True when the output interval misses `product` by more than tol on either side.
inline bool misses(const interval& measured, const interval& product, double tol) {
    return measured.inf > product.sup + tol || measured.sup < product.inf - tol;
}

// The margin of the products below: far above the roundings of one product.
inline double product_tol(const interval& p1) {
    return max2(std::fabs(p1.inf), std::fabs(p1.sup)) * relative_margin;
}

// True when the output interval misses p1 * r for every sine range r' of a sub-box: r widened
// by the slack that covers the period shift of any z' within z (|z| <= 1e4).
inline bool sine_product_misses(const interval& z, const interval& p1, const interval& r,
                                const interval& measured) {
    if (z.empty || p1.empty || r.empty || measured.empty) return false;
    if (!(std::fabs(z.inf) <= near_bound && std::fabs(z.sup) <= near_bound)) return false;
    const interval wide(max2(-1.0, r.inf - sine_slack), min2(1.0, r.sup + sine_slack));
    return misses(measured, p1 * wide, product_tol(p1));
}

// True when the forward steps of model a certainly empty the output interval: sin over z lies
// within the radius of z of the sine at its centre, and the sine that sin_forward takes at the
// (shifted) ends of z is within a few 1e-12 of the true one for |z| <= 1e4, as are the -1 and 1 it
// puts in where z holds an extremum up to a few ulps; a slack of 1e-9 covers all of that and
// near_sin's error, so the exact r lies within the bounds below, and p1 * r within p1 times them
// (the product is monotone in r under rounding to nearest). One close sine, no period count.
inline bool centre_misses(const interval& z, const interval& p1, const interval& measured) {
    if (z.empty || p1.empty || measured.empty) return false;
    if (!(std::fabs(z.inf) <= near_bound && std::fabs(z.sup) <= near_bound)) return false;
    const double c = 0.5 * (z.inf + z.sup);
    const double radius = max2(c - z.inf, z.sup - c) + sine_slack;
    const double s = near_sin(c);
    const double lower = max2(-1.0, s - radius);
    const double upper = min2(1.0, s + radius);
    return misses(measured, p1 * interval(lower, upper), product_tol(p1));
}

// interval_detail::mul_backward(y, a, b) bit for bit, inlined into the pass. Where y lies on
// one side of 0 (beyond the test's 1e-6), a is finite and on one side of 0 and b is finite and
// on one side of 0 or strictly across it, the sign cases leave one pair of factor parts: a, and
// b or its half of the sign y / a needs (the other pairs are empty). The inputs are mirrored so
// that y, a and that part are positive, and only that pair is worked out. Negation commutes with
// every step there (products, quotients, min2, max2 and the ordering of interval(lo, hi)), as no
// value in it is 0 (|y| > 1e-6 and finite factors: no quotient underflows to 0; the 0 that
// bounds a half of b gives way to a positive quotient or the pair is empty), so a tie between
// bounds is a tie between equal bits. Factors of signs that cannot give y's empty both, as the
// sign cases do. Every other input takes mul_backward.
[[gnu::always_inline]] inline void product_backward(const interval& y, interval& a, interval& b) {
    if (y.empty || a.empty || b.empty) {
        a = interval();
        b = interval();
        return;
    }
    if (belongs(0.0, y)) {
        a = intersect(a, y / b);
        b = intersect(b, y / a);
        return;
    }
    const int sa = a.inf > 0 ? 1 : a.sup < 0 ? -1 : 0;
    const int sb = b.inf > 0 ? 1 : b.sup < 0 ? -1 : 0;
    const bool across = b.inf < 0 && b.sup > 0;
    if (sa == 0 || (sb == 0 && !across) || !std::isfinite(a.inf) || !std::isfinite(a.sup) ||
        !std::isfinite(b.inf) || !std::isfinite(b.sup) || !std::isfinite(y.inf) ||
        !std::isfinite(y.sup)) {
        mul_backward(y, a, b);
        return;
    }
    const int sy = y.inf > 0 ? 1 : -1;
    if (sb != 0 && sa * sb != sy) {
        a = interval();
        b = interval();
        return;
    }
    // The sign of b's part: its own, or the half of b across 0 that y / a needs.
    const int sp = sb != 0 ? sb : sy * sa;
    const interval yp = sy > 0 ? y : -y;
    interval ap = sa > 0 ? a : -a;
    interval bp = sb != 0 ? (sp > 0 ? b : -b) : interval(0.0, sp > 0 ? b.sup : -b.inf);
    if (bp.sup * ap.sup < yp.inf) {
        a = interval();
        b = interval();
        return;
    }
    const interval a0 = ap;
    const interval b0 = bp;
    bp = intersect(bp, interval(yp.inf / ap.sup, kInfinity));
    if (!bp.empty) ap = intersect(ap, interval(yp.inf / bp.sup, kInfinity));
    if (ap.empty || bp.empty) {
        a = interval();
        b = interval();
        return;
    }
    bp = intersect(b0, bp);
    ap = intersect(a0, ap);
    ap = intersect(ap, yp / bp);
    bp = intersect(bp, yp / ap);
    a = sa > 0 ? ap : -ap;
    b = sp > 0 ? bp : -bp;
}

// What the pass of a measurement did with its copy.
enum class outcome {
    kept,   // went through the backward steps: the copy is what they left (perhaps empty)
    empty,  // emptied by a forward step, for this box only
    dead,   // emptied, and certified empty for every sub-box (see the top of the file)
};

// The pass of one measurement (time centre t, output interval measured) on the copy (p1, p2),
// as the model contractor makes it: r from the model's range, z = t * p2, forward function,
// forward and backward product, backward function, backward scaling.
// With Screened, the cheap tests of model a (the first two below) are known not to fire
// (screen_sine made them) and are skipped.
template <model_kind Kind, bool Screened = false>
inline outcome contract_measurement(double t, const interval& measured, interval& p1,
                                    interval& p2) {
    static_assert(Kind == model_kind::sine || Kind == model_kind::exponential);
    interval z = t * p2;
    interval r;
    sine_ends ends;
    if constexpr (Kind == model_kind::sine && Screened) {
        r = intersect(interval(-1, 1), sin_forward(z, ends));
    } else if constexpr (Kind == model_kind::sine) {
        // p1 * r lies within [-M, M], M the larger magnitude of p1's bounds, for any r within
        // [-1, 1]: an output interval beyond it empties the copy whatever the sine gives.
        if (!p1.empty && !measured.empty) {
            const double M = max2(std::fabs(p1.inf), std::fabs(p1.sup));
            if (measured.inf > M || measured.sup < -M) {
                p1 = interval();
                p2 = interval();
                return outcome::dead;
            }
        }
        if (centre_misses(z, p1, measured)) {
            p1 = interval();
            p2 = interval();
            return outcome::dead;
        }
        r = intersect(interval(-1, 1), sin_forward(z, ends));
    } else {
        if (z.empty || z.inf > exp_above_1000) {
            // exp(z) is empty or lies above 1000: r, then y, come out empty.
            p1 = interval();
            p2 = interval();
            return z.empty ? outcome::empty : outcome::dead;
        }
        const double e_inf = std::exp(z.inf);
        const double e_sup = z.sup > exp_above_1000 ? kInfinity : std::exp(z.sup);
        r = intersect(interval(-1000, 1000), interval(e_inf, e_sup));
    }
    interval y = measured;
    y = intersect(y, p1 * r);
    if (y.empty) {
        // The backward steps would empty p1 and r, then z, then p2.
        bool dead;
        if constexpr (Kind == model_kind::sine) {
            dead = sine_product_misses(z, p1, r, measured);
        } else {
            dead =
                !r.empty && !p1.empty && !measured.empty &&
                misses(measured,
                       p1 * interval(r.inf * (1 - relative_margin), r.sup * (1 + relative_margin)),
                       product_tol(p1) * max2(1.0, r.sup));
        }
        p1 = interval();
        p2 = interval();
        return dead ? outcome::dead : outcome::empty;
    }
    product_backward(y, p1, r);
    if constexpr (Kind == model_kind::sine) {
        sin_backward(r, z, ends);
    } else {
        z = intersect(z, log_of(r));
    }
    p2 = intersect(p2, z / interval(t));
    return outcome::kept;
}

}  // namespace estimation_detail
