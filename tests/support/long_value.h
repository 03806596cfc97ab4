// A typed expression evaluated in long double over its tape, step by step: the reference that
// the property tests and the fuzzer hold the guaranteed contractor to (a point whose long double
// value lies well inside a measurement's output interval satisfies it in real arithmetic).
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "expression/expression.h"

namespace test_support {

inline long double long_step(const expression::detail::step& s, long double a, long double b) {
    using expression::detail::op;
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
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
            return b == 0 ? nan : a / b;
        case op::min:
            return a != a || b != b ? nan : (a < b ? a : b);
        case op::max:
            return a != a || b != b ? nan : (a > b ? a : b);
        case op::pow:
            if (s.n < 0 && a == 0) return nan;
            return s.n == 0 ? (a != a ? nan : 1.0L) : std::pow(a, static_cast<long double>(s.n));
        case op::rpow:
            return a > 0 ? std::pow(a, b) : nan;
        case op::sqr:
            return a * a;
        case op::sqrt:
            return a < 0 ? nan : std::sqrt(a);
        case op::exp:
            return std::exp(a);
        case op::log:
            return a <= 0 ? nan : std::log(a);
        case op::sin:
            return std::sin(a);
        case op::cos:
            return std::cos(a);
        case op::tan:
            return std::tan(a);
        case op::abs:
            return std::fabs(a);
    }
    return nan;
}

// f(p, t) in long double for the parameters p[0] .. p[parameters - 1] (the constants as their
// nearest doubles); not a number where f is undefined. `largest` gets the largest magnitude of a
// value along the way, `smallest` the smallest non-zero one (an underflow or an overflow makes
// the reference meaningless).
inline long double long_value(const expression::program& p, const long double* params,
                              long double t, long double* largest = nullptr,
                              long double* smallest = nullptr) {
    const expression::detail::tape& tape = p.tape();
    std::vector<long double> d(tape.slot_count, 0.0L);
    for (std::uint32_t i = 0; i < tape.constants; ++i) d[i] = tape.constant_doubles[i];
    d[tape.constants] = t;
    for (int i = 0; i < tape.parameters; ++i)
        d[tape.p1 + static_cast<std::uint32_t>(i)] = params[i];
    long double hi = 0, lo = std::numeric_limits<long double>::infinity();
    const auto run = [&](const std::vector<expression::detail::step>& steps) {
        for (const auto& s : steps) {
            d[s.out] = long_step(s, d[s.a], d[s.b]);
            const long double m = std::fabs(d[s.out]);
            if (m > hi || m != m) hi = m != m ? std::numeric_limits<long double>::infinity() : m;
            if (m != 0 && m < lo) lo = m;
        }
    };
    run(tape.time_steps);
    run(tape.var_steps);
    if (largest != nullptr) *largest = hi;
    if (smallest != nullptr) *smallest = lo;
    return d[tape.root];
}

// The same for a model of p1 and p2 (any other parameter at 0).
inline long double long_value(const expression::program& p, long double p1, long double p2,
                              long double t, long double* largest = nullptr,
                              long double* smallest = nullptr) {
    const long double params[max_parameters] = {p1, p2, 0, 0, 0, 0};
    return long_value(p, params, t, largest, smallest);
}

}  // namespace test_support
