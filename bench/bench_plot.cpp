// Drawing costs: one model curve over the data plot (5000 boxes for m = 500) and a rectangle
// that covers the whole parameter plot.
#include <benchmark/benchmark.h>

#include "experiment/experiment.h"
#include "plot/Repere.h"

namespace {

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
        draw_model(e, frame, e.model == 1.0 ? 2 : 4, e.model == 1.0 ? 2 : -0.4);
        benchmark::DoNotOptimize(image.raster().data());
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_draw_model_500)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_draw_box(benchmark::State& state) {
    platform::TImage image(320, 240);
    Repere frame(&image, -10, 10, -10, 10);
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
        canvas.Rectangle(-(1 << 30), 1 << 30, 1 << 30, -(1 << 30));
        benchmark::DoNotOptimize(image.raster().data());
    }
}
BENCHMARK(BM_rectangle_far_corners);

void BM_line_far_clipped(benchmark::State& state) {
    platform::TImage image(361, 281);
    platform::TCanvas& canvas = *image.Canvas();
    for (auto _ : state) {
        canvas.MoveTo(-(1 << 30), 0);
        canvas.LineTo(1 << 30, 5);
        benchmark::DoNotOptimize(image.raster().data());
    }
}
BENCHMARK(BM_line_far_clipped);

void BM_save_data_plot(benchmark::State& state) {
    platform::TImage image(361, 281);
    for (auto _ : state) benchmark::DoNotOptimize(platform::encode_bitmap(image));
}
BENCHMARK(BM_save_data_plot)->Unit(benchmark::kMicrosecond);

}  // namespace
