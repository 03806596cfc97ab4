// The estimation cores with a typed model: the same runs as the built-in kernel where the
// expression is a built-in model, containment where it bounds differently, a fit of data made
// from the model, and the same results on any number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "estimation/core.h"
#include "fixtures.h"
#include "measurements/measurements.h"
#include "model/model.h"
#include "platform/random.h"
#include "support/same_bits.h"

using fixtures::generated;
using namespace estimation;
using namespace estimation_detail;

namespace {

model_description custom(const char* text) {
    const expression::compiled c = expression::compile(text);
    EXPECT_TRUE(c) << c.error.message();
    return typed_model(c.program);
}

struct boxes_sink : null_sink {
    std::vector<box> kept;
    std::vector<char> accepted;
    std::vector<std::pair<double, double>> points;  // the centre of each sampled box
    void retained(const box& b) { kept.push_back(b); }
    void sampled(const box& b, bool a) {
        accepted.push_back(a);
        points.emplace_back(center(b[1]), center(b[2]));
    }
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

// Measurements that (p1, p2) satisfies in real arithmetic for model a: its long double value at
// the time centre lies inside Y by a margin (a value near a bound counts as not satisfied). The
// double value, within 1e-9 of the real one, settles the others.
int satisfied_by_model_a(const Experiment& e, double p1, double p2) {
    int n = 0;
    for (int k = 0; k < e.m; ++k) {
        const double t = center(e.T[k]);
        const double d = p1 * std::sin(p2 * t);
        if (e.Y[k].inf + 1e-9 <= d && d <= e.Y[k].sup - 1e-9) {
            ++n;
        } else if (e.Y[k].inf - 1e-9 <= d && d <= e.Y[k].sup + 1e-9) {
            const long double f = p1 * std::sin(static_cast<long double>(p2) * t);
            if (e.Y[k].inf + 1e-12L <= f && f <= e.Y[k].sup - 1e-12L) ++n;
        }
    }
    return n;
}

// p1*sin(p2*t) keeps every vector of model a's boxes that is feasible in real arithmetic, its
// area agrees with model a's within 1 %, and it paves and samples the same on one thread and on
// several (the split path of the first levels included). Monte-Carlo accepts every sample
// that is feasible.
TEST(CustomModel, SineExpressionHoldsModelA) {
    const model_description sine = custom("p1*sin(p2*t)");
    for (const int q : {70, 90}) {
        const Experiment e = generated(q, 60, 20);
        boxes_sink builtin;
        const estimation_stats s = pave(e, model_a(), 1, builtin, 0.02);
        boxes_sink typed;
        const estimation_stats t = pave(e, sine, 1, typed, 0.02);
        EXPECT_NEAR(t.area, s.area, 0.01 * s.area) << q;
        boxes_sink threaded;
        const estimation_stats u = pave(e, sine, 4, threaded, 0.02);
        EXPECT_EQ(u.boxes, t.boxes);
        EXPECT_TRUE(test_support::same_bits(u.area, t.area));
        EXPECT_TRUE(same_boxes(threaded.kept, typed.kept));
        int feasible = 0;
        for (const box& b : builtin.kept) {
            for (int i = 0; i <= 4; ++i) {
                for (int j = 0; j <= 4; ++j) {
                    const double p1 = b[1].inf + (b[1].sup - b[1].inf) * i / 4;
                    const double p2 = b[2].inf + (b[2].sup - b[2].inf) * j / 4;
                    if (satisfied_by_model_a(e, p1, p2) < e.m - e.q) continue;
                    ++feasible;
                    EXPECT_TRUE(covered(typed.kept, p1, p2))
                        << q << ": (" << p1 << ", " << p2 << ")";
                }
            }
        }
        EXPECT_GT(feasible, 100) << q;
        boxes_sink typed_samples;
        sample(e, sine, 4, typed_samples);
        ASSERT_EQ(typed_samples.accepted.size(), typed_samples.points.size());
        for (std::size_t i = 0; i < typed_samples.points.size(); ++i) {
            const auto [p1, p2] = typed_samples.points[i];
            if (satisfied_by_model_a(e, p1, p2) >= e.m - e.q) {
                EXPECT_TRUE(typed_samples.accepted[i]) << q << " sample " << i;
            }
        }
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
    e.prior_domain.p1_lo = 0;
    e.prior_domain.p1_hi = 10;
    e.prior_domain.p2_lo = -2;
    e.prior_domain.p2_hi = 2;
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
