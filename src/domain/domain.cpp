#include "domain/domain.h"

#include <algorithm>
#include <charconv>
#include <cmath>

void append_number_text(std::string& out, double v) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

std::string number_text(double v) {
    std::string s;
    append_number_text(s, v);
    return s;
}

std::string range_text(double lo, double hi) {
    return number_text(lo) + ":" + number_text(hi);
}

std::string range_error(const char* name, double lo, double hi) {
    const std::string range = std::string(name) + " range " + range_text(lo, hi);
    if (!std::isfinite(lo) || !std::isfinite(hi)) return range + " is not finite";
    if (lo > hi) return range + " is reversed (low end above high end)";
    if (lo == hi) return range + " is empty";
    if (!(hi - lo <= max_domain_width)) return range + " is wider than 1e6";
    return {};
}

std::string epsilon_error(double epsilon, double side) {
    const std::string e = "epsilon " + number_text(epsilon);
    if (!(epsilon > 0) || !std::isfinite(epsilon)) return e + " is not a positive number";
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
