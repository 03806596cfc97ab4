// Boxes proven inside and the explained status of the measurements.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "estimation/core.h"
#include "estimation/inside.h"
#include "estimation/outliers.h"
#include "support/generated_data.h"

namespace {

using estimation::null_sink;
using estimation::paver_inputs;
using estimation::run_paver;

box make_box(double a, double b, double c, double d) {
    box x(2);
    x[1] = interval(a, b);
    x[2] = interval(c, d);
    return x;
}

// The outward enclosures hold the values at points of their arguments, including the peaks of
// the sine and the ends where the rounded results would sit just inside.
TEST(Outward, EnclosuresHoldThePointValues) {
    struct range {
        double lo, hi;
    };
    const range cases[] = {{0.1, 0.3},
                           {1.5, 1.7},
                           {-1.6, -1.5},
                           {3.0, 6.5},
                           {-20.0, -19.0},
                           {99.0, 100.0},
                           {0.0, 0.0},
                           {-1e-300, 0},
                           {4.0, 4.5},
                           {-7.9, -7.8},
                           {1.5707963267948966, 1.5707963267948966}};
    std::mt19937 g(7);
    for (const range& c : cases) {
        const interval x(c.lo, c.hi);
        const interval s = outward::sin(x);
        const interval e = outward::exp(x);
        std::uniform_real_distribution<double> u(c.lo, c.hi);
        for (int i = 0; i < 200; ++i) {
            const double v = i == 0 ? c.lo : i == 1 ? c.hi : u(g);
            EXPECT_LE(s.inf, std::sin(v)) << c.lo << " " << c.hi << " at " << v;
            EXPECT_GE(s.sup, std::sin(v)) << c.lo << " " << c.hi << " at " << v;
            EXPECT_LE(e.inf, std::exp(v)) << v;
            EXPECT_GE(e.sup, std::exp(v)) << v;
        }
        // Strictly wider than the rounded values at the ends, unless clamped at -1 or 1.
        if (s.inf > -1) {
            EXPECT_LT(s.inf, std::fmin(std::sin(c.lo), std::sin(c.hi)));
        }
        if (s.sup < 1) {
            EXPECT_GT(s.sup, std::fmax(std::sin(c.lo), std::sin(c.hi)));
        }
    }
    EXPECT_EQ(outward::sin(interval(1.5, 1.7)).sup, 1.0);   // holds pi/2
    EXPECT_EQ(outward::sin(interval(4.6, 4.8)).inf, -1.0);  // holds 3 pi/2
    const interval p = outward::mul(interval(0.1), interval(3.0));
    EXPECT_LT(p.inf, 0.1 * 3.0);
    EXPECT_GT(p.sup, 0.1 * 3.0);
}

// y = p1 t + p2, exact data at t = 1 and t = 3 from (p1, p2) = (0.5, 1), output error e, q = 0:
// the feasible set is the parallelogram |p2 + p1 - 1.5| <= e, |p2 + 3 p1 - 2.5| <= e, of area
// (2e)(2e) / 2. Every box proven inside lies in it, and the inside area of a regular grid of
// boxes approaches it as the boxes shrink.
TEST(ProvenInside, LinearModelOnAGridFillsTheParallelogram) {
    const double e = 0.25;
    const std::vector<double> t = {1.0, 3.0};
    const std::vector<interval> y = {interval(1.5 - e, 1.5 + e), interval(2.5 - e, 2.5 + e)};
    auto linear = [](const interval& p1, const interval& p2, double tk) {
        return outward::add(outward::mul(p1, interval(tk)), p2);
    };
    auto feasible = [&](long double p1, long double p2) {
        for (std::size_t k = 0; k < t.size(); ++k) {
            const long double v = p1 * t[k] + p2;
            if (v < y[k].inf || v > y[k].sup) return false;
        }
        return true;
    };
    const double polygon = (2 * e) * (2 * e) / 2;
    double previous_gap = polygon;
    for (const double step : {0.05, 0.02, 0.01, 0.005}) {
        double area = 0;
        for (double a = -0.5; a < 1.5; a += step) {
            for (double b = 0.0; b < 2.0; b += step) {
                const box X = make_box(a, a + step, b, b + step);
                if (!satisfies_enough(t, y, 2, X, linear)) continue;
                for (const double p1 : {a, a + step})
                    for (const double p2 : {b, b + step})
                        ASSERT_TRUE(feasible(p1, p2)) << "corner " << p1 << ", " << p2;
                area += step * step;
            }
        }
        const double gap = polygon - area;
        EXPECT_GE(gap, 0);
        EXPECT_LT(gap, previous_gap) << step;
        previous_gap = gap;
    }
    EXPECT_LT(previous_gap, 0.1 * polygon);
    // q = 1: one measurement is enough.
    EXPECT_TRUE(
        satisfies_enough(t, {y[0], interval(100, 101)}, 1, make_box(0.5, 0.5, 1, 1), linear));
    EXPECT_FALSE(
        satisfies_enough(t, {y[0], interval(100, 101)}, 2, make_box(0.5, 0.5, 1, 1), linear));
}

struct inside_sink : null_sink {
    std::vector<box> inside_boxes, retained_boxes;
    void inside(const box& b) { inside_boxes.push_back(b); }
    void retained(const box& b) { retained_boxes.push_back(b); }
};

// The paver with the hook: the boxes reported inside satisfy m - q measurements at random
// points (double evaluation, with the measurement's output tolerance), they are among the
// result, and the hook changes nothing when it proves nothing.
TEST(ProvenInside, PaverRetainsProvenBoxesWhole) {
    Experiment e = test_support::generated(96, 100, 0);  // q = 480: 20 measurements needed
    const model_constants c = prepare_model(e);
    for (const int threads : {1, 4}) {
        paver_inputs in{&c, make_box(1, 2, 2, 3)};
        in.threads = threads;
        in.inside = [&c](const box& X) { return proven_inside(c, X); };
        inside_sink with;
        const estimation_stats s = run_paver(in, with);
        ASSERT_FALSE(with.inside_boxes.empty());
        EXPECT_EQ(s.retained,
                  static_cast<std::int64_t>(with.inside_boxes.size() + with.retained_boxes.size()));
        EXPECT_GT(s.inside_area, 0);
        std::mt19937 g(3);
        for (const box& X : with.inside_boxes) {
            std::uniform_real_distribution<double> u1(X[1].inf, X[1].sup), u2(X[2].inf, X[2].sup);
            for (int i = 0; i < 5; ++i) {
                const double p1 = u1(g), p2 = u2(g);
                int satisfied = 0;
                for (std::size_t k = 0; k < c.t.size(); ++k) {
                    const double v = p1 * std::sin(p2 * c.t[k]);
                    satisfied += c.y[k].inf <= v && v <= c.y[k].sup;
                }
                EXPECT_GE(satisfied, c.k);
            }
        }
    }
    paver_inputs plain{&c, make_box(1, 2, 2, 3)};
    inside_sink without;
    const estimation_stats s0 = run_paver(plain, without);
    paver_inputs never = plain;
    never.inside = [](const box&) { return false; };
    inside_sink hooked;
    const estimation_stats s1 = run_paver(never, hooked);
    EXPECT_EQ(s0.boxes, s1.boxes);
    EXPECT_EQ(s0.cuts, s1.cuts);
    EXPECT_EQ(s0.area, s1.area);
    EXPECT_TRUE(hooked.inside_boxes.empty());
}

struct collecting_sink : null_sink {
    results::paving boxes;
    void retained(const box& a) { boxes.add(a[1].inf, a[1].sup, a[2].inf, a[2].sup); }
};

// The outliers found are among the measurements the generator drew from model b or from
// neither model, on every thread count; with SIVIA and with Monte-Carlo samples.
TEST(Outliers, AmongTheGeneratorsOthers) {
    Experiment e = test_support::generated(10, 90, 5);  // q = 50
    const model_constants c = prepare_model(e);
    ASSERT_EQ(e.origin.size(), e.T.size());
    paver_inputs in{&c, domain_box(e)};
    collecting_sink sink;
    run_paver(in, sink);
    ASSERT_FALSE(sink.boxes.empty());
    const std::vector<bool> explained = explained_measurements(c, sink.boxes, 1);
    ASSERT_EQ(explained.size(), e.T.size());
    EXPECT_EQ(explained, explained_measurements(c, sink.boxes, 4));
    int outliers = 0, others = 0;
    for (std::size_t k = 0; k < explained.size(); ++k) {
        others += e.origin[k] != measurement_origin::model_a;
        if (explained[k]) continue;
        ++outliers;
        EXPECT_NE(e.origin[k], measurement_origin::model_a) << k;
    }
    EXPECT_GT(outliers, 0);
    EXPECT_LE(outliers, others);
    EXPECT_LE(outliers, e.q);

    // A sample at the true parameters explains the model-a measurements.
    results::samples points;
    points.add(2, 2);
    const std::vector<bool> by_sample = explained_measurements(c, points, search_domain{}, 2);
    for (std::size_t k = 0; k < by_sample.size(); ++k)
        if (!by_sample[k]) {
            EXPECT_NE(e.origin[k], measurement_origin::model_a) << k;
        }
    EXPECT_EQ(explained_measurements(c, results::paving{}, 2), std::vector<bool>(e.T.size()));
}

}  // namespace
