#include "results/ticks.h"

#include <charconv>
#include <cmath>

namespace results {

namespace {

// m * 10^e as the double nearest to it (for |e| <= 22 both factors are exact).
double scaled(double m, int e) {
    return e >= 0 ? m * std::pow(10.0, e) : m / std::pow(10.0, -e);
}

}  // namespace

axis_ticks nice_ticks(double lo, double hi, int max_count) {
    axis_ticks t;
    if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi) || max_count < 1) return t;
    int e = static_cast<int>(std::floor(std::log10((hi - lo) / max_count))) - 1;
    if (e < -300 || e > 300) return t;
    for (;; ++e) {
        for (const int m : {1, 2, 5}) {
            const double step = scaled(m, e);
            // A tick within a billionth of a step beyond an end counts as on it (0.3 / 0.1).
            const double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
            if (last - first + 1 > max_count) continue;
            t.step = step;
            t.decimals = e < 0 ? -e : 0;
            for (double k = first; k <= last; ++k) t.values.push_back(scaled(k * m, e));
            return t;
        }
    }
}

std::string tick_label(double v, int decimals) {
    char buffer[400];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "?";
    std::string s(buffer, r.ptr);
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
    return s;
}

}  // namespace results
