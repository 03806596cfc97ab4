// Cost of the estimation as the data set grows: the model contractor and a whole SIVIA run on
// data sets of 500 to 500,000 measurements read as from a file (model a, 20 % outliers,
// unsorted times in [0, 10], q at 25 % of m). The counter per_measurement is the time of
// one contraction divided by m (seconds, with an SI prefix): flat when the cost grows
// linearly with m.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "estimation/core.h"

namespace {

// m measurements like the generator's, at random times: 80 % follow model a with (2, 2).
Experiment data_set(std::size_t m) {
    std::mt19937_64 g(m);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> outlier(2, 3);
    measurements::data_set d;
    d.source = "bench.csv";
    d.T.reserve(m);
    d.Y.reserve(m);
    for (std::size_t k = 0; k < m; ++k) {
        const double t = 10 * u(g);
        const double y = u(g) < 0.8 ? 2 * std::sin(2 * t) + (u(g) - 0.5) * 0.1 : outlier(g);
        d.T.push_back(interval(t - 0.0001, t + 0.0001));
        d.Y.push_back(interval(y - 0.1, y + 0.1));
    }
    Experiment e;
    e.load_data(std::move(d));
    e.refresh_settings(25, 80, 0);
    e.model = 1.0;
    e.prior_domain.p1_lo = e.prior_domain.p2_lo = -10;
    e.prior_domain.p1_hi = e.prior_domain.p2_hi = 10;
    return e;
}

// The boxes a SIVIA run on 5,000 measurements takes from its queue (at most 4,000, spread
// over the run), the same for every size.
const std::vector<box>& paver_boxes() {
    static const std::vector<box> boxes = [] {
        struct sink : estimation::null_sink {
            std::vector<box>* out;
            void taken(const box& b) { out->push_back(b); }
        };
        std::vector<box> all;
        sink s;
        s.out = &all;
        const Experiment e = data_set(5000);
        const model_constants c = prepare_model(e);
        estimation::paver_inputs in{&c, domain_box(e)};
        estimation::run_paver(in, s);
        std::vector<box> some;
        const std::size_t step = all.size() / 4000 + 1;
        for (std::size_t i = 0; i < all.size(); i += step) some.push_back(all[i]);
        return some;
    }();
    return boxes;
}

void contract_by_size(benchmark::State& state) {
    const std::size_t m = static_cast<std::size_t>(state.range(0));
    const Experiment e = data_set(m);
    const std::vector<box>& inputs = paver_boxes();
    const model_constants c = prepare_model(e);
    model_workspace w;
    std::size_t i = 0;
    for (auto _ : state) {
        box x = inputs[i];
        contract_model(c, w, x);
        benchmark::DoNotOptimize(x);
        i = (i + 7919) % inputs.size();
    }
    state.counters["per_measurement"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(m),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A whole paver run (no drawing, no file) on all threads.
void sivia_by_size(benchmark::State& state) {
    const std::size_t m = static_cast<std::size_t>(state.range(0));
    const Experiment e = data_set(m);
    const model_constants c = prepare_model(e);
    estimation_stats s;
    for (auto _ : state) {
        estimation::null_sink sink;
        estimation::paver_inputs in{&c, domain_box(e)};
        s = estimation::run_paver(in, sink);
    }
    state.counters["boxes"] = static_cast<double>(s.boxes);
    state.counters["retained"] = static_cast<double>(s.retained);
    state.counters["contractions"] = static_cast<double>(s.contractions);
    // Wall time of one contraction of one measurement (all threads together).
    state.counters["per_measurement"] =
        benchmark::Counter(static_cast<double>(state.iterations()) *
                               static_cast<double>(s.contractions) * static_cast<double>(m),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(contract_by_size)
    ->Name("contract_by_size")
    ->ArgName("m")
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Arg(500000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(sivia_by_size)
    ->Name("sivia_by_size")
    ->ArgName("m")
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
