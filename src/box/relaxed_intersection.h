// The q-relaxed intersection: the part of a target where at least k of n items overlap.
//
// Each item is first intersected with the target and empty items take no part; for k >= 1
// the target then becomes the hull of its points covered by at least k items (gaps between
// covered stretches are filled), for k <= 0 the hull of all the clipped items. No item, or
// no point covered often enough, gives the empty interval. End-points of equal value count
// lower ends first, so a single point covered by k closed items stays in the result.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "box/box.h"
#include "interval/interval.h"

// One end-point of the sweep; ordered by value alone.
struct borne {
    double val;
    int sign;  // +1 lower end, -1 upper end
    borne(double v, int s) : val(v), sign(s) {}
};
inline bool operator<(const borne& a, const borne& b) {
    return a.val < b.val;
}

// Caller-owned scratch storage of the sweep. Reusing one workspace across calls keeps them
// free of heap allocation once it has grown to the largest item count.
struct relaxed_workspace {
    std::vector<double> lower;  // lower ends of the clipped, non-empty items
    std::vector<double> upper;  // their upper ends
};

void relaxed_intersection(interval& target, int k, const std::vector<interval>& items);
void relaxed_intersection(box& target, int k, const std::vector<box>& boxes);

// The same operations over any contiguous range of items (a vector converts implicitly),
// with the caller's workspace. Results are identical to the forms above.
void relaxed_intersection(interval& target, int k, std::span<const interval> items,
                          relaxed_workspace& ws);
// Coordinate i of the target (1..target.dim()) is the relaxed intersection of component i
// of every box; each box has at least the target's dimension.
void relaxed_intersection(box& target, int k, std::span<const box> boxes, relaxed_workspace& ws);

// The sweep itself, on the ends of n non-empty items that all lie within the target (already
// clipped to it): lower[j], upper[j] for item j. Reorders both arrays.
interval relaxed_sweep(int k, double* lower, double* upper, std::size_t n);
