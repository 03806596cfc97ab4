// The outward enclosures: they hold the real values (computed in long double) at points of
// their arguments, their rounded bounds are moved away from the round-to-nearest ones, and an
// operation that may be undefined over its argument gives the empty interval.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "interval/functions.h"
#include "interval/outward.h"
#include "interval_test_util.h"

namespace {

using enclosure = std::function<interval(const interval&, const interval&)>;
using real_value = std::function<long double(long double, long double)>;

// One row of the enclosure table. The test runs f on the intervals a and b, then evaluates real at
// points taken from them; name only labels failure messages. Rows that leave out the last field
// get rounds = true.
struct op_case {
    std::string name;
    enclosure f;
    real_value real;
    // Both must be non-empty with finite bounds, even where b is unused, because the test samples
    // points from each of them.
    interval a, b;       // b unused by the functions of one argument
    bool rounds = true;  // the bounds of the result come from a rounded operation at the ends
};

// Gives a one-argument enclosure the two-argument shape the table needs by dropping the second
// interval.
enclosure unary(interval (*f)(const interval&)) {
    return [f](const interval& a, const interval&) { return f(a); };
}
// The same adaptation for the real function. A lambda without captures converts to the function
// pointer taken here.
real_value unary_real(long double (*f)(long double)) {
    return [f](long double a, long double) { return f(a); };
}
// x fills both operand slots, though both lambdas ignore the second. For n = 0 the power is
// exactly 1 at every point, so rounds is false and the strict comparison with the rounded ends is
// skipped.
op_case power_case(int n, interval x) {
    return {"pow " + std::to_string(n),
            [n](const interval& a, const interval&) { return outward::pow(a, n); },
            [n](long double a, long double) { return std::pow(a, n); },
            x,
            x,
            n != 0};
}

// Stands in for b in the one-argument rows. As the single point [0, 0] it can be sampled and has
// finite ends, whereas an empty interval would not do.
const interval dummy(0.0);

std::vector<op_case> cases() {
    // The long double parameters make std::sin and the others pick their long double overloads, so
    // the reference values are not rounded to double first.
    const auto sinl_ = unary_real([](long double v) { return std::sin(v); });
    const auto cosl_ = unary_real([](long double v) { return std::cos(v); });
    const auto expl_ = unary_real([](long double v) { return std::exp(v); });
    const auto logl_ = unary_real([](long double v) { return std::log(v); });
    const auto sqrtl_ = unary_real([](long double v) { return std::sqrt(v); });
    const auto tanl_ = unary_real([](long double v) { return std::tan(v); });
    const real_value add = [](long double a, long double b) { return a + b; };
    const real_value sub = [](long double a, long double b) { return a - b; };
    const real_value mul = [](long double a, long double b) { return a * b; };
    const real_value quo = [](long double a, long double b) { return a / b; };
    // The overflow and underflow rows rely on long double having a wider exponent range than
    // double: 1e-200 * 1e-200 is 1e-400, which becomes 0 as a double but stays positive in the
    // wider type.
    std::vector<op_case> v = {
        {"add", outward::add, add, {0.1, 0.2}, {0.3, 0.7}},
        {"add overflow", outward::add, add, {DBL_MAX, DBL_MAX}, {DBL_MAX, DBL_MAX}},
        {"sub", outward::sub, sub, {0.1, 0.2}, {-0.7, 0.3}},
        {"mul", outward::mul, mul, {0.1, 0.3}, {3.0, 7.0}},
        {"mul signs", outward::mul, mul, {-0.3, 0.1}, {-7.0, 3.0}},
        {"mul underflow", outward::mul, mul, {1e-200, 1e-200}, {1e-200, 1e-200}},
        {"div", outward::div, quo, {1.0, 2.0}, {3.0, 10.0}},
        {"div signs", outward::div, quo, {-1.0, 2.0}, {-10.0, -3.0}},
        {"min",
         outward::min,
         [](long double a, long double b) { return std::fmin(a, b); },
         {0.1, 3.0},
         {-1.0, 2.0},
         false},
        {"max",
         outward::max,
         [](long double a, long double b) { return std::fmax(a, b); },
         {0.1, 3.0},
         {-1.0, 2.0},
         false},
        {"neg",
         unary(outward::neg),
         unary_real([](long double a) { return -a; }),
         {-0.5, 2},
         dummy,
         false},
        {"abs",
         unary(outward::abs),
         unary_real([](long double a) { return std::fabs(a); }),
         {-0.5, 2},
         dummy,
         false},
        {"sqr",
         unary(outward::sqr),
         unary_real([](long double a) { return a * a; }),
         {0.1, 0.3},
         dummy},
        {"sqr across 0",
         unary(outward::sqr),
         unary_real([](long double a) { return a * a; }),
         {-0.3, 0.1},
         dummy},
        {"sqrt", unary(outward::sqrt), sqrtl_, {2.0, 3.0}, dummy},
        {"sqrt from 0", unary(outward::sqrt), sqrtl_, {0.0, 0.1}, dummy},
        {"exp", unary(outward::exp), expl_, {-1.5, 0.7}, dummy},
        {"exp overflow", unary(outward::exp), expl_, {709.0, 710.0}, dummy},
        {"log", unary(outward::log), logl_, {0.1, 3.0}, dummy},
        {"log tiny", unary(outward::log), logl_, {1e-300, 1e-299}, dummy},
        {"sin", unary(outward::sin), sinl_, {0.1, 0.3}, dummy},
        {"sin peak", unary(outward::sin), sinl_, {1.5, 1.7}, dummy},
        {"sin trough", unary(outward::sin), sinl_, {-1.6, -1.5}, dummy},
        {"sin far", unary(outward::sin), sinl_, {99.0, 100.0}, dummy},
        {"sin two peaks", unary(outward::sin), sinl_, {3.0, 6.5}, dummy},
        {"cos", unary(outward::cos), cosl_, {0.1, 0.3}, dummy},
        {"cos peak", unary(outward::cos), cosl_, {-0.2, 0.1}, dummy},
        {"cos trough", unary(outward::cos), cosl_, {3.0, 3.2}, dummy},
        {"cos far", unary(outward::cos), cosl_, {-20.0, -19.0}, dummy},
        {"tan", unary(outward::tan), tanl_, {-1.5, 1.5}, dummy},
        {"tan next branch", unary(outward::tan), tanl_, {1.6, 4.7}, dummy},
        power_case(0, {-2.0, 3.0}),
        power_case(3, {-1.1, 1.2}),
        power_case(4, {-3.0, -2.0}),
        power_case(6, {-0.5, 1.5}),
        power_case(1000, {1.0000001, 1.0000002}),
        power_case(-1, {-2.0, -0.5}),
        power_case(-3, {0.5, 2.0}),
        power_case(-2, {-4.0, -1.0}),
        power_case(-3, {1e-200, 2.0}),    // the power underflows: unbounded above
        power_case(-3, {-2.0, -1e-110}),  // unbounded below
    };
    return v;
}

// For a rounded operation: the double results at the ends (all four pairs of ends), which the
// enclosure must hold with room to spare.
void nearest_ends(const op_case& c, double& lo, double& hi) {
    // The bounds start reversed so that the first value computed replaces both.
    lo = kInf;
    hi = -kInf;
    // The ends need not give the extremes of the range. For "sqr across 0", -0.3 and 0.1 give 0.09
    // and 0.01, while the true minimum is 0; the caller skips a bound of 0 for such rows.
    for (const double a : {c.a.inf, c.a.sup})
        for (const double b : {c.b.inf, c.b.sup}) {
            // Rounding back to double matters: the caller then demands a bound strictly beyond the
            // nearest double, not merely beyond the more precise value.
            const double v = static_cast<double>(c.real(a, b));
            lo = std::fmin(lo, v);
            hi = std::fmax(hi, v);
        }
}

TEST(Outward, EnclosuresHoldTheRealValues) {
    // One generator with a fixed seed serves every row, so adding or moving a row changes the
    // points drawn for those after it.
    std::mt19937 g(11);
    for (const op_case& c : cases()) {
        const interval r = c.f(c.a, c.b);
        // An empty result has placeholder bounds that would make the comparisons below
        // meaningless. ASSERT leaves the whole test, so later rows are not checked after such a
        // failure.
        ASSERT_FALSE(r.empty) << c.name;
        std::uniform_real_distribution<double> ua(c.a.inf, c.a.sup), ub(c.b.inf, c.b.sup);
        for (int i = 0; i < 300; ++i) {
            // The four pairs of ends first.
            const double a = i < 4 ? (i % 2 == 0 ? c.a.inf : c.a.sup) : ua(g);
            // With the line above, i = 0 to 3 gives (inf, inf), (sup, inf), (inf, sup), (sup,
            // sup). Nothing is drawn from g for these four; the other 296 points are random.
            const double b = i < 4 ? (i < 2 ? c.b.inf : c.b.sup) : ub(g);
            const long double v = c.real(a, b);
            // Widening a double bound to long double is exact, so the comparison adds no rounding.
            // Equality is allowed because exact operations such as min may touch their bounds.
            EXPECT_LE(static_cast<long double>(r.inf), v) << c.name << " at " << a << ", " << b;
            EXPECT_GE(static_cast<long double>(r.sup), v) << c.name << " at " << a << ", " << b;
        }
        // Exact rows would fail the strict tests: negating [-0.5, 2] gives an end of exactly -2,
        // with nothing to move outward.
        if (!c.rounds) continue;
        // A bound that is not clamped to the range (+-1, 0) or unbounded lies beyond the rounded
        // value.
        double lo = 0, hi = 0;
        nearest_ends(c, lo, hi);
        // Nothing lies below -inf, which is the lower bound when -1e-110 to the power -3, about
        // -1e330, exceeds the double range.
        if (r.inf != -1 && r.inf != 0 && r.inf != 1 && r.inf != -kInf) {
            EXPECT_LT(r.inf, lo) << c.name;
        }
        // Only 1 and inf are exempt here. For "mul underflow" the rounded product is 0, so the
        // upper bound must be strictly positive.
        if (r.sup != 1 && r.sup != kInf) {
            EXPECT_GT(r.sup, hi) << c.name;
        }
    }
}

// Peaks inside the argument are the range's ends; huge or infinite arguments give [-1, 1].
TEST(Outward, SineAndCosineReachTheirPeaks) {
    // pi/2, about 1.5708, lies inside, so the bound must be exactly 1; one pushed a step further
    // out would fail.
    EXPECT_EQ(outward::sin(interval(1.5, 1.7)).sup, 1.0);
    EXPECT_EQ(outward::sin(interval(4.6, 4.8)).inf, -1.0);
    EXPECT_EQ(outward::cos(interval(-0.1, 0.1)).sup, 1.0);
    EXPECT_EQ(outward::cos(interval(3.1, 3.2)).inf, -1.0);
    // Both peaks (sin: pi/2 and 3 pi/2; cos: pi and 2 pi), wide, infinite, huge.
    EXPECT_TRUE(Same(outward::sin(interval(1.0, 4.8)), interval(-1.0, 1.0)));
    EXPECT_TRUE(Same(outward::cos(interval(3.0, 6.5)), interval(-1.0, 1.0)));
    // Over [0, 4] the sine really goes down only to about -0.757, so this expects the full [-1, 1]
    // rather than the tightest enclosure.
    for (const interval x : {interval(0.0, 4.0), interval(-kInf, 0.0), interval(1e300, 1e300)}) {
        EXPECT_TRUE(Same(outward::sin(x), interval(-1.0, 1.0))) << describe(x);
        EXPECT_TRUE(Same(outward::cos(x), interval(-1.0, 1.0))) << describe(x);
    }
}

// Undefined somewhere over the argument, or an empty argument: the empty interval.
TEST(Outward, DomainViolationsGiveTheEmptyInterval) {
    const interval e;
    // Every operation runs while the array is initialised, before the first check. The closed ends
    // matter: a divisor or logarithm argument that merely touches 0 counts as undefined. An empty
    // operand wins over other rules, so even the power 0 of an empty interval is empty.
    const struct {
        const char* name;
        interval r;
    } undefined[] = {
        {"log reaching 0", outward::log(interval(0.0, 1.0))},
        {"log below 0", outward::log(interval(-1.0, 2.0))},
        {"log of negatives", outward::log(interval(-2.0, -1.0))},
        {"sqrt below 0", outward::sqrt(interval(-1e-300, 4.0))},
        {"divisor holding 0", outward::div(interval(1.0, 2.0), interval(-1.0, 1.0))},
        {"divisor from 0", outward::div(interval(1.0, 2.0), interval(0.0, 1.0))},
        {"divisor 0", outward::div(interval(0.0), interval(0.0))},
        {"negative power over 0", outward::pow(interval(-1.0, 1.0), -2)},
        {"negative power from 0", outward::pow(interval(0.0, 2.0), -1)},
        {"tan over pi/2", outward::tan(interval(1.5, 1.6))},
        {"tan at the double nearest pi/2", outward::tan(interval(HALF_PI))},
        {"tan over -pi/2", outward::tan(interval(-1.6, -1.5))},
        {"tan, infinite", outward::tan(interval(-kInf, 0.0))},
        {"tan, wide", outward::tan(interval(0.0, 4.0))},
        {"empty sum", outward::add(e, interval(1.0))},
        {"empty product", outward::mul(interval(1.0), e)},
        {"empty min", outward::min(e, interval(1.0))},
        {"empty sine", outward::sin(e)},
        {"empty power", outward::pow(e, 0)},
    };
    // EXPECT lets the loop go on, so one run reports each row that fails.
    for (const auto& u : undefined) EXPECT_TRUE(u.r.empty) << u.name << ": " << describe(u.r);
}

// Unbounded operands: a product 0 * inf is the whole line, a quotient stays an enclosure.
TEST(Outward, UnboundedOperands) {
    // In floating point 0 * inf is NaN, which cannot serve as a bound.
    EXPECT_TRUE(Same(outward::mul(interval(0.0), interval(1.0, kInf)), interval(-kInf, kInf)));
    // 1 / x over [1, inf] runs from 1 down towards 0. The checks are inequalities because outward
    // rounding may widen both ends.
    const interval q = outward::div(interval(1.0), interval(1.0, kInf));
    EXPECT_LE(q.inf, 0.0);
    EXPECT_GE(q.sup, 1.0);
    // The result reaches one double below 0.1 and one above, so it is two steps wide around the
    // nearest value.
    EXPECT_TRUE(
        Same(outward::around(0.1), interval(std::nextafter(0.1, 0.0), std::nextafter(0.1, 1.0))));
}

}  // namespace
