#include "box/relaxed_intersection.h"

#include <algorithm>

namespace {

// The walk's bounds found by selection and counting, on copies in ws.selection (lower and
// upper keep their order): true with the result in out, false when a bound is zero (whose
// sign the walk settles) or the search takes more than a few rounds. 1 < kk < n.
//
// With sl the n - kk + 1 largest lower ends and su as many smallest upper ends, both sorted,
// the walk's lower bound is the first sl[i] with at most i upper ends of su below it, and its
// upper bound the last su[j] with at least j + 1 ends of sl at or below it. Both counts grow
// with the index, so the first i is reached from i = 0 by i = (upper ends below sl[i]), and
// the last j from the largest by j = (lower ends at or below su[j]) - kk, each round skipping
// only indices that cannot qualify. sl[i] is the (kk - 1 + i)-th smallest lower end, su[j]
// the j-th smallest upper end; counted over all ends, "below sl[i]" is capped at n - kk + 1
// and "sl at or below su[j]" is the count over all lower ends less the kk - 1 smallest.
bool by_selection(std::size_t kk, const double* lower, const double* upper, std::size_t n,
                  relaxed_workspace& ws, interval& out) {
    constexpr int rounds = 8;
    const std::size_t deciding = n - kk + 1;
    if (ws.selection.size() < 2 * n) ws.selection.resize(2 * n);
    double* const lower_copy = ws.selection.data();
    double* const upper_copy = lower_copy + n;
    std::copy(lower, lower + n, lower_copy);
    double a = 0;
    bool have_a = false;
    std::size_t i = 0;
    for (int r = 0; r < rounds && !have_a; ++r) {
        double* const at = lower_copy + (kk - 1 + i);
        std::nth_element(lower_copy, at, lower_copy + n);
        const double L = *at;
        if (L == 0) return false;
        std::size_t below = 0;
        for (std::size_t m = 0; m < n; ++m) below += upper[m] < L;
        if (below <= i) {
            a = L;
            have_a = true;
        } else if (below >= deciding) {
            out = interval();  // no lower end qualifies: no point is covered kk times
            return true;
        } else {
            i = below;
        }
    }
    if (!have_a) return false;
    std::copy(upper, upper + n, upper_copy);
    std::size_t j = deciding - 1;
    for (int r = 0; r < rounds; ++r) {
        double* const at = upper_copy + j;
        std::nth_element(upper_copy, at, upper_copy + n);
        const double U = *at;
        if (U == 0) return false;
        std::size_t within = 0;
        for (std::size_t m = 0; m < n; ++m) within += lower[m] <= U;
        if (within >= kk + j) {
            out = interval(a, U);
            return true;
        }
        if (within < kk) {
            out = interval();
            return true;
        }
        j = within - kk;
    }
    return false;
}

}  // namespace

interval relaxed_sweep(int k, double* lower, double* upper, std::size_t n, relaxed_workspace& ws) {
    if (n == 0) return interval();
    if (k <= 1)
        return interval(*std::min_element(lower, lower + n), *std::max_element(upper, upper + n));
    const std::size_t kk = static_cast<std::size_t>(k);
    if (kk > n) return interval();
    if (kk == n) {
        // c reaches n only when every lower end comes before every upper end.
        const double l = *std::max_element(lower, lower + n);
        const double u = *std::min_element(upper, upper + n);
        return l <= u ? interval(l, u) : interval();
    }
    const std::size_t deciding = n - kk + 1;
    interval settled;
    if (by_selection(kk, lower, upper, n, ws, settled)) return settled;
    // The walk over the ends that can decide it.
    std::nth_element(lower, lower + (n - deciding), lower + n);
    std::sort(lower + (n - deciding), lower + n);
    std::nth_element(upper, upper + (deciding - 1), upper + n);
    std::sort(upper, upper + deciding);
    const double* sl = lower + (n - deciding);
    const double* su = upper;
    std::size_t i = 0, j = 0;
    long c = k - 1;
    bool have_lo = false, have_hi = false;
    double a = 0, b = 0;
    while (j < deciding) {
        if (i < deciding && sl[i] <= su[j]) {
            ++c;
            if (!have_lo && c >= k) {
                have_lo = true;
                a = sl[i];
            }
            ++i;
        } else {
            --c;
            if (c >= k - 1) {
                have_hi = true;
                b = su[j];
            } else if (i == deciding) {
                break;  // every lower end is in: c only decreases from here on
            }
            ++j;
        }
    }
    // Lower ends after the last deciding upper end cannot qualify: c stays below k there.
    if (!have_hi) return interval();
    return interval(a, b);
}

namespace {

template <class Item>
void clip_into(const interval& x, std::size_t n, Item item, relaxed_workspace& ws) {
    ws.lower.clear();
    ws.upper.clear();
    if (x.empty) return;
    for (std::size_t j = 0; j < n; ++j) {
        const interval c = intersect(item(j), x);
        if (c.empty) continue;
        ws.lower.push_back(c.inf);
        ws.upper.push_back(c.sup);
    }
}

}  // namespace

void relaxed_intersection(interval& target, int k, std::span<const interval> items,
                          relaxed_workspace& ws) {
    clip_into(
        target, items.size(), [&](std::size_t j) -> const interval& { return items[j]; }, ws);
    target = relaxed_sweep(k, ws.lower.data(), ws.upper.data(), ws.lower.size(), ws);
}

void relaxed_intersection(box& target, int k, std::span<const box> boxes, relaxed_workspace& ws) {
    for (int i = 1; i <= target.dim(); ++i) {
        clip_into(
            target[i], boxes.size(), [&](std::size_t j) -> const interval& { return boxes[j][i]; },
            ws);
        target[i] = relaxed_sweep(k, ws.lower.data(), ws.upper.data(), ws.lower.size(), ws);
    }
}

void relaxed_intersection(interval& target, int k, const std::vector<interval>& items) {
    relaxed_workspace ws;
    relaxed_intersection(target, k, std::span<const interval>(items), ws);
}

void relaxed_intersection(box& target, int k, const std::vector<box>& boxes) {
    relaxed_workspace ws;
    relaxed_intersection(target, k, std::span<const box>(boxes), ws);
}
