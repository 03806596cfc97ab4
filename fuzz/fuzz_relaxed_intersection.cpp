// The relaxed intersection on arbitrary lists, thresholds and targets. Checks that the vector
// and workspace forms agree bit for bit, that the box form is the interval form per coordinate,
// and, for well-formed inputs, that the result is the hull of the target's points covered by at
// least k items, found by brute force (for k <= 0: the hull of the clipped items).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "box/relaxed_intersection.h"
#include "fuzz_input.h"

namespace {

using fuzz::fail;
using fuzz::show;

// Numerically equal (0 and -0 alike), flags included.
bool equal(const interval& a, const interval& b) {
    return a.empty == b.empty && (a.empty || (a.inf == b.inf && a.sup == b.sup));
}

bool same(const interval& a, const interval& b) {
    return a.empty == b.empty && (a.empty || (std::memcmp(&a.inf, &b.inf, sizeof a.inf) == 0 &&
                                              std::memcmp(&a.sup, &b.sup, sizeof a.sup) == 0));
}

interval covered_hull(const interval& x, int k, const std::vector<interval>& items) {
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
            lo = any ? (e < lo ? e : lo) : e;
            hi = any ? (e > hi ? e : hi) : e;
            any = true;
        }
    return any ? interval(lo, hi) : interval();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::input in(data, size);
    const int dim = 1 + in.byte() % 3;
    const std::size_t n = in.byte() % 48;
    std::vector<box> boxes(n, box(dim));
    for (box& b : boxes)
        for (int i = 1; i <= dim; ++i) b[i] = in.any_interval();
    box target(dim);
    for (int i = 1; i <= dim; ++i) target[i] = in.any_interval();
    const std::uint8_t ks = in.byte();
    const int k = ks % 4 == 0 ? in.integer() : in.in_range(-2, static_cast<int>(n) + 2);

    relaxed_workspace ws;
    for (int i = 1; i <= dim; ++i) {
        std::vector<interval> items;
        bool sound = fuzz::well_formed(target[i]);
        for (const box& b : boxes) {
            items.push_back(b[i]);
            sound = sound && (b[i].empty || fuzz::well_formed(b[i]));
        }
        interval plain = target[i];
        relaxed_intersection(plain, k, items);
        interval spanned = target[i];
        relaxed_intersection(spanned, k, std::span<const interval>(items), ws);
        if (!same(plain, spanned)) fail("forms disagree", show(plain) + show(spanned));
        if (!plain.empty && !fuzz::well_formed(plain) && sound) fail("result not well formed");
        if (sound) {
            const interval want = covered_hull(target[i], k, items);
            if (!equal(plain, want))
                fail("not the covered hull", show(plain) + " want " + show(want));
        }
    }

    box whole = target;
    relaxed_intersection(whole, k, boxes);
    box again = target;
    relaxed_intersection(again, k, std::span<const box>(boxes), ws);
    for (int i = 1; i <= dim; ++i) {
        std::vector<interval> items;
        for (const box& b : boxes) items.push_back(b[i]);
        interval one = target[i];
        relaxed_intersection(one, k, items);
        if (!same(whole[i], one) || !same(again[i], one)) fail("box form is not per coordinate");
    }
    return 0;
}
