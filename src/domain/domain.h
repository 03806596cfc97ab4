// The parameter box that the estimations search and the paver's resolution, with the rules that
// every way of setting them shares (command line, dialog, zoom, study) and their messages.
#pragma once

#include <array>
#include <string>

// The paver's default resolution on the box's larger side.
inline constexpr double default_epsilon = 0.04;

// Parameters a model may have: p1 .. p6.
inline constexpr int max_parameters = 6;

// The range of one parameter: [lo, hi].
struct parameter_range {
    double lo = -10, hi = 10;
    bool operator==(const parameter_range&) const = default;
};

// The box searched: p1 .. p<dimension>, each from its low end to its high end, and epsilon. The
// first two ranges are named (every model has p1 and p2); p3 .. p6 are in `more`, read and set
// through range(i) and set_range(i) for any i. Entries of `more` beyond the dimension are not
// searched.
struct search_domain {
    double p1_lo = -10, p1_hi = 10;  // p1 from p1_lo to p1_hi
    double p2_lo = -10, p2_hi = 10;
    double epsilon = default_epsilon;
    int dimension = 2;  // 2 .. max_parameters
    std::array<parameter_range, max_parameters - 2> more{};

    // The range of p<i>, 1 <= i <= max_parameters.
    parameter_range range(int i) const;
    double lo(int i) const { return range(i).lo; }
    double hi(int i) const { return range(i).hi; }
    // Sets the range of p<i>, 1 <= i <= max_parameters; the dimension grows to i when below.
    void set_range(int i, double lo, double hi);
    // The widest side over the searched parameters, hi - lo.
    double larger_side() const;
    bool operator==(const search_domain&) const = default;
};

// The widest range a parameter may span.
inline constexpr double max_domain_width = 1e6;

// "p1" .. "p6" for i = 1 .. 6.
std::string parameter_name(int i);

// What is wrong with the range of one parameter ("p1"), empty when nothing is: a range must be
// finite, its low end below its high end, and at most max_domain_width wide.
std::string range_error(const char* name, double lo, double hi);
// What is wrong with epsilon for a box whose larger side is `side`: it must be above 0 and at
// least side / 1e6 (finer would take more boxes than a run can hold).
std::string epsilon_error(double epsilon, double side);
// The first of the errors above for d (p1, p2, ... p<dimension>, then epsilon against the
// larger side), or a dimension outside 2 .. max_parameters; empty when d can be searched.
std::string domain_error(const search_domain& d);

// The shortest text of v that reads back as the same double, in the C locale ("0.04", "-10",
// "1e-05", "inf", "nan"), and of a range as "LO:HI". This is the one form of a double in the
// program's messages and files; append_number_text adds it to out without a string of its own.
void append_number_text(std::string& out, double v);
std::string number_text(double v);
std::string range_text(double lo, double hi);
