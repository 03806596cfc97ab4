#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "interval/contractors.h"
#include "interval/functions.h"
#include "interval_test_util.h"

namespace {

TEST(Contractors, OtherDirectionsChangeNothing) {
    for (int dir : {0, 2, -2, 100}) {
        interval y(-3, 3), x(-5, 5), b(1, 2), z(0, 1);
        double t = 2;
        contract_exp(y, x, dir);
        contract_sin(y, x, dir);
        contract_scale(z, t, x, dir);
        contract_mul(y, x, b, dir);
        EXPECT_TRUE(Same(y, {-3, 3}));
        EXPECT_TRUE(Same(x, {-5, 5}));
        EXPECT_TRUE(Same(b, {1, 2}));
        EXPECT_TRUE(Same(z, {0, 1}));
        EXPECT_EQ(t, 2);
    }
}

TEST(Contractors, Exp) {
    const double e = std::exp(1.0);
    interval y(-1000, 1000), x(0, 1);
    contract_exp(y, x, 1);
    EXPECT_TRUE(Same(y, {1, e}));
    EXPECT_TRUE(Same(x, {0, 1}));

    struct Case {
        interval y, want_x;
    };
    const std::vector<Case> backward = {
        {{1, e}, {std::log(1.0), std::log(e)}},
        {{0, 1}, {-5, 0}},
        {{-2, -1}, E},
        {{1e-7, 1}, {-5, 0}},  // within 1e-6 of zero: no lower cut
    };
    for (const auto& c : backward) {
        interval yy = c.y, xx(-5, 5);
        contract_exp(yy, xx, -1);
        EXPECT_TRUE(Same(xx, c.want_x)) << describe(c.y);
        EXPECT_TRUE(Same(yy, c.y));
    }
}

TEST(Contractors, Scale) {
    interval z(2, 4), x(0, 10);
    double t = 2;
    contract_scale(z, t, x, -1);
    EXPECT_TRUE(Same(x, {1, 2}));

    double zero = 0;
    x = interval(0, 10);
    contract_scale(z, zero, x, -1);
    EXPECT_TRUE(Same(x, {0, 10}));

    interval z2(0, 1), x2(-5, 5);
    double minus = -1;
    contract_scale(z2, minus, x2, 1);
    EXPECT_TRUE(Same(z2, {0, 1}));
    interval z3(-10, 10), x3(1, 2);
    contract_scale(z3, t, x3, 1);
    EXPECT_TRUE(Same(z3, {2, 4}));
}

TEST(Contractors, SinForward) {
    interval y(-1000, 1000), x(1, 2);
    contract_sin(y, x, 1);
    EXPECT_TRUE(Same(y, {std::sin(1.0), 1}));
}

struct SinCase {
    interval y, x;
    interval want_y, want_x;
};

TEST(Contractors, SinBackwardTable) {
    const double lo05 = std::asin(0.5 - 1e-5);
    const std::vector<SinCase> cases = {
        {{2, 3}, {0, 3}, E, E},
        {{-1, 1}, {0, 3}, {-1, 1}, {0, 3}},
        {{-2, 2}, {-7, 9}, {-1, 1}, {-7, 9}},
        {{0.5, 1}, {0, 3}, {0.5, 1}, {lo05, PI - lo05}},
        {{0.9, 1}, {3.5, 4}, {0.9, 1}, E},
        {{0.5, 1}, E, {0.5, 1}, E},
        {{0.5, 3}, E, {0.5, 1}, E},  // y is still clipped
        // One period further on: the first crossing comes from the family pi - a + 2k pi.
        {{0.5, 1}, {TWO_PI, TWO_PI + 3}, {0.5, 1}, {1 * TWO_PI + lo05, (PI - lo05) + 1 * TWO_PI}},
    };
    for (const auto& c : cases) {
        interval y = c.y, x = c.x;
        contract_sin(y, x, -1);
        EXPECT_TRUE(Same(y, c.want_y)) << describe(c.y) << " " << describe(c.x);
        EXPECT_TRUE(Same(x, c.want_x)) << describe(c.y) << " " << describe(c.x);
    }
}

// Bounds for which no count of periods can be formed stay as they are; no undefined behaviour
// (this runs under UBSan too).
TEST(Contractors, SinBackwardWithInfiniteOrHugeBounds) {
    const double lo05 = std::asin(0.5 - 1e-5);
    struct Case {
        interval x, want;
    };
    const std::vector<Case> cases = {
        {{-kInf, kInf}, {-kInf, kInf}},     {{-kInf, 3}, {-kInf, PI - lo05}},
        {{0, kInf}, {lo05, kInf}},          {{-1e15, 1e15}, {-1e15, 1e15}},
        {{-1e300, 3}, {-1e300, PI - lo05}},
    };
    for (const auto& c : cases) {
        interval y(0.5, 1), x = c.x;
        contract_sin(y, x, -1);
        EXPECT_TRUE(Same(x, c.want)) << describe(c.x);
    }
}

// Points of x whose sine lies in y are never removed.
TEST(Contractors, SinBackwardKeepsSolutions) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> pos(-50, 50), len(0, 10), u(0, 1);
    for (int n = 0; n < 3000; ++n) {
        const double a = pos(gen);
        const interval x0(a, a + len(gen));
        const double b = u(gen) * 2 - 1;
        const interval y0(b, b + u(gen) * 0.5);
        interval y = y0, x = x0;
        contract_sin(y, x, -1);
        for (int m = 0; m < 20; ++m) {
            const double v = x0.inf + u(gen) * (x0.sup - x0.inf);
            const double s = std::sin(v);
            if (s < y0.inf || s > y0.sup) continue;
            ASSERT_FALSE(x.empty) << describe(x0) << " " << describe(y0) << " v=" << v;
            EXPECT_LE(x.inf, v);
            EXPECT_GE(x.sup, v);
        }
    }
}

TEST(Contractors, MulForward) {
    interval y(-100, 100), a(-1, 2), b(-3, 4);
    contract_mul(y, a, b, 1);
    EXPECT_TRUE(Same(y, {-6, 8}));
}

struct MulCase {
    interval y, a, b;
    interval want_a, want_b;
};

TEST(Contractors, MulBackwardTable) {
    const std::vector<MulCase> cases = {
        {{2, 3}, {-10, 10}, {1, 2}, {1, 3}, {1, 2}},
        {{2, 3}, {1, 2}, {-5, -1}, E, E},
        {{-1, 1}, {-10, 10}, {2, 4}, {-0.5, 0.5}, {2, 4}},
        {{-3, -2}, {1, 2}, {-10, 10}, {1, 2}, {-3, -1}},
        {{2, 3}, {-2, -1}, {-10, 10}, {-2, -1}, {-3, -1}},
        {{4, 4}, {-10, 10}, {-10, 10}, {-10, 10}, {-10, 10}},
        {{200, 300}, {-10, 10}, {-10, 10}, E, E},  // |a b| <= 100 here
        // Empty operands empty both factors; y is never changed.
        {E, {1, 2}, {1, 2}, E, E},
        {{1, 2}, E, {1, 2}, E, E},
        {{1, 2}, {1, 2}, E, E, E},
        {{-1, 1}, E, {1, 2}, E, E},
    };
    for (const auto& c : cases) {
        interval y = c.y, a = c.a, b = c.b;
        contract_mul(y, a, b, -1);
        EXPECT_TRUE(Same(a, c.want_a))
            << describe(c.y) << " " << describe(c.a) << " " << describe(c.b);
        EXPECT_TRUE(Same(b, c.want_b))
            << describe(c.y) << " " << describe(c.a) << " " << describe(c.b);
        EXPECT_TRUE(Same(y, c.y));
    }
}

// A pair of factor parts with an empty part is impossible: a > 0 has no negative part, so b
// keeps no negative part either, and the quotient y / b of the last step can then cut a. Read
// with the placeholder bounds -999 of the empty part, b would still reach below zero and a
// would stay [1.5, 3.5].
TEST(Contractors, MulBackwardPairWithEmptyPart) {
    interval y(2.25, 2.25), a(1.5, 3.5), b(-2.5, 1.5);
    contract_mul(y, a, b, -1);
    const double b_lo = 2.25 / 3.5;
    EXPECT_TRUE(Same(b, {b_lo, 1.5}));
    EXPECT_TRUE(Same(a, {1.5, 2.25 / b_lo}));
    EXPECT_LT(a.sup, 3.5);

    interval y2(-2.25, -2.25), a2(6.5, 7), b2(-9.5, 6);
    contract_mul(y2, a2, b2, -1);
    const double b2_hi = -2.25 / 7;
    EXPECT_TRUE(Same(a2, {6.5, -2.25 / b2_hi}));
    EXPECT_TRUE(Same(b2, {-2.25 / 6.5, b2_hi}));
}

// With integer bounds and integer points, every solution (va, vb) of va * vb in y survives.
TEST(Contractors, MulBackwardKeepsSolutions) {
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> d(-8, 8);
    for (int n = 0; n < 20000; ++n) {
        const interval a0(d(gen), d(gen)), b0(d(gen), d(gen)), y0(d(gen) * 3, d(gen) * 3);
        interval y = y0, a = a0, b = b0;
        contract_mul(y, a, b, -1);
        for (int va = static_cast<int>(a0.inf); va <= a0.sup; ++va)
            for (int vb = static_cast<int>(b0.inf); vb <= b0.sup; ++vb) {
                const double p = static_cast<double>(va) * vb;
                if (p < y0.inf || p > y0.sup) continue;
                ASSERT_TRUE(belongs(va, a) && belongs(vb, b))
                    << describe(y0) << " " << describe(a0) << " " << describe(b0) << " -> "
                    << describe(a) << " " << describe(b) << " lost " << va << "," << vb;
            }
    }
}

}  // namespace
