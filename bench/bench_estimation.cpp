// The model contractor (engine kernel and the literal form) on the boxes that the paver meets
// at the sliders 95, 20, 20 (first data set of a program run), and whole runs with both
// bitmaps and "info.txt" written: the engine on 1 to all threads, the literal paver and
// sampler on one; model a against the typed model of the same formula, p1*sin(p2*t), end to end;
// a paving of cheap boxes.
#include <benchmark/benchmark.h>
#include <tbb/info.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "estimation/Main.h"
#include "measurements/measurements.h"
#include "model/model.h"
#include "paver_boxes.h"
#include "platform/random.h"
#include "results/summary.h"
#include "support/reference_model.h"

namespace {

using bench::paver_inputs;
using bench::sliders;

template <bool Literal>
void contract(benchmark::State& state) {
    const double model = static_cast<double>(state.range(0));
    const Experiment e = sliders(95, model);
    const std::vector<box>& inputs = paver_inputs(model);
    const model_constants c = prepare_model(e);
    model_workspace w;
    std::size_t i = 0;
    for (auto _ : state) {
        box x = inputs[i];
        if (Literal) {
            reference::contract_model(e, x);
        } else {
            contract_model(c, w, x);
        }
        benchmark::DoNotOptimize(x);
        i = (i + 7919) % inputs.size();  // spread over all levels
    }
    state.counters["boxes"] = static_cast<double>(inputs.size());
}

std::filesystem::path out_dir() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "morvelle-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

struct window_plots {
    platform::TImage image1{320, 240}, image2{361, 281};
    Repere parameter_frame{&image1, -10, 10, -10, 10};
    Repere data_frame{&image2, 0, 10, -10, 10};
    window_plots() {
        clear(parameter_frame);
        clear(data_frame);
    }
    void save(const std::filesystem::path& dir) {
        image1.SaveToFile(dir / "Rsivia.bmp");
        image2.SaveToFile(dir / "R_data_a.bmp");
    }
};

// A whole estimation as the command-line tool makes it, on state.range(1) threads (0: all).
template <bool Sivia>
void engine_run(benchmark::State& state) {
    Experiment e = sliders(static_cast<int>(state.range(0)), 1.0);
    const std::filesystem::path dir = out_dir();
    estimation_options options;
    options.dir = dir;
    options.threads = static_cast<int>(state.range(1));
    estimation_stats s;
    for (auto _ : state) {
        window_plots p;
        s = Sivia ? estim_sivia(e, p.parameter_frame, p.data_frame, options)
                  : estim_montecarlo(e, p.parameter_frame, p.data_frame, options);
        p.save(dir);
    }
    state.counters["boxes"] = static_cast<double>(s.boxes);
    state.counters["retained"] = static_cast<double>(s.retained);
}

// The same run with the literal paver or sampler and the literal contractor, one thread.
template <bool Sivia>
void literal_run(benchmark::State& state) {
    Experiment e = sliders(static_cast<int>(state.range(0)), 1.0);
    const std::filesystem::path dir = out_dir();
    int retained = 0;
    for (auto _ : state) {
        window_plots p;
        if (Sivia) {
            std::ofstream info(dir / "info.txt");
            info.imbue(std::locale::classic());
            info.precision(14);
            retained = reference::sivia(e, p.parameter_frame, p.data_frame, info).retained;
        } else {
            std::ofstream info(dir / "info.txt");
            info << "D\xE9"
                    "but\n\n";
            retained = reference::montecarlo(e, p.parameter_frame, p.data_frame);
        }
        p.save(dir);
    }
    state.counters["retained"] = retained;
}

// M measurements of model a over the same times [0, 10], 20 % outliers, q at 95 % of m: the
// paver with both plots and "info.txt", on state.range(0) threads (0: all). M = 10,000 on one
// thread gives the many-measurement passes in a fifth of the 50,000 run's time.
template <int M>
void sivia_large(benchmark::State& state) {
    Experiment e = sliders(95, 1.0);
    e.m = M;
    e.q = M / 20 * 19;
    e.dt = 10.0 / e.m;
    e.prob_a = 0.8;
    e.prob_b = 0;
    platform::rand_generator uniform;
    platform::normal_generator normal;
    e.generate_data(uniform, normal);
    const std::filesystem::path dir = out_dir();
    estimation_options options;
    options.dir = dir;
    options.threads = static_cast<int>(state.range(0));
    estimation_stats s;
    for (auto _ : state) {
        window_plots p;
        s = estim_sivia(e, p.parameter_frame, p.data_frame, options);
        p.save(dir);
    }
    state.counters["boxes"] = static_cast<double>(s.boxes);
    state.counters["retained"] = static_cast<double>(s.retained);
}

// Model a (state.range(1) 0) or the typed p1*sin(p2*t) (1) at 95/20/20 on the same data, whole
// runs as engine_run makes them: SIVIA (state.range(0) 0) or Monte-Carlo (1), on
// state.range(2) threads (0: all).
void a_or_typed_run(benchmark::State& state) {
    Experiment e = sliders(95, 1.0);
    if (state.range(1) == 1) {
        e.custom_model = std::make_shared<const model_description>(
            typed_model(expression::compile("p1*sin(p2*t)").program));
    }
    const std::filesystem::path dir = out_dir();
    estimation_options options;
    options.dir = dir;
    options.threads = static_cast<int>(state.range(2));
    estimation_stats s;
    for (auto _ : state) {
        window_plots p;
        s = state.range(0) == 0 ? estim_sivia(e, p.parameter_frame, p.data_frame, options)
                                : estim_montecarlo(e, p.parameter_frame, p.data_frame, options);
        p.save(dir);
    }
    state.counters["boxes"] = static_cast<double>(s.boxes);
    state.counters["retained"] = static_cast<double>(s.retained);
}

// The summary (hull, area, pieces) of the worst case's paving (q = m: 310,774 boxes), the
// longest part of the work after its last box.
void pieces_worst(benchmark::State& state) {
    static const results::estimation_result paving = [] {
        Experiment e = sliders(100, 1.0);
        estimation_options options;
        options.dir = out_dir();
        results::estimation_result collected;
        options.collect = &collected;
        window_plots p;
        estim_sivia(e, p.parameter_frame, p.data_frame, options);
        return collected;
    }();
    std::size_t pieces = 0;
    for (auto _ : state) {
        const results::summary s = results::summarize(paving.boxes);
        pieces = s.pieces.size();
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["boxes"] = static_cast<double>(paving.boxes.size());
    state.counters["pieces"] = static_cast<double>(pieces);
}

// Cheap boxes: one measurement, y in [-3, 3] at t = 1, q = 0: 396,763 boxes of almost no
// contraction each, so that the paver's hand-overs are what costs (the plain batches' case),
// on state.range(0) threads (0: all).
void sivia_cheap_boxes(benchmark::State& state) {
    Experiment e = sliders(95, 1.0);
    measurements::data_set one;
    one.T = {interval(1, 1)};
    one.Y = {interval(-3, 3)};
    one.source = "one measurement";
    e.load_data(one);
    e.refresh_settings(95, 20, 20);
    const std::filesystem::path dir = out_dir();
    estimation_options options;
    options.dir = dir;
    options.threads = static_cast<int>(state.range(0));
    estimation_stats s;
    for (auto _ : state) {
        window_plots p;
        s = estim_sivia(e, p.parameter_frame, p.data_frame, options);
        p.save(dir);
    }
    state.counters["boxes"] = static_cast<double>(s.boxes);
}

void thread_counts(benchmark::internal::Benchmark* b, int q_position) {
    const int cores = tbb::info::default_concurrency();
    for (int n : {1, 2, 4, 8}) {
        if (n < cores) b->Args({q_position, n});
    }
    b->Args({q_position, cores});
}

}  // namespace

BENCHMARK(contract<true>)
    ->Name("contract_literal")
    ->ArgName("model")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(contract<false>)
    ->Name("contract_engine")
    ->ArgName("model")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(engine_run<true>)
    ->Name("sivia_a_engine")
    ->ArgNames({"q", "threads"})
    ->Apply([](benchmark::internal::Benchmark* b) { thread_counts(b, 95); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
// The worst case, q = m (100/20/20: 621,547 boxes, half of them retained), on all cores: the
// lead thread's effects of each box (outline, entry, fill, queue) are its critical path.
BENCHMARK(engine_run<true>)
    ->Name("sivia_a_worst")
    ->ArgNames({"q", "threads"})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(literal_run<true>)
    ->Name("sivia_a_literal")
    ->ArgName("q")
    ->Arg(95)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(sivia_large<50000>)
    ->Name("sivia_a_50000")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(sivia_large<10000>)
    ->Name("sivia_a_10000")
    ->ArgName("threads")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(pieces_worst)->Name("sivia_a_worst_pieces")->Unit(benchmark::kMillisecond);
BENCHMARK(sivia_cheap_boxes)
    ->Name("sivia_a_cheap_boxes")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(engine_run<false>)
    ->Name("montecarlo_a_engine")
    ->ArgNames({"q", "threads"})
    ->Apply([](benchmark::internal::Benchmark* b) { thread_counts(b, 95); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(literal_run<false>)
    ->Name("montecarlo_a_literal")
    ->ArgName("q")
    ->Arg(95)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(a_or_typed_run)
    ->Name("a_or_typed")
    ->ArgNames({"montecarlo", "typed", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
