// The steps of the typed models' contractor in real arithmetic: each forward step gives an
// enclosure of every real value of the operation over the points of its arguments where it is
// defined, and each backward step narrows its arguments to an interval that still holds every
// real point of them for which the constraint can hold. Nothing that a real solution needs is
// ever cut, and every result lies inside its argument (backward steps only intersect).
//
// Rounding: a correctly rounded operation (+ - * / sqrt) has each bound moved away from the
// rest by at least one ulp (down, up); the C library's exp, log, sin, cos, tan and pow, within
// one ulp in glibc, by at least two (down2, up2). neg, abs, min and max round nothing.
//
// Domains: a step undefined over the whole of its argument (the logarithm of an interval at or
// below 0, the square root of one below 0, a division by [0, 0], a real power of a base at or
// below 0) gives the empty set; where it is defined over a part only, the enclosure is that
// of the part (1 / [0, 1] is [1, inf]). An infinite bound is a real number of unknown size; a
// bound that would not be a number (inf - inf) gives the whole line.
#pragma once

#include <cmath>
#include <limits>

#include "interval/interval.h"

namespace guaranteed {

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double max_double = std::numeric_limits<double>::max();

// At or below every real number whose nearest double is v; +inf (an overflow) gives the
// largest double.
[[gnu::always_inline]] inline double down(double v) {
    if (std::fabs(v) <= max_double) return v - (std::fabs(v) * 0x1p-52 + 0x1p-1074);
    return v == inf ? max_double : v;
}
[[gnu::always_inline]] inline double up(double v) {
    if (std::fabs(v) <= max_double) return v + (std::fabs(v) * 0x1p-52 + 0x1p-1074);
    return v == -inf ? -max_double : v;
}
// The same for a result within two ulps.
inline double down2(double v) {
    if (std::fabs(v) <= max_double) return v - (std::fabs(v) * 0x1p-50 + 0x1p-1072);
    return v == inf ? max_double : v;
}
inline double up2(double v) {
    if (std::fabs(v) <= max_double) return v + (std::fabs(v) * 0x1p-50 + 0x1p-1072);
    return v == -inf ? -max_double : v;
}

[[gnu::always_inline]] inline interval make(double lo, double hi) {
    interval r;
    r.inf = lo;
    r.sup = hi;
    r.empty = false;
    return r;
}
inline interval whole() {
    return make(-inf, inf);
}
// [down(lo), up(hi)], the whole line when a bound is not a number.
[[gnu::always_inline]] inline interval rounded(double lo, double hi) {
    if (lo != lo || hi != hi) return whole();
    return make(down(lo), up(hi));
}
inline bool holds_zero(const interval& x) {
    return !x.empty && x.inf <= 0 && 0 <= x.sup;
}
// A product of bounds, with 0 * inf taken as 0 (the limit of a bound times zero).
inline double times(double a, double b) {
    const double p = a * b;
    return p != p ? 0.0 : p;
}

// ---- forward steps

inline interval neg(const interval& x) {
    if (x.empty) return x;
    return make(-x.sup, -x.inf);
}

// Operations on single points whose rounded result is exact give that point: t - t is 0, and a
// division by it is empty. True when s = a + b is exact (the error of the sum is 0).
inline bool exact_sum(double a, double b, double s) {
    if (!(std::fabs(s) <= max_double)) return false;
    const double bb = s - a;
    return (a - (s - bb)) + (b - bb) == 0;
}
// p = a * b exact, away from the underflow range where the test could not tell.
inline bool exact_product(double a, double b, double p) {
    if (a == 0 || b == 0) return std::fabs(a) <= max_double && std::fabs(b) <= max_double;
    return std::fabs(p) <= max_double && std::fabs(p) >= 0x1p-900 && std::fma(a, b, -p) == 0;
}

inline interval add(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    if (a.inf == a.sup && b.inf == b.sup) {
        const double s = a.inf + b.inf;
        if (exact_sum(a.inf, b.inf, s)) return make(s, s);
    }
    return rounded(a.inf + b.inf, a.sup + b.sup);
}

inline interval sub(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    if (a.inf == a.sup && b.inf == b.sup) {
        const double s = a.inf - b.inf;
        if (exact_sum(a.inf, -b.inf, s)) return make(s, s);
    }
    return rounded(a.inf - b.sup, a.sup - b.inf);
}

// a times the single point k.
inline interval scale(double k, const interval& a) {
    if (a.empty) return interval();
    const double p = times(k, a.inf), q = times(k, a.sup);
    if (a.inf == a.sup && exact_product(k, a.inf, p)) return make(p, p);
    return k >= 0 ? rounded(p, q) : rounded(q, p);
}

// By the signs of the factors, as interval.h's product: two products of bounds in most cases.
[[gnu::always_inline]] inline interval mul(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    if (b.inf == b.sup) return scale(b.inf, a);
    if (a.inf >= 0) {
        if (b.inf >= 0) return rounded(times(a.inf, b.inf), times(a.sup, b.sup));
        if (b.sup <= 0) return rounded(times(a.sup, b.inf), times(a.inf, b.sup));
        return rounded(times(a.sup, b.inf), times(a.sup, b.sup));
    }
    if (a.sup <= 0) {
        if (b.inf >= 0) return rounded(times(a.inf, b.sup), times(a.sup, b.inf));
        if (b.sup <= 0) return rounded(times(a.sup, b.sup), times(a.inf, b.inf));
        return rounded(times(a.inf, b.sup), times(a.inf, b.inf));
    }
    if (b.inf >= 0) return rounded(times(a.inf, b.sup), times(a.sup, b.sup));
    if (b.sup <= 0) return rounded(times(a.sup, b.inf), times(a.inf, b.inf));
    return rounded(interval_detail::min2(times(a.inf, b.sup), times(a.sup, b.inf)),
                   interval_detail::max2(times(a.inf, b.inf), times(a.sup, b.sup)));
}

// {a / b : a in A, b in B, b != 0}, as one interval (the hull of the two half-lines when B
// holds 0 inside); empty when B is [0, 0].
interval div(const interval& a, const interval& b);

inline interval sqr(const interval& x) {
    if (x.empty) return x;
    const double lo = x.inf >= 0 ? x.inf : (x.sup <= 0 ? -x.sup : 0.0);
    const double hi = interval_detail::max2(-x.inf, x.sup);
    return make(lo == 0 ? 0.0 : interval_detail::max2(0.0, down(lo * lo)), up(hi * hi));
}

inline interval sqrt(const interval& x) {
    if (x.empty || x.sup < 0) return interval();
    const double lo = x.inf <= 0 ? 0.0 : interval_detail::max2(0.0, down(std::sqrt(x.inf)));
    return make(lo, up(std::sqrt(x.sup)));
}

inline interval exp(const interval& x) {
    if (x.empty) return x;
    return make(interval_detail::max2(0.0, down2(std::exp(x.inf))), up2(std::exp(x.sup)));
}

inline interval log(const interval& x) {
    if (x.empty || x.sup <= 0) return interval();
    const double lo = x.inf <= 0 ? -inf : down2(std::log(x.inf));
    return make(lo, up2(std::log(x.sup)));
}

interval sin(const interval& x);
interval cos(const interval& x);
// The library's values at the ends of an argument, as the forward sine or cosine took them
// (known false where it needed none), for the backward step over the same argument.
struct wave_ends {
    double lo = 0, hi = 0;
    bool known = false;
};
// sin and cos that give back those values, and the backward steps that take them.
interval sin_keeping(const interval& x, wave_ends& ends);
interval cos_keeping(const interval& x, wave_ends& ends);

// The C library's sin(x) (quarter 0) or cos(x) (quarter 1), within close_trig_error of it,
// without calling it, for |x| <= 1e5 (false beyond, value untouched). The backward sine and
// cosine verify most of their cuts with it (see guaranteed.cpp).
bool close_trig(double x, unsigned quarter, double& value);
inline constexpr double close_trig_error = 0x1p-48;
// The whole line over a pole.
interval tan(const interval& x);

inline interval abs(const interval& x) {
    if (x.empty) return x;
    if (x.inf >= 0) return x;
    if (x.sup <= 0) return make(-x.sup, -x.inf);
    return make(0.0, interval_detail::max2(-x.inf, x.sup));
}

inline interval min(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    return make(interval_detail::min2(a.inf, b.inf), interval_detail::min2(a.sup, b.sup));
}

inline interval max(const interval& a, const interval& b) {
    if (a.empty || b.empty) return interval();
    return make(interval_detail::max2(a.inf, b.inf), interval_detail::max2(a.sup, b.sup));
}

// x^n for a whole n (any sign of x); x^0 is 1; for n < 0 the points x = 0 are left out.
interval pow(const interval& x, int n);
// x^y = exp(y log x) over the points with x > 0.
interval rpow(const interval& x, const interval& y);

// ---- backward steps: r is the output, already narrowed; each narrows the arguments it is
// given by reference (a copy stands for an argument that must not change).

void neg_backward(const interval& r, interval& x);
void add_backward(const interval& r, interval& a, interval& b);
void sub_backward(const interval& r, interval& a, interval& b);
void mul_backward(const interval& r, interval& a, interval& b);
// r = a * k, k not narrowed.
void scale_backward(const interval& r, interval& a, const interval& k);
void div_backward(const interval& r, interval& a, interval& b);
void min_backward(const interval& r, interval& a, interval& b);
void max_backward(const interval& r, interval& a, interval& b);
void sqr_backward(const interval& r, interval& x);
void sqrt_backward(const interval& r, interval& x);
void exp_backward(const interval& r, interval& x);
void log_backward(const interval& r, interval& x);
void sin_backward(const interval& r, interval& x);
void cos_backward(const interval& r, interval& x);
// The same, x the argument whose ends the forward step gave (the same bits, fewer library
// calls and look-ups).
void sin_backward_kept(const interval& r, interval& x, const wave_ends& ends);
void cos_backward_kept(const interval& r, interval& x, const wave_ends& ends);
// The same with every cut verified by the library's sine or cosine at both ends of the slab it
// removes: sin_backward and cos_backward give these bits.
void sin_backward_by_library(const interval& r, interval& x);
void cos_backward_by_library(const interval& r, interval& x);
void tan_backward(const interval& r, interval& x);
void abs_backward(const interval& r, interval& x);
void pow_backward(const interval& r, interval& x, int n);
void rpow_backward(const interval& r, interval& x, interval& y);

}  // namespace guaranteed
