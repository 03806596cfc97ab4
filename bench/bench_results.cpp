// The pieces and the exports of large pavings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "results/export.h"
#include "results/summary.h"
#include "results/svg.h"

namespace {

// Two squares of 387 x 387 boxes of 2^-10 from (2, 2) and (-2, -2): too sparse a hull for a
// dense table of cells.
results::paving clusters() {
    results::paving p;
    for (const double c : {2.0, -2.0}) {
        for (int i = 0; i < 387; ++i) {
            for (int j = 0; j < 387; ++j) {
                const double x = c + i / 1024.0, y = c + j / 1024.0;
                p.add(x, x + 1 / 1024.0, y, y + 1 / 1024.0);
            }
        }
    }
    return p;
}

// About n boxes of a 512 x 1024 lattice over [-10, 10]^2 (the sizes of a paving at epsilon
// 0.04): a band around two rings (a few pieces), or cells kept at random with probability 0.6
// (thousands of pieces); in lattice order or shuffled.
results::paving lattice(std::size_t n, bool random, bool shuffled) {
    const double w1 = 20.0 / 512, w2 = 20.0 / 1024;
    std::mt19937_64 rng(1);
    std::bernoulli_distribution keep(0.6);
    results::paving p;
    p.reserve(n);
    for (int i = 0; i < 512 && p.size() < n; ++i) {
        for (int j = 0; j < 1024 && p.size() < n; ++j) {
            const double x = -10 + i * w1, y = -10 + j * w2;
            bool in;
            if (random) {
                in = keep(rng);
            } else {
                const double r1 = std::hypot(x - 2, y - 2), r2 = std::hypot(x + 2, y + 2);
                in = std::fabs(r1 - 5) < 2.2 || std::fabs(r2 - 5) < 2.2;
            }
            if (in) p.add(x, x + w1, y, y + w2);
        }
    }
    if (shuffled) {
        std::vector<std::size_t> order(p.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        results::paving q;
        q.reserve(p.size());
        for (const std::size_t i : order) q.add(p.p1_lo[i], p.p1_hi[i], p.p2_lo[i], p.p2_hi[i]);
        p = std::move(q);
    }
    return p;
}

void BM_Pieces(benchmark::State& state) {
    const results::paving p = state.range(0) == 2
                                  ? clusters()
                                  : lattice(300'000, state.range(0) != 0, state.range(1) != 0);
    std::size_t pieces = 0;
    for (auto _ : state) {
        const results::summary s = results::summarize(p);
        pieces = s.pieces.size();
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["boxes"] = static_cast<double>(p.size());
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_Pieces)
    ->ArgNames({"random", "shuffled"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond);

void BM_ExportJson(benchmark::State& state) {
    results::estimation_result r;
    r.boxes = lattice(300'000, false, false);
    const results::summary s = results::summarize(r);
    for (auto _ : state) benchmark::DoNotOptimize(results::results_json(r, s).size());
}
BENCHMARK(BM_ExportJson)->Unit(benchmark::kMillisecond);

void BM_ParameterSvg(benchmark::State& state) {
    results::estimation_result r;
    r.boxes = lattice(300'000, false, false);
    for (auto _ : state) benchmark::DoNotOptimize(results::parameter_svg(r, {}).size());
}
BENCHMARK(BM_ParameterSvg)->Unit(benchmark::kMillisecond);

}  // namespace
