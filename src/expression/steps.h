// One step of the tape, forward in intervals, backward, in doubles, and outward rounded. Shared
// by the folding of constants, the time table and the passes, so that all of them compute the
// same bits.
#pragma once

#include <cmath>

#include "expression/tape.h"
#include "interval/contractors.h"
#include "interval/functions.h"
#include "interval/interval.h"
#include "interval/outward.h"
#include "interval/steps.h"

namespace expression::detail {

inline constexpr interval unit_interval{-1.0, 1.0};

// A bound that is not a number (inf - inf, 0 * inf) says nothing: the whole line.
inline interval sane(const interval& x) {
    return x.inf != x.inf || x.sup != x.sup
               ? interval(-interval_detail::kInfinity, interval_detail::kInfinity)
               : x;
}

inline bool has_nan(const interval& x) {
    return x.inf != x.inf || x.sup != x.sup;
}

[[gnu::always_inline]] inline interval forward_value(const step& s, const interval& a,
                                                     const interval& b) {
    switch (s.kind) {
        case op::neg:
            return -a;
        case op::add:
            return sane(a + b);
        case op::sub:
            return sane(a - b);
        case op::mul:
            return sane(a * b);
        case op::scale:
            // b is the factor that does not depend on p1 or p2; a point is a scaling, as the
            // built-in models compute t * p2.
            if (b.empty) return interval();
            if (b.inf == b.sup) return sane(b.inf * a);
            return sane(s.k_left ? b * a : a * b);
        case op::div:
            return sane(a / b);
        case op::min:
            return min(a, b);
        case op::max:
            return max(a, b);
        case op::pow:
            return sane(pow(a, s.n));
        case op::sqr:
            return sqr(a);
        case op::sqrt:
            return sqrt(a);
        case op::exp:
            return exp(a);
        case op::log:
            return log(a);
        case op::sin:
            // The output starts from the sine's range, as in the built-in model a.
            return intersect(unit_interval, sin(a));
        case op::cos:
            return intersect(unit_interval, cos(a));
        case op::tan:
            return tan(a);
        case op::abs:
            return abs(a);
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

// The step in real arithmetic (interval/outward.h): an enclosure of every real value, empty
// where the operation may be undefined.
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

// Restores x when a backward step left bounds that are not numbers, or emptied a single point
// that it may have missed by a rounding (`point`: x may be a point of that kind). Keeping a
// value never removes a solution.
inline bool lost_point(const interval& x, const interval& before, bool point) {
    return point && x.empty && !before.empty && before.inf == before.sup;
}
inline void keep_if_nan(interval& x, const interval& before, bool point = false) {
    if (has_nan(x) || lost_point(x, before, point)) x = before;
}

// The backward step of s: narrows the operands that depend on p1 or p2 (a copy stands in for
// an operand that does not).
inline void backward(const step& s, interval* w) {
    interval& r = w[s.out];
    interval ka, kb;
    interval& a = s.a_var ? w[s.a] : (ka = w[s.a]);
    interval& b = s.b_var ? w[s.b] : (kb = w[s.b]);
    switch (s.kind) {
        case op::neg:
            contract_neg(r, a, -1);
            return;
        case op::add:
            contract_add(r, a, b, -1);
            return;
        case op::sub:
            contract_sub(r, a, b, -1);
            return;
        case op::mul: {
            const interval a0 = a, b0 = b;
            interval_detail::mul_backward(r, a, b);
            if (lost_point(a, a0, s.a_point) || lost_point(b, b0, s.b_point)) {
                // The other factor was emptied along with it.
                a = a0;
                b = b0;
            }
            keep_if_nan(a, a0);
            keep_if_nan(b, b0);
            return;
        }
        case op::scale: {
            const interval a0 = a;
            if (b.empty) {
                a = interval();
            } else if (b.inf == b.sup) {
                // contract_scale(r, t, a, -1)
                a = intersect(a, r / interval(b.inf));
            } else if (s.k_left) {
                interval_detail::mul_backward(r, b, a);
            } else {
                interval_detail::mul_backward(r, a, b);
            }
            keep_if_nan(a, a0, s.a_point);
            return;
        }
        case op::div:
            contract_div(r, a, b, -1);
            return;
        case op::min:
            contract_min(r, a, b, -1);
            return;
        case op::max:
            contract_max(r, a, b, -1);
            return;
        case op::pow:
            contract_pow(r, a, s.n, -1);
            return;
        case op::sqr:
            contract_sqr(r, a, -1);
            return;
        case op::sqrt:
            contract_sqrt(r, a, -1);
            return;
        case op::exp: {
            // contract_exp(r, a, -1) with the logarithm widened by its rounding: exp(1e-17) is 1,
            // whose logarithm 0 must still reach 1e-17.
            const interval l = log(r);
            if (l.empty) {
                a = interval();
                return;
            }
            const double lo =
                std::isfinite(l.inf) ? l.inf - (std::fabs(l.inf) + 1) * 0x1p-51 : l.inf;
            const double hi =
                std::isfinite(l.sup) ? l.sup + (std::fabs(l.sup) + 1) * 0x1p-51 : l.sup;
            a = intersect(a, interval(lo, hi));
            return;
        }
        case op::log:
            contract_log(r, a, -1);
            return;
        case op::sin:
            contract_sin(r, a, -1);
            return;
        case op::cos:
            contract_cos(r, a, -1);
            return;
        case op::tan:
            contract_tan(r, a, -1);
            return;
        case op::abs:
            contract_abs(r, a, -1);
            return;
    }
}

}  // namespace expression::detail
