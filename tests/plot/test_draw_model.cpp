#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
    for (const char* text : {"p1*log(t - 5)", "p1/(t - 5) + p2", "p1*sin(p2*t)", "p1*cos(p2*t) - t",
                             "p1*sin(p2*t*1e5)", "p1*1e308*sin(p2*t)*10"}) {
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

// A typed model's curves in rounds, the black rows read before each (as the estimators draw
// them): the groups of steps that bounds of f in doubles put on black rows are left out, and
// the image is the one that draw_model gives curve by curve. Close curves (most groups left out
// after the first round), wide ones and curves with undefined steps.
TEST(TypedCurves, RoundsLeaveOutBlackGroupsAndPaintTheSamePixels) {
    const char* const models[] = {"p1*sin(p2*t)",
                                  "p1*exp(-p2*t) + 0.5",
                                  "p1*log(t - 5) + p2",
                                  "p1/(t - 5) + p2",
                                  "sqrt(t - 2)*p1 - p2",
                                  "tan(p2*t)*p1",
                                  "-(p1*cos(p2*t + 0.1)) + p2*t*t - pi",
                                  "p1*sin(p2*t*1e5)"};
    for (const char* text : models) {
        SCOPED_TRACE(text);
        Experiment e = experiment(200, 1.0);
        e.custom_model = std::make_shared<const model_description>(
            typed_model(expression::compile(text).program));
        std::vector<std::pair<double, double>> curves;
        for (int i = 0; i < 300; ++i) {
            const double s = i < 250 ? 0.01 : 1.0;
            curves.emplace_back(2 + s * std::sin(i * 1.3), 1 + s * std::cos(i * 0.7));
        }
        TImage fast(361, 281);
        Repere fast_frame(&fast, 0, 10, -10, 10);
        clear(fast_frame);
        TImage slow(361, 281);
        Repere slow_frame(&slow, 0, 10, -10, 10);
        clear(slow_frame);
        for (const auto& [p1, p2] : curves) draw_model(e, slow_frame, p1, p2);
        curve_plan plan = plan_curves(e, fast_frame);
        ASSERT_TRUE(plan.usable);
        ASSERT_NE(plan.program, nullptr);
        curve_mask mask;
        std::size_t round = 16;
        for (std::size_t begin = 0; begin < curves.size(); begin += round, round *= 2) {
            update_reaches(plan, fast_frame);
            for (std::size_t i = begin; i < std::min(curves.size(), begin + round); ++i)
                mark_curve(plan, curves[i].first, curves[i].second, mask);
            apply_marks(plan, fast_frame, mask);
        }
        EXPECT_FALSE(plan.black_above.empty());
        EXPECT_EQ(fast.raster(), slow.raster());
    }
}

// The built-in models' curves in rounds, the black rows and reaches read before each (as the
// estimators draw them): the groups whose rows are black wherever the bounds of the curve's
// values over their times put them, and those within their reach, are left out, and the image
// is the one that draw_model gives curve by curve. Frames with the time axis on the image,
// below it and above it; a generated data set and a loaded one whose wide intervals make groups
// of many columns; close curves (most groups left out after the first rounds), wide ones, and
// parameters without bounds (too steep, not finite); on a white image, over black bands around
// the time axis, higher above it or below (the reaches end at their edges: amplitudes finely
// spaced across both), and over
// black stripes one column wide (groups black in some of their columns only).
TEST(BuiltInCurves, RoundsLeaveOutBlackGroupsAndPaintTheSamePixels) {
    measurements::data_set wide;
    for (int k = 0; k < 150; ++k) {
        const double t = 0.07 * k;
        wide.T.push_back(k % 4 == 0 ? interval(t, t + 0.5) : interval(t));
        wide.Y.push_back(interval(0));
    }
    const struct {
        int w, h;
        double x0, x1, y0, y1;
    } frames[] = {{361, 281, 0, 10, -10, 10},
                  {120, 90, 0, 10, 1, 3},
                  {200, 150, 0, 10, -3, -1},
                  {500, 400, -1, 11, -50, 50}};
    const struct {
        double model, p1, p2;  // the curves lie around (p1, p2)
        bool loaded;
    } cases[] = {
        {1.0, 2, 1, false}, {1.0, 2, 1, true}, {2.0, 2, -0.3, false}, {2.0, 2, -0.3, true}};
    enum class background { white, band_up, band_down, stripes };
    const auto paint = [](Repere& frame, background b) {
        box a(2);
        if (b == background::band_up || b == background::band_down) {
            a[1] = interval(-5, 20);
            a[2] = b == background::band_up ? interval(-1.1, 1.5) : interval(-1.5, 1.1);
            draw_box(frame, a, clBlack, clBlack, bsSolid);
        }
        for (int i = 0; b == background::stripes && i < 40; ++i) {
            a[1] = interval(0.25 * i);
            a[2] = interval(-100, 100);
            draw_box(frame, a, clBlack, clBlack, bsSolid);
        }
    };
    for (const auto& c : cases) {
        Experiment e = c.loaded ? test_support::loaded(wide) : experiment(200, c.model);
        e.model = c.model;
        std::vector<std::pair<double, double>> curves;
        for (int i = 0; i < 100; ++i)
            curves.emplace_back((i % 2 == 0 ? 1 : -1) * (1 + 0.006 * i), c.p2);
        for (int i = 0; i < 400; ++i) {
            const double s = i < 300 ? 0.02 : 1.5;
            curves.emplace_back(c.p1 + s * std::sin(i * 1.3), c.p2 + s * std::cos(i * 0.7));
        }
        curves.emplace_back(0.0, 1.0);
        curves.emplace_back(-2.0, 5e4);  // too steep for the bounds
        curves.emplace_back(std::nan(""), 1.0);
        curves.emplace_back(2.0, std::numeric_limits<double>::infinity());
        curves.emplace_back(1e7, 0.5);  // beyond every reach
        for (const auto& f : frames) {
            for (const background b : {background::white, background::band_up,
                                       background::band_down, background::stripes}) {
                SCOPED_TRACE(testing::Message()
                             << "model " << c.model << (c.loaded ? " loaded" : "") << ", frame "
                             << f.w << " x " << f.h << ", background " << static_cast<int>(b));
                TImage fast(f.w, f.h), slow(f.w, f.h);
                Repere fast_frame(&fast, f.x0, f.x1, f.y0, f.y1);
                Repere slow_frame(&slow, f.x0, f.x1, f.y0, f.y1);
                clear(fast_frame);
                clear(slow_frame);
                paint(fast_frame, b);
                paint(slow_frame, b);
                for (const auto& [p1, p2] : curves) draw_model(e, slow_frame, p1, p2);
                curve_plan plan = plan_curves(e, fast_frame);
                ASSERT_TRUE(plan.usable);
                curve_mask mask;
                std::size_t round = 8;
                for (std::size_t begin = 0; begin < curves.size(); begin += round, round *= 2) {
                    update_reaches(plan, fast_frame);
                    for (std::size_t i = begin; i < std::min(curves.size(), begin + round); ++i)
                        mark_curve(plan, curves[i].first, curves[i].second, mask);
                    apply_marks(plan, fast_frame, mask);
                }
                EXPECT_FALSE(plan.black_above.empty());
                EXPECT_EQ(fast.raster(), slow.raster());
            }
        }
    }
}
