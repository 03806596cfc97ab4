// The model contractor (engine kernel and the literal form) on the boxes that the paver meets
// at the initial sliders (q 70, a 20, b 20, first data set of a program run), and whole runs.
#include <benchmark/benchmark.h>

#include <deque>
#include <filesystem>
#include <vector>

#include "estimation/Main.h"
#include "estimation/reference_model.h"
#include "platform/random.h"

namespace {

Experiment initial_sliders(double model) {
    platform::reset_rand();
    platform::reset_RandG();
    Experiment e;
    e.refresh_settings(70, 20, 20);
    e.generate_data();
    e.t_min = 0;
    e.t_max = 10;
    e.y_min = -10;
    e.y_max = 10;
    e.p1_min = e.p2_min = -10;
    e.p1_max = e.p2_max = 10;
    e.model = model;
    return e;
}

// Every box that the paver hands to the contractor, in order.
std::vector<box> paver_inputs(const Experiment& e) {
    std::vector<box> inputs;
    std::deque<box> queue;
    box domain(2);
    domain[1] = interval(e.p1_min, e.p1_max);
    domain[2] = interval(e.p2_min, e.p2_max);
    queue.push_back(domain);
    while (!queue.empty()) {
        box a = queue.front();
        queue.pop_front();
        for (;;) {
            const box b = a;
            inputs.push_back(a);
            reference::contract_model(e, a);
            if (a.is_empty() || !(distance(b, a) >= 0.03)) break;
        }
        if (a.is_empty()) continue;
        if (width(a) >= epsilon) {
            box c, d;
            bisect(a, c, d);
            queue.push_back(c);
            queue.push_back(d);
        }
    }
    return inputs;
}

void contract_reference(benchmark::State& state) {
    const Experiment e = initial_sliders(static_cast<double>(state.range(0)));
    const std::vector<box> inputs = paver_inputs(e);
    std::size_t i = 0;
    for (auto _ : state) {
        box x = inputs[i];
        reference::contract_model(e, x);
        benchmark::DoNotOptimize(x);
        i = (i + 1) % inputs.size();
    }
    state.counters["boxes"] = static_cast<double>(inputs.size());
}

void contract_engine(benchmark::State& state) {
    const Experiment e = initial_sliders(static_cast<double>(state.range(0)));
    const std::vector<box> inputs = paver_inputs(e);
    const model_constants c = prepare_model(e);
    model_workspace w;
    std::size_t i = 0;
    for (auto _ : state) {
        box x = inputs[i];
        contract_model(c, w, x);
        benchmark::DoNotOptimize(x);
        i = (i + 1) % inputs.size();
    }
    state.counters["boxes"] = static_cast<double>(inputs.size());
}

// A whole run as the window makes it: both plots drawn, "info.txt" written.
template <bool Sivia>
void whole_run(benchmark::State& state) {
    Experiment e = initial_sliders(1.0);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "morvelle-bench";
    std::filesystem::create_directories(dir);
    estimation_options options;
    options.dir = dir;
    estimation_stats s;
    for (auto _ : state) {
        platform::TImage image1(320, 240), image2(361, 281);
        Repere parameter_frame(&image1, -10, 10, -10, 10);
        Repere data_frame(&image2, 0, 10, -10, 10);
        clear(parameter_frame);
        clear(data_frame);
        s = Sivia ? estim_sivia(e, parameter_frame, data_frame, options)
                  : estim_montecarlo(e, parameter_frame, data_frame, options);
    }
    state.counters["boxes"] = static_cast<double>(s.boxes);
    state.counters["contractions"] = static_cast<double>(s.contractions);
    state.counters["retained"] = static_cast<double>(s.retained);
}

}  // namespace

BENCHMARK(contract_reference)->ArgName("model")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(contract_engine)->ArgName("model")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(whole_run<true>)->Name("sivia_model_a")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(whole_run<false>)
    ->Name("montecarlo_model_a")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
