// The contractor of typed expressions against the built-in models' kernel, one thread, on every
// box the 95/20/20 paver hands to the built-in contractor: p1*sin(p2*t) on model a's boxes,
// p1*exp(p2*t) on model b's, and longer expressions on model a's boxes.
//
// The generic passes are merged as the model contractor merges its own: the ends of each
// non-empty component in plain arrays, the passes stopped once fewer than max(k, 1)
// components of a coordinate can still be non-empty, then the relaxed sweep.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "box/relaxed_intersection.h"
#include "estimation/Main.h"
#include "expression/expression.h"
#include "paver_boxes.h"

namespace {

struct generic_model {
    std::shared_ptr<const expression::program> program;
    expression::time_table table;
    std::vector<interval> y;
    int k = 0;
    expression::workspace w;
    std::vector<double> ends;
    relaxed_workspace sweep;
    std::int64_t passes = 0;

    generic_model(const char* text, const model_constants& c)
        : program(expression::compile(text).program), y(c.y), k(c.k) {
        table.prepare(*program, c.t);
    }

    void contract(box& X) {
        const std::size_t n = y.size();
        ends.resize(4 * n);
        double* lo1 = ends.data();
        double* up1 = lo1 + n;
        double* lo2 = up1 + n;
        double* up2 = lo2 + n;
        const interval x1 = X[1];
        const interval x2 = X[2];
        const std::size_t need = static_cast<std::size_t>(k > 1 ? k : 1);
        std::size_t n1 = 0, n2 = 0;
        auto keep = [](const interval& c, const interval& x, double* lo, double* up,
                       std::size_t& m) {
            if (c.empty) return;
            const interval kept = intersect(c, x);
            if (kept.empty) return;
            lo[m] = kept.inf;
            up[m] = kept.sup;
            ++m;
        };
        for (std::size_t i = 0; i < n; ++i) {
            interval p1 = x1;
            interval p2 = x2;
            expression::contract_measurement(*program, table, i, y[i], p1, p2, w);
            ++passes;
            keep(p1, x1, lo1, up1, n1);
            keep(p2, x2, lo2, up2, n2);
            const std::size_t left = n - i - 1;
            if (n1 + left < need || n2 + left < need) {
                X[1] = interval();
                X[2] = interval();
                return;
            }
        }
        X[1] = x1.empty ? interval() : relaxed_sweep(k, lo1, up1, n1, sweep);
        X[2] = x2.empty ? interval() : relaxed_sweep(k, lo2, up2, n2, sweep);
    }
};

const char* const kTwentySteps =
    "p1*exp(-p2*t)*cos(p2*t + 1) + sqrt(p1^2 + (p2*t)^2) - p1/(1 + exp(-p2*(t - 5))) + "
    "abs(p2 - t)";

// Model 1 or 2: the built-in kernel (expression empty) or the expression on that model's boxes.
void contract(benchmark::State& state, double model, const char* text) {
    const Experiment e = bench::sliders(95, model);
    const std::vector<box>& inputs = bench::paver_inputs(model);
    const model_constants c = prepare_model(e);
    model_workspace w;
    std::unique_ptr<generic_model> g;
    if (*text) g = std::make_unique<generic_model>(text, c);
    std::size_t i = 0;
    for (auto _ : state) {
        box x = inputs[i];
        if (g) {
            g->contract(x);
        } else {
            contract_model(c, w, x);
        }
        benchmark::DoNotOptimize(x);
        i = (i + 7919) % inputs.size();  // spread over all levels
    }
    state.counters["boxes"] = static_cast<double>(inputs.size());
    if (g) {
        state.counters["steps"] = static_cast<double>(g->program->steps());
        state.counters["passes/box"] = static_cast<double>(g->passes) / state.iterations();
    }
}

// The generic contractor gives model a's boxes: check once that the benchmark measures the
// same work.
void same_boxes(benchmark::State& state) {
    const Experiment e = bench::sliders(95, 1.0);
    const model_constants c = prepare_model(e);
    model_workspace w;
    generic_model g("p1*sin(p2*t)", c);
    std::int64_t differ = 0;
    for (auto _ : state) {
        differ = 0;
        for (const box& in : bench::paver_inputs(1.0)) {
            box a = in, b = in;
            contract_model(c, w, a);
            g.contract(b);
            if (a.is_empty() != b.is_empty()) ++differ;
            if (a.is_empty() || b.is_empty()) continue;
            for (int k = 1; k <= 2; ++k)
                if (std::memcmp(&a[k].inf, &b[k].inf, sizeof(double)) != 0 ||
                    std::memcmp(&a[k].sup, &b[k].sup, sizeof(double)) != 0)
                    ++differ;
        }
    }
    state.counters["differ"] = static_cast<double>(differ);
}

}  // namespace

BENCHMARK_CAPTURE(contract, builtin_a, 1.0, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(contract, expression_a, 1.0, "p1*sin(p2*t)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(contract, builtin_b, 2.0, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(contract, expression_b, 2.0, "p1*exp(p2*t)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(contract, expression_20_steps, 1.0, kTwentySteps)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(contract, expression_b_on_a, 1.0, "p1*exp(p2*t)")->Unit(benchmark::kMicrosecond);
BENCHMARK(same_boxes)->Unit(benchmark::kMillisecond)->Iterations(1);
