#include "box/relaxed_intersection.h"

#include <algorithm>

namespace {

// Sweep over the clipped end-points held in ws (lower and upper ends of the same items).
// Walks them in ascending order, lower ends before upper ends of the same value; c counts the
// open items. The first lower end after which c >= k gives the lower bound, the last upper
// end after which c >= k - 1 (at least k items were open just before it) the upper bound.
interval sweep(int k, relaxed_workspace& ws) {
    return relaxed_sweep(k, ws.lower.data(), ws.upper.data(), ws.lower.size());
}

}  // namespace

interval relaxed_sweep(int k, double* lo_ends, double* up_ends, std::size_t n) {
    double* const lo = lo_ends;
    double* const up = up_ends;
    if (n == 0) return interval();
    if (k <= 1) {
        // The first lower end and the last upper end qualify: the hull of the items.
        return interval(*std::min_element(lo, lo + n), *std::max_element(up, up + n));
    }
    if (static_cast<std::size_t>(k) > n) return interval();
    if (static_cast<std::size_t>(k) == n) {
        // c reaches n only when every lower end comes before every upper end.
        const double l = *std::max_element(lo, lo + n);
        const double u = *std::min_element(up, up + n);
        return l <= u ? interval(l, u) : interval();
    }
    // The k-th smallest lower end L is the first that qualifies when no upper end lies below
    // it (c is then k there, and below k before it); likewise the k-th largest upper end U is
    // the last that qualifies when no lower end lies above it. Both are found by selection on
    // copies, leaving the arrays in their order for the general walk below, which is taken
    // when either test fails or a bound is zero (whose sign the walk settles).
    if (n <= 4096) {
        double l_copy[4096];
        double u_copy[4096];
        std::copy(lo, lo + n, l_copy);
        std::copy(up, up + n, u_copy);
        const std::size_t kk = static_cast<std::size_t>(k);
        std::nth_element(l_copy, l_copy + (kk - 1), l_copy + n);
        const double L = l_copy[kk - 1];
        std::size_t below = 0;
        for (std::size_t j = 0; j < n; ++j) below += up[j] < L;
        if (below == 0 && L != 0) {
            std::nth_element(u_copy, u_copy + (n - kk), u_copy + n);
            const double U = u_copy[n - kk];
            std::size_t above = 0;
            for (std::size_t j = 0; j < n; ++j) above += lo[j] > U;
            if (above == 0 && U != 0) return interval(L, U);
        }
    }
    // Only the m = n - k + 1 largest lower ends and the m smallest upper ends can decide the
    // result: a qualifying point has at least k lower ends at or below it, so it lies at or
    // above the k-th smallest lower end (every smaller lower end counts as open from the
    // start), and at most n - k items closed before it, so only the m smallest upper ends can
    // have closed. Select them in linear time and sort just those.
    const std::size_t m = n - static_cast<std::size_t>(k) + 1;
    std::nth_element(lo, lo + (n - m), lo + n);
    std::sort(lo + (n - m), lo + n);
    std::nth_element(up, up + (m - 1), up + n);
    std::sort(up, up + m);
    const double* sl = lo + (n - m);
    const double* su = up;
    std::size_t i = 0, j = 0;
    long c = k - 1;
    bool have_lo = false, have_hi = false;
    double a = 0, b = 0;
    while (j < m) {
        if (i < m && sl[i] <= su[j]) {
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
            } else if (i == m) {
                break;  // every lower end is in: c only decreases from here on
            }
            ++j;
        }
    }
    // Lower ends after the m-th smallest upper end cannot qualify: c stays below k there.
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
    target = sweep(k, ws);
}

void relaxed_intersection(box& target, int k, std::span<const box> boxes, relaxed_workspace& ws) {
    for (int i = 1; i <= target.dim(); ++i) {
        clip_into(
            target[i], boxes.size(), [&](std::size_t j) -> const interval& { return boxes[j][i]; },
            ws);
        target[i] = sweep(k, ws);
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
