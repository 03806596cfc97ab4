// A model of three parameters against the same model of two: p1*exp(-p2*t) + p3 and
// p1*exp(-p2*t), each on 200 measurements made from it (t = 0.05 k, Y = y +- 0.05, ten
// outliers, q = 10), paved by SIVIA on one thread. Counted: the time per box and measurement
// (the run's time over boxes x m) and per pass and measurement (over contractions x m), so that
// the cost of the pass over every parameter compares with the two-parameter pass whatever the
// number of boxes each set takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "estimation/core.h"

namespace {

struct decay {
    model_description model;
    model_constants c;
    box domain;
};

decay make(const char* text, bool offset) {
    decay d{typed_model(expression::compile(text).program), {}, {}};
    Experiment e;
    e.m = 200;
    e.q = 10;
    for (int k = 0; k < e.m; ++k) {
        const double t = 0.05 * (k + 1);
        double y = 2 * std::exp(-0.5 * t) + (offset ? 1 : 0) + 0.03 * std::sin(7.0 * k);
        if (k % 20 == 7) y += 1;  // an outlier
        e.T.push_back(interval(t));
        e.Y.push_back(interval(y - 0.05, y + 0.05));
    }
    prepare_model(e, d.model, d.c);
    search_domain s{0, 5, 0, 2};
    if (offset) s.set_range(3, -2, 3);
    d.domain = domain_box(s);
    return d;
}

void pave(benchmark::State& state, const char* text, bool offset, double epsilon) {
    const decay d = make(text, offset);
    estimation::paver_inputs in{&d.c, d.domain};
    in.epsilon = epsilon;
    in.threads = 1;
    estimation_stats stats;
    double seconds = 0;
    for (auto _ : state) {
        estimation::null_sink sink;
        const auto start = std::chrono::steady_clock::now();
        stats = estimation::run_paver(in, sink);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(stats);
    }
    const double runs = static_cast<double>(state.iterations());
    const double m = static_cast<double>(d.c.t.size());
    state.counters["boxes"] = static_cast<double>(stats.boxes);
    state.counters["ns/box/measurement"] = 1e9 * seconds / runs / (stats.boxes * m);
    state.counters["ns/pass/measurement"] = 1e9 * seconds / runs / (stats.contractions * m);
}

BENCHMARK_CAPTURE(pave, two_parameters, "p1*exp(-p2*t)", false, 0.002)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pave, three_parameters, "p1*exp(-p2*t) + p3", true, 0.01)
    ->Unit(benchmark::kMillisecond);

}  // namespace
