// One step of the tape: forward in intervals and backward, both guaranteed in real arithmetic
// (interval/guaranteed.h), in doubles, and outward for the proofs of boxes inside the set.
// Shared by the folding of constants, the time table and the passes, so that all of them
// compute the same bits.
#pragma once

#include <cmath>

#include "expression/tape.h"
#include "interval/guaranteed.h"
#include "interval/interval.h"
#include "interval/outward.h"

namespace expression::detail {

inline constexpr interval unit_interval{-1.0, 1.0};

// The step's values over the points of its operands where it is defined (a is the slot of
// operand a, b that of operand b; the same slot for a unary step).
[[gnu::always_inline]] inline interval forward_value(const step& s, const interval& a,
                                                     const interval& b) {
    switch (s.kind) {
        case op::neg:
            return guaranteed::neg(a);
        case op::add:
            return guaranteed::add(a, b);
        case op::sub:
            // x - x is 0 wherever x is defined.
            if (s.a == s.b) return a.empty ? interval() : interval(0.0);
            return guaranteed::sub(a, b);
        case op::mul:
            return guaranteed::mul(a, b);
        case op::scale:
            // b is the factor that does not depend on p1 or p2, most often a single point.
            if (b.empty) return interval();
            if (b.inf == b.sup) return guaranteed::scale(b.inf, a);
            return guaranteed::mul(a, b);
        case op::div:
            return guaranteed::div(a, b);
        case op::min:
            return guaranteed::min(a, b);
        case op::max:
            return guaranteed::max(a, b);
        case op::pow:
            return guaranteed::pow(a, s.n);
        case op::rpow:
            return guaranteed::rpow(a, b);
        case op::sqr:
            return guaranteed::sqr(a);
        case op::sqrt:
            return guaranteed::sqrt(a);
        case op::exp:
            return guaranteed::exp(a);
        case op::log:
            return guaranteed::log(a);
        case op::sin:
            return guaranteed::sin(a);
        case op::cos:
            return guaranteed::cos(a);
        case op::tan:
            return guaranteed::tan(a);
        case op::abs:
            return guaranteed::abs(a);
    }
    return interval();
}

inline double double_value(const step& s, double a, double b) {
    switch (s.kind) {
        case op::neg:
            return -a;
        case op::add:
            return a + b;
        case op::sub:
            return a - b;
        case op::mul:
        case op::scale:
            return a * b;
        case op::div:
            return a / b;
        // Not a number where either argument is not (it is undefined there).
        case op::min:
            return a != a ? a : interval_detail::min2(a, b);
        case op::max:
            return a != a ? a : interval_detail::max2(a, b);
        case op::pow:
            switch (s.n) {
                case 0:
                    return a != a ? a : 1.0;
                case 1:
                    return a;
                case 2:
                    return a * a;
                case -1:
                    return 1.0 / a;
                case -2:
                    return 1.0 / (a * a);
                default:
                    return s.n > 0 ? std::pow(a, s.n) : 1.0 / std::pow(a, -s.n);
            }
        case op::rpow:
            // Defined for a > 0 only.
            return a > 0 ? std::pow(a, b) : std::numeric_limits<double>::quiet_NaN();
        case op::sqr:
            return a * a;
        case op::sqrt:
            return std::sqrt(a);
        case op::exp:
            return std::exp(a);
        case op::log:
            return std::log(a);
        case op::sin:
            return std::sin(a);
        case op::cos:
            return std::cos(a);
        case op::tan:
            return std::tan(a);
        case op::abs:
            return std::fabs(a);
    }
    return 0.0;
}

// The forward step widened so that, for operands a and b, it holds the forward step
// (forward_value) of any narrower operands a' within a and b' within b. The dead-measurement
// certificates rest on it: an enclosure made of these steps over a box that misses Y[k]
// holds the forward pass of every sub-box, so every later pass of measurement k empties its
// copy at the forward step, bit for bit as the pass without the certificate would.
//
// Why the widening suffices: each forward step F is an enclosure of the real range R of the
// operation, and exceeds it by less than its roundings, e(a'), at each bound: at most a few
// ulps of that bound for + - * / sqrt, exp, log and the sine's and cosine's ends, some tens of
// ulps for the integer powers (a chain of products); tiny absolute terms near the underflow.
// R grows with its operands, so F(a') lies within R(a') widened by e(a'), within R(a) widened
// by that, within F(a) widened by that. 2^-40 of a bound (some thousand ulps) plus 2^-1000
// covers e. The sine and cosine also take in a peak that lies just outside their operand
// (within pi * 1e-9 * (1 + |x|) of it, see guaranteed.cpp): that moves a bound by at most
// the square of that distance over two, under 1e-17 * (1 + |x|)^2. neg, abs, min and max
// round nothing and grow with their operands: they are taken as they are. The tangent may
// jump to the whole line on a narrower operand (its ends compared after rounding): it counts
// as the whole line, so no certificate rests on it.
[[gnu::always_inline]] inline interval widened(const interval& r, double absolute) {
    if (r.empty) return r;
    return guaranteed::make(r.inf - (std::fabs(r.inf) * 0x1p-40 + absolute),
                            r.sup + (std::fabs(r.sup) * 0x1p-40 + absolute));
}

inline interval certificate_value(const step& s, const interval& a, const interval& b) {
    switch (s.kind) {
        case op::neg:
        case op::abs:
        case op::min:
        case op::max:
            return forward_value(s, a, b);
        case op::tan:
            return a.empty ? interval() : guaranteed::whole();
        case op::sin:
        case op::cos: {
            const interval r = forward_value(s, a, b);
            if (r.empty) return r;
            const double m = 1 + interval_detail::max2(std::fabs(a.inf), std::fabs(a.sup));
            return intersect(widened(r, 1e-17 * m * m + 0x1p-1000), unit_interval);
        }
        default:
            return widened(forward_value(s, a, b), 0x1p-1000);
    }
}

// The step in real arithmetic (interval/outward.h): an enclosure of every real value, empty
// where the operation may be undefined at some point of its operands.
inline interval outward_value(const step& s, const interval& a, const interval& b) {
    switch (s.kind) {
        case op::neg:
            return outward::neg(a);
        case op::add:
            return outward::add(a, b);
        case op::sub:
            return outward::sub(a, b);
        case op::mul:
        case op::scale:
            return outward::mul(a, b);
        case op::div:
            return outward::div(a, b);
        case op::min:
            return outward::min(a, b);
        case op::max:
            return outward::max(a, b);
        case op::pow:
            return outward::pow(a, s.n);
        case op::rpow:
            if (a.empty || a.inf <= 0) return interval();
            return guaranteed::rpow(a, b);
        case op::sqr:
            return outward::sqr(a);
        case op::sqrt:
            return outward::sqrt(a);
        case op::exp:
            return outward::exp(a);
        case op::log:
            return outward::log(a);
        case op::sin:
            return outward::sin(a);
        case op::cos:
            return outward::cos(a);
        case op::tan:
            return outward::tan(a);
        case op::abs:
            return outward::abs(a);
    }
    return interval();
}

// A copy of x made field by field: a copy of the whole struct reads the flag with the padding
// after it in one load, which cannot take its bytes from the one-byte store that just wrote the
// flag, and waits for that store to reach the cache (a stall at every step of a pass). The two
// bounds are read apart too (the empty asm keeps the compiler from reading both in one 16-byte
// load): the previous step most often stored them apart, and one load over two stores waits
// the same way.
[[gnu::always_inline]] inline interval fields(const interval& x) {
    interval r;
    r.inf = x.inf;
#if defined(__x86_64__) || defined(__i386__)
    asm("" : "+x"(r.inf));
#endif
    r.sup = x.sup;
    r.empty = x.empty;
    return r;
}

// The backward step of s: narrows the operands that depend on p1 or p2 (a copy stands in for
// an operand that does not). Every real point of the operands for which the step's output can
// lie in its slot is kept.
inline void backward(const step& s, interval* w) {
    const interval r = fields(w[s.out]);
    interval ka, kb;
    interval& a = s.a_var ? w[s.a] : (ka = fields(w[s.a]));
    interval& b = s.b_var ? w[s.b] : (kb = fields(w[s.b]));
    switch (s.kind) {
        case op::neg:
            guaranteed::neg_backward(r, a);
            return;
        case op::add:
            guaranteed::add_backward(r, a, b);
            return;
        case op::sub:
            if (s.a == s.b) {
                if (!(r.inf <= 0 && 0 <= r.sup) || r.empty) a = interval();
                return;
            }
            guaranteed::sub_backward(r, a, b);
            return;
        case op::mul:
            guaranteed::mul_backward(r, a, b);
            return;
        case op::scale:
            guaranteed::scale_backward(r, a, b);
            return;
        case op::div:
            guaranteed::div_backward(r, a, b);
            return;
        case op::min:
            guaranteed::min_backward(r, a, b);
            return;
        case op::max:
            guaranteed::max_backward(r, a, b);
            return;
        case op::pow:
            guaranteed::pow_backward(r, a, s.n);
            return;
        case op::rpow:
            guaranteed::rpow_backward(r, a, b);
            return;
        case op::sqr:
            guaranteed::sqr_backward(r, a);
            return;
        case op::sqrt:
            guaranteed::sqrt_backward(r, a);
            return;
        case op::exp:
            guaranteed::exp_backward(r, a);
            return;
        case op::log:
            guaranteed::log_backward(r, a);
            return;
        case op::sin:
            guaranteed::sin_backward(r, a);
            return;
        case op::cos:
            guaranteed::cos_backward(r, a);
            return;
        case op::tan:
            guaranteed::tan_backward(r, a);
            return;
        case op::abs:
            guaranteed::abs_backward(r, a);
            return;
    }
}

}  // namespace expression::detail
