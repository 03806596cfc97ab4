// The model contractor never removes a parameter vector that is consistent with at least m - q
// measurements (q < m), on many random data sets, boxes and thresholds from a fixed seed.
//
// A measurement counts as consistent with (p1, p2) when the model's output at its time centre,
// evaluated in doubles, lies inside its output interval by at least 1e-9 (and, for model b,
// exp(p2 t) lies below the bound 1000 by as much): closer to a bound, the rounding of the
// contractor's bounds may decide. A kept vector may then miss the contracted box by at most
// 4 ulps of 10, the largest magnitude of the domain (about 7e-15).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "estimation/Main.h"
#include "fixtures.h"
#include "model/model.h"
#include "support/random_cases.h"

namespace {

constexpr double kMargin = 1e-9;
const double kTolerance = 4 * 10 * std::numeric_limits<double>::epsilon();

using generator = test_support::random_cases;

// The output of the experiment's model at (p1, p2) for measurement i, or false when the
// model b bound on exp(p2 t) rules the measurement out.
bool output(const Experiment& e, std::size_t i, double p1, double p2, double& y) {
    const model_description& model = describe_model(e.model);
    const double t = center(e.T[i]);
    const double z = t * p2;
    if (model.function == model_function::sin) {
        y = p1 * std::sin(z);
        return true;
    }
    const double r = std::exp(z);
    if (!(r <= 1000 - kMargin)) return false;
    y = p1 * r;
    return true;
}

int consistent_measurements(const Experiment& e, double p1, double p2) {
    int count = 0;
    for (std::size_t i = 0; i < e.T.size(); ++i) {
        double y = 0;
        if (!output(e, i, p1, p2, y)) continue;
        const interval& Y = e.Y[i];
        count +=
            Y.inf + kMargin * (1 + std::fabs(y)) <= y && y <= Y.sup - kMargin * (1 + std::fabs(y));
    }
    return count;
}

// m measurements around the outputs of a true vector, some of them outliers.
Experiment data_set(generator& g, double p1, double p2, bool model_is_a) {
    const int m = g.pick(1, 40);
    std::vector<fixtures::measurement> data;
    Experiment probe = fixtures::make_experiment({}, 0, model_is_a ? 1.0 : 2.0);
    for (int k = 0; k < m; ++k) {
        const double t = g.pick(0, 9) == 0 ? 0.0 : g.uniform(0.02, 10);
        const interval T(t - 0.01, t + 0.01);
        probe.T = {T};
        double y = 0;
        const bool modelled = output(probe, 0, p1, p2, y) && g.pick(0, 4) != 0;
        const interval Y = modelled ? interval(y - g.uniform(0.001, 0.5), y + g.uniform(0.001, 0.5))
                                    : interval(g.uniform(-20, 20), g.uniform(-20, 20));  // outlier
        data.push_back({T, Y});
    }
    return fixtures::make_experiment(data, 0, model_is_a ? 1.0 : 2.0);
}

// A box around (p1, p2), from Monte-Carlo size to the whole domain.
box box_around(generator& g, double p1, double p2) {
    auto side = [&](double c) {
        const double r = std::ldexp(g.uniform(0, 20), -g.pick(0, 20));
        const double f = g.uniform(0, 1);
        return interval(c - r * f, c + r * (1 - f));
    };
    box b(2);
    b[1] = side(p1);
    b[2] = side(p2);
    return b;
}

bool inside(const box& b, double p1, double p2) {
    return !b.is_empty() && b[1].inf - kTolerance <= p1 && p1 <= b[1].sup + kTolerance &&
           b[2].inf - kTolerance <= p2 && p2 <= b[2].sup + kTolerance;
}

TEST(ContractModelSoundness, ConsistentVectorsAreNeverRemoved) {
    generator g(2024);
    int checked = 0;
    for (int n = 0; n < 4000; ++n) {
        const bool is_a = g.pick(0, 1) == 0;
        const double p1 = g.uniform(-10, 10);
        const double p2 = is_a ? g.uniform(-10, 10) : g.uniform(-1, 0.6);
        Experiment e = data_set(g, p1, p2, is_a);
        e.q = g.pick(0, e.m - 1);  // q = m keeps only the hull of the non-empty copies
        box X = box_around(g, p1, p2);

        // The true vector and a few other points of the box.
        std::vector<std::pair<double, double>> points = {{p1, p2}};
        for (int i = 0; i < 4; ++i)
            points.emplace_back(g.uniform(X[1].inf, X[1].sup), g.uniform(X[2].inf, X[2].sup));
        std::vector<std::pair<double, double>> kept;
        for (const auto& p : points)
            if (consistent_measurements(e, p.first, p.second) >= e.m - e.q) kept.push_back(p);

        // Contracted again and again, as the paver does.
        for (int pass = 0; pass < 4; ++pass) {
            const box before = X;
            contract_model(e, X);
            for (const auto& p : kept) {
                ++checked;
                ASSERT_TRUE(inside(X, p.first, p.second))
                    << "case " << n << " pass " << pass << " model " << (is_a ? "a" : "b")
                    << " m=" << e.m << " q=" << e.q << " p=(" << p.first << ", " << p.second
                    << ")\nbefore " << before << "after " << X;
            }
            if (X.is_empty()) break;
        }
    }
    EXPECT_GT(checked, 10000);
}

}  // namespace
