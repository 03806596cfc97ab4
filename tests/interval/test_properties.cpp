// Inclusion and soundness properties on many random cases from fixed seeds.
//
// Bounds are rounded to nearest with no outward rounding, so a result may miss a point's exact
// image by the rounding of its own bounds. Allowances used below:
// - interval arithmetic: none; the rounded point result always lies inside, since rounding to
//   nearest is monotone and the bounds are the rounded end-point results;
// - exp, log and the contractors' quotients: 4 ulps of the value (plus 1e-15 absolute for the
//   logarithm of values near 1, whose rounding is absolute);
// - sine: 1e-12 plus 1e-15 times the angle, the error of moving an angle into the first period
//   (the double 2 pi and the product k 2 pi are each rounded).
// A point counts as satisfying the constraint when its rounded image lies inside the target
// by at least the allowance: an image that rounds onto a bound may not be a true solution.
// An argument no wider than its allowance may come out empty: its image can round onto a single
// value outside it (exp of [4e-30, 7e-27] is [1, 1], whose logarithm [0, 0] misses it). The
// estimation never narrows intervals that far (its boxes stay wider than 1e-5).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "interval/contractors.h"
#include "interval/functions.h"
#include "interval_test_util.h"
#include "support/soundness.h"

namespace {

using test_support::holds;
using test_support::kept;
using test_support::ulps;
using test_support::well_inside;

double sine_allowance(double angle) {
    return 1e-12 + std::fabs(angle) * 1e-15;
}

// Random intervals and points over several scales, with bounds of both signs and on zero.
struct generator {
    std::mt19937_64 gen;
    explicit generator(unsigned seed) : gen(seed) {}

    double uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(gen);
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); }

    double value() {
        switch (pick(6)) {
            case 0:
                return 0.0;
            case 1:
                return uniform(-1, 1);
            case 2:
                return uniform(-10, 10);
            case 3:
                return uniform(-1e6, 1e6);
            case 4:
                return std::ldexp(uniform(-1, 1), pick(200) - 100);
            default:
                return std::round(uniform(-8, 8));  // ties and zero bounds
        }
    }
    interval any() { return interval(value(), value()); }
    double point_in(const interval& x) {
        switch (pick(4)) {
            case 0:
                return x.inf;
            case 1:
                return x.sup;
            default: {
                const double u = x.inf + (x.sup - x.inf) * uniform(0, 1);
                return u < x.inf ? x.inf : (u > x.sup ? x.sup : u);
            }
        }
    }
    // An interval around v: often tight, sometimes wide, sometimes off to one side.
    interval around(double v) {
        const double scale = std::ldexp(1.0, pick(40) - 30) * (1 + std::fabs(v));
        return interval(v - scale * uniform(0, 1), v + scale * uniform(0, 1));
    }
};

TEST(IntervalProperties, ArithmeticHoldsTheRoundedPointResults) {
    generator g(101);
    for (int n = 0; n < 200000; ++n) {
        const interval a = g.any(), b = g.any();
        const double t = g.value();
        const double u = g.point_in(a), v = g.point_in(b);
        ASSERT_TRUE(holds(a + b, u + v)) << describe(a) << describe(b) << " u=" << u << " v=" << v;
        ASSERT_TRUE(holds(a * b, u * v)) << describe(a) << describe(b) << " u=" << u << " v=" << v;
        ASSERT_TRUE(holds(t * a, t * u)) << t << describe(a) << " u=" << u;
        if (b.inf <= 0 && 0 <= b.sup) {
            ASSERT_TRUE(Same(a / b, {-kInf, kInf})) << describe(a) << describe(b);
        } else {
            ASSERT_TRUE(holds(a / b, u / v))
                << describe(a) << describe(b) << " u=" << u << " v=" << v;
        }
        const interval meet = intersect(a, b);
        if (u == v) {
            ASSERT_TRUE(holds(meet, u)) << describe(a) << describe(b);
        }
        ASSERT_TRUE(holds(hull(a, b), u) && holds(hull(a, b), v));
    }
}

TEST(IntervalProperties, FunctionsHoldThePointImages) {
    generator g(202);
    for (int n = 0; n < 200000; ++n) {
        interval x = g.any();
        if (n % 3 == 0) x = interval(g.uniform(-700, 700), g.uniform(-700, 700));  // exp's range
        const double u = g.point_in(x);
        ASSERT_TRUE(holds(abs(x), std::fabs(u))) << describe(x) << " u=" << u;
        const double e = std::exp(u);
        if (std::isfinite(e)) {
            ASSERT_TRUE(holds(exp(x), e, ulps(e, 4))) << describe(x) << " u=" << u;
        }
        if (u > 0) {
            const double l = std::log(u);
            ASSERT_TRUE(holds(log(x), l, ulps(l, 4) + 1e-15)) << describe(x) << " u=" << u;
        }
        const double s = std::sin(u);
        const interval sx = sin(x);
        ASSERT_TRUE(holds(sx, s, sine_allowance(u))) << describe(x) << " u=" << u;
        ASSERT_TRUE(sx.inf >= -1 && sx.sup <= 1) << describe(sx);
    }
}

// One contractor call on copies of the arguments; the names say which argument is which.
struct soundness_case {
    const char* name;
    std::function<bool(generator&)> run;  // false when the drawn point was not a solution
};

TEST(ContractorProperties, PointsSatisfyingTheConstraintAreNeverRemoved) {
    const std::vector<soundness_case> cases = {
        {"exp",
         [](generator& g) -> bool {
             const interval x0 =
                 g.pick(2) ? g.any() : interval(g.uniform(-50, 50), g.uniform(-50, 50));
             const double u = g.point_in(x0), e = std::exp(u);
             const interval y0 = g.pick(4) ? g.around(e) : g.any();
             if (!std::isnormal(e) || !well_inside(y0, e, ulps(e, 4))) return false;
             interval y = y0, x = x0;
             contract_exp(y, x, 1);
             EXPECT_TRUE(holds(y, e, ulps(e, 4))) << describe(x0) << describe(y0) << " u=" << u;
             contract_exp(y, x, -1);
             EXPECT_TRUE(kept(x, x0, u, ulps(u, 4) + 1e-15))
                 << describe(x0) << describe(y0) << " u=" << u;
             return true;
         }},
        {"sin",
         [](generator& g) -> bool {
             const double a = g.pick(2) ? g.uniform(-20, 20) : g.value();
             const interval x0(a, a + std::ldexp(g.uniform(0, 1), g.pick(10) - 6));
             const double u = g.point_in(x0), s = std::sin(u);
             const interval y0 =
                 g.pick(4) ? g.around(s) : interval(g.uniform(-1.2, 1.2), g.uniform(-1.2, 1.2));
             if (!well_inside(y0, s, sine_allowance(u))) return false;
             interval y = y0, x = x0;
             contract_sin(y, x, 1);
             EXPECT_TRUE(holds(y, s, sine_allowance(u)))
                 << describe(x0) << describe(y0) << " u=" << u;
             y = y0;
             contract_sin(y, x, -1);
             EXPECT_TRUE(kept(x, x0, u, sine_allowance(u)))
                 << describe(x0) << describe(y0) << " u=" << u;
             return true;
         }},
        {"scale",
         [](generator& g) -> bool {
             const interval x0 = g.any();
             double t = g.value();
             const double u = g.point_in(x0), w = t * u;
             if (!(std::isnormal(w) || t == 0 || u == 0)) return false;
             const interval z0 = g.pick(4) ? g.around(w) : g.any();
             if (!well_inside(z0, w, ulps(w, 4))) return false;
             interval z = z0, x = x0;
             contract_scale(z, t, x, 1);
             EXPECT_TRUE(holds(z, w)) << t << describe(x0) << describe(z0) << " u=" << u;
             contract_scale(z, t, x, -1);
             EXPECT_TRUE(kept(x, x0, u, ulps(u, 4)))
                 << t << describe(x0) << describe(z0) << " u=" << u;
             return true;
         }},
        {"mul",
         [](generator& g) -> bool {
             const interval a0 = g.any(), b0 = g.any();
             const double u = g.point_in(a0), v = g.point_in(b0), w = u * v;
             if (!(std::isnormal(w) || u == 0 || v == 0)) return false;
             if (!(u == 0 || std::isnormal(u)) || !(v == 0 || std::isnormal(v))) return false;
             const interval y0 = g.pick(4) ? g.around(w) : g.any();
             if (!well_inside(y0, w, ulps(w, 4))) return false;
             interval y = y0, a = a0, b = b0;
             contract_mul(y, a, b, 1);
             EXPECT_TRUE(holds(y, w)) << describe(a0) << describe(b0) << describe(y0);
             contract_mul(y, a, b, -1);
             EXPECT_TRUE(kept(a, a0, u, ulps(u, 4)) && kept(b, b0, v, ulps(v, 4)))
                 << describe(a0) << describe(b0) << describe(y0) << " u=" << u << " v=" << v
                 << " -> " << describe(a) << describe(b);
             return true;
         }},
    };
    for (const auto& c : cases) {
        generator g(303);
        int solutions = 0;
        for (int n = 0; n < 100000 && !::testing::Test::HasFailure(); ++n) {
            const bool solved = c.run(g);
            if (::testing::Test::HasFailure()) ADD_FAILURE() << c.name << " case " << n;
            solutions += solved;
        }
        EXPECT_GT(solutions, 20000) << c.name << ": too few points were solutions";
    }
}

// A contractor only narrows: every argument comes out empty or inside what went in.
TEST(ContractorProperties, ArgumentsOnlyNarrow) {
    generator g(404);
    auto inside = [](const interval& after, const interval& before) {
        return after.empty || (after.inf >= before.inf && after.sup <= before.sup);
    };
    for (int n = 0; n < 100000; ++n) {
        const interval y0 = g.any(), x0 = g.any(), b0 = g.any();
        double t = g.value();
        for (int dir : {1, -1}) {
            interval y = y0, x = x0, b = b0;
            contract_exp(y, x, dir);
            ASSERT_TRUE(inside(y, y0) && inside(x, x0)) << "exp " << dir;
            y = y0, x = x0;
            contract_sin(y, x, dir);
            ASSERT_TRUE(inside(y, y0) && inside(x, x0)) << "sin " << dir;
            y = y0, x = x0;
            contract_scale(y, t, x, dir);
            ASSERT_TRUE(inside(y, y0) && inside(x, x0)) << "scale " << dir;
            y = y0, x = x0;
            contract_mul(y, x, b, dir);
            ASSERT_TRUE(inside(y, y0) && inside(x, x0) && inside(b, b0)) << "mul " << dir;
        }
    }
}

}  // namespace
