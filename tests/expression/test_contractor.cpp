#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "estimation/Main.h"
#include "estimation/fixtures.h"
#include "expression/expression.h"
#include "interval/contractors.h"
#include "model/model.h"
#include "platform/random.h"
#include "support/long_value.h"
#include "support/parameter_boxes.h"
#include "support/reference_model.h"
#include "support/reference_relaxed.h"

namespace {

std::shared_ptr<const expression::program> compiled(const char* text) {
    expression::compiled r = expression::compile(text);
    EXPECT_TRUE(r) << text << ": " << r.error.message();
    return r.program;
}

bool same_bits(const interval& a, const interval& b) {
    return a.empty == b.empty && (a.empty || (std::memcmp(&a.inf, &b.inf, sizeof a.inf) == 0 &&
                                              std::memcmp(&a.sup, &b.sup, sizeof a.sup) == 0));
}

using test_support::random_box;

bool contains(const interval& outer, const interval& inner) {
    return inner.empty || (!outer.empty && outer.inf <= inner.inf && inner.sup <= outer.sup);
}

// The model description of p, kept for the constants that point to it.
const model_description* expression_model(const std::shared_ptr<const expression::program>& p) {
    static std::vector<std::unique_ptr<model_description>> kept;
    kept.push_back(std::make_unique<model_description>(typed_model(p)));
    return kept.back().get();
}

// The built-in model's pass on one measurement, as the literal model contractor writes it.
void builtin_pass(bool model_a, double t, const interval& measured, interval& p1, interval& p2) {
    interval r = model_a ? interval(-1, 1) : interval(-1000, 1000);
    interval z = t * p2;
    if (model_a) {
        contract_sin(r, z, 1);
    } else {
        contract_exp(r, z, 1);
    }
    interval y = measured;
    contract_mul(y, p1, r, 1);
    contract_mul(y, p1, r, -1);
    if (model_a) {
        contract_sin(r, z, -1);
    } else {
        contract_exp(r, z, -1);
    }
    contract_scale(z, t, p2, -1);
}

// The generic contractor's copies of all measurements (over their time intervals) merged by
// the relaxed intersection.
void generic_contract(const expression::program& p, const Experiment& e, box& X) {
    expression::workspace w;
    std::vector<box> copies;
    for (int i = 0; i < e.m; ++i) {
        box a = X;
        expression::contract_measurement(p, e.T[i], e.Y[i], a[1], a[2], w);
        copies.push_back(a);
    }
    reference::literal_relaxed_intersection(X, e.m - e.q, copies);
}

// A point of the copy (p1, p2) drawn at random: a corner now and then, most often inside.
double draw(const interval& x, std::mt19937& g) {
    std::uniform_real_distribution<double> u(0, 1);
    const double k = u(g);
    if (k < 0.1) return x.inf;
    if (k < 0.2) return x.sup;
    return std::fmin(x.sup, x.inf + (x.sup - x.inf) * u(g));
}

// p1*sin(p2*t) keeps every vector of model a's copies that satisfies the measurement in real
// arithmetic (its long double value inside Y[i] by a margin), measurement by measurement, on
// generated data sets at many sliders (each box contracted up to four times in a row, as the
// paver does); and the model contractor's loop gives the bits of the copies merged by the
// relaxed intersection.
TEST(GenericContractor, KeepsModelAsRealSolutions) {
    const auto p = compiled("p1*sin(p2*t)");
    ASSERT_TRUE(p);
    std::mt19937 g(2024);
    expression::workspace w;
    model_workspace mw;
    long points = 0, boxes = 0, nonempty_boxes = 0;
    for (int set = 0; set < 12; ++set) {
        Experiment e = fixtures::generated(static_cast<int>(g() % 101), static_cast<int>(g() % 60),
                                           static_cast<int>(g() % 41));
        model_constants c;
        prepare_model(e, *expression_model(p), c);
        for (int j = 0; j < 60; ++j) {
            box X = random_box(g);
            for (int pass = 0; pass < 4 && !X.is_empty(); ++pass) {
                for (int i = 0; i < e.m; ++i) {
                    interval a1 = X[1], a2 = X[2], b1 = X[1], b2 = X[2];
                    builtin_pass(true, c.t[i], c.y[i], a1, a2);
                    expression::contract_measurement(*p, c.table, i, c.y[i], b1, b2, w);
                    ASSERT_TRUE(contains(X[1], b1) && contains(X[2], b2));
                    if (a1.empty || a2.empty) continue;
                    for (int k = 0; k < 4; ++k) {
                        const double v1 = draw(a1, g), v2 = draw(a2, g);
                        const long double f = v1 * std::sin(static_cast<long double>(v2) * c.t[i]);
                        const long double margin = 1e-15L;
                        if (!(c.y[i].inf + margin <= f && f <= c.y[i].sup - margin)) continue;
                        ASSERT_TRUE(!b1.empty && b1.inf <= v1 && v1 <= b1.sup && !b2.empty &&
                                    b2.inf <= v2 && v2 <= b2.sup)
                            << X << " measurement " << i << " lost (" << v1 << ", " << v2 << ") -> "
                            << b1 << b2;
                        ++points;
                    }
                }
                box generic = X;
                generic_contract(*p, e, generic);
                contract_model(c, mw, X);
                ASSERT_EQ(generic.is_empty(), X.is_empty());
                if (!X.is_empty()) {
                    ASSERT_TRUE(fixtures::same_bits(generic, X)) << generic << X;
                }
                ++boxes;
                if (!X.is_empty()) ++nonempty_boxes;
            }
        }
    }
    EXPECT_GT(points, 10000);
    EXPECT_GT(nonempty_boxes, boxes / 10);
    EXPECT_LT(nonempty_boxes, boxes - boxes / 10);
}

// Within a few ulps (the backward steps round outward).
bool close_to(const interval& x, const interval& want) {
    return !x.empty && std::fabs(x.inf - want.inf) <= 1e-14 && std::fabs(x.sup - want.sup) <= 1e-14;
}

// p1*exp(p2*t) keeps at least what model b keeps: the built-in model bounds exp by 1000, the
// expression does not.
TEST(GenericContractor, ContainsModelB) {
    const auto p = compiled("p1*exp(p2*t)");
    ASSERT_TRUE(p);
    std::mt19937 g(7);
    expression::workspace w;
    long nonempty = 0, wider = 0;
    for (int set = 0; set < 12; ++set) {
        Experiment e = fixtures::generated(static_cast<int>(g() % 101), static_cast<int>(g() % 60),
                                           static_cast<int>(g() % 41), 2.0);
        for (int j = 0; j < 60; ++j) {
            const box X = random_box(g);
            for (int i = 0; i < e.m; ++i) {
                const double t = center(e.T[i]);
                interval a1 = X[1], a2 = X[2], b1 = X[1], b2 = X[2];
                builtin_pass(false, t, e.Y[i], a1, a2);
                expression::contract_measurement(*p, t, e.Y[i], b1, b2, w);
                ASSERT_TRUE(contains(b1, a1) && contains(b2, a2)) << X << " measurement " << i;
                if (!a1.empty) ++nonempty;
                if (!same_bits(a1, b1) || !same_bits(a2, b2)) ++wider;
            }
            box generic = X, builtin = X;
            generic_contract(*p, e, generic);
            reference::contract_model(e, builtin);
            for (int k = 1; k <= 2; ++k) ASSERT_TRUE(contains(generic[k], builtin[k]));
        }
    }
    EXPECT_GT(nonempty, 1000);
}

// The pass never removes a parameter vector whose value lies in the output interval, for the
// example models and boxes of many sizes; points are drawn in the box, their value at t is
// computed in doubles, the output interval is put around it, and a point whose long double
// value lies inside it stays exactly.
TEST(GenericContractor, KeepsTheSolutions) {
    const char* models[] = {
        "p1*sin(p2*t)",
        "p1*exp(p2*t)",
        "p1*exp(-p2*t) + 0.5",
        "p1/(1 + exp(-p2*(t - 5)))",
        "p1*t + p2",
        "p1*exp(-0.3*t)*cos(p2*t)",
        "sqrt(p1^2 + (p2*t)^2)",
        "p1*t^3 - p2/t + abs(p1 - p2)",
        "min(p1, p2*t) + max(p1*t, -p2)",
        "tan(p1*t/20) + log(1 + p2^2)",
        "p1^-2 + p2^-3*t",
        "(p1 - p2)^4 + sqr(p2)*t",
        "p1/p2 + t/(p1*p2)",
        "cos(p1 + p2*t) * p1 - sin(p1)",
        "exp(p1) - exp(p2*t)",
        "p1*t^p2",
        "t^(p1/2) + abs(p2)^1.5",
    };
    std::mt19937_64 g(11);
    std::uniform_real_distribution<double> u(0, 1);
    expression::workspace w;
    for (const char* text : models) {
        const auto p = compiled(text);
        ASSERT_TRUE(p);
        long checked = 0;
        for (int n = 0; n < 4000; ++n) {
            const double c1 = -10 + 20 * u(g), c2 = -10 + 20 * u(g);
            const double r = std::pow(10.0, -6 + 7 * u(g));
            const interval x1(c1 - r * u(g), c1 + r * u(g)), x2(c2 - r * u(g), c2 + r * u(g));
            const double v1 = std::fmin(x1.sup, x1.inf + u(g) * (x1.sup - x1.inf));
            const double v2 = std::fmin(x2.sup, x2.inf + u(g) * (x2.sup - x2.inf));
            const double t = 10 * u(g);
            const double f = p->value(v1, v2, t);
            if (!std::isfinite(f) || std::fabs(f) > 1e12) continue;
            const double half = std::pow(10.0, -4 + 4 * u(g)) * (1 + std::fabs(f));
            const interval y(f - half * u(g), f + half * u(g));
            // The value in long double decides whether the point is a solution in real
            // arithmetic; a solution stays, exactly.
            const long double fl = test_support::long_value(*p, v1, v2, t);
            const long double margin = 1e-12L * (1 + std::fabs(fl));
            if (!(y.inf + margin <= fl && fl <= y.sup - margin)) continue;
            interval a = x1, b = x2;
            expression::contract_measurement(*p, t, y, a, b, w);
            ASSERT_TRUE(!a.empty && a.inf <= v1 && v1 <= a.sup && !b.empty && b.inf <= v2 &&
                        v2 <= b.sup)
                << text << " lost (" << v1 << ", " << v2 << ") at t = " << t << " from " << x1 << x2
                << " y = " << y << " -> " << a << b;
            ++checked;
        }
        EXPECT_GT(checked, 1000) << text;
    }
}

// A variable the expression does not use stays as it is, and goes empty with the copy.
TEST(GenericContractor, UnusedVariable) {
    const auto p = compiled("p1*t + 1");
    ASSERT_TRUE(p);
    expression::workspace w;
    interval a(0, 10), b(-3, 3);
    expression::contract_measurement(*p, 2, interval(3, 5), a, b, w);
    EXPECT_TRUE(close_to(a, interval(1, 2))) << a;
    EXPECT_TRUE(same_bits(b, interval(-3, 3)));
    a = interval(0, 10);
    expression::contract_measurement(*p, 2, interval(30, 50), a, b, w);
    EXPECT_TRUE(a.empty);
    EXPECT_TRUE(b.empty);
}

// One workspace serves several programs in turn.
TEST(GenericContractor, WorkspaceFollowsTheProgram) {
    const auto p = compiled("p1 + 2");
    const auto q = compiled("p2*3 - 1");
    expression::workspace w;
    for (int k = 0; k < 3; ++k) {
        interval a(0, 10), b(0, 10);
        expression::contract_measurement(*p, 0, interval(5, 6), a, b, w);
        EXPECT_TRUE(close_to(a, interval(3, 4))) << a;
        a = interval(0, 10);
        expression::contract_measurement(*q, 0, interval(5, 8), a, b, w);
        EXPECT_TRUE(close_to(b, interval(2, 3))) << b;
        EXPECT_EQ(p->value(1, 0, 0, w), 3.0);
        EXPECT_EQ(q->value(0, 1, 0, w), 2.0);
    }
}

// Data made from y = 3 exp(-0.5 t) with noise, fit with p1*exp(-p2*t): the copies merged with
// the relaxed intersection keep a small box around the true parameters and empty a box of
// far ones.
TEST(GenericContractor, FitsDataMadeFromItsModel) {
    const auto p = compiled("p1*exp(-p2*t)");
    ASSERT_TRUE(p);
    std::vector<fixtures::measurement> data;
    std::mt19937 g(3);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    for (int k = 0; k < 200; ++k) {
        const double t = 0.05 * k;
        double y = 3 * std::exp(-0.5 * t) + noise(g);
        if (k % 10 == 3) y += 5;  // outliers
        data.push_back({interval(t), interval(y - 0.1, y + 0.1)});
    }
    const Experiment e = fixtures::make_experiment(data, 20, 2.0);
    box near = fixtures::make_box(2.9, 3.1, 0.45, 0.55);
    generic_contract(*p, e, near);
    ASSERT_FALSE(near.is_empty());
    EXPECT_TRUE(belongs(3.0, near[1]) && belongs(0.5, near[2])) << near;
    for (const box& far :
         {fixtures::make_box(-3.1, -2.9, 0.45, 0.55), fixtures::make_box(2.9, 3.1, -0.55, -0.45),
          fixtures::make_box(5, 6, 0.45, 0.55)}) {
        box x = far;
        generic_contract(*p, e, x);
        EXPECT_TRUE(x.is_empty()) << far << " -> " << x;
    }
}

}  // namespace

namespace {

// Times as intervals: degenerate ones give the time table and the passes of the points bit for
// bit; wider ones enclose the values of t alone over the whole interval, and a vector that some
// time of the interval explains (not the centre) stays.
TEST(GenericContractor, TimeIntervals) {
    const auto p = compiled("p1*exp(-0.3*t)*cos(p2*t) + sqrt(t)");
    ASSERT_TRUE(p);
    const std::vector<double> points = {0.5, 1, 2.5, 7};
    std::vector<interval> degenerate, wide;
    for (const double t : points) {
        degenerate.push_back(interval(t));
        wide.push_back(interval(t - 0.25, t + 0.25));
    }
    const expression::time_table a(*p, points), b(*p, degenerate), c(*p, wide);
    expression::workspace w;
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t k = 0; k < p->time_values(); ++k) {
            EXPECT_TRUE(same_bits(a.row(i)[k], b.row(i)[k])) << i << " " << k;
            EXPECT_TRUE(contains(c.row(i)[k], a.row(i)[k])) << i << " " << k;
        }
        interval a1(0, 3), a2(0, 2), b1(0, 3), b2(0, 2);
        expression::contract_measurement(*p, a, i, interval(0.5, 1), a1, a2, w);
        expression::contract_measurement(*p, b, i, interval(0.5, 1), b1, b2, w);
        EXPECT_TRUE(same_bits(a1, b1) && same_bits(a2, b2)) << i;
    }
    // (2, 1) at t = 2.7 gives y = 2 exp(-0.81) cos(2.7) + sqrt(2.7); with T = [2.25, 2.75] and
    // Y a hair around that value, the vector stays, though t = 2.5 does not explain it.
    const long double y = 2 * std::exp(-0.81L) * std::cos(2.7L) + std::sqrt(2.7L);
    const interval Y(static_cast<double>(y) - 1e-9, static_cast<double>(y) + 1e-9);
    interval p1(1.5, 2.5), p2(0.5, 1.5);
    expression::contract_measurement(*p, c, 2, Y, p1, p2, w);
    EXPECT_TRUE(p1.inf <= 2 && 2 <= p1.sup && p2.inf <= 1 && 1 <= p2.sup) << p1 << p2;
    interval q1(2, 2), q2(1, 1);
    expression::contract_measurement(*p, a, 2, Y, q1, q2, w);
    EXPECT_TRUE(q1.empty);
}

}  // namespace
