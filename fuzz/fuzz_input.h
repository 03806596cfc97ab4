// Reads typed values from a fuzzer's byte string. Doubles come either raw (any bit pattern:
// NaNs, infinities, denormals) or, more often than chance would give, from a table of values
// the interval code treats specially.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "interval/interval.h"

namespace fuzz {

class input {
  public:
    input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

    bool done() const { return p_ >= end_; }

    std::uint8_t byte() {
        if (p_ >= end_) return 0;
        return *p_++;
    }

    template <class T>
    T raw() {
        T v{};
        const std::size_t n = static_cast<std::size_t>(end_ - p_) < sizeof v
                                  ? static_cast<std::size_t>(end_ - p_)
                                  : sizeof v;
        std::memcpy(&v, p_, n);
        p_ += n;
        return v;
    }

    int integer() { return raw<std::int32_t>(); }

    // An integer in [lo, hi].
    int in_range(int lo, int hi) {
        const auto span = static_cast<std::uint32_t>(hi - lo) + 1u;
        return lo + static_cast<int>(raw<std::uint32_t>() % span);
    }

    double real() {
        static const double specials[] = {
            0.0,
            -0.0,
            1.0,
            -1.0,
            std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::quiet_NaN(),
            std::numeric_limits<double>::denorm_min(),
            -std::numeric_limits<double>::denorm_min(),
            std::numeric_limits<double>::min(),
            std::numeric_limits<double>::max(),
            -std::numeric_limits<double>::max(),
            -999.0,
            1e-6,
            -1e-6,
            1e-5,
            3.141592653589793,
            1.5707963267948966,
            6.283185307179586,
            4.71238898038469,
            1000.0,
            -1000.0,
            2147483647.0,
            -2147483648.0,
            1e300,
            -1e300,
            10.0,
            -10.0,
            0.04,
            0.5,
            2.0,
            -0.4,
        };
        constexpr std::size_t n_specials = sizeof specials / sizeof specials[0];
        const std::uint8_t selector = byte();
        if (selector < n_specials) return specials[selector];
        if (selector < 0x60) {
            // A small number with few digits, the kind the estimation meets.
            return static_cast<double>(raw<std::int16_t>()) / 64.0;
        }
        return raw<double>();
    }

    // Any interval: possibly empty, possibly with reversed or non-numeric stored bounds.
    interval any_interval() {
        const std::uint8_t kind = byte();
        interval x;
        if (kind % 8 == 0) return x;  // the empty interval
        x.inf = real();
        x.sup = real();
        x.empty = false;
        if (kind % 8 == 1) return x;  // stored as given, maybe reversed
        if (kind % 8 == 2)
            x.empty = true;  // flagged empty with arbitrary bounds
        else
            x = interval(x.inf, x.sup);  // ordered by the constructor
        return x;
    }

  private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// A sound interval: not empty, bounds ordered and numbers (infinite ones allowed).
inline bool well_formed(const interval& x) {
    return !x.empty && !std::isnan(x.inf) && !std::isnan(x.sup) && x.inf <= x.sup;
}
inline bool finite(const interval& x) {
    return well_formed(x) && std::isfinite(x.inf) && std::isfinite(x.sup);
}

// A property failed: report it and stop, so that libFuzzer records the input.
[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "property failed: %s %s\n", what, detail.c_str());
    std::abort();
}

inline std::string show(const interval& x) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s[%.17g, %.17g]", x.empty ? "empty" : "", x.inf, x.sup);
    return buf;
}

}  // namespace fuzz
