// Bit-for-bit equality of doubles, intervals and boxes: -0 and 0 differ, and so do NaNs of
// other payloads. An empty interval equals another empty one whatever its stored bounds.
#pragma once

#include <cstring>

#include "box/box.h"
#include "interval/interval.h"

namespace test_support {

inline bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool same_bits(const interval& a, const interval& b) {
    return a.empty == b.empty && (a.empty || (same_bits(a.inf, b.inf) && same_bits(a.sup, b.sup)));
}

// Same dimension, and every component the same flag and stored bounds.
inline bool same_bits(const box& a, const box& b) {
    if (a.dim() != b.dim()) return false;
    for (int i = 1; i <= a.dim(); ++i) {
        if (a[i].empty != b[i].empty || !same_bits(a[i].inf, b[i].inf) ||
            !same_bits(a[i].sup, b[i].sup))
            return false;
    }
    return true;
}

}  // namespace test_support
