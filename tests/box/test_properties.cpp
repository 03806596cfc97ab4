// Properties of the box operations on many random cases from fixed seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "box/box.h"
#include "box/relaxed_intersection.h"
#include "interval/interval_test_util.h"
#include "support/random_cases.h"

namespace {

struct generator : test_support::random_cases {
    using random_cases::random_cases;

    // Boxes like the paver's (inside [-10, 10], down to below 0.04 wide) and some far larger.
    box any(int dim) {
        box b(dim);
        const double scale = pick(0, 3) == 0 ? 1e6 : 10;
        for (int i = 1; i <= dim; ++i) {
            const double lo = uniform(-scale, scale);
            b[i] = interval(lo, lo + uniform(0, 1) * std::ldexp(scale, -pick(0, 12)));
        }
        return b;
    }
};

// The two halves share the cut, lie inside the box and together cover it: cut across the
// widest component, every other component copied, no flag set.
TEST(BoxProperties, BisectHalvesCoverTheBox) {
    generator g(11);
    for (int n = 0; n < 50000; ++n) {
        const box s = g.any(g.pick(1, 4));
        box lower, upper;
        bisect(s, lower, upper);
        const int w = widest(s);
        ASSERT_EQ(lower.dim(), s.dim());
        ASSERT_EQ(upper.dim(), s.dim());
        for (int i = 1; i <= s.dim(); ++i) {
            ASSERT_FALSE(lower[i].empty || upper[i].empty);
            if (i != w) {
                EXPECT_TRUE(Same(lower[i], s[i]) && Same(upper[i], s[i])) << i;
                continue;
            }
            EXPECT_EQ(lower[i].inf, s[i].inf);
            EXPECT_EQ(upper[i].sup, s[i].sup);
            EXPECT_EQ(lower[i].sup, upper[i].inf);  // no gap, no overlap beyond the cut
            EXPECT_LE(s[i].inf, lower[i].sup) << describe(s[i]);
            EXPECT_LE(upper[i].inf, s[i].sup) << describe(s[i]);
            if (width(s) > 0) {
                // A real cut: both halves are narrower than the box.
                EXPECT_LT(width(lower[i]), width(s[i])) << describe(s[i]);
                EXPECT_LT(width(upper[i]), width(s[i])) << describe(s[i]);
            }
        }
    }
}

// Caught by fuzzing: across a single point or a component a few ulps wide the rounded cut fell
// outside the component and left a half with its bounds reversed.
TEST(BoxProperties, BisectOfAnUlpWideComponentKeepsOrderedHalves) {
    generator g(17);
    for (int n = 0; n < 20000; ++n) {
        const double v = g.any(1)[1].inf;
        double w = v;
        for (int ulps = n % 4; ulps > 0; --ulps) w = std::nextafter(w, INFINITY);
        box s(1);
        s[1] = interval(v, w);
        box lower, upper;
        bisect(s, lower, upper);
        ASSERT_LE(lower[1].inf, lower[1].sup) << describe(s[1]);
        ASSERT_LE(upper[1].inf, upper[1].sup) << describe(s[1]);
        EXPECT_EQ(lower[1].sup, upper[1].inf);
        EXPECT_EQ(lower[1].inf, s[1].inf);
        EXPECT_EQ(upper[1].sup, s[1].sup);
    }
}

// distance is symmetric, zero between copies, never negative for non-empty boxes, -1 with an
// empty component, and obeys the triangle inequality up to the rounding of the differences.
TEST(BoxProperties, DistanceIsAMetricOnNonEmptyBoxes) {
    generator g(13);
    for (int n = 0; n < 50000; ++n) {
        const int dim = g.pick(1, 3);
        const box a = g.any(dim), b = g.any(dim), c = g.any(dim);
        const box copy = a;
        EXPECT_EQ(distance(a, copy), 0);
        EXPECT_EQ(distance(a, b), distance(b, a));
        EXPECT_GE(distance(a, b), 0);
        const double ab = distance(a, b), bc = distance(b, c), ac = distance(a, c);
        EXPECT_LE(ac, (ab + bc) * (1 + 1e-15)) << ac << " " << ab << " " << bc;

        box holed = b;
        holed[g.pick(1, dim)] = interval();
        EXPECT_EQ(distance(a, holed), -1);
        EXPECT_EQ(distance(holed, a), -1);
    }
}

// Every point of the target that lies in at least k of the boxes stays in the relaxed
// intersection (coordinates are counted separately, so the result may hold more). Points are
// drawn from the boxes' own corners and centres, where coverage changes.
TEST(BoxProperties, RelaxedIntersectionKeepsEveryPointInKBoxes) {
    generator g(17);
    relaxed_workspace ws;
    int covered_points = 0;
    for (int n = 0; n < 4000; ++n) {
        const int dim = g.pick(1, 3);
        box target(dim);
        for (int i = 1; i <= dim; ++i) target[i] = interval(g.pick(-2, 3), g.pick(7, 12));
        std::vector<box> boxes(static_cast<std::size_t>(g.pick(0, 10)), box(dim));
        for (box& b : boxes)
            for (int i = 1; i <= dim; ++i)
                b[i] = g.pick(0, 8) == 0 ? interval() : interval(g.pick(0, 10), g.pick(0, 10));
        const int k = g.pick(1, static_cast<int>(boxes.size()) + 1);
        box result = target;
        relaxed_intersection(result, k, std::span<const box>(boxes), ws);

        for (int trial = 0; trial < 30; ++trial) {
            box p(dim);
            for (int i = 1; i <= dim; ++i) {
                // Mostly an end or the middle of some box's component, else any value.
                if (!boxes.empty() && g.pick(0, 3) != 0) {
                    const interval& c = boxes[g.pick(0, static_cast<int>(boxes.size()) - 1)][i];
                    p[i] = interval(c.empty ? 5.0 : (g.pick(0, 2) == 0 ? center(c) : c.inf));
                } else {
                    p[i] = interval(g.uniform(-1, 11));
                }
            }
            int inside = 0;
            for (const box& b : boxes) {
                bool in = !b.is_empty();
                for (int i = 1; i <= dim && in; ++i)
                    in = b[i].inf <= p[i].inf && p[i].inf <= b[i].sup;
                inside += in;
            }
            bool in_target = true;
            for (int i = 1; i <= dim; ++i)
                in_target = in_target && target[i].inf <= p[i].inf && p[i].inf <= target[i].sup;
            if (inside < k || !in_target) continue;
            ++covered_points;
            for (int i = 1; i <= dim; ++i) {
                ASSERT_FALSE(result[i].empty) << "coordinate " << i << " k=" << k;
                EXPECT_LE(result[i].inf, p[i].inf);
                EXPECT_GE(result[i].sup, p[i].inf);
            }
        }
    }
    EXPECT_GT(covered_points, 10000);
}

}  // namespace
