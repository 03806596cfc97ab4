// Two independent yardsticks for the q-relaxed intersection: the sweep as first written, and
// the covered hull found by brute force.
#pragma once

#include <algorithm>
#include <vector>

#include "box/box.h"
#include "box/relaxed_intersection.h"
#include "interval/interval.h"

namespace reference {

// The q-relaxed intersection as written: every item's two stored ends in a list, sorted by
// value (lower ends before upper ends of the same value), then one walk counting the open items,
// with the target as a window. For items that are sub-intervals of the target or empty (all that
// the estimation produces) this is what the clipped form computes.
inline void literal_relaxed_intersection(interval& X, int k, const std::vector<interval>& items) {
    std::vector<borne> list;
    for (const interval& it : items) {
        list.push_back(borne(it.inf, +1));
        list.push_back(borne(it.sup, -1));
    }
    std::sort(list.begin(), list.end(), [](const borne& a, const borne& b) {
        return a.val < b.val || (a.val == b.val && a.sign > b.sign);
    });
    int c = 0;
    bool have_lo = false, have_hi = false;
    double lo = 0, hi = 0;
    for (const borne& b : list) {
        c += b.sign;
        const bool in_window = X.inf <= b.val && b.val <= X.sup;
        if (b.sign == 1 && c >= k && in_window && !have_lo) {
            have_lo = true;
            lo = b.val;
        }
        if (b.sign == -1 && c >= k - 1 && in_window) {
            have_hi = true;
            hi = b.val;
        }
    }
    X = have_hi ? interval(lo, hi) : interval();
}

inline void literal_relaxed_intersection(box& X, int k, const std::vector<box>& boxes) {
    std::vector<interval> list(boxes.size());
    for (int i = 1; i <= X.dim(); ++i) {
        for (std::size_t j = 0; j < boxes.size(); ++j) list[j] = boxes[j][i];
        literal_relaxed_intersection(X[i], k, list);
    }
}

// The hull of the target's points covered by at least k items, by brute force: the covered set
// is a union of closed stretches whose ends are clipped item ends, so counting the cover at
// every clipped end finds it. For k <= 0 this is the hull of the clipped items.
inline interval covered_hull(const interval& x, int k, const std::vector<interval>& items) {
    std::vector<interval> clipped;
    for (const interval& i : items) {
        const interval c = intersect(i, x);
        if (!c.empty) clipped.push_back(c);
    }
    bool any = false;
    double lo = 0, hi = 0;
    for (const interval& c : clipped)
        for (double e : {c.inf, c.sup}) {
            long cover = 0;
            for (const interval& d : clipped) cover += d.inf <= e && e <= d.sup;
            if (cover < k) continue;
            lo = any ? std::min(lo, e) : e;
            hi = any ? std::max(hi, e) : e;
            any = true;
        }
    return any ? interval(lo, hi) : interval();
}

}  // namespace reference
