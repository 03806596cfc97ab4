#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "box/relaxed_intersection.h"
#include "interval/interval_test_util.h"
#include "support/reference_relaxed.h"

namespace {

interval relaxed(interval target, int k, const std::vector<interval>& items) {
    relaxed_intersection(target, k, items);
    return target;
}

struct Case {
    std::vector<interval> items;
    int k;
    interval want;
};

TEST(RelaxedIntersection, TableOnTarget0To10) {
    const interval Z(0, 10);
    const std::vector<Case> cases = {
        {{}, 1, E},
        {{}, 0, E},
        {{}, -3, E},
        {{{0, 4}, {1, 5}, {2, 3}}, 3, {2, 3}},
        {{{0, 4}, {1, 5}, {2, 3}}, 2, {1, 4}},
        {{{0, 4}, {1, 5}, {2, 3}}, 1, {0, 5}},
        {{{0, 4}, {1, 5}, {2, 3}}, 4, E},
        {{{0, 1}, {2, 3}}, 2, E},
        {{{0, 1}, {2, 3}}, 1, {0, 3}},  // the gap is filled
        {{{0, 1}, {2, 3}}, 3, E},
        {{{0, 1}, {2, 3}}, 0, {0, 3}},
        {{{0, 1}, {2, 3}}, -1, {0, 3}},
        {{{0, 6}, {4, 8}, {7, 9}}, 2, {4, 8}},
        {{{0, 6}, {4, 8}, {5, 9}, E}, 2, {4, 8}},
        {{{0, 6}, {4, 8}, {5, 9}, E}, 3, {5, 6}},
        {{E, {0, 6}, E, {4, 8}, {5, 9}}, 3, {5, 6}},
        {{E, E}, 0, E},
        // Equal end-points: lower ends count first.
        {{{2, 2}, {2, 2}}, 2, {2, 2}},
        {{{0, 2}, {2, 4}}, 2, {2, 2}},
        {{{0, 2}, {2, 4}, {2, 2}}, 3, {2, 2}},
        {{{1, 3}, {1, 3}, {1, 3}}, 3, {1, 3}},
        // Items reaching outside the target are clipped to it first.
        {{{-5, 3}, {-5, 3}, {5, 20}, {5, 20}}, 2, {0, 10}},
        {{{-5, 20}}, 1, {0, 10}},
        {{{-5, 5}, {-5, 5}}, 2, {0, 5}},
        {{{-5, -1}, {11, 12}}, 1, E},
        {{{-5, 0}, {10, 12}}, 1, {0, 10}},
        {{{-5, 0}, {10, 12}}, 2, E},
    };
    for (const auto& c : cases) {
        std::string what = "k=" + std::to_string(c.k) + " items:";
        for (const auto& i : c.items) what += " " + describe(i);
        const interval got = relaxed(Z, c.k, c.items);
        EXPECT_TRUE(Same(got, c.want)) << what;
        if (c.want.empty) {
            EXPECT_TRUE(IsPlaceholderEmpty(got)) << what;
        }
    }
}

TEST(RelaxedIntersection, KLargerThanNIsEmpty) {
    const std::vector<interval> items = {{0, 10}, {0, 10}, {0, 10}};
    for (int k = 4; k < 8; ++k) EXPECT_TRUE(IsPlaceholderEmpty(relaxed({0, 10}, k, items)));
    EXPECT_TRUE(Same(relaxed({0, 10}, 3, items), {0, 10}));
}

TEST(RelaxedIntersection, EmptyTargetStaysEmpty) {
    const std::vector<interval> items = {{-999, -999}, {0, 1}, {-1000, 0}};
    for (int k : {-1, 0, 1, 2}) EXPECT_TRUE(IsPlaceholderEmpty(relaxed(E, k, items)));
}

// The hull of the target's points covered by at least k items, by brute force.
TEST(RelaxedIntersection, MatchesTheCoveredHull) {
    std::mt19937 gen(17);
    std::uniform_int_distribution<int> end(-4, 14), count(0, 12), empty(0, 5);
    relaxed_workspace ws;  // reused across calls of every size
    for (int n = 0; n < 20000; ++n) {
        std::vector<interval> items(count(gen));
        for (auto& i : items) i = empty(gen) == 0 ? interval() : interval(end(gen), end(gen));
        const interval target(0, 10);
        const int k =
            std::uniform_int_distribution<int>(-1, static_cast<int>(items.size()) + 1)(gen);
        const interval want = reference::covered_hull(target, k, items);
        EXPECT_TRUE(Same(relaxed(target, k, items), want));
        interval t = target;
        relaxed_intersection(t, k, items, ws);
        EXPECT_TRUE(Same(t, want));
    }
}

// For items that are sub-intervals of the target or empty (all that the estimation produces)
// the clipped form gives the sweep's results as first written.
TEST(RelaxedIntersection, UnchangedForSubIntervalsOfTheTarget) {
    std::mt19937 gen(23);
    std::uniform_real_distribution<double> u(0, 1);
    for (int n = 0; n < 5000; ++n) {
        const double a = -10 + 20 * u(gen);
        const interval target(a, a + 5 * u(gen));
        std::vector<interval> items(1 + n % 60);
        for (auto& i : items) {
            if (u(gen) < 0.2) continue;  // empty
            // Coarse values give ties.
            const double p = target.inf + std::round(8 * u(gen)) / 8 * width(target);
            const double q = target.inf + std::round(8 * u(gen)) / 8 * width(target);
            i = interval(std::min(std::max(p, target.inf), target.sup),
                         std::min(std::max(q, target.inf), target.sup));
        }
        const int k = static_cast<int>(u(gen) * (items.size() + 1));
        if (k < 1) continue;
        interval literal = target;
        reference::literal_relaxed_intersection(literal, k, items);
        EXPECT_TRUE(Same(relaxed(target, k, items), literal));
    }
}

// Many items, few of them needed (as in the estimation: k about a twentieth of n): clusters
// of items apart from each other, so that the bounds take several rounds of selection or the
// walk, with ties and items on both signs of zero.
TEST(RelaxedIntersection, ManyItemsInClustersMatchTheCoveredHull) {
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> u(0, 1);
    relaxed_workspace ws;
    for (int n = 0; n < 3000; ++n) {
        const interval target(-5, 5);
        const int clusters = 1 + n % 6;
        std::vector<interval> items(20 + n % 300);
        std::vector<double> centre(static_cast<std::size_t>(clusters));
        for (double& c : centre) c = -5 + 10 * u(gen);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (u(gen) < 0.1) continue;  // empty
            const double c = centre[i % centre.size()] + (u(gen) - 0.5) * (n % 3 == 0 ? 4 : 0.5);
            const double w = n % 2 == 0 ? std::round(8 * u(gen)) / 16 : u(gen);
            items[i] = interval(std::max(c - w, -5.0), std::min(c + w, 5.0));
            if (items[i].inf > items[i].sup) items[i] = interval();
        }
        const int k = 2 + static_cast<int>(u(gen) * 0.1 * static_cast<double>(items.size()));
        interval t = target;
        relaxed_intersection(t, k, items, ws);
        EXPECT_TRUE(Same(t, reference::covered_hull(target, k, items))) << "case " << n;
    }
}

// Items reaching past an end of the target all clip to that end: when at least k of them do,
// that end is the bound without a selection. Counts of such items on either side of k, item
// counts that are not a multiple of four, enough items for several passes of the selection
// (with runs of equal ends), and targets ending at zero (both signs of it).
TEST(RelaxedIntersection, ItemsHoldingAnEndOfTheTargetMatchTheCoveredHull) {
    std::mt19937 gen(37);
    std::uniform_real_distribution<double> u(0, 1);
    const std::vector<interval> targets = {{-3, 4}, {0, 4}, {-3, 0}, {-0.0, 2}, {1, 2}};
    relaxed_workspace ws;
    for (int n = 0; n < 6000; ++n) {
        const interval target = targets[static_cast<std::size_t>(n) % targets.size()];
        const int count = n % 3 == 0 ? 33 + n % 167 : 2 + n % 41;
        const int k = 2 + static_cast<int>(u(gen) * (count - 1));
        // Items holding the lower end, the upper end, both: about k of each, give or take one.
        const int spread = n / 5 % 3 - 1;
        const int hold_lo = std::clamp(k + spread, 0, count),
                  hold_hi = std::clamp(k - spread, 0, count);
        std::vector<interval> items(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            double a = target.inf + u(gen) * width(target);
            double b = target.inf + u(gen) * width(target);
            if (a > b) std::swap(a, b);
            if (i < hold_lo) a = target.inf - u(gen);
            if ((i + n) % count < hold_hi) b = target.sup + u(gen);
            items[static_cast<std::size_t>(i)] = u(gen) < 0.05 ? interval() : interval(a, b);
        }
        std::shuffle(items.begin(), items.end(), gen);
        const interval want = reference::covered_hull(target, k, items);
        EXPECT_TRUE(Same(relaxed(target, k, items), want)) << "case " << n;
        interval t = target;
        relaxed_intersection(t, k, items, ws);
        EXPECT_TRUE(Same(t, want)) << "case " << n;
    }
}

// The bucket counts on their own, for thresholds from 2 to n - 1, on families of ends that
// stress them: few distinct values (long runs of ties, across buckets and within one), ends
// a few ulps apart (all in a bucket or two), clusters far apart (empty buckets between), many
// items holding the whole target, and ends on both sides of zero. Every result is the covered
// hull; the only refusals are bounds at zero.
TEST(RelaxedIntersection, BucketCountsMatchTheCoveredHull) {
    std::mt19937 gen(41);
    std::uniform_real_distribution<double> u(0, 1);
    const interval target(-2, 3);
    using family = double (*)(std::mt19937&, std::uniform_real_distribution<double>&);
    const std::vector<std::pair<const char*, family>> families = {
        {"few values",
         [](std::mt19937& g, std::uniform_real_distribution<double>& d) {
             const double v[] = {-2, -1, 0.5, 1, 3};
             return v[static_cast<int>(d(g) * 5) % 5];
         }},
        {"ulps apart",
         [](std::mt19937& g, std::uniform_real_distribution<double>& d) {
             double v = 1.0;
             for (int j = static_cast<int>(d(g) * 6); j > 0; --j) v = std::nextafter(v, 3.0);
             return v;
         }},
        {"clusters",
         [](std::mt19937& g, std::uniform_real_distribution<double>& d) {
             return (d(g) < 0.5 ? -1.5 : 2.5) + 0.01 * d(g);
         }},
        {"whole target",
         [](std::mt19937& g, std::uniform_real_distribution<double>& d) {
             return d(g) < 0.4 ? -2.0 : d(g) < 0.6 ? 3.0 : -2 + 5 * d(g);
         }},
        {"around zero",
         [](std::mt19937& g, std::uniform_real_distribution<double>& d) {
             const double r = d(g);
             return r < 0.2 ? 0.0 : r < 0.3 ? -0.0 : (d(g) - 0.5) * 1e-3;
         }},
    };
    relaxed_workspace ws;
    for (const auto& [name, end] : families) {
        for (int c = 0; c < 400; ++c) {
            const std::size_t n = 3 + static_cast<std::size_t>(c) % 120;
            std::vector<interval> items(n);
            std::vector<double> lower(n), upper(n);
            for (std::size_t i = 0; i < n; ++i) {
                const double a = end(gen, u), b = end(gen, u);
                items[i] = interval(a, b);
                lower[i] = items[i].inf;
                upper[i] = items[i].sup;
            }
            const std::size_t k = 2 + static_cast<std::size_t>(u(gen) * static_cast<double>(n - 2));
            if (k >= n) continue;
            const interval want = reference::covered_hull(target, static_cast<int>(k), items);
            const std::vector<double> before_lower(lower), before_upper(upper);
            interval got(-7);
            if (relaxed_detail::by_buckets(k, lower.data(), upper.data(), n, ws, got)) {
                EXPECT_TRUE(Same(got, want)) << name << " case " << c;
            } else {
                EXPECT_TRUE(!want.empty && (want.inf == 0 || want.sup == 0))
                    << name << " case " << c;
            }
            EXPECT_EQ(lower, before_lower) << name;
            EXPECT_EQ(upper, before_upper) << name;
        }
    }
}

// Ends the bucket counts leave to the walk: a value that is not a number, an item whose ends
// come in the wrong order (its upper end below every lower end would fall before the first
// bucket), a range of ends that is not finite or so small that its scale is not.
TEST(RelaxedIntersection, BucketCountsRefuseEndsTheyCannotPlace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct refused {
        const char* what;
        std::vector<double> lower, upper;
    };
    const std::vector<refused> cases = {
        {"not a number", {0, 1, nan, 2, 1, 0, 1, 2}, {3, 3, 3, 3, 3, 3, 3, 3}},
        {"ends out of order", {0, 1, 2, 2, 1, 0, 1, 5}, {3, 3, 3, 3, 3, 3, 3, -4}},
        {"infinite range", {-inf, 1, 2, 2, 1, 0, 1, 2}, {3, 3, 3, 3, 3, 3, 3, 3}},
        {"subnormal range", {0, 0, 0, 0, 0, 0, 0, 0}, {tiny, tiny, tiny, 0, 0, tiny, 0, tiny}},
    };
    relaxed_workspace ws;
    for (const auto& c : cases) {
        interval got(-7);
        EXPECT_FALSE(
            relaxed_detail::by_buckets(3, c.lower.data(), c.upper.data(), c.lower.size(), ws, got))
            << c.what;
        EXPECT_TRUE(Same(got, interval(-7))) << c.what;
    }
}

TEST(RelaxedIntersection, BoxVersion) {
    box target(2);
    target[1] = interval(0, 10);
    target[2] = interval(0, 10);
    box a(2), b(2);
    a[1] = interval(0, 4);
    a[2] = interval(0, 1);
    b[1] = interval(2, 6);
    b[2] = interval(5, 6);
    relaxed_intersection(target, 2, std::vector<box>{a, b});
    EXPECT_TRUE(Same(target[1], {2, 4}));
    EXPECT_TRUE(IsPlaceholderEmpty(target[2]));
    EXPECT_TRUE(target.is_empty());
}

// Each coordinate is the interval version over that component of every box; boxes may have
// more components than the target.
TEST(RelaxedIntersection, BoxVersionIsPerCoordinate) {
    std::mt19937 gen(29);
    std::uniform_int_distribution<int> end(-2, 12), pick(0, 6);
    relaxed_workspace ws;
    for (int n = 0; n < 2000; ++n) {
        const int dim = 1 + n % 3;
        box target(dim);
        for (int i = 1; i <= dim; ++i) target[i] = interval(0, 10);
        std::vector<box> boxes(pick(gen) * 3, box(dim + n % 2));
        for (auto& b : boxes)
            for (int i = 1; i <= b.dim(); ++i)
                b[i] = pick(gen) == 0 ? interval() : interval(end(gen), end(gen));
        const int k = pick(gen);
        box want = target;
        for (int i = 1; i <= dim; ++i) {
            std::vector<interval> column;
            for (const auto& b : boxes) column.push_back(b[i]);
            relaxed_intersection(want[i], k, column);
        }
        box plain = target;
        relaxed_intersection(plain, k, boxes);
        box reused = target;
        relaxed_intersection(reused, k, std::span<const box>(boxes.data(), boxes.size()), ws);
        for (int i = 1; i <= dim; ++i) {
            EXPECT_TRUE(Same(plain[i], want[i]));
            EXPECT_TRUE(Same(reused[i], want[i]));
        }
    }
}

}  // namespace
