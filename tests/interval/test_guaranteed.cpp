// The guaranteed steps of the typed models' contractor, held to real arithmetic: random boxes,
// random points of them, the value at the point in long double (about 11 more bits than a
// double, so a value that lies inside an interval of doubles by a few long double ulps lies
// inside it in real arithmetic). Forward: the enclosure holds the value. Backward: with an
// output interval that holds the value, the point stays, exactly, and every argument comes out
// inside its input.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "interval/functions.h"
#include "interval/guaranteed.h"
#include "support/random_cases.h"

namespace {

using ld = long double;
constexpr double inf = std::numeric_limits<double>::infinity();

bool holds(const interval& x, ld v) {
    return !x.empty && x.inf <= v && v <= x.sup;
}

bool within(const interval& inner, const interval& outer) {
    return inner.empty || (!outer.empty && outer.inf <= inner.inf && inner.sup <= outer.sup);
}

// Holds v with a margin of a few long double ulps on each side (so in real arithmetic too).
bool holds_surely(const interval& x, ld v) {
    const ld m = 16 * std::numeric_limits<ld>::epsilon() * (1 + std::fabs(v));
    return !x.empty && x.inf <= v - m && v + m <= x.sup;
}

// An interval of doubles around v: sometimes the two doubles next to it, sometimes wider,
// sometimes reaching to an infinity.
interval around(ld v, test_support::random_cases& g) {
    const double d = static_cast<double>(v);
    double lo = std::nextafter(std::nextafter(d, -inf), -inf);
    double hi = std::nextafter(std::nextafter(d, inf), inf);
    const int kind = g.pick(0, 9);
    if (kind >= 5) {
        const double h = std::pow(10.0, g.uniform(-14, 1)) * (1 + std::fabs(d));
        lo -= h * g.uniform(0, 1);
        hi += h * g.uniform(0, 1);
    }
    if (kind == 9) (g.pick(0, 1) ? lo : hi) = g.pick(0, 1) ? -inf : inf;
    if (lo > hi) std::swap(lo, hi);
    return interval(lo, hi);
}

// A box of one coordinate: centre in [c_lo, c_hi], width from 1e-12 to 30, a single point now
// and then.
interval random_box(test_support::random_cases& g, double c_lo, double c_hi) {
    const double c = g.uniform(c_lo, c_hi);
    if (g.pick(0, 9) == 0) return interval(c);
    const double w = std::pow(10.0, g.uniform(-12, 1.5));
    return interval(c - w * g.uniform(0, 1), c + w * g.uniform(0, 1));
}

double point_of(const interval& x, test_support::random_cases& g) {
    const int k = g.pick(0, 9);
    if (k == 0) return x.inf;
    if (k == 1) return x.sup;
    return std::fmin(x.sup, x.inf + (x.sup - x.inf) * g.uniform(0, 1));
}

struct unary_case {
    std::string name;
    std::function<interval(const interval&)> forward;
    std::function<void(const interval&, interval&)> backward;
    std::function<ld(ld)> f;  // not a number outside the domain
    double c_lo, c_hi;        // where box centres are drawn
};

std::vector<unary_case> unary_cases() {
    const ld nan = std::numeric_limits<ld>::quiet_NaN();
    std::vector<unary_case> cases = {
        {"neg", guaranteed::neg, guaranteed::neg_backward, [](ld v) { return -v; }, -20, 20},
        {"sqr", guaranteed::sqr, guaranteed::sqr_backward, [](ld v) { return v * v; }, -20, 20},
        {"sqrt", guaranteed::sqrt, guaranteed::sqrt_backward,
         [nan](ld v) { return v < 0 ? nan : std::sqrt(v); }, -1, 40},
        {"exp", guaranteed::exp, guaranteed::exp_backward, [](ld v) { return std::exp(v); }, -30,
         30},
        {"log", guaranteed::log, guaranteed::log_backward,
         [nan](ld v) { return v <= 0 ? nan : std::log(v); }, -1, 40},
        {"sin", guaranteed::sin, guaranteed::sin_backward, [](ld v) { return std::sin(v); }, -60,
         60},
        {"cos", guaranteed::cos, guaranteed::cos_backward, [](ld v) { return std::cos(v); }, -60,
         60},
        {"tan", guaranteed::tan, guaranteed::tan_backward, [](ld v) { return std::tan(v); }, -10,
         10},
        {"abs", guaranteed::abs, guaranteed::abs_backward, [](ld v) { return std::fabs(v); }, -20,
         20},
    };
    for (const int n : {-5, -2, -1, 0, 1, 3, 4, 7}) {
        cases.push_back({"pow " + std::to_string(n),
                         [n](const interval& x) { return guaranteed::pow(x, n); },
                         [n](const interval& r, interval& x) { guaranteed::pow_backward(r, x, n); },
                         [n, nan](ld v) {
                             if (n < 0 && v == 0) return nan;
                             return n == 0 ? 1.0L : std::pow(v, static_cast<ld>(n));
                         },
                         -4, 4});
    }
    return cases;
}

TEST(GuaranteedSteps, UnaryStepsKeepEveryRealSolution) {
    test_support::random_cases g(21);
    for (const unary_case& c : unary_cases()) {
        int checked = 0;
        for (int k = 0; k < 20000; ++k) {
            const interval x = random_box(g, c.c_lo, c.c_hi);
            const double v = point_of(x, g);
            const ld fv = c.f(v);
            if (!std::isfinite(fv) || std::fabs(fv) > 1e300) continue;
            const interval fx = c.forward(x);
            ASSERT_TRUE(holds(fx, fv)) << c.name << " of " << x << " misses f(" << v << ")";
            const interval r = around(fv, g);
            if (!holds_surely(r, fv)) continue;
            interval narrowed = x;
            c.backward(r, narrowed);
            ASSERT_TRUE(holds(narrowed, v))
                << c.name << ": " << x << " with r = " << r << " lost " << v << " -> " << narrowed;
            // Any output interval: the result stays inside the argument.
            const ld other = c.f(point_of(x, g)) + g.uniform(-1, 1);
            interval any = x;
            if (other == other) c.backward(around(other, g), any);
            ASSERT_TRUE(within(any, x)) << c.name << " grew " << x << " -> " << any;
            ++checked;
        }
        EXPECT_GT(checked, 5000) << c.name;
    }
}

struct binary_case {
    std::string name;
    std::function<interval(const interval&, const interval&)> forward;
    std::function<void(const interval&, interval&, interval&)> backward;
    std::function<ld(ld, ld)> f;
    double a_lo, a_hi, b_lo, b_hi;
};

std::vector<binary_case> binary_cases() {
    const ld nan = std::numeric_limits<ld>::quiet_NaN();
    return {
        {"add", guaranteed::add, guaranteed::add_backward, [](ld a, ld b) { return a + b; }, -20,
         20, -20, 20},
        {"sub", guaranteed::sub, guaranteed::sub_backward, [](ld a, ld b) { return a - b; }, -20,
         20, -20, 20},
        {"mul", guaranteed::mul, guaranteed::mul_backward, [](ld a, ld b) { return a * b; }, -20,
         20, -3, 3},
        {"scale", guaranteed::mul,
         [](const interval& r, interval& a, interval& b) { guaranteed::scale_backward(r, a, b); },
         [](ld a, ld b) { return a * b; }, -20, 20, -3, 3},
        {"div", guaranteed::div, guaranteed::div_backward,
         [nan](ld a, ld b) { return b == 0 ? nan : a / b; }, -20, 20, -3, 3},
        {"min", guaranteed::min, guaranteed::min_backward, [](ld a, ld b) { return a < b ? a : b; },
         -5, 5, -5, 5},
        {"max", guaranteed::max, guaranteed::max_backward, [](ld a, ld b) { return a > b ? a : b; },
         -5, 5, -5, 5},
        {"rpow", guaranteed::rpow, guaranteed::rpow_backward,
         [nan](ld a, ld b) { return a > 0 ? std::pow(a, b) : nan; }, -1, 10, -4, 4},
    };
}

TEST(GuaranteedSteps, BinaryStepsKeepEveryRealSolution) {
    test_support::random_cases g(22);
    for (const binary_case& c : binary_cases()) {
        int checked = 0;
        for (int k = 0; k < 20000; ++k) {
            const interval a = random_box(g, c.a_lo, c.a_hi);
            const interval b = random_box(g, c.b_lo, c.b_hi);
            const double u = point_of(a, g), v = point_of(b, g);
            const ld fv = c.f(u, v);
            if (!std::isfinite(fv) || std::fabs(fv) > 1e300) continue;
            ASSERT_TRUE(holds(c.forward(a, b), fv))
                << c.name << " of " << a << b << " misses f(" << u << ", " << v << ")";
            const interval r = around(fv, g);
            if (!holds_surely(r, fv)) continue;
            interval na = a, nb = b;
            c.backward(r, na, nb);
            ASSERT_TRUE(holds(na, u) && (c.name == "scale" || holds(nb, v)))
                << c.name << ": " << a << b << " with r = " << r << " lost (" << u << ", " << v
                << ") -> " << na << nb;
            const ld other = c.f(point_of(a, g), point_of(b, g)) + g.uniform(-1, 1);
            interval aa = a, ab = b;
            if (other == other) c.backward(around(other, g), aa, ab);
            ASSERT_TRUE(within(aa, a) && within(ab, b)) << c.name << " grew " << a << b;
            ++checked;
        }
        EXPECT_GT(checked, 5000) << c.name;
    }
}

// Steps undefined over the whole argument give the empty set; defined over a part, the
// enclosure of that part.
TEST(GuaranteedSteps, DomainsOfTheSteps) {
    const interval E;
    struct domain_case {
        const char* name;
        interval got, want;
    };
    const domain_case cases[] = {
        {"1 / [0, 0]", guaranteed::div(interval(1), interval(0)), E},
        {"0 / [0, 0]", guaranteed::div(interval(0), interval(0)), E},
        {"0 / [0, 1]", guaranteed::div(interval(0), interval(0, 1)), interval(0)},
        {"[0, 0]^-1", guaranteed::pow(interval(0), -1), E},
        {"log [-2, 0]", guaranteed::log(interval(-2, 0)), E},
        {"sqrt [-2, -1]", guaranteed::sqrt(interval(-2, -1)), E},
        {"[-2, 0]^[1, 2]", guaranteed::rpow(interval(-2, 0), interval(1, 2)), E},
        {"sqrt [-1, 4]", guaranteed::sqrt(interval(-1, 4)), interval(0, 2)},
        {"1 - 1 (points)", guaranteed::sub(interval(1), interval(1)), interval(0)},
        {"0.5 * 4 (points)", guaranteed::scale(0.5, interval(4)), interval(2)},
    };
    for (const domain_case& c : cases) {
        EXPECT_EQ(c.got.empty, c.want.empty) << c.name;
        if (c.want.empty || c.got.empty) continue;
        // Equal up to the outward rounding of the bounds.
        EXPECT_LE(c.got.inf, c.want.inf) << c.name;
        EXPECT_GE(c.got.sup, c.want.sup) << c.name;
        EXPECT_NEAR(c.got.inf, c.want.inf, 1e-15) << c.name;
        EXPECT_NEAR(c.got.sup, c.want.sup, 1e-15) << c.name;
    }
    // 1 / [0, 1] is [1, inf]; 1 / [-1, 1] the whole line.
    const interval half = guaranteed::div(interval(1), interval(0, 1));
    EXPECT_TRUE(half.inf <= 1 && half.inf > 0.99 && half.sup == inf) << half;
    EXPECT_EQ(guaranteed::div(interval(1), interval(-1, 1)).inf, -inf);
    // A backward product with a factor that holds 0: the two half-lines, not their hull.
    interval a(0.5, 3), b(-0.5, 1);
    guaranteed::mul_backward(interval(1, 2), a, b);
    EXPECT_TRUE(a.inf >= 0.99 && a.inf <= 1 && a.sup == 3) << a;
}

// A sine step cuts close to the crossings, not just soundly: the verified cut loses at most a
// relative 1e-12 against the exact crossing.
TEST(GuaranteedSteps, SineCutsAreTight) {
    interval x(0, 3);
    guaranteed::sin_backward(interval(0.5, 0.6), x);
    EXPECT_NEAR(x.inf, std::asin(0.5), 1e-12);
    EXPECT_NEAR(x.sup, PI - std::asin(0.5), 1e-12);
    interval y(2, 4);
    guaranteed::cos_backward(interval(-0.2, 0.1), y);
    EXPECT_TRUE(y.empty) << y;
    interval z(10, 12);
    guaranteed::sin_backward(interval(2, 3), z);
    EXPECT_TRUE(z.empty);
}

// The close sine and cosine against the library's, on points of every scale up to 1e5, next to
// multiples of pi / 2 (where the reduction cancels most) and at small and huge magnitudes: far
// inside the error they promise (the backward steps rely on that bound to skip library calls).
TEST(GuaranteedSteps, CloseTrigStaysWithinItsBound) {
    test_support::random_cases g(41);
    double worst = 0;
    const auto check = [&](double x) {
        for (unsigned quarter = 0; quarter < 2; ++quarter) {
            double v = 7;
            ASSERT_TRUE(guaranteed::close_trig(x, quarter, v)) << x;
            const double want = quarter == 0 ? std::sin(x) : std::cos(x);
            worst = std::fmax(worst, std::fabs(v - want));
            ASSERT_LE(std::fabs(v - want), guaranteed::close_trig_error / 4)
                << x << " quarter " << quarter;
        }
    };
    for (int i = 0; i < 200000; ++i) {
        const double x = (g.pick(0, 1) ? -1 : 1) * std::pow(10.0, g.uniform(-20, 5));
        check(x);
        const double n = std::round(x / HALF_PI);
        const double near = n * HALF_PI;
        check(std::nextafter(near, inf));
        check(near + std::pow(10.0, g.uniform(-15, -3)) * (g.pick(0, 1) ? -1 : 1));
    }
    for (const double x : {0.0, -0.0, 1e5, -1e5, 0x1p-1074, HALF_PI, PI, 99999.99999}) check(x);
    EXPECT_LT(worst, 1e-15);
    double v = 7;
    for (const double x :
         {1e5 * (1 + 1e-15), -2e5, inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(guaranteed::close_trig(x, 0, v)) << x;
        EXPECT_FALSE(guaranteed::close_trig(x, 1, v)) << x;
    }
    EXPECT_EQ(v, 7);
}

// The forward sine or cosine that keeps the library's values at x's ends, and the backward step
// that takes them, against the steps without them: true when both give the same bits.
bool kept_form_same(bool cosine, const interval& r, const interval& x, const interval& want) {
    const auto same = [](const interval& a, const interval& b) {
        return a.empty == b.empty &&
               (a.empty ||
                (std::bit_cast<std::uint64_t>(a.inf) == std::bit_cast<std::uint64_t>(b.inf) &&
                 std::bit_cast<std::uint64_t>(a.sup) == std::bit_cast<std::uint64_t>(b.sup)));
    };
    guaranteed::wave_ends ends;
    const interval f = cosine ? guaranteed::cos_keeping(x, ends) : guaranteed::sin_keeping(x, ends);
    if (!same(f, cosine ? guaranteed::cos(x) : guaranteed::sin(x))) return false;
    interval kept = x;
    if (cosine) {
        guaranteed::cos_backward_kept(r, kept, ends);
    } else {
        guaranteed::sin_backward_kept(r, kept, ends);
    }
    return same(kept, want);
}

// The backward sine and cosine give the bits of the same steps whose every cut is verified by the
// library's sine (and whose period counts are divided out), also where the close sine cannot
// decide: cuts next to a peak of the sine (slope near 0), output intervals reaching 1 or -1,
// single points, narrow and wide arguments, arguments beyond the close sine's range and
// infinite ends.
TEST(GuaranteedSteps, BackwardSineGivesTheLibraryVerifiedBits) {
    test_support::random_cases g(43);
    const auto same = [](const interval& a, const interval& b) {
        return a.empty == b.empty &&
               (a.empty ||
                (std::bit_cast<std::uint64_t>(a.inf) == std::bit_cast<std::uint64_t>(b.inf) &&
                 std::bit_cast<std::uint64_t>(a.sup) == std::bit_cast<std::uint64_t>(b.sup)));
    };
    int cut = 0;
    for (int i = 0; i < 400000; ++i) {
        const int kind = g.pick(0, 5);
        const double scale = kind == 5 ? 2e5 : std::pow(10.0, g.uniform(-3, 3));
        const double c = g.uniform(-scale, scale);
        const double w = kind == 4 ? 0 : std::pow(10.0, g.uniform(-12, 1));
        interval x(c - w * g.uniform(0, 1), c + w * g.uniform(0, 1));
        if (g.pick(0, 40) == 0)
            x = interval(g.pick(0, 1) ? -inf : x.inf, g.pick(0, 1) ? inf : x.sup);
        // Output intervals: about the sine near an end of x (the cut falls next to it), near a
        // peak, or anywhere in [-1.2, 1.2].
        interval r;
        const double at = std::sin(g.pick(0, 1) ? x.inf : x.sup);
        const double d = std::pow(10.0, g.uniform(-15, 0));
        switch (kind) {
            case 0:
                r = interval(at + d * g.uniform(0, 1), at + d * g.uniform(1, 2));
                break;
            case 1:
                r = interval(at - d * g.uniform(1, 2), at - d * g.uniform(0, 1));
                break;
            case 2: {
                const double top = 1 - d * d * g.uniform(0, 1);
                r = g.pick(0, 1) ? interval(top, 1) : interval(-1, -top);
                break;
            }
            default: {
                const double a = g.uniform(-1.2, 1.2), b = g.uniform(-1.2, 1.2);
                r = g.pick(0, 5) == 0 ? interval(a) : interval(std::fmin(a, b), std::fmax(a, b));
            }
        }
        interval fast = x, plain = x;
        guaranteed::sin_backward(r, fast);
        guaranteed::sin_backward_by_library(r, plain);
        ASSERT_TRUE(same(fast, plain)) << "sin " << r << " " << x << ": " << fast << " " << plain;
        ASSERT_TRUE(kept_form_same(false, r, x, plain)) << "sin " << r << " " << x;
        cut += !same(fast, x);
        fast = x;
        plain = x;
        guaranteed::cos_backward(r, fast);
        guaranteed::cos_backward_by_library(r, plain);
        ASSERT_TRUE(same(fast, plain)) << "cos " << r << " " << x << ": " << fast << " " << plain;
        ASSERT_TRUE(kept_form_same(true, r, x, plain)) << "cos " << r << " " << x;
    }
    EXPECT_GT(cut, 100000);
}

// Ends of x whose sine lies a few ulps outside the output interval, at crossings many periods
// out: the rounded period counts may then step past the crossing at the end, and the steps
// still give the library-verified bits.
TEST(GuaranteedSteps, BackwardSineNextToACrossingAtTheEnd) {
    test_support::random_cases g(53);
    const auto same = [](const interval& a, const interval& b) {
        return a.empty == b.empty &&
               (a.empty ||
                (std::bit_cast<std::uint64_t>(a.inf) == std::bit_cast<std::uint64_t>(b.inf) &&
                 std::bit_cast<std::uint64_t>(a.sup) == std::bit_cast<std::uint64_t>(b.sup)));
    };
    for (int i = 0; i < 200000; ++i) {
        const double level = g.uniform(-0.99, 0.99);
        const double a = g.pick(0, 1) ? std::asin(level) : PI - std::asin(level);
        double v = a + TWO_PI * g.pick(-20000, 20000);
        for (int k = g.pick(-4, 4); k != 0; k += k > 0 ? -1 : 1) v = std::nextafter(v, k * inf);
        const double width = std::pow(10.0, g.uniform(-5, 0));
        const double s = std::sin(v);
        // The output just above or just below the sine at v, its near end at level.
        const bool above = g.pick(0, 1);
        double near = s;
        for (int k = g.pick(1, 4); k > 0; --k) near = std::nextafter(near, above ? inf : -inf);
        const interval r = above ? interval(near, std::fmin(near + width, 1.0))
                                 : interval(std::fmax(near - width, -1.0), near);
        const double reach = g.uniform(0.5, 8);
        for (const interval x : {interval(v, v + reach), interval(v - reach, v)}) {
            interval fast = x, plain = x;
            guaranteed::sin_backward(r, fast);
            guaranteed::sin_backward_by_library(r, plain);
            ASSERT_TRUE(same(fast, plain))
                << "sin " << r << " " << x << ": " << fast << " " << plain;
            ASSERT_TRUE(kept_form_same(false, r, x, plain)) << "sin " << r << " " << x;
        }
    }
}

// Ends whose sines lie outside the output interval on opposite sides, each a few ulps or about
// 1e-8 (on either side of the margin the one-level crossings need) beyond its level, many
// periods out: the steps give the library-verified bits.
TEST(GuaranteedSteps, BackwardSineWithEndsOnOppositeSides) {
    test_support::random_cases g(59);
    const auto same = [](const interval& a, const interval& b) {
        return a.empty == b.empty &&
               (a.empty ||
                (std::bit_cast<std::uint64_t>(a.inf) == std::bit_cast<std::uint64_t>(b.inf) &&
                 std::bit_cast<std::uint64_t>(a.sup) == std::bit_cast<std::uint64_t>(b.sup)));
    };
    // v moved by a few ulps, or v plus or minus about 1e-8.
    const auto beside = [&](double v, double toward) {
        if (g.pick(0, 1) == 0) return v + (toward > v ? 1 : -1) * 1e-8 * g.uniform(0.5, 2);
        for (int k = g.pick(1, 4); k > 0; --k) v = std::nextafter(v, toward);
        return v;
    };
    int tried = 0;
    for (int i = 0; i < 200000; ++i) {
        const bool cosine = g.pick(0, 1);
        const double level = g.uniform(-0.99, 0.99);
        const double a = g.pick(0, 1) ? std::asin(level) : PI - std::asin(level);
        const double v = a + TWO_PI * g.pick(-20000, 20000) - (cosine ? HALF_PI : 0);
        const double u = v + (g.pick(0, 1) ? 1 : -1) * g.uniform(0.5, 8);
        const auto f = [&](double z) { return cosine ? std::cos(z) : std::sin(z); };
        const double low = std::fmin(f(v), f(u)), high = std::fmax(f(v), f(u));
        const interval r(beside(low, inf), beside(high, -inf));
        if (!(r.inf < r.sup)) continue;
        ++tried;
        const interval x(std::fmin(u, v), std::fmax(u, v));
        interval fast = x, plain = x;
        if (cosine) {
            guaranteed::cos_backward(r, fast);
            guaranteed::cos_backward_by_library(r, plain);
        } else {
            guaranteed::sin_backward(r, fast);
            guaranteed::sin_backward_by_library(r, plain);
        }
        ASSERT_TRUE(same(fast, plain))
            << (cosine ? "cos " : "sin ") << r << " " << x << ": " << fast << " " << plain;
        ASSERT_TRUE(kept_form_same(cosine, r, x, plain)) << r << " " << x;
    }
    EXPECT_GT(tried, 150000);
}

// The rounding steps the verification's ranges rest on never decrease with their operand.
TEST(GuaranteedSteps, OutwardRoundingsAreMonotone) {
    test_support::random_cases g(47);
    for (int i = 0; i < 100000; ++i) {
        const double v = (g.pick(0, 1) ? -1 : 1) * std::pow(10.0, g.uniform(-320, 1));
        const double next = std::nextafter(v, inf);
        EXPECT_LE(guaranteed::down2(v), guaranteed::down2(next)) << v;
        EXPECT_LE(guaranteed::up2(v), guaranteed::up2(next)) << v;
    }
}

}  // namespace
