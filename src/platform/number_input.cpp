/*
 * Reads numbers typed by a user with std::from_chars, which ignores the program's locale. A range
 * is cut at its first colon and each half goes through the single-number parser, so both follow
 * the same rules for blanks and signs.
 */
#include "platform/number_input.h"

#include <charconv>
#include <system_error>

namespace platform {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<double> parse_number(std::string_view text) {
    text = trimmed(text);
    // from_chars accepts no leading plus, so one is dropped here. Without the inner check "+-5"
    // would then read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range) return std::nullopt;
    // from_chars stops at the first character it cannot use: "1.5x" leaves r.ptr at the x, short
    // of the end, and is refused.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::pair<double, double>> parse_range(std::string_view text) {
    // "1:2:3" splits into "1" and "2:3", and the second half then fails in parse_number.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto lo = parse_number(text.substr(0, colon));
    const auto hi = parse_number(text.substr(colon + 1));
    if (!lo || !hi) return std::nullopt;
    return std::make_pair(*lo, *hi);
}

}  // namespace platform
