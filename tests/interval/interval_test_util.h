// Exact comparison of intervals for the tests: same flag and, for a non-empty interval, the
// same bounds bit for bit (so -0 and 0 differ).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

#include "interval/interval.h"
#include "support/same_bits.h"

inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline std::string describe(const interval& x) {
    if (x.empty) return "empty{" + std::to_string(x.inf) + "," + std::to_string(x.sup) + "}";
    std::ostringstream s;
    s.precision(17);
    s << "[" << x.inf << ", " << x.sup << "]";
    return s.str();
}

inline ::testing::AssertionResult Same(const interval& got, const interval& want) {
    if (test_support::same_bits(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << describe(got) << ", want " << describe(want);
}

// The same flag and, for a non-empty interval, numerically equal bounds: 0 and -0 alike.
inline ::testing::AssertionResult SameValue(const interval& got, const interval& want) {
    if (got.empty == want.empty && (got.empty || (got.inf == want.inf && got.sup == want.sup)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << describe(got) << ", want " << describe(want);
}

// -x: the bounds negated and swapped; the empty interval as it is.
inline interval neg(const interval& x) {
    return x.empty ? x : interval(-x.sup, -x.inf);
}

// The empty interval with its placeholder bounds.
inline ::testing::AssertionResult IsPlaceholderEmpty(const interval& x) {
    if (x.empty && x.inf == -999 && x.sup == -999) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << describe(x);
}

inline ::testing::AssertionResult Near(const interval& got, const interval& want, double tol) {
    if (!got.empty && !want.empty && std::abs(got.inf - want.inf) <= tol &&
        std::abs(got.sup - want.sup) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << describe(got) << ", want " << describe(want) << " within " << tol;
}

inline const interval E{};  // the empty interval
