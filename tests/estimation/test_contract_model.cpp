#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "estimation/Main.h"
#include "estimation/contract_model.h"
#include "estimation/engine.h"
#include "estimation/kernel.h"
#include "fixtures.h"
#include "interval/contractors.h"
#include "support/parameter_boxes.h"
#include "support/reference_model.h"

using fixtures::make_box;
using fixtures::make_experiment;
using fixtures::measurement;

namespace {

using test_support::random_box;

// Where the result is empty the estimators look at nothing but its emptiness.
void expect_same_result(const box& fast, const box& plain) {
    ASSERT_EQ(fast.is_empty(), plain.is_empty()) << fast << plain;
    if (!plain.is_empty()) {
        ASSERT_TRUE(fixtures::same_bits(fast, plain)) << fast << plain;
    }
}

void expect_within(const box& result, const box& argument) {
    for (int i = 1; i <= 2; ++i) {
        if (result[i].empty) continue;
        EXPECT_GE(result[i].inf, argument[i].inf);
        EXPECT_LE(result[i].sup, argument[i].sup);
    }
}

}  // namespace

// The engine's kernel (from the experiment, prepared once, and shared out over measurements)
// gives the literal form's boxes, on whole generated data sets at many sliders and on their
// first few measurements at many q, both models; each box is contracted up to four times in a
// row, as the paver does. The result never grows.
TEST(ContractModel, KernelGivesTheLiteralBoxesAndNeverGrows) {
    struct data_set {
        int q_slider, a_slider, b_slider;
        int n, q;  // the first n measurements with q outliers allowed; n < 0: the whole set
    };
    const data_set sets[] = {
        {95, 20, 20, -1, 0},    {100, 20, 20, -1, 0}, {70, 30, 40, -1, 0},    {0, 90, 5, -1, 0},
        {99, 5, 90, -1, 0},     {85, 50, 50, -1, 0},  {70, 20, 20, 0, 0},     {30, 60, 20, 1, 0},
        {30, 60, 20, 1, 1},     {50, 10, 40, 2, 1},   {80, 0, 0, 3, 0},       {10, 100, 0, 9, 4},
        {60, 40, 60, 40, 0},    {90, 20, 20, 40, 33}, {75, 35, 15, 120, 100}, {20, 80, 10, 120, 7},
        {65, 0, 100, 120, 120},
    };
    std::mt19937 g(2024);
    estimation::workers pool(3);
    model_workspace w, shared;
    int nonempty = 0, total = 0;
    for (const data_set& s : sets) {
        for (double model : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message()
                         << "sliders " << s.q_slider << " " << s.a_slider << " " << s.b_slider
                         << ", n " << s.n << " q " << s.q << ", model " << model);
            Experiment e = fixtures::generated(s.q_slider, s.a_slider, s.b_slider, model);
            if (s.n >= 0) {
                e.T.resize(s.n);
                e.Y.resize(s.n);
                e.m = s.n;
                e.q = s.q;
            }
            const model_constants c = prepare_model(e);
            for (int j = 0; j < 40; ++j) {
                box plain = random_box(g);
                for (int pass = 0; pass < 4 && !plain.is_empty(); ++pass) {
                    const box argument = plain;
                    box fast = plain, prepared = plain, split = plain;
                    reference::contract_model(e, plain);
                    contract_model(e, fast);
                    contract_model(c, w, prepared);
                    estimation::contract_split(c, pool, shared, split);
                    expect_same_result(fast, plain);
                    expect_same_result(prepared, plain);
                    expect_same_result(split, plain);
                    expect_within(plain, argument);
                    ++total;
                    nonempty += !plain.is_empty();
                }
            }
        }
    }
    // The cases exercise both outcomes.
    EXPECT_GT(nonempty, total / 10);
    EXPECT_LT(nonempty, total - total / 10);
}

// q = 0 needs every measurement; one outlier then empties the box, q = 1 tolerates it.
// q = m keeps the hull of the non-empty copies: the neutral measurement alone keeps the box,
// and with only outliers the box comes out empty.
TEST(ContractModel, ThresholdFromQ) {
    const measurement outlier{interval(0.4999, 0.5001), interval(50, 51)};
    std::vector<measurement> clean = fixtures::clean_model_a(20);
    std::vector<measurement> with_outlier = clean;
    with_outlier.push_back(outlier);
    const box start = make_box(1, 3, 1.5, 2.5);
    struct Case {
        const char* what;
        std::vector<measurement> data;
        int q;
        bool empty;
        bool unchanged;
    };
    const Case cases[] = {
        {"q = 0, one outlier", with_outlier, 0, true, false},
        {"q = 1, one outlier", with_outlier, 1, false, false},
        {"q = 0, clean", clean, 0, false, false},
        {"q = m, neutral and outliers", {fixtures::neutral(), outlier, outlier}, 3, false, true},
        {"q = m, outliers only", {outlier, outlier, outlier}, 3, true, false},
        {"q = m - 1, one neutral", {fixtures::neutral(), outlier, outlier}, 2, false, true},
        {"q = m - 2, one neutral", {fixtures::neutral(), outlier, outlier}, 1, true, false},
        {"no measurement", {}, 0, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Experiment e = make_experiment(k.data, k.q, 1.0);
        box x = start;
        contract_model(e, x);
        EXPECT_EQ(x.is_empty(), k.empty);
        if (k.unchanged) {
            EXPECT_TRUE(fixtures::same_bits(x, start)) << x;
        }
        if (!k.empty && !k.unchanged) {
            EXPECT_TRUE(belongs(2, x[1]) && belongs(2, x[2])) << x;
            EXPECT_FALSE(fixtures::same_bits(x, start));
        }
    }
}

// Clean model-a data: every box that holds (2, 2) still holds it after the contraction, for
// every q, and after repeated contraction.
TEST(ContractModel, KeepsTheTrueParametersOnCleanData) {
    std::mt19937 g(7);
    std::uniform_real_distribution<double> r(0, 8);
    const std::vector<measurement> data = fixtures::clean_model_a(60);
    for (int q : {0, 1, 10, 30, 60}) {
        const Experiment e = make_experiment(data, q, 1.0);
        for (int j = 0; j < 30; ++j) {
            box x = j == 0 ? make_box(-10, 10, -10, 10)
                           : make_box(2 - r(g) / 8, 2 + r(g), 2 - r(g), 2 + r(g) / 8);
            for (int pass = 0; pass < 5; ++pass) {
                contract_model(e, x);
                ASSERT_FALSE(x.is_empty()) << "q = " << q;
                ASSERT_TRUE(x[1].inf <= 2 && 2 <= x[1].sup && x[2].inf <= 2 && 2 <= x[2].sup)
                    << "q = " << q << " " << x;
            }
        }
    }
}

// With p1 = [0, 0] a measurement whose output does not hold 0 gives an empty copy: the box
// survives exactly while at least m - q of the measurements hold 0.
TEST(ContractModel, ZeroAmplitudeKeepsOnlyOutputsHoldingZero) {
    std::vector<measurement> data;
    for (int k = 1; k <= 12; ++k) {
        const interval t = interval(k * 0.3);
        data.push_back({t, k % 3 == 0 ? interval(-0.2, 0.3) : interval(0.5, 0.7)});
    }
    // 4 of the 12 outputs hold 0.
    for (double model : {1.0, 2.0}) {
        for (int q = 0; q <= 12; ++q) {
            SCOPED_TRACE(testing::Message() << "model " << model << " q " << q);
            const Experiment e = make_experiment(data, q, model);
            box x = make_box(0, 0, 1, 3);
            contract_model(e, x);
            EXPECT_EQ(x.is_empty(), 12 - q > 4);
            if (!x.is_empty()) {
                EXPECT_TRUE(fixtures::same_bits(x[1].sup, 0.0));
            }
        }
    }
}

// Only model == 1.0 selects model a; every other value gives model b's result.
TEST(ContractModel, ModelNumberEqualToOneSelectsModelA) {
    const std::vector<measurement> data = fixtures::clean_model_a(30);
    const box start = make_box(1, 3, -1, 3);
    auto contracted = [&](double model) {
        box x = start;
        contract_model(make_experiment(data, 3, model), x);
        return x;
    };
    const box a = contracted(1.0);
    const box b = contracted(2.0);
    EXPECT_FALSE(fixtures::same_bits(a, b));
    for (double model : {0.0, -1.0, 3.0, 1.0000000000000002, 0.9999999999999999}) {
        SCOPED_TRACE(model);
        EXPECT_TRUE(fixtures::same_bits(contracted(model), b));
    }
}

// The kernel's period shift and crossings take their period counts from a product by
// 1 / (2 pi), with the quotient as a fallback: they must be the divided ones bit for bit, also
// where the quotient lies within ulps of a whole number (the fallback), at signed zeros, for
// counts beyond the product's range or a 32-bit integer, and for values that are not numbers.
TEST(ContractModel, PeriodCountsWithoutDivisionAreTheDividedOnes) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1e-300,
                                  -1e-300,
                                  PI,
                                  -PI,
                                  TWO_PI,
                                  7e6,
                                  -7e6,
                                  1e10,
                                  -1e10,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    const double arcs[] = {0.0, 0.3, -0.3, 1.2, -HALF_PI, HALF_PI};
    // Values whose quotients sit on, just off and near whole numbers.
    for (const double a : arcs) {
        for (int k : {-3000, -2, -1, 0, 1, 2, 5, 1591}) {
            const double on = a + k * TWO_PI;
            for (double v : {on, PI - a + k * TWO_PI}) {
                values.push_back(v);
                values.push_back(std::nextafter(v, 1e300));
                values.push_back(std::nextafter(v, -1e300));
                for (double d : {1e-12, 1e-9, 6.3e-9, 1e-6, 1.3e-5, 2e-5}) {
                    values.push_back(v + d);
                    values.push_back(v - d);
                }
            }
        }
    }
    std::mt19937 gen(43);
    std::uniform_real_distribution<double> u(-1e4, 1e4);
    for (int i = 0; i < 2000; ++i) values.push_back(u(gen));
    const auto same = [](bool fit_a, double a, bool fit_b, double b) {
        return fit_a == fit_b &&
               (!fit_a || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b));
    };
    // The shift also at every whole number of periods up to 3000 on either side, a few ulps
    // off: there the product and the quotient floor to different counts now and then.
    std::vector<double> shifts = values;
    for (int k = -3000; k <= 3000; ++k) {
        double v = k * TWO_PI;
        for (int j = 0; j < 3; ++j) v = std::nextafter(v, -1e300);
        for (int j = 0; j < 7; ++j, v = std::nextafter(v, 1e300)) shifts.push_back(v);
    }
    for (const double v : shifts) {
        for (const double w : {0.0, 1e-3, 2.0}) {
            if (!std::isfinite(v)) continue;
            const interval x(v, v + w);
            interval out(-7), want_out(-7);
            bool shifted = false, want_shifted = false;
            const bool f = estimation_detail::shift_into_two_pi(x, out, shifted);
            const bool want_f =
                interval_detail::shift_into_period(x, TWO_PI, want_out, want_shifted);
            EXPECT_EQ(f, want_f) << v;
            EXPECT_EQ(shifted, want_shifted) << v;
            if (f) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(out.inf),
                          std::bit_cast<std::uint64_t>(want_out.inf))
                    << v;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(out.sup),
                          std::bit_cast<std::uint64_t>(want_out.sup))
                    << v;
            }
        }
    }
    for (const double v : values) {
        for (const double a1 : arcs) {
            for (const double a2 : {0.7, -1.1, a1}) {
                double lo = -7, want_lo = -7, hi = -7, want_hi = -7;
                const bool f = estimation_detail::first_crossing(v, a1, a2, lo);
                const bool want_f = interval_detail::first_crossing(v, a1, a2, want_lo);
                EXPECT_TRUE(same(f, lo, want_f, want_lo)) << v << " " << a1 << " " << a2;
                const bool l = estimation_detail::last_crossing(v, a1, a2, hi);
                const bool want_l = interval_detail::last_crossing(v, a1, a2, want_hi);
                EXPECT_TRUE(same(l, hi, want_l, want_hi)) << v << " " << a1 << " " << a2;
            }
        }
    }
}

// The kernel's backward sine takes one arc sine (and its two members) where sin at the end
// lies on one side of the band: it must give the literal step's bits on bands of every kind
// (narrow, at -1 and 1, clipped, single points, the whole of [-1, 1]), with the ends known as
// the forward step leaves them or not at all, for arguments that start on either side of the
// band, within it, on and just off its crossings, narrower and wider than the band's
// crossings, and beyond the magnitude where the one-family form is taken.
TEST(ContractModel, BackwardSineWithOneArcSineIsTheLiteralStep) {
    const interval bands[] = {{0.3, 0.5},    {-0.2, 0.1},   {0.99999, 1.0}, {-1.0, -0.99999},
                              {0.9, 1.5},    {-2.0, 2.0},   interval(0.5),  interval(-1.0),
                              interval(1.0), {-0.7, -0.69}, {-1e-7, 1e-7},  {-3.0, -0.999995}};
    std::vector<double> starts = {0.0, -0.0, 1.0, -2.5, 40.0, 99999.0, 100001.0, -3e5, 1e9};
    for (const interval& band : bands) {
        const interval r =
            intersect(inflate(intersect(band, interval(-1, 1)), 1e-5), interval(-1, 1));
        if (r.empty) continue;
        for (int k : {-2, 0, 1, 7, 15900}) {
            for (double c : {std::asin(r.inf), PI - std::asin(r.inf), std::asin(r.sup),
                             PI - std::asin(r.sup)}) {
                const double on = c + k * TWO_PI;
                starts.push_back(on);
                starts.push_back(std::nextafter(on, 1e300));
                starts.push_back(std::nextafter(on, -1e300));
                for (double d : {1e-9, 1e-6, 3e-6, 1e-3, 0.4}) {
                    starts.push_back(on + d);
                    starts.push_back(on - d);
                }
            }
        }
    }
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-60, 60);
    for (int i = 0; i < 300; ++i) starts.push_back(u(gen));
    int checked = 0;
    for (const interval& band : bands) {
        for (const double v : starts) {
            for (const double w : {0.0, 1e-7, 2e-3, 0.3, 2.0, 7.0}) {
                const interval x(v, v + w);
                interval want_y = band, want_x = x;
                contract_sin(want_y, want_x, -1);
                for (const bool hints : {true, false}) {
                    estimation_detail::sine_ends ends;
                    if (hints) estimation_detail::sin_forward(x, ends);
                    interval y = band, z = x;
                    estimation_detail::sin_backward(y, z, ends);
                    ASSERT_TRUE(fixtures::same_bits(y, want_y)) << band << " " << x;
                    ASSERT_TRUE(fixtures::same_bits(z, want_x))
                        << band << " " << x << (hints ? " hints" : "") << ": " << z << " against "
                        << want_x;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 10000);
}

// The pass's backward product against interval_detail::mul_backward, bit for bit (signed
// zeros and empty results included): every pair of factors from a table of bounds (each side
// of 0, touching it with either zero, points, tiny and huge magnitudes, infinite), with outputs
// on either side of 0, holding it, within 1e-6 of it, empty; then random finite factors and
// outputs of every sign, so that the mirrored cases of the sign cases are all met.
TEST(ContractModel, BackwardProductIsTheLiteralStep) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<interval> factors = {
        {0.5, 2.0},     {-2.0, -0.5},       {-1.0, 3.0},    {0.0, 1.0},       {-0.0, 1.0},
        {-1.0, 0.0},    {-1.0, -0.0},       interval(0.7),  interval(-0.7),   interval(0.0),
        {1e-300, 1e-5}, {-3e-310, -1e-320}, {1e300, 1e308}, {-1e308, -2.0},   {0.3, inf},
        {-inf, -0.3},   {-inf, inf},        interval(),     {0.9999999, 1.0}, {-1.0, -0.9999999}};
    const std::vector<interval> outputs = {
        {0.2, 0.4},  {-0.4, -0.2},  {-0.1, 0.1},   {2e-6, 1.0},    {-1.0, -2e-6},
        {5e-7, 1.0}, {-1.0, -5e-7}, interval(3.0), interval(-3.0), {1e-300, 1e300},
        {0.5, inf},  interval(),    {7.0, 9.0},    {-9.0, -7.0}};
    int checked = 0;
    const auto check = [&](const interval& y, const interval& a, const interval& b) {
        interval want_a = a, want_b = b;
        interval_detail::mul_backward(y, want_a, want_b);
        interval got_a = a, got_b = b;
        estimation_detail::product_backward(y, got_a, got_b);
        ASSERT_TRUE(fixtures::same_bits(got_a, want_a)) << y << a << b << ": " << got_a;
        ASSERT_TRUE(fixtures::same_bits(got_b, want_b)) << y << a << b << ": " << got_b;
        ++checked;
    };
    for (const interval& y : outputs)
        for (const interval& a : factors)
            for (const interval& b : factors) check(y, a, b);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> scale(-3, 3);
    const auto draw = [&]() {
        const double s = std::ldexp(1.0, scale(gen));
        return interval(s * u(gen), s * u(gen));
    };
    for (int i = 0; i < 200000; ++i) check(draw(), draw(), draw());
    EXPECT_GT(checked, 200000);
}

// With k >= 2 the loop over the measurements stops once k copies hold each bound of the box:
// the result is then the box, as the relaxed intersection of all the copies gives it, signed
// zeros included, and the measurements after the stop stay live. Fixture: copies that are the
// whole box (t = 1, outputs far wider than p1), copies that hold three bounds of the box but
// not the fourth (an output band that cuts one end of p1 or p2), then measurements whose
// outputs lie beyond p1 * [-1, 1] (certified dead when passed). With k whole copies the loop
// stops; with k - 1 (and k + 1 partial ones) the fourth bound moves and every measurement is
// passed.
TEST(ContractModel, StopsOnceKCopiesHoldEveryBoundOfTheBox) {
    const struct {
        box X;
        interval partial;  // the outputs of copies lacking one bound; empty: none
    } cases[] = {
        {make_box(-0.0, 3.0, -0.0, 2.0), interval()},
        {make_box(0.0, 3.0, -2.0, -0.0), interval()},
        {make_box(1.0, 2.0, 0.0, 0.0), interval()},
        {make_box(1.0, 3.0, 0.5, 1.0), interval(1.0, 100)},   // cuts p1 from below
        {make_box(1.0, 3.0, 0.5, 1.0), interval(-100, 1.3)},  // p1 from above
        {make_box(2.9, 3.0, 0.5, 1.0), interval(1.5, 100)},   // p2 from below
        {make_box(2.9, 3.0, 0.5, 1.0), interval(-100, 2.4)},  // p2 from above
    };
    for (const auto& [X, partial] : cases) {
        for (const int k : {2, 5}) {
            for (const bool stops : {true, false}) {
                if (!stops && partial.empty) continue;
                model_constants c;
                const auto add = [&](int count, double t, const interval& y) {
                    for (int i = 0; i < count; ++i) {
                        c.t.push_back(t);
                        c.y.push_back(y);
                    }
                };
                add(stops ? k : k - 1, 1.0, interval(-100, 100));
                if (!partial.empty) add(k + 1, 1.0, partial);
                for (int i = 0; i < 130; ++i) add(1, 0.5 + i, interval(50, 60));
                c.k = k;
                prepare_bounds(c);
                model_workspace w;
                std::vector<std::uint64_t> live(estimation_detail::live_words(c));
                estimation_detail::all_live(c, live.data());
                box fast = X;
                estimation_detail::contract_live(c, w, fast, live.data());
                box plain = X;
                estimation_detail::prepare_copies(c, w);
                estimation_detail::contract_measurements(c, w, w, X, 0, c.t.size());
                estimation_detail::merge_copies(c, w, plain);
                SCOPED_TRACE(::testing::Message() << X << " " << partial << " k " << k
                                                  << (stops ? " stops" : " passes all"));
                expect_same_result(fast, plain);
                EXPECT_EQ(fixtures::same_bits(plain, X), stops);
                EXPECT_EQ(estimation_detail::is_live(live.data(), c.t.size() - 1), stops);
            }
        }
    }
}
