/*
 * Formats a time through to_chars, which ignores the locale, after swapping a NaN or infinity for
 * zero.
 */
#include "results/text.h"

#include <charconv>
#include <cmath>

namespace results {

std::string seconds_text(double s) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::isfinite(s) ? s : 0.0,
                                 std::chars_format::fixed, 3);
    return std::string(buffer, r.ptr);
}

}  // namespace results
