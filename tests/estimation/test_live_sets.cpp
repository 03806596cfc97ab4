// The paver passes each box only the measurements still live for it, and the contraction
// stops once copies hold the whole box (for k <= 1 one copy, else k copies at each bound). In
// the checking mode every contraction of a run is also made the plain way (every measurement,
// no early end) and the two must agree bit for bit, and every measurement left out must give
// an empty copy: any difference throws.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "estimation/core.h"
#include "fixtures.h"
#include "model/model.h"
#include "platform/random.h"
#include "support/random_cases.h"

using namespace estimation;
using namespace estimation_detail;

namespace {

struct scenario {
    int q, a, b;
    double model;
    box domain;  // a part of the full domain keeps the heavy settings short
};

box part(double p1_lo, double p1_hi, double p2_lo, double p2_hi) {
    box d(2);
    d[1] = interval(p1_lo, p1_hi);
    d[2] = interval(p2_lo, p2_hi);
    return d;
}

struct counter : null_sink {
    int kept = 0;
    void retained(const box&) { ++kept; }
};

std::string name(const scenario& s) {
    return std::to_string(s.q) + "/" + std::to_string(s.a) + "/" + std::to_string(s.b) +
           (s.model == 1.0 ? " a" : " b");
}

std::vector<scenario> scenarios() {
    std::vector<scenario> list = {
        {95, 20, 20, 1.0, part(-10, 10, -10, 10)}, {95, 20, 20, 2.0, part(-10, 10, -10, 10)},
        {70, 20, 20, 1.0, part(-10, 10, -10, 10)}, {90, 20, 20, 2.0, part(-10, 10, -10, 10)},
        {100, 20, 20, 1.0, part(-1, 2, -3, 0)},    {100, 20, 20, 2.0, part(-2, 2, -2, 2)},
        {99, 20, 20, 1.0, part(-2, 0, 0, 3)},      {0, 20, 20, 1.0, part(-10, 10, -10, 10)},
        {80, 20, 20, 1.0, part(-10, 10, -10, 10)},
    };
    test_support::random_cases r(17);
    for (int i = 0; i < 8; ++i) {
        const double p1 = r.uniform(-9, 7), p2 = r.uniform(-9, 7);
        list.push_back({r.pick(60, 98), r.pick(0, 60), r.pick(0, 60), i % 2 == 0 ? 1.0 : 2.0,
                        part(p1, p1 + r.uniform(1, 3), p2, p2 + r.uniform(1, 3))});
    }
    return list;
}

// Paver runs in checking mode on one thread and on four, with the live sets kept, on
// `unkept_threads` with none kept (the memory budget spent), and on four with the lead taking
// over every box a helper has not finished, the levels overlapped always or every other batch:
// no run may differ from the plain contraction, and all keep the same number of boxes.
void expect_checked_runs_agree(const model_constants& c, const box& domain, int unkept_threads) {
    struct run {
        int threads;
        std::size_t budget;
        int take_over;
        int overlap_from;  // nanoseconds; -1: every other batch
    };
    int retained = -1;
    for (const run& r :
         {run{1, std::size_t{1} << 22, 300, 3000}, run{4, std::size_t{1} << 22, 300, 3000},
          run{unkept_threads, std::size_t{0}, 300, 3000}, run{4, std::size_t{1} << 22, 0, 0},
          run{4, std::size_t{1} << 22, 0, -1}}) {
        const auto [threads, budget, take_over, overlap_from] = r;
        SCOPED_TRACE(std::to_string(threads) + " threads, budget " + std::to_string(budget) +
                     ", take over " + std::to_string(take_over) + ", overlapped from " +
                     std::to_string(overlap_from));
        paver_inputs in{&c, domain};
        in.threads = threads;
        in.check_live = true;
        in.live_budget = budget;
        in.take_over = std::chrono::microseconds(take_over);
        in.overlap_from = std::chrono::nanoseconds(overlap_from);
        counter sink;
        EXPECT_NO_THROW(run_paver(in, sink));
        if (retained >= 0) {
            EXPECT_EQ(sink.kept, retained);
        }
        retained = sink.kept;
    }
}

}  // namespace

// Paver runs on one thread and on four (the first levels then split each box over the
// measurements), with the live sets kept and with none kept (the memory budget spent), and with
// the lead taking over every box a helper has not finished.
TEST(LiveSets, PaverAgreesWithThePlainContractionOnEveryBox) {
    for (const scenario& s : scenarios()) {
        const Experiment e = fixtures::generated(s.q, s.a, s.b, s.model);
        const model_constants c = prepare_model(e);
        SCOPED_TRACE(name(s));
        expect_checked_runs_agree(c, s.domain, 4);
    }
}

// Typed models certify dead measurements from their forward pass: the same check on runs of
// several expressions, on data of model a or b, one thread and four, live sets kept or not.
TEST(LiveSets, TypedModelsAgreeWithThePlainContraction) {
    const struct {
        const char* text;
        int q;
        double data;
        box domain;
    } cases[] = {
        {"p1*sin(p2*t)", 95, 1.0, part(1, 3, 1, 3)},
        {"p1*sin(p2*t)", 80, 1.0, part(-3, 3, -3, 3)},
        {"p1*exp(p2*t)", 90, 2.0, part(-10, 10, -10, 10)},
        {"p1*exp(-0.1*t)*cos(p2*t - 1.5707963)", 95, 1.0, part(1, 3, 1, 3)},
        {"sin(p2*t)*p1 + 0*sqr(p1)", 99, 1.0, part(1, 2.5, 1.5, 2.5)},
        {"sin(p2*t)*p1", 95, 1.0, part(1, 3, 1, 3)},
        {"p1*cos(p2*t)", 90, 1.0, part(-3, 3, 1, 3)},
        {"p1*t/10 + p2", 70, 1.0, part(-10, 10, -10, 10)},
    };
    for (const auto& c : cases) {
        const Experiment e = fixtures::generated(c.q, 20, 20, c.data);
        const model_description model = typed_model(expression::compile(c.text).program);
        model_constants m;
        prepare_model(e, model, m);
        SCOPED_TRACE(std::string(c.text) + " q " + std::to_string(c.q));
        expect_checked_runs_agree(m, c.domain, 1);
    }
}

// The sampler's contractions (the hull-only stop included) against the plain form.
TEST(LiveSets, SamplerAgreesWithThePlainContraction) {
    for (const scenario& s : scenarios()) {
        SCOPED_TRACE(name(s));
        const Experiment e = fixtures::generated(s.q, s.a, s.b, s.model);
        const model_constants c = prepare_model(e);
        platform::rand_generator g;
        sampler_inputs in{&c, s.domain, 2000, 3, nullptr, &g};
        in.check = true;
        null_sink sink;
        EXPECT_NO_THROW(run_sampler(in, sink));
    }
}

// The checking mode itself finds a measurement left out whose copy is not empty.
TEST(LiveSets, CheckingModeFindsAWronglyDeadMeasurement) {
    const Experiment e = fixtures::generated(95, 20, 20);
    const model_constants c = prepare_model(e);
    model_workspace w;
    const box x = part(-10, 10, -10, 10);
    std::vector<std::uint64_t> live(live_words(c));
    all_live(c, live.data());
    box result = x;
    contract_live(c, w, result, live.data());
    // A measurement whose copy of the domain is not empty, taken for dead.
    prepare_copies(c, w);
    contract_measurements(c, w, w, x, 0, c.t.size());
    std::size_t i = 0;
    while (i < c.t.size() && w.p1[i].empty) ++i;
    ASSERT_LT(i, c.t.size());
    live[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    EXPECT_THROW(check_live(c, w, x, live.data(), result), std::logic_error);
    all_live(c, live.data());
    box wrong = result;
    wrong[1].sup = wrong[1].sup * 0.5;
    EXPECT_THROW(check_live(c, w, x, live.data(), wrong), std::logic_error);
    EXPECT_NO_THROW(check_live(c, w, x, live.data(), result));
}
