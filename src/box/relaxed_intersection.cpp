#include "box/relaxed_intersection.h"

#include <algorithm>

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
    // The shortcut by selection.
    if (ws.selection.size() < 2 * n) ws.selection.resize(2 * n);
    double* const lower_copy = ws.selection.data();
    double* const upper_copy = lower_copy + n;
    std::copy(lower, lower + n, lower_copy);
    std::nth_element(lower_copy, lower_copy + (kk - 1), lower_copy + n);
    const double L = lower_copy[kk - 1];
    std::size_t below = 0;
    for (std::size_t j = 0; j < n; ++j) below += upper[j] < L;
    if (below == 0 && L != 0) {
        std::copy(upper, upper + n, upper_copy);
        std::nth_element(upper_copy, upper_copy + (n - kk), upper_copy + n);
        const double U = upper_copy[n - kk];
        std::size_t above = 0;
        for (std::size_t j = 0; j < n; ++j) above += lower[j] > U;
        if (above == 0 && U != 0) return interval(L, U);
    }
    // The walk over the ends that can decide it.
    const std::size_t deciding = n - kk + 1;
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
