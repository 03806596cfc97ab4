// Drawing costs: one model curve over the data plot (5000 boxes for m = 500), the model curves
// of a whole SIVIA run batched as the estimators draw them, and a rectangle that covers the
// whole parameter plot.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "estimation/Main.h"
#include "estimation/engine.h"
#include "experiment/experiment.h"
#include "expression/expression.h"
#include "model/model.h"
#include "plot/Repere.h"
#include "support/generated_data.h"

namespace {

// The times run from 0.02 to 10 and each measurement is centred on the line y = t, with no random
// part, so every run times the same data. For k = 500, T is 10 ± 0.0001 and Y is 10 ± 0.1.
Experiment data_set() {
    Experiment e;
    e.m = 500;
    e.dt = 0.02;
    e.model = 1.0;
    for (int k = 1; k <= e.m; ++k) {
        const double t = k * e.dt;
        e.T.push_back(interval(t) + interval(-0.0001, 0.0001));
        e.Y.push_back(interval(t) + interval(-0.1, 0.1));
    }
    return e;
}

void BM_draw_model_500(benchmark::State& state) {
    Experiment e = data_set();
    e.model = static_cast<double>(state.range(0));
    platform::TImage image(361, 281);
    Repere frame(&image, 0, 10, -10, 10);
    for (auto _ : state) {
        // The parameter pair depends on the model: (2, 2) for model 1 and (4, -0.4) for the other.
        // The image is not cleared between passes, so later passes paint over the first one's
        // curve.
        draw_model(e, frame, e.model == 1.0 ? 2 : 4, e.model == 1.0 ? 2 : -0.4);
        benchmark::DoNotOptimize(image.raster().data());
    }
    // The 5000 is the box count for m = 500, so it must change together with e.m or the reported
    // rate is wrong.
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_draw_model_500)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The curves of the retained boxes of a model-a SIVIA run at the sliders q, 20, 20 (state.range(0);
// 100: the worst case, q = m), drawn on a cleared data plot in batches of 2048 on
// state.range(1) threads (0: all), with their reaches read as the estimators do.
void model_curves(benchmark::State& state, bool typed) {
    // The library may call this function several times per registration, so the costly estimation
    // is kept in statics, which both the typed and the plain benchmark read. Slot 0 serves every q
    // but 100: two different q below 100 in one process would share the curves of whichever ran
    // first.
    static std::vector<std::pair<double, double>> centres[2];
    std::vector<std::pair<double, double>>& curves = centres[state.range(0) == 100 ? 1 : 0];
    Experiment e = test_support::generated(static_cast<int>(state.range(0)), 20, 20, 1.0);
    if (curves.empty()) {
        platform::TImage a(320, 240), b(361, 281);
        Repere parameter_frame(&a, -10, 10, -10, 10), data_frame(&b, 0, 10, -10, 10);
        results::estimation_result collected;
        estimation_options options;
        options.dir = std::filesystem::temp_directory_path();
        options.collect = &collected;
        estim_sivia(e, parameter_frame, data_frame, options);
        const results::paving& p = collected.boxes;
        // Each retained box gives one curve, at its centre: a box [1, 2] x [3, 4] gives the
        // parameters (1.5, 3.5).
        for (std::size_t i = 0; i < p.size(); ++i)
            curves.emplace_back(0.5 * (p.p1_lo[i] + p.p1_hi[i]), 0.5 * (p.p2_lo[i] + p.p2_hi[i]));
    }
    // A typed model of the same formula draws the same curves through its own steps.
    if (typed) {
        // Set after the estimation above, so the centres come from the built-in model whichever
        // benchmark runs first.
        e.custom_model = std::make_shared<const model_description>(
            typed_model(expression::compile("p1*sin(p2*t)").program));
    }
    // Built outside the timed loop, so setting up the workers is not measured.
    estimation::workers w(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        platform::TImage image(361, 281);
        Repere frame(&image, 0, 10, -10, 10);
        clear(frame);
        estimation::curve_batch batch(e, frame);
        for (std::size_t i = 0; i < curves.size(); ++i) {
            batch.add(curves[i].first, curves[i].second);
            // Flushes after indices 2047, 4095 and so on. With 5000 curves that makes two full
            // batches and leaves 904 for the flush after the loop, without which they would be
            // missing.
            if (i % 2048 == 2047) batch.flush(w);
        }
        batch.flush(w);
        benchmark::DoNotOptimize(image.raster().data());
    }
    state.counters["curves"] = static_cast<double>(curves.size());
}
void BM_model_curves(benchmark::State& state) {
    model_curves(state, false);
}
// The same curves of the typed p1*sin(p2*t).
void BM_typed_curves(benchmark::State& state) {
    model_curves(state, true);
}
BENCHMARK(BM_typed_curves)
    ->ArgNames({"q", "threads"})
    ->Args({95, 1})
    ->Args({95, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_model_curves)
    ->ArgNames({"q", "threads"})
    ->Args({95, 1})
    ->Args({95, 0})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond);

void BM_draw_box(benchmark::State& state) {
    platform::TImage image(320, 240);
    Repere frame(&image, -10, 10, -10, 10);
    // Components are numbered from 1. Both sides are 0.02 long, which at 16 by 12 pixels per unit
    // is about 0.32 by 0.24 pixel: the cost of a box smaller than a pixel.
    box b(2);
    b[1] = interval(1.23, 1.25);
    b[2] = interval(-4.5, -4.48);
    for (auto _ : state) {
        draw_box(frame, b, platform::clBlack, platform::clBlack, platform::bsSolid);
        benchmark::DoNotOptimize(image.raster().data());
    }
}
BENCHMARK(BM_draw_box);

void BM_draw_outline(benchmark::State& state) {
    platform::TImage image(320, 240);
    Repere frame(&image, -10, 10, -10, 10);
    box b(2);
    // A 10 by 10 square, about 160 by 120 pixels of the plot and wholly inside it.
    b[1] = interval(-5, 5);
    b[2] = interval(-2.5, 7.5);
    for (auto _ : state) {
        draw_outline(frame, b, platform::clSilver, platform::psSolid, 1, 2, 1);
        benchmark::DoNotOptimize(image.raster().data());
    }
}
BENCHMARK(BM_draw_outline);

void BM_rectangle_full_image(benchmark::State& state) {
    platform::TImage image(320, 240);
    platform::TCanvas& canvas = *image.Canvas();
    for (auto _ : state) {
        canvas.Rectangle(0, 0, 320, 240);
        benchmark::DoNotOptimize(image.raster().data());
    }
}
BENCHMARK(BM_rectangle_full_image);

void BM_rectangle_far_corners(benchmark::State& state) {
    platform::TImage image(320, 240);
    platform::TCanvas& canvas = *image.Canvas();
    for (auto _ : state) {
        // The vertical corners come in reverse order, and the span between corners is 2^31, one
        // more than a 32-bit int can hold.
        canvas.Rectangle(-(1 << 30), 1 << 30, 1 << 30, -(1 << 30));
        benchmark::DoNotOptimize(image.raster().data());
    }
}
BENCHMARK(BM_rectangle_far_corners);

void BM_line_far_clipped(benchmark::State& state) {
    platform::TImage image(361, 281);
    platform::TCanvas& canvas = *image.Canvas();
    for (auto _ : state) {
        // The start point is set again in each pass, because LineTo draws from the current
        // position. The line climbs 5 rows over 2^31 columns, so it is almost level where it
        // crosses the image.
        canvas.MoveTo(-(1 << 30), 0);
        canvas.LineTo(1 << 30, 5);
        benchmark::DoNotOptimize(image.raster().data());
    }
}
BENCHMARK(BM_line_far_clipped);

void BM_save_data_plot(benchmark::State& state) {
    platform::TImage image(361, 281);
    // Nothing is drawn on the image first, so this times encoding alone, on an untouched 361 by
    // 281 image.
    for (auto _ : state) benchmark::DoNotOptimize(platform::encode_bitmap(image));
}
BENCHMARK(BM_save_data_plot)->Unit(benchmark::kMicrosecond);

}  // namespace
