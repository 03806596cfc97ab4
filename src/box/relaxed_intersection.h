// The q-relaxed intersection: the part of a target where at least k of n items overlap.
//
// Each item is first intersected with the target and empty items take no part; for k >= 1
// the target then becomes the hull of its points covered by at least k items (gaps between
// covered stretches are filled), for k <= 0 the hull of all the clipped items. No item, or
// no point covered often enough, gives the empty interval. End-points of equal value count
// lower ends first, so a single point covered by k closed items stays in the result.
#pragma once

#include <cstddef>
#include <cstdint>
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
    std::vector<double> lower;           // lower ends of the clipped, non-empty items
    std::vector<double> upper;           // their upper ends
    std::vector<double> selection;       // copies of both, for the selection of the sweep
    std::vector<std::uint32_t> buckets;  // counts and offsets of the sweep's buckets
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
// clipped to it): lower[j], upper[j] for item j. Reorders both arrays; uses ws.selection and
// ws.buckets only.
//
// It walks the ends in ascending order, lower ends before upper ends of the same value, with c
// counting the open items: the first lower end after which c >= k gives the lower bound, the
// last upper end after which c >= k - 1 (at least k items were open just before it) the upper
// bound. For k <= 1 that is the hull of the items, for k = n the intersection of all of them.
// Otherwise the k-th smallest lower end L is the first that qualifies when no upper end lies
// below it (c is then k there, and below k before it); likewise the k-th largest upper end U is
// the last that qualifies when no lower end lies above it. When d upper ends lie below L, the
// (k + d)-th smallest lower end is the next that can qualify, and so on (likewise for U): a few
// such rounds of selection on copies (in ws.selection) find both bounds, leaving the arrays in
// their order for the general walk, which is taken when the rounds do not settle them or a
// bound is zero (whose sign the walk settles). Only the n - k + 1 largest
// lower ends and as many smallest upper ends can decide the walk: a qualifying point has at
// least k lower ends at or below it, so it lies at or above the k-th smallest lower end (every
// smaller lower end counts as open from the start), and at most n - k items closed before it,
// so only the n - k + 1 smallest upper ends can have closed. The walk selects those in linear
// time and sorts just them. When the rounds do not settle the bounds, they are counted over
// buckets of values (relaxed_detail::by_buckets) before the walk is taken.
interval relaxed_sweep(int k, double* lower, double* upper, std::size_t n, relaxed_workspace& ws);

namespace relaxed_detail {
// The walk's bounds for 1 < k < n from counts over buckets of values (see relaxed_sweep):
// true with the result in out; false, out untouched, when an end is not a number or an item's ends
// are in the wrong order, the ends span no finite range, or a bound is zero (the walk settles its
// sign). Leaves lower and upper as they are; uses ws.selection and ws.buckets.
bool by_buckets(std::size_t k, const double* lower, const double* upper, std::size_t n,
                relaxed_workspace& ws, interval& out);
}  // namespace relaxed_detail
