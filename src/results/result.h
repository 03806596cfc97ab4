// The result of one estimation as data: the retained boxes of the paver or the accepted samples
// of Monte-Carlo, with the settings of the run and its counts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "domain/domain.h"

namespace results {

enum class method { sivia, monte_carlo };
// "sivia" or "monte-carlo", as the command line and the exports name them.
const char* method_name(method m);

enum class box_status : std::uint8_t { boundary, inside };
// "boundary" or "inside".
const char* status_name(box_status s);

// A closed rectangle of the parameter plane.
struct rect {
    double p1_lo = 0, p1_hi = 0, p2_lo = 0, p2_hi = 0;
    bool operator==(const rect&) const = default;
};

// A closed box of the parameter space: p<i> from lo[i - 1] to hi[i - 1], i = 1 .. dimension.
struct parameter_box {
    int dimension = 2;
    std::array<double, max_parameters> lo{}, hi{};
    bool operator==(const parameter_box&) const = default;
    // Its p1 x p2 rectangle.
    rect plane() const { return {lo[0], hi[0], lo[1], hi[1]}; }
};

// The retained boxes, one column per bound (cheap for hundreds of thousands of boxes); box i is
// (p1_lo[i], p1_hi[i]) x (p2_lo[i], p2_hi[i]) x ... with status[i], over `dimension`
// parameters; the columns of p3 .. p6 are read through lo(i) and hi(i). The order is the order
// in which the paver retained them.
struct paving {
    std::vector<double> p1_lo, p1_hi, p2_lo, p2_hi;
    std::vector<box_status> status;
    int dimension = 2;  // 2 .. max_parameters
    std::array<std::vector<double>, max_parameters - 2> more_lo, more_hi;

    std::size_t size() const { return p1_lo.size(); }
    bool empty() const { return p1_lo.empty(); }
    void reserve(std::size_t n);
    // A box of two parameters (dimension 2).
    void add(double p1_lo_, double p1_hi_, double p2_lo_, double p2_hi_,
             box_status s = box_status::boundary);
    // A box of b.dimension parameters, which must be the paving's dimension (set it first on
    // an empty paving).
    void add(const parameter_box& b, box_status s = box_status::boundary);
    // The column of the lower (upper) bounds of p<i>, 1 <= i <= dimension.
    const std::vector<double>& lo(int i) const;
    const std::vector<double>& hi(int i) const;
    rect box(std::size_t i) const { return {p1_lo[i], p1_hi[i], p2_lo[i], p2_hi[i]}; }
    // Box i over every parameter.
    parameter_box bounds(std::size_t i) const;
};

// The accepted Monte-Carlo samples, in the order they were drawn, over `dimension` parameters;
// the coordinates of p3 .. p6 are read through at(i).
struct samples {
    std::vector<double> p1, p2;
    int dimension = 2;
    std::array<std::vector<double>, max_parameters - 2> more;

    std::size_t size() const { return p1.size(); }
    bool empty() const { return p1.empty(); }
    void add(double p1_, double p2_) {
        p1.push_back(p1_);
        p2.push_back(p2_);
    }
    // A sample of `dimension` coordinates, p1 first.
    void add(const double* point);
    // The coordinates of p<i>, 1 <= i <= dimension.
    const std::vector<double>& at(int i) const;
};

// How the run was asked for.
struct settings {
    std::string model;  // "a", "b" or the user's expression
    results::method method = results::method::sivia;
    int m = 0;
    int q = 0;
    search_domain domain;  // the box searched and epsilon
    std::string data;      // "generated", or the measurement file read
};

// What the run counted, as the command line's JSON line reports it.
struct counts {
    std::uint64_t cuts = 0;
    std::uint64_t boxes = 0;
    std::uint64_t retained = 0;
    double area = 0;
    std::uint64_t accepted = 0;
    std::uint64_t samples = 0;  // drawn by Monte-Carlo (not in the exports)
};

struct estimation_result {
    results::settings settings;
    results::counts counts;
    paving boxes;              // SIVIA
    results::samples samples;  // Monte-Carlo
};

}  // namespace results
