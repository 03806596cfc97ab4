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
#include "support/reference_relaxed.h"
#include "support/same_bits.h"

namespace {

using fuzz::fail;
using fuzz::show;
using reference::covered_hull;
using test_support::same_bits;

// Numerically equal (0 and -0 alike), flags included.
bool equal(const interval& a, const interval& b) {
    return a.empty == b.empty && (a.empty || (a.inf == b.inf && a.sup == b.sup));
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
        if (!same_bits(plain, spanned)) fail("forms disagree", show(plain) + show(spanned));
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
        if (!same_bits(whole[i], one) || !same_bits(again[i], one))
            fail("box form is not per coordinate");
    }
    return 0;
}
