// The contractors of the arithmetic operations and of cos, tan, log, sqrt, sqr, integer powers,
// abs, min and max: a table of cases each, then soundness on random cases from fixed seeds
// (no value of an argument for which the constraint holds is ever removed).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "interval/contractors.h"
#include "interval/functions.h"
#include "interval_test_util.h"
#include "support/random_cases.h"
#include "support/soundness.h"

namespace {

// The relative unit for Close: 8 * kEps is about 1.8e-15, so an expected bound of 4 may be missed
// by about 7e-15.
constexpr double kEps = std::numeric_limits<double>::epsilon();

// Within a few ulps of the expected bounds (the inverses widen by their rounding).
::testing::AssertionResult Close(const interval& got, const interval& want) {
    // Two empty sets match whatever bounds they carry. This must come before the bounds are read,
    // since those of an empty interval say nothing about a set.
    if (got.empty && want.empty) return ::testing::AssertionSuccess();
    if (got.empty != want.empty) return Same(got, want);
    auto near = [](double a, double b) {
        // The equality comes first for infinite bounds: inf - inf is not a number and would fail
        // the second test. The tolerance is relative, with 1e-300 only as a floor, so an expected
        // bound of exactly 0 leaves practically no slack. Rows whose true result is a rounding
        // residue, such as cos(PI / 2), therefore state the computed value instead of 0.
        return a == b ||
               std::fabs(a - b) <= 8 * kEps * std::fmax(std::fabs(a), std::fabs(b)) + 1e-300;
    };
    if (near(got.inf, want.inf) && near(got.sup, want.sup)) return ::testing::AssertionSuccess();
    return Same(got, want);
}

// One row for the constraint y = f(x). The result comes before the argument, as in the parameters
// of the steps. want_y is needed because a backward step may also cut y down to the range of f.
struct UnaryCase {
    const char* name;
    std::function<void(interval&, interval&, int)> step;
    interval y, x;
    interval want_y, want_x;
};

TEST(BackwardSteps, UnaryTable) {
    using std::placeholders::_1;
    using std::placeholders::_2;
    using std::placeholders::_3;
    // Fixes the exponent so that contract_pow fits the three-parameter step of the table. The
    // inner lambda must capture n by value, because it is called long after pow_n has returned.
    auto pow_n = [](int n) {
        return [n](interval& y, interval& x, int dir) { contract_pow(y, x, n, dir); };
    };
    const double e = std::exp(1.0);
    // The lower end 0.5 is first lowered by 1e-5, so the expected cut lies about 1.2e-5 outside pi
    // / 3. Writing pi / 3 here would fail, as Close allows only a few ulps.
    const double c05 = std::acos(0.5 - 1e-5);  // the cosine step widens its target as the sine's
    // An even function has two branches, and x gets the hull of those parts that meet it. For sqr
    // with y = [4, 9] the solutions are [-3, -2] and [2, 3]: x = [-10, 10] meets both and becomes
    // [-3, 3], x = [-1, 10] meets only the right one and becomes [2, 3], and x = [-1, 1] meets
    // neither and becomes empty. For tan with y = [-1, 1], x = [1, 2] is emptied too, since tan(1)
    // is about 1.56 and tan(2) about -2.19.
    const std::vector<UnaryCase> cases = {
        {"neg", contract_neg, {1, 2}, {-5, 5}, {1, 2}, {-2, -1}},
        {"neg", contract_neg, E, {-5, 5}, E, E},
        {"log", contract_log, {0, 1}, {-5, 5}, {0, 1}, {1, e}},
        {"log", contract_log, {-kInf, 0}, {-5, 5}, {-kInf, 0}, {0, 1}},
        {"log", contract_log, {0, 1}, {-5, 0.5}, {0, 1}, E},
        {"sqrt", contract_sqrt, {2, 3}, {0, 100}, {2, 3}, {4, 9}},
        {"sqrt", contract_sqrt, {-3, 2}, {-10, 100}, {0, 2}, {0, 4}},
        {"sqrt", contract_sqrt, {-3, -2}, {0, 100}, E, E},
        {"sqr", contract_sqr, {4, 9}, {-10, 10}, {4, 9}, {-3, 3}},
        {"sqr", contract_sqr, {4, 9}, {-1, 10}, {4, 9}, {2, 3}},
        {"sqr", contract_sqr, {4, 9}, {-2.5, 2.5}, {4, 9}, {-2.5, 2.5}},
        {"sqr", contract_sqr, {4, 9}, {-1, 1}, {4, 9}, E},
        {"sqr", contract_sqr, {-4, -1}, {-1, 1}, E, E},
        {"abs", contract_abs, {1, 2}, {-5, 5}, {1, 2}, {-2, 2}},
        {"abs", contract_abs, {1, 2}, {-5, 1.5}, {1, 2}, {-2, 1.5}},
        {"abs", contract_abs, {-2, 0.5}, {-5, 5}, {0, 0.5}, {-0.5, 0.5}},
        {"abs", contract_abs, {1, 2}, {-0.5, 0.5}, {1, 2}, E},
        {"cos", contract_cos, {0.5, 1}, {-3, 3}, {0.5, 1}, {-c05, c05}},
        {"cos", contract_cos, {-1, 1}, {-3, 3}, {-1, 1}, {-3, 3}},
        {"cos", contract_cos, {2, 3}, {-3, 3}, E, E},
        {"cos", contract_cos, {0.9, 1}, {2, 4}, {0.9, 1}, E},
        {"tan", contract_tan, {0, 1}, {-1, 1}, {0, 1}, {0, PI / 4}},
        {"tan", contract_tan, {0, 1}, {2, 4}, {0, 1}, {PI, std::atan(1.0) + PI}},
        // Across a pole: the part of each branch where tan lies in y.
        {"tan", contract_tan, {-1, 1}, {1, 3}, {-1, 1}, {std::atan(-1.0) + PI, 3}},
        {"tan", contract_tan, {2, 3}, {-1, 1.2}, {2, 3}, {std::atan(2.0), 1.2}},
        {"tan", contract_tan, {2, 3}, {-1, 1}, {2, 3}, E},
        {"tan", contract_tan, {-1, 1}, {1, 2}, {-1, 1}, E},
        {"tan", contract_tan, {-kInf, kInf}, {-7, 9}, {-kInf, kInf}, {-7, 9}},
        // Powers: odd, even, zero, negative (even and odd).
        {"x^3", pow_n(3), {-8, 27}, {-10, 10}, {-8, 27}, {-2, 3}},
        {"x^4", pow_n(4), {16, 81}, {-10, 10}, {16, 81}, {-3, 3}},
        {"x^4", pow_n(4), {16, 81}, {0, 10}, {16, 81}, {2, 3}},
        {"x^4", pow_n(4), {-5, -1}, {0, 10}, E, E},
        {"x^0", pow_n(0), {0, 2}, {-3, 3}, {0, 2}, {-3, 3}},
        {"x^0", pow_n(0), {2, 3}, {-3, 3}, {2, 3}, E},
        {"x^1", pow_n(1), {2, 3}, {-3, 2.5}, {2, 3}, {2, 2.5}},
        {"x^-1", pow_n(-1), {0.25, 0.5}, {-10, 10}, {0.25, 0.5}, {2, 4}},
        {"x^-1", pow_n(-1), {-1, 1}, {-0.5, 0.5}, {-1, 1}, {-0.5, 0.5}},
        {"x^-1", pow_n(-1), {0, 0}, {-10, 10}, {0, 0}, E},
        {"x^-2", pow_n(-2), {0.25, 1}, {-10, 10}, {0.25, 1}, {-2, 2}},
        {"x^-2", pow_n(-2), {0.25, 1}, {-10, 0.5}, {0.25, 1}, {-2, -1}},
        {"x^-2", pow_n(-2), {-1, -0.5}, {-10, 10}, {-1, -0.5}, E},
        {"x^-3", pow_n(-3), {0.125, 1}, {-10, 10}, {0.125, 1}, {1, 2}},
        {"x^-4", pow_n(-4), {1.0 / 16, 1}, {-10, 10}, {1.0 / 16, 1}, {-2, 2}},
    };
    for (const UnaryCase& c : cases) {
        // The step narrows its operands in place, so it works on copies and the failure message
        // can still print the inputs.
        interval y = c.y, x = c.x;
        c.step(y, x, -1);
        EXPECT_TRUE(Close(x, c.want_x))
            << c.name << " y=" << describe(c.y) << " x=" << describe(c.x);
        // Not simply c.y: sqrt with y = [-3, 2] must leave y = [0, 2], for example, and a y of
        // only negative values must come out empty for sqrt and sqr.
        EXPECT_TRUE(Close(y, c.want_y))
            << c.name << " y=" << describe(c.y) << " x=" << describe(c.x);
    }
}

// One row for z = x op y. There is no expected z, because the backward step of these operations
// has to leave it alone.
struct BinaryCase {
    const char* name;
    std::function<void(interval&, interval&, interval&, int)> step;
    interval z, x, y;
    interval want_x, want_y;
};

TEST(BackwardSteps, BinaryTable) {
    // Each operand is cut by the inverse operation. For sub with z = [0, 1] and x = [2, 3], y = x
    // - z gives [2 - 1, 3 - 0] = [1, 3]. For min with z = [1, 2], an operand y = [3, 4] can never
    // be the smaller one, so x itself must lie in z. If both could be the minimum, only their
    // lower ends rise to 1 and the upper ends stay at 5.
    const std::vector<BinaryCase> cases = {
        {"add", contract_add, {0, 1}, {-5, 5}, {2, 3}, {-3, -1}, {2, 3}},
        {"add", contract_add, {0, 1}, {-5, 5}, {-kInf, 3}, {-3, 5}, {-5, 3}},
        {"add", contract_add, {10, 11}, {0, 1}, {0, 1}, E, E},
        {"add", contract_add, E, {0, 1}, {0, 1}, E, E},
        {"sub", contract_sub, {0, 1}, {-5, 5}, {2, 3}, {2, 4}, {2, 3}},
        {"sub", contract_sub, {0, 1}, {2, 3}, {-5, 5}, {2, 3}, {1, 3}},
        {"sub", contract_sub, {10, 11}, {0, 1}, {0, 1}, E, E},
        {"div", contract_div, {1, 2}, {-10, 10}, {2, 3}, {2, 6}, {2, 3}},
        {"div", contract_div, {1, 2}, {2, 3}, {-10, 10}, {2, 3}, {1, 3}},
        // z or y holding zero: quotients by them give the whole line.
        {"div", contract_div, {-1, 2}, {2, 3}, {-10, 10}, {2, 3}, {-10, 10}},
        {"div", contract_div, {1, 2}, {2, 3}, {-1, 1}, {2, 2}, {1, 1}},
        {"div", contract_div, {1, 2}, {-3, -2}, {0.5, 1}, E, E},
        {"min", contract_min, {1, 2}, {0, 5}, {3, 4}, {1, 2}, {3, 4}},
        {"min", contract_min, {1, 2}, {0, 5}, {0, 5}, {1, 5}, {1, 5}},
        {"min", contract_min, {1, 2}, {3, 5}, {4, 5}, E, E},
        {"min", contract_min, {1, 2}, {-1, 0.5}, {0, 5}, E, E},
        {"max", contract_max, {1, 2}, {0, 5}, {-3, 0}, {1, 2}, {-3, 0}},
        {"max", contract_max, {1, 2}, {0, 5}, {0, 5}, {0, 2}, {0, 2}},
        {"max", contract_max, {1, 2}, {-3, 0}, {-5, 0.5}, E, E},
    };
    for (const BinaryCase& c : cases) {
        interval z = c.z, x = c.x, y = c.y;
        c.step(z, x, y, -1);
        const std::string what = std::string(c.name) + " z=" + describe(c.z) +
                                 " x=" + describe(c.x) + " y=" + describe(c.y);
        EXPECT_TRUE(Close(x, c.want_x)) << what;
        EXPECT_TRUE(Close(y, c.want_y)) << what;
        // Compared by Same, without the rounding tolerance of Close: z must come back exactly as
        // it went in, also when x and y have been emptied.
        EXPECT_TRUE(Same(z, c.z)) << what;
    }
}

// The interval images that the forward steps intersect with.
TEST(BackwardSteps, ForwardImages) {
    struct Case {
        const char* name;
        interval got, want;
    };
    // Extremes inside the argument count as well as its ends. [3, 4] holds pi, so the cosine
    // reaches -1 and only the upper bound comes from an end, cos(4). sqr(-3, 2) starts at 0, where
    // a product of two independent factors would reach down to -6. For x^-2 on [-1, 4] the
    // smallest value is 1/16, at the end farthest from zero.
    const std::vector<Case> cases = {
        {"x - y", interval(1, 2) - interval(0, 3), {-2, 2}},
        {"-x", -interval(1, 2), {-2, -1}},
        {"cos", cos(interval(0, PI / 2)), {std::cos(PI / 2), 1}},
        {"cos over pi", cos(interval(3, 4)), {-1, std::cos(4.0)}},
        {"cos over 2 pi", cos(interval(6, 7)), {std::cos(7.0), 1}},
        {"cos wide", cos(interval(0, 7)), {-1, 1}},
        {"cos point", cos(interval(2.0)), interval(std::cos(2.0))},
        {"tan", tan(interval(-1, 1)), {std::tan(-1.0), std::tan(1.0)}},
        {"tan over a pole", tan(interval(1, 2)), {-kInf, kInf}},
        {"tan wide", tan(interval(0, 3.2)), {-kInf, kInf}},
        {"sqrt", sqrt(interval(-1, 4)), {0, 2}},
        {"sqrt below zero", sqrt(interval(-2, -1)), E},
        {"sqr", sqr(interval(-3, 2)), {0, 9}},
        {"sqr negative", sqr(interval(-3, -2)), {4, 9}},
        {"x^3", pow(interval(-2, 3), 3), {-8, 27}},
        {"x^4", pow(interval(-2, 1), 4), {0, 16}},
        {"x^0", pow(interval(-2, 1), 0), interval(1.0)},
        {"x^-1", pow(interval(2, 4), -1), {0.25, 0.5}},
        {"x^-1 at zero", pow(interval(0, 4), -1), {0.25, kInf}},
        {"x^-1 across zero", pow(interval(-1, 4), -1), {-kInf, kInf}},
        {"x^-2 across zero", pow(interval(-1, 4), -2), {1.0 / 16, kInf}},
        {"x^-3 of zero", pow(interval(0.0), -3), {-kInf, kInf}},
        {"min", min(interval(0, 5), interval(1, 2)), {0, 2}},
        {"max", max(interval(0, 5), interval(1, 2)), {1, 5}},
    };
    for (const Case& c : cases) EXPECT_TRUE(Close(c.got, c.want)) << c.name;
}

// Random intervals and points over several scales.
struct generator : test_support::random_cases {
    using random_cases::random_cases;
    // Draws from 0 to n - 1. The base class's name is needed in the call, because this overload
    // hides the two-argument one.
    int pick(int n) { return random_cases::pick(0, n - 1); }
    double value() {
        switch (pick(5)) {
            case 0:
                return uniform(-1, 1);
            case 1:
                return uniform(-10, 10);
            case 2:
                return uniform(-1e6, 1e6);
            case 3:
                // The exponent runs from -50 to 49, so magnitudes range from far below 1e-15 up to
                // about 5.6e14.
                return std::ldexp(uniform(-1, 1), pick(100) - 50);
            default:
                // Whole numbers from -8 to 8 make exact zeros and coinciding bounds likely, which
                // the continuous draws hardly ever produce.
                return std::round(uniform(-8, 8));
        }
    }
    // Holds v, but seldom at its centre, since each side has its own draw. The reach scales with 1
    // + |v| and goes from below 1e-9 to at most 512 times that.
    interval around(double v) {
        const double r = std::ldexp(uniform(0, 1), pick(40) - 30) * (1 + std::fabs(v));
        return interval(v - r * uniform(0, 1), v + r * uniform(0, 1));
    }
    interval any() {
        const double a = value();
        return pick(3) == 0 ? around(a) : interval(a, value());
    }
    // For finite bounds only. Rounding in the sum can carry the point just past an end, hence the
    // clamp.
    double inside(const interval& x) {
        const double v = x.inf + uniform(0, 1) * (x.sup - x.inf);
        return v < x.inf ? x.inf : (v > x.sup ? x.sup : v);
    }
};

// Absolute near zero and relative for large values: 1e-12 at v = 0, about 1e-6 at v = 1e6.
double allowance(double v) {
    return 1e-12 * (1 + std::fabs(v));
}

bool kept(const interval& x, double v) {
    return test_support::holds(x, v, allowance(v));
}

bool well_inside(const interval& x, double v) {
    return test_support::well_inside(x, v, allowance(v));
}

// The same function twice: step on intervals, f on single points as the reference.
struct unary_relation {
    const char* name;
    std::function<void(interval&, interval&, int)> step;
    std::function<double(double)> f;
};

// The solution is drawn first: a point v of x0, then an interval y0 that holds f(v). Both v and
// f(v) must then survive each step, so no exact image or inverse has to be known.
TEST(BackwardSteps, UnaryStepsKeepTheSolutions) {
    auto pow_n = [](int n) {
        return unary_relation{
            "pow", [n](interval& y, interval& x, int dir) { contract_pow(y, x, n, dir); },
            [n](double v) { return n >= 0 ? std::pow(v, n) : 1.0 / std::pow(v, -n); }};
    };
    std::vector<unary_relation> relations = {
        {"neg", contract_neg, [](double v) { return -v; }},
        {"cos", contract_cos, [](double v) { return std::cos(v); }},
        {"tan", contract_tan, [](double v) { return std::tan(v); }},
        {"log", contract_log, [](double v) { return std::log(v); }},
        {"sqrt", contract_sqrt, [](double v) { return std::sqrt(v); }},
        {"sqr", contract_sqr, [](double v) { return v * v; }},
        {"abs", contract_abs, [](double v) { return std::fabs(v); }},
    };
    for (int n : {-4, -3, -2, -1, 0, 1, 3, 4, 5}) relations.push_back(pow_n(n));
    // One generator serves all relations in turn, so adding a relation or an extra draw changes
    // every later sample.
    generator g(41);
    for (const unary_relation& r : relations) {
        int checked = 0;
        for (int k = 0; k < 20000; ++k) {
            const interval x0 = g.any();
            const double v = g.inside(x0);
            const double fv = r.f(v);
            // Drops points outside the domain: log(-2) is not a number and log(0) is infinite.
            if (!std::isfinite(fv) || std::fabs(fv) > 1e200) continue;
            // One time in four y0 has nothing to do with f(v), which gives shapes that around
            // never makes. It is used only if it happens to hold the value.
            const interval y0 = g.pick(4) == 0 ? g.any() : g.around(fv);
            // The values of cos and tan carry the error of their argument's reduction.
            if (!well_inside(y0, fv)) continue;
            interval y = y0, x = x0;
            r.step(y, x, 1);
            ASSERT_TRUE(kept(y, fv)) << r.name << " forward " << describe(x0) << " " << v;
            // Back to the full y0, so that the backward step is tested on its own and not on the
            // image just computed. x is not reset, so the next check also covers what the forward
            // step did to it.
            y = y0;
            r.step(y, x, -1);
            ASSERT_TRUE(kept(x, v)) << r.name << " backward y=" << describe(y0)
                                    << " x=" << describe(x0) << " v=" << v << " -> " << describe(x);
            ASSERT_TRUE(kept(y, fv)) << r.name << " backward narrowed y";
            ++checked;
        }
        // Guards against an empty success: if the filters above rejected nearly all of the 20000
        // draws, the assertions would pass without testing anything.
        EXPECT_GT(checked, 2000) << r.name;
    }
}

struct binary_relation {
    const char* name;
    std::function<void(interval&, interval&, interval&, int)> step;
    std::function<double(double, double)> f;
};

TEST(BackwardSteps, BinaryStepsKeepTheSolutions) {
    const std::vector<binary_relation> relations = {
        {"add", contract_add, [](double a, double b) { return a + b; }},
        {"sub", contract_sub, [](double a, double b) { return a - b; }},
        {"div", contract_div, [](double a, double b) { return a / b; }},
        {"min", contract_min, [](double a, double b) { return a < b ? a : b; }},
        {"max", contract_max, [](double a, double b) { return a > b ? a : b; }},
    };
    generator g(43);
    for (const binary_relation& r : relations) {
        int checked = 0;
        for (int k = 0; k < 20000; ++k) {
            const interval x0 = g.any(), y0 = g.any();
            const double u = g.inside(x0), v = g.inside(y0);
            const double w = r.f(u, v);
            // Also removes division by zero, whose quotient is infinite or not a number.
            if (!std::isfinite(w) || std::fabs(w) > 1e200) continue;
            const interval z0 = g.pick(4) == 0 ? g.any() : g.around(w);
            if (!well_inside(z0, w)) continue;
            interval z = z0, x = x0, y = y0;
            r.step(z, x, y, 1);
            ASSERT_TRUE(kept(z, w)) << r.name << " forward";
            // Only z is restored. x and y go on from the forward step, which must not have lost u
            // or v either.
            z = z0;
            r.step(z, x, y, -1);
            // The pair has to survive as a whole: losing either u or v loses the solution (u, v).
            ASSERT_TRUE(kept(x, u) && kept(y, v))
                << r.name << " backward z=" << describe(z0) << " x=" << describe(x0)
                << " y=" << describe(y0) << " (" << u << ", " << v << ") -> " << describe(x) << " "
                << describe(y);
            ++checked;
        }
        EXPECT_GT(checked, 2000) << r.name;
    }
}

// Other directions change nothing, as for the other contractors.
TEST(BackwardSteps, OtherDirectionsChangeNothing) {
    // One set of intervals goes through all calls and is checked once at the end, so a failure
    // does not tell which contractor caused it. The bounds leave room for cuts: a forward cosine,
    // for one, would bring z down to [-1, 1].
    interval z(-3, 3), x(-5, 5), y(1, 2);
    // 2 and -2 show that a direction is not judged by its sign: only exactly 1 and -1 may act.
    for (int dir : {0, 2, -2}) {
        contract_add(z, x, y, dir);
        contract_sub(z, x, y, dir);
        contract_div(z, x, y, dir);
        contract_min(z, x, y, dir);
        contract_max(z, x, y, dir);
        contract_neg(z, x, dir);
        contract_cos(z, x, dir);
        contract_tan(z, x, dir);
        contract_log(z, x, dir);
        contract_sqrt(z, x, dir);
        contract_sqr(z, x, dir);
        contract_abs(z, x, dir);
        contract_pow(z, x, 3, dir);
    }
    EXPECT_TRUE(Same(z, {-3, 3}));
    EXPECT_TRUE(Same(x, {-5, 5}));
    EXPECT_TRUE(Same(y, {1, 2}));
}

}  // namespace
