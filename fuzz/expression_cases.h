// What the fuzz targets of typed expressions share: an expression of bounded depth built from
// the input (its leaves chosen by the target), the sides of a box, and the test that the
// values of a point stay in the range the estimation works in.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "expression/expression.h"
#include "fuzz_input.h"

namespace fuzz {

// A number from one byte: a multiple of 1/16 between -8 and 8.
inline std::string number(input& in) {
    const int v = static_cast<int>(in.byte()) - 128;
    return std::to_string(v / 16.0);
}

// An expression of bounded depth: leaf(c, in) for a leaf (chosen when depth is 0, the input is
// done or c % 16 < leaf_share), else functions, operators, powers (integer or real), min and max.
template <class Leaf>
std::string expression_text(input& in, int depth, int leaf_share, const Leaf& leaf) {
    const std::uint8_t c = in.byte();
    if (depth == 0 || in.done() || c % 16 < leaf_share) return leaf(c, in);
    const auto sub = [&] { return expression_text(in, depth - 1, leaf_share, leaf); };
    static const char* const functions[] = {"sin",  "cos", "tan", "exp", "log",
                                            "sqrt", "sqr", "abs", "-"};
    static const char* const operators[] = {"+", "-", "*", "/"};
    switch (c % 4) {
        case 0:
            return std::string(functions[in.byte() % 9]) + "(" + sub() + ")";
        case 1: {
            const std::string a = sub();
            return "(" + a + operators[in.byte() % 4] + sub() + ")";
        }
        case 2: {
            const std::uint8_t k = in.byte();
            if (k % 3 == 0) {
                // A real power: any exponent expression.
                const std::string a = sub();
                return "(" + a + ")^(" + sub() + ")";
            }
            const int n = static_cast<int>(k % 11) - 5;
            return "(" + sub() + ")^" + std::to_string(n);
        }
        default: {
            const std::string a = sub();
            return std::string(in.byte() % 2 ? "min(" : "max(") + a + "," + sub() + ")";
        }
    }
}

inline double fraction(input& in) {
    return in.raw<std::uint16_t>() / 65535.0;
}

// A side of a box within [-10, 10], at scales from 1e-6 to 10, no narrower than 1e-6.
inline interval side(input& in) {
    const double c = -10 + 20 * fraction(in);
    const double r = std::pow(10.0, -6 + 7 * fraction(in));
    double lo = c - r * fraction(in), hi = c + r * fraction(in);
    if (lo < -10) lo = -10;
    if (hi > 10) hi = 10;
    if (hi - lo < 1e-6) hi = lo + 1e-6;
    return interval(lo, hi);
}

// After p.value(..., w) gave f: every value along the way moderate (an overflow to infinity or
// an underflow to zero is not inverted), f finite and below 1e6.
inline bool moderate(const expression::program& p, expression::workspace& w, double f) {
    bool ok = std::isfinite(f) && std::fabs(f) < 1e6;
    for (std::uint32_t k = 0; k < p.tape().slot_count; ++k) {
        const double v = std::fabs(w.doubles()[k]);
        if (!(v < 1e100) || (v != 0 && v < 1e-100)) ok = false;
    }
    for (const auto& s : p.tape().var_steps) {
        using expression::detail::op;
        const double* d = w.doubles();
        if (s.kind == op::exp && !(d[s.a] > -230)) ok = false;
        // A product, quotient or power of non-zero values that comes out zero underflowed.
        const bool product = s.kind == op::mul || s.kind == op::scale || s.kind == op::div ||
                             s.kind == op::pow || s.kind == op::sqr;
        if (product && d[s.out] == 0 && d[s.a] != 0 && (s.kind == op::div || d[s.b] != 0))
            ok = false;
    }
    return ok;
}

}  // namespace fuzz
