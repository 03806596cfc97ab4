// The contractor of typed expressions against the built-in models' kernel, one thread, on every
// box the 95/20/20 paver hands to the built-in contractor: p1*sin(p2*t) on model a's boxes,
// p1*exp(p2*t) on model b's, and longer expressions on model a's boxes. Both go through the
// model contractor's own loop (contract_model). Then the
// proof of boxes inside on the same boxes, the built-in enclosure against the outward
// evaluation of the expressions.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "estimation/Main.h"
#include "estimation/contract_serial.h"
#include "estimation/inside.h"
#include "expression/expression.h"
#include "interval/guaranteed.h"
#include "model/model.h"
#include "paver_boxes.h"

namespace {

// A typed model's constants and workspace.
struct generic_model {
    model_description model;
    model_constants c;
    model_workspace w;

    generic_model(const char* text, const Experiment& e)
        : model(typed_model(expression::compile(text).program)) {
        prepare_model(e, model, c);
    }

    // As the estimators contract a box without a live set: the first stages over a word of
    // measurements at once, no certificates sought.
    void contract(box& X) { contract_model(c, w, X); }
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
    if (g) state.counters["steps"] = static_cast<double>(g->c.program->steps());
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

// The first stages of the typed passes over words of 64 measurements (screen_measurements), on
// the paver's boxes and on Monte-Carlo's tiny ones (a box of 2e-5 around a point of the
// domain), lane by lane (vector 0) or four lanes at a time (vector 1, where AVX2 is there):
// time per word.
void screen(benchmark::State& state) {
    const bool vector = state.range(0) == 1 && expression::screen_has_vector_lanes();
    const bool tiny = state.range(1) == 1;
    const Experiment e = bench::sliders(95, 1.0);
    generic_model g("p1*sin(p2*t)", e);
    const expression::program& p = *g.c.program;
    std::vector<box> boxes = bench::paver_inputs(1.0);
    if (tiny) {
        for (box& b : boxes) {
            for (int j = 1; j <= 2; ++j) {
                const double m = 0.5 * b[j].inf + 0.5 * b[j].sup;
                b[j] = interval(m - 1e-5, m + 1e-5);
            }
        }
    }
    const std::size_t words = g.c.t.size() / 64;
    std::uint32_t rows[64];
    expression::screened states[64];
    expression::workspace w;
    std::size_t i = 0, word = 0;
    std::int64_t open = 0;
    for (auto _ : state) {
        const box& b = boxes[i];
        for (std::uint32_t k = 0; k < 64; ++k) rows[k] = static_cast<std::uint32_t>(64 * word) + k;
        expression::screen_measurements(p, g.c.table, rows, 64, g.c.y.data(), b[1], b[2], w, false,
                                        states, vector);
        for (const auto s : states) open += s == expression::screened::open;
        word = (word + 1) % words;
        if (word == 0) i = (i + 7919) % boxes.size();
    }
    state.counters["open"] = static_cast<double>(open) / state.iterations();
    state.SetLabel(vector ? "four lanes" : "lane by lane");
}

// The guaranteed backward sine on the operands of the pass of p1*sin(p2*t): z = p2 * T[k] and r,
// the sine over z narrowed to Y[k] / p1, for the paver's boxes and the measurements whose
// sine a cut can narrow; its cuts checked by the close sine (library 0) or by the library's
// sine at every cut (library 1, the same bits): time per backward step.
void sine_backward(benchmark::State& state) {
    const bool library = state.range(0) == 1;
    const Experiment e = bench::sliders(95, 1.0);
    model_constants c;
    prepare_model(e, model_a(), c);
    std::vector<std::pair<interval, interval>> operands;
    for (const box& b : bench::paver_inputs(1.0)) {
        if (b[1].inf <= 0 && 0 <= b[1].sup) continue;
        for (std::size_t k = 0; k < c.t.size() && operands.size() < 200000; k += 5) {
            const interval z = guaranteed::mul(b[2], e.T[k]);
            const interval r = intersect(guaranteed::sin(z), guaranteed::div(c.y[k], b[1]));
            if (!r.empty && z.sup - z.inf < 6) operands.emplace_back(r, z);
        }
    }
    std::size_t i = 0;
    std::int64_t narrowed = 0;
    for (auto _ : state) {
        const auto& [r, z] = operands[i];
        interval x = z;
        if (library) {
            guaranteed::sin_backward_by_library(r, x);
        } else {
            guaranteed::sin_backward(r, x);
        }
        benchmark::DoNotOptimize(x);
        narrowed += x.empty || x.inf != z.inf || x.sup != z.sup;
        i = (i + 1) % operands.size();
    }
    state.counters["narrowed"] = static_cast<double>(narrowed) / state.iterations();
    state.SetLabel(library ? "library sine" : "close sine");
}

}  // namespace

BENCHMARK(sine_backward)->ArgName("library")->Arg(0)->Arg(1);
BENCHMARK(screen)->ArgNames({"vector", "tiny"})->ArgsProduct({{0, 1}, {0, 1}});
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
