// The parameter box that the estimations search and the paver's resolution, as the user sets
// them (window dialog, command line), with the one check that both use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct search_domain {
    double p1_lo = -10, p1_hi = 10;  // p1 from p1_lo to p1_hi
    double p2_lo = -10, p2_hi = 10;
    double epsilon = 0.04;  // the paver's resolution on the larger side (estimation/core.h)
    bool operator==(const search_domain&) const = default;
};

// The widest range a parameter may span.
inline constexpr double max_domain_width = 1e6;

// What is wrong with the range of one parameter ("p1"), empty when nothing is: a range must be
// finite, its low end below its high end, and at most max_domain_width wide.
std::string range_error(const char* name, double lo, double hi);
// What is wrong with epsilon for a box whose larger side is `side`: it must be above 0 and at
// least side / 1e6 (finer would take more boxes than a run can hold).
std::string epsilon_error(double epsilon, double side);
// The first of the errors above for d, empty when d can be searched.
std::string domain_error(const search_domain& d);

// The paver's default box budget: queued and retained boxes that about half of the memory the
// process may use holds (at least 1000).
std::uint64_t default_max_boxes();
// "the paving needs more than N boxes: raise epsilon or --max-boxes"
std::string box_budget_message(std::uint64_t max_boxes);

// A number in the C locale ("-0.5", "1e-3"), the whole text; none otherwise.
std::optional<double> parse_number(std::string_view text);
// "LO:HI" (blanks around either number allowed); none when the text is not two numbers.
std::optional<std::pair<double, double>> parse_range(std::string_view text);
// The text of a range or number that parse_range and parse_number read back as the same value.
std::string range_text(double lo, double hi);
std::string number_text(double v);
