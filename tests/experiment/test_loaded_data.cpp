// A data set read from a file in the experiment: m, q, the data plot's window and the times of
// the model curves follow it; generating again returns to the generated kind.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "experiment/experiment.h"
#include "measurements/measurements.h"
#include "support/loaded_data.h"

namespace {

measurements::data_set point_measurements(std::size_t m) {
    measurements::data_set d;
    d.source = "lab.csv";
    for (std::size_t k = 0; k < m; ++k) {
        d.T.push_back(interval(static_cast<double>(k)));
        d.Y.push_back(interval(-1, 1));
    }
    return d;
}

// q = position x 0.01 x m truncated toward zero, as for the generated 500 (70 x 0.01 x 7 is
// 4.9000000000000004, so 4).
TEST(LoadedData, QFollowsTheNumberLoaded) {
    const int positions[] = {0, 1, 29, 33, 70, 100};
    const struct {
        std::size_t m;
        std::vector<int> q;
    } cases[] = {
        {1, {0, 0, 0, 0, 0, 1}},
        {3, {0, 0, 0, 0, 2, 3}},
        {7, {0, 0, 2, 2, 4, 7}},
        {1234, {0, 12, 357, 407, 863, 1234}},
    };
    for (const auto& c : cases) {
        Experiment e;
        e.load_data(point_measurements(c.m));
        EXPECT_EQ(e.m, static_cast<int>(c.m));
        EXPECT_TRUE(e.data_loaded);
        EXPECT_EQ(e.data_source, "lab.csv");
        EXPECT_EQ(e.data_generated, 1);  // the estimations use it and generate nothing
        for (std::size_t i = 0; i < std::size(positions); ++i) {
            e.refresh_settings(positions[i], 20, 20);
            EXPECT_EQ(e.m, static_cast<int>(c.m));
            EXPECT_EQ(e.q, c.q[i]) << "m " << c.m << ", position " << positions[i];
        }
        e.forget_loaded_data();
        e.refresh_settings(70, 20, 20);
        EXPECT_EQ(e.m, 500);
        EXPECT_EQ(e.q, 350);
        EXPECT_TRUE(e.data_source.empty());
    }
}

// The hull of the intervals, widened by 5 % of its width on both sides, by 1 when it has none.
TEST(LoadedData, PlotWindowIsTheWidenedHull) {
    const struct {
        std::vector<interval> intervals;
        plot_range expected;
    } cases[] = {
        {{interval(1, 2), interval(5)}, {0.8, 5.2}},
        {{interval(7, 8), interval(0.5, 1), interval(3)}, {0.125, 8.375}},  // unsorted
        {{interval(-4, -2)}, {-4.1, -1.9}},
        {{interval(3), interval(3)}, {2, 4}},  // no width: 1 on both sides
        {{interval(0)}, {-1, 1}},
        {{interval(-1e308, 1e308)}, {-1.1e308, 1.1e308}},  // width beyond doubles: no overflow
    };
    for (const auto& c : cases) {
        const plot_range r = widened_hull(c.intervals);
        EXPECT_DOUBLE_EQ(r.lo, c.expected.lo) << c.intervals.front();
        EXPECT_DOUBLE_EQ(r.hi, c.expected.hi) << c.intervals.front();
    }

    Experiment e;
    measurements::data_set d;
    d.T = {interval(2, 3), interval(0, 1)};
    d.Y = {interval(-5, 5), interval(10, 15)};
    e.load_data(d);
    EXPECT_DOUBLE_EQ(e.t_min, -0.15);
    EXPECT_DOUBLE_EQ(e.t_max, 3.15);
    EXPECT_DOUBLE_EQ(e.y_min, -6);
    EXPECT_DOUBLE_EQ(e.y_max, 16);
}

// The curve times of draw_model's loop: for a generated data set (k + 1) dt bit for bit; for a
// loaded one, unsorted and unequally spaced, a run through each measurement's own interval,
// in file order, from its lower end.
TEST(LoadedData, CurveTimesRunOverEachMeasurementsOwnInterval) {
    const measurements::data_set d = test_support::unsorted_measurements();
    Experiment e = test_support::loaded(d);
    std::vector<std::vector<double>> times(4);
    for (double k = 0.0; static_cast<double>(e.m) > k; k = k + 0.1) {
        const std::size_t n = static_cast<std::size_t>(k) + 1;
        times[n - 1].push_back(e.curve_time(k, n));
    }
    const std::vector<std::size_t> steps = {11, 9, 10, 10};  // the drift of k
    for (std::size_t n = 0; n < 4; ++n) {
        ASSERT_EQ(times[n].size(), steps[n]) << n;
        EXPECT_NEAR(times[n].front(), d.T[n].inf, 1e-12) << n;
        for (std::size_t i = 0; i < times[n].size(); ++i) {
            EXPECT_GE(times[n][i], d.T[n].inf) << n;
            EXPECT_LE(times[n][i], d.T[n].sup) << n;
            if (i > 0 && d.T[n].sup > d.T[n].inf) {
                EXPECT_GT(times[n][i], times[n][i - 1]) << n;
            }
        }
    }
    EXPECT_EQ(times[1], std::vector<double>(9, 0.5));

    Experiment g;
    g.refresh_settings(70, 20, 20);
    g.generate_data();
    for (double k = 0.0; k < 50; k = k + 0.1) {
        const std::size_t n = static_cast<std::size_t>(k) + 1;
        EXPECT_EQ(g.curve_time(k, n), (k + 1) * g.dt) << k;
    }
}

}  // namespace
