/*
 * Turns typed numbers and ranges into doubles and back, and words the complaint about a box that
 * cannot be searched. The checks return an empty string for a pass, so domain_error can chain them
 * and report the first problem. Parsing does not judge values: parse_range accepts a reversed or
 * infinite range, which range_error then refuses.
 */
#include "estimation/domain.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string number_text(double v) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

std::string range_text(double lo, double hi) {
    return number_text(lo) + ":" + number_text(hi);
}

std::string range_error(const char* name, double lo, double hi) {
    const std::string range = std::string(name) + " range " + range_text(lo, hi);
    // Comes first because a NaN end makes both comparisons below false.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return range + " is not finite";
    if (lo > hi) return range + " is reversed (low end above high end)";
    if (lo == hi) return range + " is empty";
    // Two finite ends can still overflow in the subtraction: -1e308 and 1e308 give infinity, which
    // fails this test too.
    if (!(hi - lo <= max_domain_width)) return range + " is wider than 1e6";
    return {};
}

std::string epsilon_error(double epsilon, double side) {
    const std::string e = "epsilon " + number_text(epsilon);
    if (!(epsilon > 0) || !std::isfinite(epsilon)) return e + " is not a positive number";
    // For the default box, whose sides are 20, the smallest epsilon accepted is 2e-5.
    if (epsilon < side * 1e-6)
        return e + " is below a millionth of the box's larger side (" + number_text(side) + ")";
    return {};
}

std::string domain_error(const search_domain& d) {
    std::string error = range_error("p1", d.p1_lo, d.p1_hi);
    if (error.empty()) error = range_error("p2", d.p2_lo, d.p2_hi);
    if (error.empty())
        error = epsilon_error(d.epsilon, std::max(d.p1_hi - d.p1_lo, d.p2_hi - d.p2_lo));
    return error;
}

std::optional<double> parse_number(std::string_view text) {
    text = trimmed(text);
    // std::from_chars takes a minus sign but no plus, so one plus is dropped; without the check
    // after it, "+-5" would read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range) return std::nullopt;
    // Leftover characters fail the number, which is also how parse_range refuses "1:2:3": its
    // second part is "2:3".
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::pair<double, double>> parse_range(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto lo = parse_number(text.substr(0, colon));
    const auto hi = parse_number(text.substr(colon + 1));
    if (!lo || !hi) return std::nullopt;
    return std::make_pair(*lo, *hi);
}
