// The result of one estimation as data: the retained boxes of the paver or the accepted samples
// of Monte-Carlo, with the settings of the run and its counts.
#pragma once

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

// The retained boxes, one column per bound (cheap for hundreds of thousands of boxes); box i is
// (p1_lo[i], p1_hi[i]) x (p2_lo[i], p2_hi[i]) with status[i]. The order is the order in which
// the paver retained them.
struct paving {
    std::vector<double> p1_lo, p1_hi, p2_lo, p2_hi;
    std::vector<box_status> status;

    std::size_t size() const { return p1_lo.size(); }
    bool empty() const { return p1_lo.empty(); }
    void reserve(std::size_t n);
    void add(double p1_lo_, double p1_hi_, double p2_lo_, double p2_hi_,
             box_status s = box_status::boundary);
    rect box(std::size_t i) const { return {p1_lo[i], p1_hi[i], p2_lo[i], p2_hi[i]}; }
};

// The accepted Monte-Carlo samples, in the order they were drawn.
struct samples {
    std::vector<double> p1, p2;

    std::size_t size() const { return p1.size(); }
    bool empty() const { return p1.empty(); }
    void add(double p1_, double p2_) {
        p1.push_back(p1_);
        p2.push_back(p2_);
    }
};

// How the run was asked for.
struct settings {
    std::string model;  // "a", "b" or the user's expression
    results::method method = results::method::sivia;
    int m = 0;
    int q = 0;
    rect domain{-10, 10, -10, 10};
    double epsilon = default_epsilon;
    std::string data;  // "generated", or the measurement file read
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
