#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "interval/functions.h"
#include "interval/near_sin.h"
#include "interval_test_util.h"

namespace {

struct UnaryCase {
    interval x, want;
};

TEST(Functions, AbsTable) {
    // Each row also negated: abs is even, to the bit.
    const std::vector<UnaryCase> cases = {
        {{-3, 2}, {0, 3}}, {{-3, -1}, {1, 3}}, {{0, 2}, {0, 2}}, {{-3, 3}, {0, 3}}, {E, E},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Same(abs(c.x), c.want)) << describe(c.x);
        EXPECT_TRUE(Same(abs(neg(c.x)), c.want)) << "negated " << describe(c.x);
    }
}

TEST(Functions, Exp) {
    EXPECT_TRUE(Same(exp(interval(0, 1)), {1, std::exp(1.0)}));
    EXPECT_TRUE(Same(exp(interval(-kInf, 0)), {0, 1}));
    EXPECT_TRUE(Same(exp(E), E));
}

TEST(Functions, LogTable) {
    const double e = std::exp(1.0);
    const std::vector<UnaryCase> cases = {
        {{1, e}, {0, std::log(e)}},
        {{0, 1}, {-kInf, 0}},
        {{-1, 1}, {-kInf, 0}},
        {{0.5e-6, 1}, {-kInf, 0}},  // within the tolerance of zero
        {{2e-6, 1}, {std::log(2e-6), 0}},
        {{-2, -1}, E},
        {{-1, 0}, E},
        {{0, 0}, E},
        {E, E},
    };
    for (const auto& c : cases) EXPECT_TRUE(Same(log(c.x), c.want)) << describe(c.x);
    EXPECT_TRUE(IsPlaceholderEmpty(log(interval(-1, 0))));
}

TEST(Functions, ModuloTable) {
    const std::vector<UnaryCase> cases = {
        {{7, 8}, {7 - TWO_PI, 8 - TWO_PI}},
        {{-1, 1}, {TWO_PI - 1, TWO_PI + 1}},
        {{1, 2}, {1, 2}},
        {{0, 1}, {0, 1}},
        {{TWO_PI, 7}, {0, 7 - TWO_PI}},
        {{-20, -19}, {-20 + 4 * TWO_PI, -19 + 4 * TWO_PI}},
    };
    for (const auto& c : cases) EXPECT_TRUE(Same(modulo(c.x, TWO_PI), c.want)) << describe(c.x);
}

// Counts of periods that do not fit 32 bits cannot be formed: x comes back as it is.
TEST(Functions, ModuloOfInfiniteOrHugeBounds) {
    const std::vector<interval> cases = {
        {-kInf, kInf}, {-kInf, 0}, {1e300, kInf}, {1e12, 1e12 + 1}, {-1e15, 3}};
    for (const auto& x : cases) EXPECT_TRUE(Same(modulo(x, TWO_PI), x)) << describe(x);
    // The largest count that fits is still used.
    const double big = 2147483000.0 * TWO_PI;
    const interval r = modulo(interval(big, big + 1), TWO_PI);
    EXPECT_GE(r.inf, -1e-6);
    EXPECT_LT(r.inf, TWO_PI);
}

TEST(Functions, SinTable) {
    const std::vector<UnaryCase> cases = {
        {{1, 2}, {std::sin(1.0), 1}},
        {{4, 5}, {-1, std::sin(4.0)}},
        {{-1, 1}, {std::sin(TWO_PI - 1), std::sin(TWO_PI + 1)}},
        {{0, 7}, {-1, 1}},
        {{2, 2}, {std::sin(2.0), std::sin(2.0)}},
        {{0.1, 0.2}, {std::sin(0.1), std::sin(0.2)}},
        {{3, 9}, {-1, 1}},                          // 3pi/2 and 5pi/2 inside
        {{6, 8}, {std::sin(6.0), 1}},               // 5pi/2 inside
        {{5, 11}, {-1, 1}},                         // 5pi/2 and 7pi/2 inside
        {{7.5, 8.5}, {std::sin(8.5 - TWO_PI), 1}},  // pi/2 inside after the shift
        {{-kInf, 0}, {-1, 1}},
        {E, E},
    };
    for (const auto& c : cases) EXPECT_TRUE(Same(sin(c.x), c.want)) << describe(c.x);
    EXPECT_NEAR(sin(interval(-1, 1)).inf, std::sin(-1.0), 1e-15);
}

// Infinite bounds and bounds too far out for a 32-bit count of periods: the sound [-1, 1],
// without undefined behaviour (this runs under UBSan too).
TEST(Functions, SinOfInfiniteOrHugeIntervals) {
    const std::vector<interval> cases = {
        {-kInf, kInf},
        {-kInf, 0},
        {0, kInf},
        {kInf, kInf},
        {-kInf, -kInf},
        {1e12, 1e12 + 1},
        {-1e15, -1e15 + 0.5},
        {1e300, 1e300 + 1e285},
    };
    for (const auto& x : cases) EXPECT_TRUE(Same(sin(x), {-1, 1})) << describe(x);
    // A single finite point keeps the library's sine, however far out it lies.
    EXPECT_TRUE(Same(sin(interval(1e300)), interval(std::sin(1e300))));
}

// Every image holds the sine of points of its argument (the shift by whole periods may move
// a bound by a few ulps of the count, hence the small tolerance).
TEST(Functions, SinContainsSampledValues) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> lo(-1000, 1000), w(0, 8);
    std::uniform_real_distribution<double> t(0, 1);
    for (int n = 0; n < 5000; ++n) {
        const double a = lo(gen);
        const interval x(a, a + w(gen));
        const interval s = sin(x);
        ASSERT_FALSE(s.empty);
        EXPECT_GE(s.inf, -1);
        EXPECT_LE(s.sup, 1);
        for (int m = 0; m < 10; ++m) {
            const double v = std::sin(x.inf + t(gen) * (x.sup - x.inf));
            EXPECT_GE(v, s.inf - 1e-9) << describe(x);
            EXPECT_LE(v, s.sup + 1e-9) << describe(x);
        }
    }
}

// The cheap sine that decides most pixel rows stays within 1e-13 of std::sin.
TEST(Functions, NearSineIsClose) {
    double worst = 0;
    for (double x = -120; x <= 120; x += 0.0001)
        worst = std::max(worst, std::fabs(near_sin(x) - std::sin(x)));
    std::mt19937_64 g(3);
    std::uniform_real_distribution<double> u(-1e5, 1e5);
    for (int i = 0; i < 1000000; ++i) {
        const double x = u(g);
        worst = std::max(worst, std::fabs(near_sin(x) - std::sin(x)));
    }
    EXPECT_LT(worst, 1e-13);
}

}  // namespace
