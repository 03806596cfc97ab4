// Speed of the interval and box operations that the estimation calls per measurement.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "box/relaxed_intersection.h"
#include "interval/contractors.h"
#include "interval/functions.h"

namespace {

// A few operands of every sign pattern, cycled through so that no result is known in advance.
std::array<interval, 16> operands(unsigned seed, double lo, double hi) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    std::array<interval, 16> r;
    for (auto& x : r) x = interval(u(gen), u(gen));
    return r;
}

void BM_IntervalProduct(benchmark::State& state) {
    const auto a = operands(1, -10, 10), b = operands(2, -10, 10);
    std::size_t i = 0;
    for (auto _ : state) {
        interval r = a[i & 15] * b[(i + 3) & 15];
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
BENCHMARK(BM_IntervalProduct);

void BM_IntervalQuotient(benchmark::State& state) {
    const auto a = operands(3, -10, 10), b = operands(4, 0.5, 10);
    std::size_t i = 0;
    for (auto _ : state) {
        interval r = a[i & 15] / b[(i + 5) & 15];
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
BENCHMARK(BM_IntervalQuotient);

void BM_Sin(benchmark::State& state) {
    const auto x = operands(5, -20, 20);  // the model's t * p2 over the prior domain
    std::size_t i = 0;
    for (auto _ : state) {
        interval r = sin(x[i & 15]);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
BENCHMARK(BM_Sin);

void BM_ContractSinBackward(benchmark::State& state) {
    const auto x = operands(6, -20, 20);
    const auto y = operands(7, -1.2, 1.2);
    std::size_t i = 0;
    for (auto _ : state) {
        interval yy = y[i & 15], xx = x[(i + 7) & 15];
        contract_sin(yy, xx, -1);
        benchmark::DoNotOptimize(xx);
        benchmark::DoNotOptimize(yy);
        ++i;
    }
}
BENCHMARK(BM_ContractSinBackward);

void BM_ContractMulBackward(benchmark::State& state) {
    const auto y = operands(8, -3, 3), a = operands(9, -10, 10), b = operands(10, -1, 1);
    std::size_t i = 0;
    for (auto _ : state) {
        interval yy = y[i & 15], aa = a[(i + 1) & 15], bb = b[(i + 2) & 15];
        contract_mul(yy, aa, bb, -1);
        benchmark::DoNotOptimize(aa);
        benchmark::DoNotOptimize(bb);
        ++i;
    }
}
BENCHMARK(BM_ContractMulBackward);

// The target of the relaxed-intersection cases.
box relaxed_target() {
    box target(2);
    target[1] = interval(-2.5, 5);
    target[2] = interval(-10, 2.5);
    return target;
}

// 500 boxes of dimension 2 as the model contractor makes them: contracted copies of the
// target (sub-boxes) and, for the measurements that reject it, empty boxes.
std::vector<box> contracted_copies(const box& target) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<box> boxes(500, box(2));
    for (box& b : boxes) {
        if (u(gen) < 0.15) continue;  // empty
        for (int i = 1; i <= 2; ++i) {
            const double w = width(target[i]);
            const double lo = target[i].inf + 0.4 * w * u(gen);
            const double hi = target[i].sup - 0.4 * w * u(gen);
            b[i] = interval(lo, hi);
        }
    }
    return boxes;
}

// Argument: q, the number of measurements allowed to disagree (k = 500 - q).
void BM_RelaxedIntersectionBoxes(benchmark::State& state) {
    const int q = static_cast<int>(state.range(0));
    const box target = relaxed_target();
    const std::vector<box> boxes = contracted_copies(target);
    relaxed_workspace ws;
    for (auto _ : state) {
        box t = target;
        relaxed_intersection(t, 500 - q, boxes, ws);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_RelaxedIntersectionBoxes)->Arg(0)->Arg(25)->Arg(100)->Arg(350)->Arg(499);

// The plain form, which builds its workspace per call.
void BM_RelaxedIntersectionBoxesPlain(benchmark::State& state) {
    const box target = relaxed_target();
    const std::vector<box> boxes = contracted_copies(target);
    for (auto _ : state) {
        box t = target;
        relaxed_intersection(t, 150, boxes);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_RelaxedIntersectionBoxesPlain);

// The sweep over many copies (argument: their number n; k = n / 20, as at q = 95 % of m): a
// few hold all of the target, the others end at spread values, as the copies of a large data
// set often do along p2, so that one round of selection seldom settles a bound.
void BM_RelaxedSweepMany(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::mt19937 gen(13);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> lower(n, -10.0), upper(n, 2.5);
    for (std::size_t i = 0; i < n; ++i) {
        if (u(gen) < 0.02) continue;
        const double c = -10 + 12.5 * u(gen), w = 0.5 * u(gen);
        lower[i] = std::max(-10.0, c - w);
        upper[i] = std::min(2.5, c + w);
    }
    relaxed_workspace ws;
    std::vector<double> lo(n), up(n);
    for (auto _ : state) {
        lo = lower;  // the sweep reorders its arrays
        up = upper;
        benchmark::DoNotOptimize(
            relaxed_sweep(static_cast<int>(n / 20), lo.data(), up.data(), n, ws));
    }
}
BENCHMARK(BM_RelaxedSweepMany)->Arg(1000)->Arg(10000)->Arg(50000);

}  // namespace
