// The estimation cores with a typed model: the same runs as the built-in kernel where the
// expression is a built-in model, containment where it bounds differently, a fit of data made
// from the model, and the same results on any number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "estimation/core.h"
#include "expression/model.h"
#include "fixtures.h"
#include "measurements/measurements.h"
#include "platform/random.h"
#include "support/same_bits.h"

using fixtures::generated;
using namespace estimation_detail;

namespace {

model_description custom(const char* text) {
    const expression::compiled c = expression::compile(text);
    EXPECT_TRUE(c) << c.error.message();
    return expression::describe_model(c.program);
}

struct boxes_sink : null_sink {
    std::vector<box> kept;
    std::vector<char> accepted;
    void retained(const box& b) { kept.push_back(b); }
    void sampled(const box&, bool a) { accepted.push_back(a); }
};

bool same_boxes(const std::vector<box>& a, const std::vector<box>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int k = 1; k <= 2; ++k)
            if (!test_support::same_bits(a[i][k], b[i][k])) return false;
    return true;
}

estimation_stats pave(const Experiment& e, const model_description& model, int threads,
                      boxes_sink& sink, double eps = 0.04) {
    model_constants c;
    prepare_model(e, model, c);
    paver_inputs in{&c, domain_box(e)};
    in.threads = threads;
    in.epsilon = eps;
    return run_paver(in, sink);
}

estimation_stats sample(const Experiment& e, const model_description& model, int threads,
                        boxes_sink& sink) {
    model_constants c;
    prepare_model(e, model, c);
    platform::rand_generator g;
    sampler_inputs in{&c, domain_box(e)};
    in.threads = threads;
    in.generator = &g;
    return run_sampler(in, sink);
}

bool covered(const std::vector<box>& boxes, double p1, double p2) {
    for (const box& b : boxes)
        if (b[1].inf <= p1 && p1 <= b[1].sup && b[2].inf <= p2 && p2 <= b[2].sup) return true;
    return false;
}

}  // namespace

// p1*sin(p2*t) paves and samples as model a does, on one thread and on several; the split
// path of the first levels included.
TEST(CustomModel, SineExpressionRunsAsModelA) {
    const model_description sine = custom("p1*sin(p2*t)");
    for (const int q : {70, 90}) {
        const Experiment e = generated(q, 60, 20);
        boxes_sink builtin;
        const estimation_stats s = pave(e, model_a(), 1, builtin);
        for (const int threads : {1, 4}) {
            boxes_sink typed;
            const estimation_stats t = pave(e, sine, threads, typed);
            EXPECT_EQ(t.boxes, s.boxes) << q << " " << threads;
            EXPECT_EQ(t.cuts, s.cuts);
            EXPECT_EQ(t.retained, s.retained);
            EXPECT_TRUE(test_support::same_bits(t.area, s.area));
            EXPECT_TRUE(same_boxes(typed.kept, builtin.kept));
        }
        boxes_sink a_samples, typed_samples;
        sample(e, model_a(), 1, a_samples);
        sample(e, sine, 4, typed_samples);
        EXPECT_EQ(a_samples.accepted, typed_samples.accepted) << q;
    }
}

// p1*exp(p2*t) accepts every sample that model b accepts (the built-in bounds exp by 1000).
TEST(CustomModel, ExponentialExpressionContainsModelB) {
    const model_description exponential = custom("p1*exp(p2*t)");
    for (const int q : {70, 90, 95}) {
        const Experiment e = generated(q, 20, 60, 2.0);
        boxes_sink b, typed;
        sample(e, model_b(), 1, b);
        sample(e, exponential, 3, typed);
        ASSERT_EQ(b.accepted.size(), typed.accepted.size());
        int kept = 0;
        for (std::size_t i = 0; i < b.accepted.size(); ++i) {
            if (b.accepted[i]) {
                EXPECT_TRUE(typed.accepted[i]) << q << " sample " << i;
            }
            kept += b.accepted[i];
        }
        if (q == 95) {
            EXPECT_GT(kept, 0);
        }
    }
}

// A file of y = 3 exp(-0.5 t) + noise with its error bound (three columns), fit with
// p1*exp(-p2*t) over a box other than the default and a finer epsilon: the true parameters lie
// in a retained box, far ones in none; every thread count gives the same boxes.
TEST(CustomModel, FitsAFileMadeFromItsModel) {
    std::mt19937 g(7);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    std::string text = "t,y,e\n";
    for (int k = 1; k <= 200; ++k) {
        const double t = 0.05 * k;
        text +=
            std::to_string(t) + "," + std::to_string(3 * std::exp(-0.5 * t) + noise(g)) + ",0.1\n";
    }
    const measurements::data_set d = measurements::read_text(text, "decay.csv");
    Experiment e;
    e.T = d.T;
    e.Y = d.Y;
    e.m = static_cast<int>(d.size());
    e.q = 0;
    e.p1_min = 0;
    e.p1_max = 10;
    e.p2_min = -2;
    e.p2_max = 2;
    const model_description decay = custom("p1*exp(-p2*t)");
    boxes_sink one, many;
    const estimation_stats s = pave(e, decay, 1, one, 0.01);
    pave(e, decay, 4, many, 0.01);
    ASSERT_GT(s.retained, 10) << s.retained;
    EXPECT_TRUE(same_boxes(one.kept, many.kept));
    EXPECT_TRUE(covered(one.kept, 3.0, 0.5));
    for (const auto& [p1, p2] : {std::pair{3.0, -0.5}, {6.0, 0.5}, {3.0, 1.5}, {1.0, 0.5}})
        EXPECT_FALSE(covered(one.kept, p1, p2)) << p1 << ", " << p2;
    for (const box& b : one.kept) {
        EXPECT_GT(b[1].inf, 2.5);
        EXPECT_LT(b[1].sup, 3.5);
    }
}
