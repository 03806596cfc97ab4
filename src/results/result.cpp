/*
 * Stores boxes and samples by column: p1 and p2 have named vectors, and p<i> from p3 on sits at
 * index i - 3 of an array. The dimension decides which columns an add fills, so it must be set
 * before the first one. All columns in use must grow together, since size() looks at p1 alone and
 * entry k is read at the same index in each.
 */
#include "results/result.h"

namespace results {

const char* method_name(method m) {
    return m == method::sivia ? "sivia" : "monte-carlo";
}

const char* status_name(box_status s) {
    return s == box_status::inside ? "inside" : "boundary";
}

void paving::reserve(std::size_t n) {
    p1_lo.reserve(n);
    p1_hi.reserve(n);
    p2_lo.reserve(n);
    p2_hi.reserve(n);
    for (int i = 3; i <= dimension; ++i) {
        more_lo[static_cast<std::size_t>(i - 3)].reserve(n);
        more_hi[static_cast<std::size_t>(i - 3)].reserve(n);
    }
    status.reserve(n);
}

void paving::add(const parameter_box& b, box_status s) {
    p1_lo.push_back(b.lo[0]);
    p1_hi.push_back(b.hi[0]);
    p2_lo.push_back(b.lo[1]);
    p2_hi.push_back(b.hi[1]);
    for (int i = 3; i <= dimension; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        // For p3, k is 2: the value comes from b.lo[2] and goes to more_lo[0]. The loop runs to
        // the paving's dimension, not to b's.
        more_lo[k - 2].push_back(b.lo[k]);
        more_hi[k - 2].push_back(b.hi[k]);
    }
    status.push_back(s);
}

const std::vector<double>& paving::lo(int i) const {
    // The caller keeps i within 1 .. dimension; nothing here checks it.
    if (i == 1) return p1_lo;
    if (i == 2) return p2_lo;
    return more_lo[static_cast<std::size_t>(i - 3)];
}

const std::vector<double>& paving::hi(int i) const {
    if (i == 1) return p1_hi;
    if (i == 2) return p2_hi;
    return more_hi[static_cast<std::size_t>(i - 3)];
}

parameter_box paving::bounds(std::size_t k) const {
    parameter_box b;
    b.dimension = dimension;
    for (int i = 1; i <= dimension; ++i) {
        b.lo[static_cast<std::size_t>(i - 1)] = lo(i)[k];
        b.hi[static_cast<std::size_t>(i - 1)] = hi(i)[k];
    }
    return b;
}

void samples::add(const double* point) {
    // The pointer must lead to at least `dimension` values, which are copied.
    p1.push_back(point[0]);
    p2.push_back(point[1]);
    for (int i = 3; i <= dimension; ++i)
        more[static_cast<std::size_t>(i - 3)].push_back(point[i - 1]);
}

const std::vector<double>& samples::at(int i) const {
    if (i == 1) return p1;
    if (i == 2) return p2;
    return more[static_cast<std::size_t>(i - 3)];
}

void paving::add(double p1_lo_, double p1_hi_, double p2_lo_, double p2_hi_, box_status s) {
    // Fills the p1 and p2 columns only; with a higher dimension the further columns would fall
    // behind status.
    p1_lo.push_back(p1_lo_);
    p1_hi.push_back(p1_hi_);
    p2_lo.push_back(p2_lo_);
    p2_hi.push_back(p2_hi_);
    status.push_back(s);
}

}  // namespace results
