/*
 * Gives access to a parameter box by parameter number and checks one before it is searched. The
 * first two ranges sit in named fields and the others in an array, so reading and setting choose
 * the place from the number. domain_error tests the dimension, then each range, then epsilon, so
 * the side epsilon is held against comes from ranges already accepted. The checks return their
 * finding as text, empty when there is none.
 */
#include "domain/domain.h"

#include <algorithm>
#include <charconv>
#include <cmath>

parameter_range search_domain::range(int i) const {
    if (i == 1) return {p1_lo, p1_hi};
    if (i == 2) return {p2_lo, p2_hi};
    // p3 is more[0] and p6 is more[3]. The number is not checked, so it must lie in 1 ..
    // max_parameters.
    return more[static_cast<std::size_t>(i - 3)];
}

void search_domain::set_range(int i, double lo, double hi) {
    if (i == 1) {
        p1_lo = lo;
        p1_hi = hi;
    } else if (i == 2) {
        p2_lo = lo;
        p2_hi = hi;
    } else {
        more[static_cast<std::size_t>(i - 3)] = {lo, hi};
    }
    // Setting p5 on a box of dimension 2 makes the dimension 5, so p3 and p4 are then searched
    // with whatever ranges they hold.
    dimension = std::max(dimension, i);
}

double search_domain::larger_side() const {
    // The first two as the two-parameter rule has always compared them.
    double side = std::max(p1_hi - p1_lo, p2_hi - p2_lo);
    for (int i = 3; i <= dimension; ++i) side = std::max(side, hi(i) - lo(i));
    return side;
}

std::string parameter_name(int i) {
    return "p" + std::to_string(i);
}

void append_number_text(std::string& out, double v) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    // to_chars writes no terminating zero: the text ends at r.ptr.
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
    // This test comes first because a NaN end would make both comparisons below false.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return range + " is not finite";
    if (lo > hi) return range + " is reversed (low end above high end)";
    if (lo == hi) return range + " is empty";
    // For huge finite ends hi - lo can overflow to infinity, which also fails this comparison and
    // is reported as too wide.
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
    if (d.dimension < 2 || d.dimension > max_parameters)
        return "the parameters searched are " + std::to_string(d.dimension) + ": from 2 to " +
               std::to_string(max_parameters) + " expected";
    for (int i = 1; i <= d.dimension; ++i) {
        std::string error = range_error(parameter_name(i).c_str(), d.lo(i), d.hi(i));
        if (!error.empty()) return error;
    }
    return epsilon_error(d.epsilon, d.larger_side());
}
