#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "experiment/experiment.h"
#include "model/model.h"
#include "plot/Repere.h"
#include "plot/canvas_recorder.h"
#include "plot/model_curves.h"
#include "support/loaded_data.h"

using namespace platform;

namespace {

// m measurements with time intervals as the data generator makes them.
Experiment experiment(int m, double model) {
    Experiment e;
    e.m = m;
    e.dt = 0.02;
    e.model = model;
    for (int k = 1; k <= m; ++k) {
        const double t = k * e.dt;
        e.T.push_back(interval(t) + interval(-0.0001, 0.0001));
        e.Y.push_back(interval(t));
    }
    return e;
}

std::vector<int> corners(const CanvasCall& c) {
    return {c.x1, c.y1, c.x2, c.y2};
}

// The data plot: 361 x 281 pixels for [0, 10] x [-10, 10].
class DataPlot : public ::testing::Test {
  protected:
    TImage image{361, 281};
    Repere frame{&image, 0, 10, -10, 10};
    canvas_recorder rec{image};
};

}  // namespace

// With T[k] = [k, k] on a frame of one pixel a unit, each box's column names its measurement.
TEST(DrawModel, BoxesPerMeasurementFollowTheDriftOfK) {
    TImage im(1000, 2000);
    Repere f(&im, 0, 1000, -10, 10);
    canvas_recorder rec(im);
    Experiment e = experiment(500, 1.0);
    for (int k = 1; k <= 500; ++k) e.T[k - 1] = interval(k);
    draw_model(e, f, 0, 3);

    const std::vector<CanvasCall> boxes = rec.rectangles();
    ASSERT_EQ(boxes.size(), 5000u);
    ASSERT_EQ(rec.calls.size(), 5000u);
    std::map<int, int> count;
    for (const CanvasCall& c : boxes) {
        ++count[c.x1];
        EXPECT_EQ(c.x2, c.x1 + 1);
        EXPECT_EQ(c.y1, 1000);  // p1 = 0: every output is 0
        EXPECT_EQ(c.y2, 998);
        EXPECT_EQ(c.pen, (TPen{clBlack, psSolid, 1}));
        EXPECT_EQ(c.brush, (TBrush{clBlack, bsSolid}));
    }
    const std::map<int, int> odd = {{1, 11}, {2, 9}, {5, 11}, {19, 9}, {76, 11}, {302, 9}};
    ASSERT_EQ(count.size(), 500u);
    for (const auto& [n, boxes_of_n] : count) {
        const auto it = odd.find(n);
        EXPECT_EQ(boxes_of_n, it == odd.end() ? 10 : it->second) << "measurement " << n;
    }
    EXPECT_EQ(rec.refreshes, 1);
}

// A loaded data set, unsorted and unequally spaced, on a frame of 100 pixels a unit: each
// measurement's boxes stand at its own columns, in file order, and follow the model (here
// increasing, model b with p1 = 1, p2 = 0.1) through its own time interval.
TEST(DrawModel, LoadedMeasurementsAtTheirOwnTimes) {
    TImage im(2000, 2000);
    Repere f(&im, 0, 20, 0, 20);
    canvas_recorder rec(im);
    const measurements::data_set d = test_support::unsorted_measurements();
    Experiment e = test_support::loaded(d);
    e.model = 2.0;
    draw_model(e, f, 1, 0.1);
    const std::vector<CanvasCall> boxes = rec.rectangles();
    const std::vector<int> columns = {500, 50, 200, 1000}, steps = {11, 9, 10, 10};
    ASSERT_EQ(boxes.size(), 40u);
    std::size_t at = 0;
    for (std::size_t n = 0; n < 4; ++n) {
        // The mapping's row of exp(0.1 t) at the interval's lower end: y = 2000 - 100 exp(..).
        const int first_row = static_cast<int>(2000 - 100 * (std::exp(0.1 * d.T[n].inf) + 0.001));
        for (int i = 0; i < steps[n]; ++i, ++at) {
            EXPECT_EQ(boxes[at].x1, columns[n]) << n;
            if (i == 0) {
                EXPECT_NEAR(boxes[at].y2, first_row, 1) << n;
            } else if (d.T[n].sup > d.T[n].inf) {
                EXPECT_LE(boxes[at].y2, boxes[at - 1].y2) << n;  // higher each step
            } else {
                EXPECT_EQ(boxes[at].y2, boxes[at - 1].y2) << n;
            }
        }
    }
    // Measurement 4 spans [10, 13]: its boxes climb from exp(1) to nearly exp(1.3).
    EXPECT_NEAR(boxes[30].y2, 2000 - 100 * std::exp(1.0), 2);
    EXPECT_NEAR(boxes[39].y2, 2000 - 100 * std::exp(0.1 * 12.7), 2);
}

// One measurement with dt = 1: eleven boxes at t = 1, 1.1, ..., 2 (k just below 1 at the last),
// on a frame of 1000 pixels a unit vertically.
TEST(DrawModel, ModelSelectionAndTimes) {
    const struct {
        double model;
        std::vector<int> first, last;
    } cases[] = {
        {1.0, {1, 9159, 2, 9156}, {1, 9091, 2, 9088}},  // sin 1, sin 2
        {2.0, {1, 7282, 2, 7279}, {1, 2611, 2, 2608}},  // e, e^2
        {0.0, {1, 7282, 2, 7279}, {1, 2611, 2, 2608}},  // any value but 1 is model b
        {1.5, {1, 7282, 2, 7279}, {1, 2611, 2, 2608}},
    };
    for (const auto& c : cases) {
        TImage im(10, 10000);
        Repere f(&im, 0, 1000, 0, 10);
        im.resize(1000, 10000);  // the size at drawing time counts
        canvas_recorder rec(im);
        Experiment e;
        e.m = 1;
        e.dt = 1;
        e.model = c.model;
        e.T = {interval(1)};
        draw_model(e, f, 1, 1);
        const std::vector<CanvasCall> boxes = rec.rectangles();
        ASSERT_EQ(boxes.size(), 11u) << c.model;
        EXPECT_EQ(corners(boxes.front()), c.first) << c.model;
        EXPECT_EQ(corners(boxes.back()), c.last) << c.model;
    }
}

TEST_F(DataPlot, CurvesOfBothModels) {
    const struct {
        double model, p1, p2;
        std::vector<int> first, last;
    } cases[] = {
        {1.0, 2, 2, {0, 139, 1, 138}, {360, 114, 362, 113}},
        {2.0, 4, -0.4, {0, 84, 1, 83}, {360, 139, 362, 138}},
        // p1 = 0: on the time axis, one pixel high.
        {1.0, 0, 2, {0, 140, 1, 139}, {360, 140, 362, 139}},
    };
    for (const auto& c : cases) {
        rec.calls.clear();
        draw_model(experiment(500, c.model), frame, c.p1, c.p2);
        const std::vector<CanvasCall> boxes = rec.rectangles();
        ASSERT_EQ(boxes.size(), 5000u);
        EXPECT_EQ(corners(boxes.front()), c.first);
        EXPECT_EQ(corners(boxes.back()), c.last);  // t about 10.018, still at T[500]
    }
    EXPECT_EQ(rec.refreshes, 3);
    // Model a over 1000 boxes of the first 2 units: black pixels only near 2 sin(2 t).
    for (int x = 0; x < 361; ++x)
        for (int y = 0; y < 281; ++y)
            if (image.pixel(x, y) == clBlack && y != 139) {
                const double t = x / 36.1, v = (140.5 - y) / 14.05;
                const bool near_a = std::abs(v - 2 * std::sin(2 * t)) < 0.9;
                const bool near_b = std::abs(v - 4 * std::exp(-0.4 * t)) < 0.9;
                EXPECT_TRUE(near_a || near_b) << x << "," << y;
            }
}

TEST_F(DataPlot, NoMeasurementsStillRepaints) {
    image.Canvas()->Pen = {clSilver, psDot, 1};
    draw_model(experiment(0, 1.0), frame, 2, 2);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(rec.refreshes, 1);
    EXPECT_EQ(image.Canvas()->Pen, (TPen{clSilver, psDot, 1}));
}

TEST_F(DataPlot, SteepAndUndefinedCurvesAreSafe) {
    // 10 e^(10 t) leaves the plot at once: rows far above it, clamped, nothing painted.
    draw_model(experiment(500, 2.0), frame, 10, 10);
    const std::vector<CanvasCall> boxes = rec.rectangles();
    ASSERT_EQ(boxes.size(), 5000u);
    EXPECT_EQ(boxes.back().y1, -(1 << 30));  // about 3e44 model units up: clamped
    EXPECT_EQ(rec.non_white(), 0);

    // 0 times an infinite exponential is not a number: no box at all.
    rec.calls.clear();
    draw_model(experiment(500, 2.0), frame, 0, 1e6);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(rec.refreshes, 2);

    // m larger than the data: only the measurements there are drawn.
    Experiment short_data = experiment(3, 1.0);
    short_data.m = 5;
    draw_model(short_data, frame, 1, 1);
    EXPECT_EQ(rec.rectangles().size(), 30u);
}

// A typed model's curve: f in double at each drawn time; where f is not finite (log of a
// negative number, the pole of 1/(t - 5)) the step draws nothing. The batched curves paint
// the same pixels.
TEST_F(DataPlot, TypedModelSkipsStepsWhereItIsNotFinite) {
    for (const char* text : {"p1*log(t - 5)", "p1/(t - 5) + p2", "p1*sin(p2*t)"}) {
        Experiment e = experiment(500, 1.0);
        e.custom_model = std::make_shared<const model_description>(
            typed_model(expression::compile(text).program));
        rec.calls.clear();
        draw_model(e, frame, 2, 1);
        int finite = 0;
        for (double k = 0.0; 500.0 > k; k = k + 0.1) {
            const double t = (k + 1) * e.dt;
            finite += std::isfinite(e.custom_model->output(2, 1, t)) ? 1 : 0;
        }
        EXPECT_EQ(rec.rectangles().size(), static_cast<std::size_t>(finite)) << text;
        if (std::string(text) == "p1*log(t - 5)") {
            EXPECT_LT(finite, 2600);
        }

        TImage fast(361, 281);
        Repere fast_frame(&fast, 0, 10, -10, 10);
        clear(fast_frame);
        TImage slow(361, 281);
        Repere slow_frame(&slow, 0, 10, -10, 10);
        clear(slow_frame);
        draw_model(e, slow_frame, 2, 1);
        const curve_plan plan = plan_curves(e, fast_frame);
        ASSERT_TRUE(plan.usable);
        curve_mask mask;
        mark_curve(plan, 2, 1, mask);
        apply_marks(plan, fast_frame, mask);
        EXPECT_EQ(fast.raster(), slow.raster()) << text;
    }
}
