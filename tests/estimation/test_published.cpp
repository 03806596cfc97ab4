// Published bounded-error problems against what is known of their sets: the pieces of a set of
// one piece (two exponentials of Jaulin and Walter, NIST's BoxBOD, a model b example) and of a
// set of two (model a), the Monte-Carlo acceptance against the set's share of the domain and the
// paving's hull against the set's on NIST's Misra1a, whose parameters live on scales 1e6 apart.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "estimation/core.h"
#include "experiment/experiment.h"
#include "measurements/measurements.h"
#include "model/model.h"
#include "platform/random.h"
#include "results/summary.h"
#include "support/generated_data.h"

using namespace estimation;
using namespace estimation_detail;

namespace {

struct problem {
    const char* name;
    std::vector<double> t, y;
    std::vector<double> e;  // half-widths of the outputs, one per measurement or one for all
};

// Jaulin and Walter's two exponentials, y = 20 exp(-p1 t) - 8 exp(-p2 t), with the half-widths
// 0.5 |y| + 1.
problem two_exponentials() {
    problem p{"two exponentials",
              {0.75, 1.5, 2.25, 3, 6, 9, 13, 17, 21, 25},
              {7.39, 4.09, 1.74, 0.097, -2.57, -2.71, -2.07, -1.44, -0.98, -0.66},
              {}};
    for (const double y : p.y) p.e.push_back(0.5 * std::fabs(y) + 1);
    return p;
}

// NIST StRD BoxBOD, y = p1 (1 - exp(-p2 t)).
problem boxbod() {
    return {"BoxBOD", {1, 2, 3, 5, 7, 10}, {109, 149, 149, 191, 213, 224}, {40}};
}

// NIST StRD Misra1a, y = p1 (1 - exp(-p2 t)): p1 about 240, p2 about 5.5e-4.
problem misra1a() {
    return {"Misra1a",
            {77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8, 378.4, 434.8, 477.3, 536.8, 593.1,
             689.1, 760.0},
            {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02, 44.82, 50.76, 55.05, 61.01, 66.40,
             75.47, 81.78},
            {0.5}};
}

// Ten measurements of model b at t = 0.5 k with a small sine added: the set is one piece.
problem model_b_example() {
    problem p{"model b, ten measurements", {}, {}, {0.1}};
    for (int k = 1; k <= 10; ++k) {
        const double t = 0.5 * k;
        p.t.push_back(t);
        p.y.push_back(std::round((2 * std::exp(-0.3 * t) + 0.05 * std::sin(7 * k)) * 1e4) / 1e4);
    }
    return p;
}

Experiment loaded(const problem& p, const double domain[4]) {
    measurements::data_set d;
    d.source = p.name;
    for (std::size_t k = 0; k < p.t.size(); ++k) {
        const double e = p.e.size() == 1 ? p.e[0] : p.e[k];
        d.T.push_back(interval(p.t[k]));
        d.Y.push_back(interval(p.y[k] - e, p.y[k] + e));
    }
    Experiment x;
    x.load_data(std::move(d));
    x.refresh_settings(0, 20, 20);  // q = 0
    x.prior_domain.p1_lo = domain[0];
    x.prior_domain.p1_hi = domain[1];
    x.prior_domain.p2_lo = domain[2];
    x.prior_domain.p2_hi = domain[3];
    return x;
}

model_description typed(const char* text) {
    expression::compiled c = expression::compile(text);
    EXPECT_TRUE(c) << c.error.message();
    return typed_model(std::move(c.program));
}

struct paving_sink : null_sink {
    results::paving boxes;
    void retained(const box& a) { boxes.add(a[1].inf, a[1].sup, a[2].inf, a[2].sup); }
};

results::paving pave(const Experiment& e, const model_description* model, double epsilon) {
    model_constants c;
    if (model != nullptr) {
        prepare_model(e, *model, c);
    } else {
        prepare_model(e, c);
    }
    paver_inputs in{&c, domain_box(e)};
    in.epsilon = epsilon;
    paving_sink sink;
    run_paver(in, sink);
    return sink.boxes;
}

// Misra1a's set by columns: for p1 > max y + e the model rises with p2, so at each p1 the p2 of
// every constraint form an interval, from the inverse of the model at the output's two ends.
struct column_set {
    double share = 0;  // of the domain's area
    double p2_lo = INFINITY, p2_hi = -INFINITY;
};

column_set misra1a_by_columns(const problem& p, const double domain[4], int columns) {
    column_set s;
    double length = 0;
    for (int i = 0; i < columns; ++i) {
        const long double p1 = domain[0] + (domain[1] - domain[0]) * (i + 0.5L) / columns;
        long double lo = domain[2], hi = domain[3];
        for (std::size_t k = 0; k < p.t.size(); ++k) {
            const long double t = p.t[k];
            lo = std::max(lo, -std::log1p(-(p.y[k] - p.e[0]) / p1) / t);
            hi = std::min(hi, -std::log1p(-(p.y[k] + p.e[0]) / p1) / t);
        }
        if (hi <= lo) continue;
        length += static_cast<double>(hi - lo);
        s.p2_lo = std::min(s.p2_lo, static_cast<double>(lo));
        s.p2_hi = std::max(s.p2_hi, static_cast<double>(hi));
    }
    s.share = length / columns / (domain[3] - domain[2]);
    return s;
}

}  // namespace

// A set of one piece is one piece at any epsilon: the seams that rounding to nearest leaves
// between the halves of a cut join; model a's two pieces, far apart, stay two.
TEST(PublishedProblems, PiecesOfTheirSets) {
    const model_description exponentials = typed("20*exp(-p1*t) - 8*exp(-p2*t)");
    const model_description rise = typed("p1*(1-exp(-p2*t))");
    const double wide[4] = {-10, 10, -10, 10};
    const double boxbod_domain[4] = {100, 300, 0, 3};
    const double model_b_domain[4] = {0, 4, -1, 0.5};
    struct test_case {
        problem data;
        const model_description* model;  // null: the built-in model b
        const double* domain;
        double epsilon;
        std::size_t pieces;
    };
    const test_case cases[] = {
        {two_exponentials(), &exponentials, wide, 0.005, 1},
        {two_exponentials(), &exponentials, wide, 0.0005, 1},
        {boxbod(), &rise, boxbod_domain, 0.5, 1},
        {model_b_example(), nullptr, model_b_domain, 0.002, 1},
    };
    for (const test_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.data.name << ", epsilon " << c.epsilon);
        Experiment e = loaded(c.data, c.domain);
        e.model = 2.0;
        const results::paving boxes = pave(e, c.model, c.epsilon);
        ASSERT_GT(boxes.size(), 100u);
        EXPECT_EQ(results::summarize(boxes).pieces.size(), c.pieces);
    }
    // Model a at q = 400 of 500: (2, 2) and (-2, -2).
    Experiment a = test_support::generated(80, 20, 20);
    a.model = 1.0;
    a.prior_domain.p1_lo = a.prior_domain.p2_lo = -10;
    a.prior_domain.p1_hi = a.prior_domain.p2_hi = 10;
    const results::summary s = results::summarize(pave(a, nullptr, 0.04));
    ASSERT_EQ(s.pieces.size(), 2u);
    const auto holds = [](const results::piece& piece, double v) {
        return piece.hull.p1_lo <= v && v <= piece.hull.p1_hi && piece.hull.p2_lo <= v &&
               v <= piece.hull.p2_hi;
    };
    EXPECT_TRUE(holds(s.pieces[0], 2) != holds(s.pieces[1], 2));
    EXPECT_TRUE(holds(s.pieces[0], -2) != holds(s.pieces[1], -2));
}

// Misra1a: the samples are widened by the same share of each side of the domain, so the
// acceptance follows the set's share of the domain (a fixed 1e-5 is ten times p2's side here);
// and the paving follows p2's scale, so its hull in p2 is the set's.
TEST(PublishedProblems, Misra1aSamplesAndHullFollowTheScaleOfEachParameter) {
    const problem p = misra1a();
    const double domain[4] = {200, 300, 0, 0.001};
    const column_set set = misra1a_by_columns(p, domain, 200000);
    ASSERT_GT(set.share, 0.001);
    const model_description rise = typed("p1*(1-exp(-p2*t))");
    const Experiment e = loaded(p, domain);
    model_constants c;
    prepare_model(e, rise, c);

    platform::rand_generator g;
    sampler_inputs in{&c, domain_box(e)};
    in.generator = &g;
    null_sink none;
    const estimation_stats sampled = run_sampler(in, none);
    const double n = in.samples;
    const double expected = n * set.share;
    const double sigma = std::sqrt(n * set.share * (1 - set.share));
    EXPECT_NEAR(static_cast<double>(sampled.retained), expected, 4 * sigma);

    const results::summary s = results::summarize(pave(e, &rise, 0.04));
    ASSERT_FALSE(s.empty);
    const double set_side = set.p2_hi - set.p2_lo;
    EXPECT_LE(s.hull.p2_lo, set.p2_lo + 0.01 * set_side);
    EXPECT_GE(s.hull.p2_hi, set.p2_hi - 0.01 * set_side);
    EXPECT_LT(s.hull.p2_hi - s.hull.p2_lo, 1.05 * set_side);
}
