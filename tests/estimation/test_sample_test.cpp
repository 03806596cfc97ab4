// The sampler's test of a point settles it from the cheap tests only where the contraction
// would come out empty; everywhere it must give the contraction's verdict.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "estimation/contract_model.h"
#include "estimation/core.h"
#include "estimation/sample_box.h"
#include "estimation/sample_test.h"
#include "expression/expression.h"
#include "fixtures.h"
#include "model/model.h"
#include "support/random_cases.h"

using namespace estimation;
using namespace estimation_detail;

namespace {

bool contracted_survives(const model_constants& c, model_workspace& w, const box& x) {
    box d = x;
    contract_model(c, w, d);
    return !d.is_empty();
}

box two(double a, double b, double c, double d) {
    box x(2);
    x[1] = interval(a, b);
    x[2] = interval(c, d);
    return x;
}

// Constants filled by hand: measurements (t, y) with threshold k.
model_constants hand_made(const std::vector<std::pair<double, interval>>& data, int k) {
    model_constants c;
    for (const auto& [t, y] : data) {
        c.t.push_back(t);
        c.y.push_back(y);
    }
    c.k = k;
    prepare_bounds(c);
    return c;
}

}  // namespace

// Sample boxes over the domain (the sampler's widening, and wider boxes, for which the tests
// settle less), and boxes placed on kept points' edges, for data sets of both models and a
// typed one, q from 0 to m: the verdicts are the contraction's.
TEST(SampleTest, GivesTheContractionsVerdict) {
    const model_description typed = typed_model(expression::compile("p1*sin(p2*t)").program);
    const model_description growth = typed_model(expression::compile("p1*exp(p2*t)").program);
    // Typed models whose first stage is the same interval for every measurement off centre,
    // and one whose first stage differs with t (no first run counted then).
    const model_description raised =
        typed_model(expression::compile("p1*sin(p2*t) + 0.75").program);
    const model_description drifting = typed_model(expression::compile("p1*cos(p2*t) - t").program);
    const struct {
        int q;
        double data;
        const model_description* model;  // null: the data set's own
    } cases[] = {
        {95, 1.0, nullptr}, {99, 1.0, nullptr}, {100, 1.0, nullptr}, {0, 1.0, nullptr},
        {80, 1.0, nullptr}, {90, 2.0, nullptr}, {95, 1.0, &typed},   {100, 1.0, &typed},
        {90, 2.0, &growth}, {95, 1.0, &raised}, {60, 1.0, &raised},  {95, 1.0, &drifting},
    };
    test_support::random_cases r(5);
    for (const auto& s : cases) {
        SCOPED_TRACE("q " + std::to_string(s.q) + " data " + std::to_string(s.data) +
                     (s.model != nullptr ? " typed" : ""));
        const Experiment e = fixtures::generated(s.q, 20, 20, s.data);
        model_constants c;
        if (s.model != nullptr) {
            prepare_model(e, *s.model, c);
        } else {
            prepare_model(e, c);
        }
        const sample_screen tests = prepare_sample_screen(c);
        EXPECT_EQ(tests.usable, s.model == nullptr && s.data == 1.0);
        EXPECT_EQ(tests.typed, s.model != nullptr && s.model != &growth);
        EXPECT_EQ(tests.same_first, tests.typed && s.model != &drifting);
        model_workspace w;
        const box domain = two(-10, 10, -10, 10);
        int kept = 0;
        for (int i = 0; i < 3000; ++i) {
            box point(2);
            point[1] = interval(r.uniform(-10, 10));
            point[2] = interval(r.uniform(-10, 10));
            const double grow = i % 3 == 0 ? r.uniform(0, 0.5) : 0;
            box x = sample_box(point, domain);
            for (int k = 1; k <= 2; ++k) x[k] = inflate(x[k], grow);
            const bool expected = contracted_survives(c, w, x);
            ASSERT_EQ(survives(c, tests, w, x), expected) << x;
            if (!expected || ++kept > 60) continue;
            // Around the first kept boxes, where some of the measurements that keep them are
            // lost.
            for (int j = 0; j < 20; ++j) {
                box y = x;
                for (int k = 1; k <= 2; ++k) y[k] = y[k] + interval(r.uniform(-0.02, 0.02));
                ASSERT_EQ(survives(c, tests, w, y), contracted_survives(c, w, y)) << y;
            }
        }
        if (s.q > 0) {
            EXPECT_GT(kept, 0);
        }
    }
}

// An output that touches p1 * [-1, 1] at M (y.inf = M, or y.sup = -M) is not beyond it: the
// measurement keeps the box where the sine reaches 1 (or -1). Outputs with NaN bounds (empty)
// and infinite ones are tested as the contraction tests them.
TEST(SampleTest, OutputsAtTheReachAndBeyondIt) {
    const double inf = std::numeric_limits<double>::infinity();
    const double half_pi = 1.5707963267948966;
    const struct {
        const char* what;
        std::vector<std::pair<double, interval>> data;
        int k;
        box x;
        bool kept;
    } cases[] = {
        {"y.inf at M", {{1, interval(2, 3)}}, 1, two(-2, 2, half_pi - 0.1, half_pi + 0.1), true},
        {"y.sup at -M", {{1, interval(-3, -2)}}, 1, two(-2, 2, half_pi - 0.1, half_pi + 0.1), true},
        {"just beyond M", {{1, interval(2.0000001, 3)}}, 1, two(-2, 2, 1.4, 1.7), false},
        {"two of three, one beyond",
         {{1, interval(2, 3)}, {1, interval(5, 6)}, {1, interval(1.5, 2.5)}},
         2,
         two(-2, 2, half_pi - 0.1, half_pi + 0.1),
         true},
        {"three needed, one beyond",
         {{1, interval(2, 3)}, {1, interval(5, 6)}, {1, interval(1.5, 2.5)}},
         3,
         two(-2, 2, half_pi - 0.1, half_pi + 0.1),
         false},
        {"empty outputs",
         {{1, interval()}, {1, interval(1.5, 2.5)}},
         1,
         two(-2, 2, half_pi - 0.1, half_pi + 0.1),
         true},
        {"infinite outputs",
         {{1, interval(-inf, inf)}, {2, interval(1, inf)}},
         2,
         two(0.5, 2, half_pi - 0.5, half_pi),
         true},
        {"k below 1, none open", {{1, interval(5, 6)}}, 0, two(-2, 2, 1, 2), false},
        {"no measurement", {}, 0, two(-2, 2, 1, 2), false},
    };
    for (const auto& s : cases) {
        SCOPED_TRACE(s.what);
        const model_constants c = hand_made(s.data, s.k);
        const sample_screen tests = prepare_sample_screen(c);
        ASSERT_TRUE(tests.usable);
        model_workspace w;
        EXPECT_EQ(contracted_survives(c, w, s.x), s.kept) << "the case itself";
        EXPECT_EQ(survives(c, tests, w, s.x), s.kept);
    }
}

// A typed model's measurements beyond its first stage's interval R (the sines as [-1, 1]) are
// counted without their passes. Outputs from just below R's end to just beyond it, at either
// end, on a box where the sine takes every value of [-1, 1] (so that no backward step narrows
// it) and an output touching R keeps the box:
// the verdicts are the contraction's (a `>=` for the reach's `>` fails them), and both
// verdicts occur. Empty outputs are tested, not counted.
TEST(SampleTest, TypedOutputsAtTheFirstStagesEnds) {
    for (const char* text : {"p1*sin(p2*t)", "p1*sin(p2*t) + 0.75"}) {
        SCOPED_TRACE(text);
        const model_description typed = typed_model(expression::compile(text).program);
        const double shift = std::string(text).find("0.75") != std::string::npos ? 0.75 : 0.0;
        for (const double side : {1.0, -1.0}) {
            int kept = 0, dropped = 0;
            for (int step = -6; step <= 6; ++step) {
                // The output [e, e + 1] above R (side 1) or [e - 1, e] below it, e near the end
                // 2 + shift or -2 + shift of R by a few ulps.
                double end = side * 2 + shift;
                for (int u = 0; u < std::abs(step); ++u)
                    end = std::nextafter(end, (step > 0) == (side > 0) ? 10.0 : -10.0);
                const interval y = side > 0 ? interval(end, end + 1) : interval(end - 1, end);
                model_constants c = hand_made({{1, y}, {1, interval()}, {2, interval(9, 10)}}, 1);
                c.model = &typed;
                c.program = typed.program.get();
                prepare_table(c);
                const sample_screen tests = prepare_sample_screen(c);
                ASSERT_TRUE(tests.typed && tests.same_first);
                model_workspace w;
                const box x = two(-2, 2, -2, 2);
                const bool expected = contracted_survives(c, w, x);
                EXPECT_EQ(survives(c, tests, w, x), expected) << "ulps " << step;
                (expected ? kept : dropped) += 1;
            }
            EXPECT_GT(kept, 0);
            EXPECT_GT(dropped, 0);
        }
    }
}

// The sampler's checking mode over typed models (the verdict of every point against the
// contraction), on several threads, with the first run of the order counted and without it.
TEST(SampleTest, TypedSamplerInTheCheckingMode) {
    for (const char* text : {"p1*sin(p2*t)", "p1*sin(p2*t) + 0.75", "p1*cos(p2*t) - t"}) {
        SCOPED_TRACE(text);
        const model_description typed = typed_model(expression::compile(text).program);
        const Experiment e = fixtures::generated(95, 20, 20);
        model_constants c;
        prepare_model(e, typed, c);
        platform::rand_generator g;
        sampler_inputs in{&c, two(-10, 10, -10, 10), 2000, 3, nullptr, &g};
        in.check = true;
        null_sink sink;
        EXPECT_NO_THROW(run_sampler(in, sink));
    }
}
