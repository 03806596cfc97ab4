// Exact comparison of intervals for the tests: same flag and, for a non-empty interval, the
// same bounds bit for bit (so -0 and 0 differ).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

#include "interval/interval.h"

inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string describe(const interval& x) {
    if (x.empty) return "empty{" + std::to_string(x.inf) + "," + std::to_string(x.sup) + "}";
    std::ostringstream s;
    s.precision(17);
    s << "[" << x.inf << ", " << x.sup << "]";
    return s.str();
}

inline ::testing::AssertionResult Same(const interval& got, const interval& want) {
    const bool ok = got.empty == want.empty &&
                    (got.empty || (same_bits(got.inf, want.inf) && same_bits(got.sup, want.sup)));
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << describe(got) << ", want " << describe(want);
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
