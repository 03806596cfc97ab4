// Boxes proven inside and the explained status of the measurements with a typed model.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "estimation/core.h"
#include "estimation/inside.h"
#include "estimation/outliers.h"
#include "model/model.h"
#include "support/generated_data.h"
#include "support/same_bits.h"

namespace {

using estimation::null_sink;
using estimation::paver_inputs;
using estimation::run_paver;

model_description custom(const char* text) {
    const expression::compiled c = expression::compile(text);
    EXPECT_TRUE(c) << c.error.message();
    return typed_model(c.program);
}

box make_box(double a, double b, double c, double d) {
    box x(2);
    x[1] = interval(a, b);
    x[2] = interval(c, d);
    return x;
}

// The constants of measurements (t, y) for a typed model, all of them needed.
model_constants constants_of(const model_description& model, std::vector<double> t,
                             std::vector<interval> y) {
    model_constants c;
    c.t = std::move(t);
    c.y = std::move(y);
    c.k = static_cast<int>(c.t.size());
    c.model = &model;
    c.program = model.program.get();
    c.table.prepare(*c.program, c.t);
    return c;
}

struct inside_sink : null_sink {
    std::vector<box> inside_boxes, retained_boxes;
    void inside(const box& b) { inside_boxes.push_back(b); }
    void retained(const box& b) { retained_boxes.push_back(b); }
};

double area(const box& b) {
    return (b[1].sup - b[1].inf) * (b[2].sup - b[2].inf);
}

// y = p1 t + p2, exact data at t = 0, 1, 3 from (p1, p2) = (0.5, 1), output error 0.25, q = 0.
// The feasible set is the parallelogram 1.25 <= p1 + p2 <= 1.75, 2.25 <= 3 p1 + p2 <= 2.75 (area
// 2 * 0.25^2 = 1/8) with the corners below p2 = 0.75 and above p2 = 1.25 cut off (two triangles
// of base 1/6 and height 1/4): a hexagon of area 1/12. Every box the paver proves inside lies in
// it (its corners do: the set is convex), and the inside area grows toward 1/12 as epsilon
// shrinks.
TEST(ProvenInsideCustom, LinearModelFillsTheHexagon) {
    const model_description linear = custom("p1*t + p2");
    const double e = 0.25;
    const model_constants c = constants_of(
        linear, {0.0, 1.0, 3.0},
        {interval(1 - e, 1 + e), interval(1.5 - e, 1.5 + e), interval(2.5 - e, 2.5 + e)});
    auto feasible = [&](long double p1, long double p2) {
        for (std::size_t k = 0; k < c.t.size(); ++k) {
            const long double v = p1 * c.t[k] + p2;
            if (v < c.y[k].inf || v > c.y[k].sup) return false;
        }
        return true;
    };
    const double hexagon = 1.0 / 12;
    double previous = 0;
    for (const double eps : {0.1, 0.05, 0.02, 0.01, 0.005}) {
        paver_inputs in{&c, make_box(-0.5, 1.5, 0, 2)};
        in.epsilon = eps;
        in.inside = [&c](const box& X) { return proven_inside(c, X); };
        inside_sink sink;
        run_paver(in, sink);
        double inside = 0;
        for (const box& X : sink.inside_boxes) {
            for (const double p1 : {X[1].inf, X[1].sup})
                for (const double p2 : {X[2].inf, X[2].sup})
                    ASSERT_TRUE(feasible(p1, p2)) << "corner " << p1 << ", " << p2;
            inside += area(X);
        }
        EXPECT_LE(inside, hexagon);
        EXPECT_GT(inside, previous) << eps;
        previous = inside;
    }
    EXPECT_GT(previous, 0.9 * hexagon);
}

// p1*sin(p2*t) against model a on the same data: every box the expression proves inside is
// proven by model a too and is retained by model a's contractor as it is.
TEST(ProvenInsideCustom, SineExpressionProvesOnlyWhatModelAKeeps) {
    const Experiment e = test_support::generated(96, 100, 0);  // q = 480: 20 measurements needed
    const model_constants a = prepare_model(e);
    const model_description sine = custom("p1*sin(p2*t)");
    model_constants c;
    prepare_model(e, sine, c);
    paver_inputs in{&c, make_box(1, 2, 2, 3)};
    in.inside = [&c](const box& X) { return proven_inside(c, X); };
    inside_sink sink;
    run_paver(in, sink);
    ASSERT_FALSE(sink.inside_boxes.empty());
    model_workspace w;
    for (const box& X : sink.inside_boxes) {
        EXPECT_TRUE(proven_inside(a, X));
        box kept = X;
        contract_model(a, w, kept);
        EXPECT_TRUE(test_support::same_bits(kept[1], X[1]) &&
                    test_support::same_bits(kept[2], X[2]))
            << X[1].inf << " " << X[1].sup << " " << X[2].inf << " " << X[2].sup;
    }
}

// A model undefined somewhere in the box proves nothing there, even for measurements that
// accept every number; the same measurements hold over a box where it is defined.
TEST(ProvenInsideCustom, UndefinedSomewhereIsNeverInside) {
    const double inf = std::numeric_limits<double>::infinity();
    const model_description logarithm = custom("log(p1) + p2*t");
    const model_constants c =
        constants_of(logarithm, {1.0, 2.0}, {interval(-inf, inf), interval(-inf, inf)});
    EXPECT_FALSE(proven_inside(c, make_box(-1, 1, 0, 1)));
    EXPECT_FALSE(proven_inside(c, make_box(0, 1, 0, 1)));
    EXPECT_TRUE(proven_inside(c, make_box(0.5, 1, 0, 1)));
    EXPECT_TRUE(outward_output(logarithm, interval(-1, 1), interval(0, 1), 1.0).empty);

    // A model of kind expression without a program has no enclosure and no pass.
    model_description bare;
    bare.kind = model_kind::expression;
    bare.name = "bare";
    model_constants b;
    b.t = {1.0};
    b.y = {interval(0, 1)};
    b.k = 1;
    b.model = &bare;
    EXPECT_THROW(proven_inside(b, make_box(0, 1, 0, 1)), std::logic_error);
    results::paving one;
    one.add(0, 1, 0, 1);
    EXPECT_THROW(explained_measurements(b, one), std::logic_error);
}

struct collecting_sink : null_sink {
    results::paving boxes;
    void retained(const box& a) { boxes.add(a[1].inf, a[1].sup, a[2].inf, a[2].sup); }
};

// With p1*sin(p2*t): the outliers are among the measurements the generator drew from model b
// or from neither model, on every thread count; a sample at the true parameters explains the
// model-a measurements; nothing explains anything without a box. Model a's kernel agrees.
TEST(OutliersCustom, AmongTheGeneratorsOthers) {
    const Experiment e = test_support::generated(10, 90, 5);  // q = 50
    const model_description sine = custom("p1*sin(p2*t)");
    model_constants c;
    prepare_model(e, sine, c);
    paver_inputs in{&c, domain_box(e)};
    collecting_sink sink;
    run_paver(in, sink);
    ASSERT_FALSE(sink.boxes.empty());
    const std::vector<bool> explained = explained_measurements(c, sink.boxes, 1);
    ASSERT_EQ(explained.size(), e.T.size());
    EXPECT_EQ(explained, explained_measurements(c, sink.boxes, 4));
    int outliers = 0;
    for (std::size_t k = 0; k < explained.size(); ++k) {
        if (explained[k]) continue;
        ++outliers;
        EXPECT_NE(e.origin[k], measurement_origin::model_a) << k;
    }
    EXPECT_GT(outliers, 0);
    EXPECT_LE(outliers, e.q);
    // The built-in kernel of model a, on the same boxes, gives the same status.
    EXPECT_EQ(explained, explained_measurements(prepare_model(e), sink.boxes, 2));

    results::samples points;
    points.add(2, 2);
    const std::vector<bool> by_sample = explained_measurements(c, points, search_domain{}, 2);
    for (std::size_t k = 0; k < by_sample.size(); ++k)
        if (!by_sample[k]) {
            EXPECT_NE(e.origin[k], measurement_origin::model_a) << k;
        }
    EXPECT_EQ(explained_measurements(c, results::paving{}, 2), std::vector<bool>(e.T.size()));
}

}  // namespace
