// The contractor of typed expressions against the built-in models' kernel, one thread, on every
// box the 95/20/20 paver hands to the built-in contractor: p1*sin(p2*t) on model a's boxes,
// p1*exp(p2*t) on model b's, and longer expressions on model a's boxes. Both go through the
// model contractor's own loop (contract_serial), the typed one with its kernel counted. Then the
// proof of boxes inside on the same boxes, the built-in enclosure against the outward
// evaluation of the expressions.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "estimation/Main.h"
#include "estimation/contract_serial.h"
#include "estimation/inside.h"
#include "model/model.h"
#include "paver_boxes.h"

namespace {

// A typed model's constants, and its kernel with the passes counted.
struct generic_model {
    model_description model;
    model_constants c;
    model_workspace w;
    std::int64_t passes = 0;

    generic_model(const char* text, const Experiment& e)
        : model(typed_model(expression::compile(text).program)) {
        prepare_model(e, model, c);
    }

    // The typed kernel, its passes counted.
    struct counting_kernel {
        estimation_detail::expression_kernel inner;
        std::int64_t* passes;
        estimation_detail::outcome pass(std::size_t i, double t, const interval& y, interval& p1,
                                        interval& p2) const {
            ++*passes;
            return inner.pass(i, t, y, p1, p2);
        }
    };

    void contract(box& X) {
        const counting_kernel kernel{{c.program, &c.table, &w.expression}, &passes};
        estimation_detail::contract_serial(kernel, c, w, X, nullptr);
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
    if (*text) g = std::make_unique<generic_model>(text, e);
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
        state.counters["steps"] = static_cast<double>(g->c.program->steps());
        state.counters["passes/box"] = static_cast<double>(g->passes) / state.iterations();
    }
}

// How many of model a's contractions the guaranteed p1*sin(p2*t) gives otherwise (it rounds
// outward, spans the time intervals and keeps no 1e-5 margin of the sine): counted once, so
// that the figures say how close the two measure the same work.
void same_boxes(benchmark::State& state) {
    const Experiment e = bench::sliders(95, 1.0);
    const model_constants c = prepare_model(e);
    model_workspace w;
    generic_model g("p1*sin(p2*t)", e);
    std::int64_t differ = 0;
    for (auto _ : state) {
        differ = 0;
        for (const box& in : bench::paver_inputs(1.0)) {
            box a = in, b = in;
            contract_model(c, w, a);
            contract_model(g.c, g.w, b);  // the engine's own dispatch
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

// The test of one box for inside (most of them are not: nearly every measurement is evaluated
// before the answer is known), model a's built-in enclosure or the expression's.
void prove(benchmark::State& state, const char* text) {
    const Experiment e = bench::sliders(95, 1.0);
    const std::vector<box>& inputs = bench::paver_inputs(1.0);
    const model_constants builtin = prepare_model(e);
    std::unique_ptr<generic_model> g;
    if (*text) g = std::make_unique<generic_model>(text, e);
    const model_constants& c = g ? g->c : builtin;
    std::size_t i = 0;
    std::int64_t proven = 0;
    for (auto _ : state) {
        proven += proven_inside(c, inputs[i]);
        i = (i + 7919) % inputs.size();
    }
    state.counters["proven"] = static_cast<double>(proven) / state.iterations();
}

}  // namespace

BENCHMARK_CAPTURE(prove, builtin_a, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(prove, expression_a, "p1*sin(p2*t)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(prove, expression_20_steps, kTwentySteps)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(contract, builtin_a, 1.0, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(contract, expression_a, 1.0, "p1*sin(p2*t)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(contract, builtin_b, 2.0, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(contract, expression_b, 2.0, "p1*exp(p2*t)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(contract, expression_20_steps, 1.0, kTwentySteps)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(contract, expression_b_on_a, 1.0, "p1*exp(p2*t)")->Unit(benchmark::kMicrosecond);
BENCHMARK(same_boxes)->Unit(benchmark::kMillisecond)->Iterations(1);
