// Models of more than two parameters: the pass over every parameter keeps each point that
// satisfies the measurement in real arithmetic, lies inside its input, and agrees with the
// two-parameter pass where both apply.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "expression/expression.h"
#include "support/long_value.h"

namespace {

bool same(const interval& a, const interval& b) {
    return a.empty == b.empty &&
           (a.empty ||
            (std::bit_cast<std::uint64_t>(a.inf) == std::bit_cast<std::uint64_t>(b.inf) &&
             std::bit_cast<std::uint64_t>(a.sup) == std::bit_cast<std::uint64_t>(b.sup)));
}

std::shared_ptr<const expression::program> compiled(const char* text) {
    expression::compiled r = expression::compile(text);
    EXPECT_TRUE(r) << text << ": " << r.error.message();
    return r.program;
}

// Random boxes of 3 to 6 parameters, at scales from 1e-6 to 10, a random point in each and an
// output interval around the point's value: a point whose long double value lies inside the
// interval by a margin is a solution in real arithmetic and must stay, and the result lies
// inside the box.
TEST(ParameterPass, KeepsTheSolutionsInEveryDimension) {
    const char* models[] = {
        "p1*exp(-p2*t) + p3",
        "p3 - p1*exp(-p2*t)",
        "p1*exp(-p2*t) + p3*exp(-p4*t)",
        "p1/(1 + exp(-p2*(t - p3))) + p4",
        "p1*sin(p2*t + p3) + p4*t",
        "p1*t^p2 + p3",
        "p1 + p2*t + p3*t^2 + p4*t^3 + p5*t^4",
        "p1*exp(-p2*t) + p3*exp(-p4*t) + p5 + p6*t",
        "min(p1, p3*t) + max(p2, p4) - sqrt(1 + p5^2) + p6/(1 + t^2)",
        "p5*t + p3",  // p1, p2 and p4 unused
    };
    std::mt19937_64 g(26);
    std::uniform_real_distribution<double> u(0, 1);
    expression::workspace w;
    for (const char* text : models) {
        const auto p = compiled(text);
        ASSERT_TRUE(p);
        const int n = p->parameters();
        ASSERT_GE(n, 3) << text;
        long checked = 0;
        for (int k = 0; k < 4000; ++k) {
            interval x[max_parameters], a[max_parameters];
            double v[max_parameters];
            long double lv[max_parameters];
            const double r = std::pow(10.0, -6 + 7 * u(g));
            for (int i = 0; i < n; ++i) {
                const double c = -5 + 10 * u(g);
                x[i] = interval(c - r * u(g), c + r * u(g));
                v[i] = std::fmin(x[i].sup, x[i].inf + u(g) * (x[i].sup - x[i].inf));
                lv[i] = v[i];
                a[i] = x[i];
            }
            const double t = 0.1 + 5 * u(g);
            const double f = p->value(v, t, w);
            if (!std::isfinite(f) || std::fabs(f) > 1e12) continue;
            const double half = std::pow(10.0, -4 + 4 * u(g)) * (1 + std::fabs(f));
            const interval y(f - half * u(g), f + half * u(g));
            const long double fl = test_support::long_value(*p, lv, t);
            const long double margin = 1e-12L * (1 + std::fabs(fl));
            if (!(y.inf + margin <= fl && fl <= y.sup - margin)) continue;
            const expression::time_table table(*p, std::vector<double>{t});
            expression::contract_measurement(*p, table, 0, y, a, w);
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(!a[i].empty && a[i].inf <= v[i] && v[i] <= a[i].sup)
                    << text << " lost p" << i + 1 << " = " << v[i] << " at t = " << t << " from "
                    << x[i] << " y = " << y << " -> " << a[i];
                ASSERT_TRUE(x[i].inf <= a[i].inf && a[i].sup <= x[i].sup) << text << " grew";
                if (!p->uses(i + 1)) {
                    EXPECT_TRUE(same(a[i], x[i])) << text << " narrowed p" << i + 1;
                }
            }
            ++checked;
        }
        EXPECT_GT(checked, 1000) << text;
    }
}

// An output no point of the box reaches empties every parameter, the ones the expression does
// not name included; the pass over p1 and p2 of a two-parameter model gives the bits of the
// two-parameter pass where the copy is not empty.
TEST(ParameterPass, EmptyCopiesAndTheTwoParameterPass) {
    const auto p = compiled("p1 + p3");
    const expression::time_table table(*p, std::vector<double>{1.0});
    expression::workspace w;
    interval a[3] = {interval(0, 1), interval(5, 6), interval(0, 1)};
    expression::contract_measurement(*p, table, 0, interval(10, 11), a, w);
    for (const interval& c : a) EXPECT_TRUE(c.empty);

    const auto q = compiled("p1*exp(-p2*t) + 0.5");
    const expression::time_table rows(*q, std::vector<double>{0.5, 2.0, 4.0});
    std::mt19937_64 g(3);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int k = 0; k < 300; ++k) {
        const double c1 = u(g), c2 = u(g);
        const interval x1(c1, c1 + 0.5), x2(c2, c2 + 0.25), y(u(g), u(g) + 2);
        for (std::size_t i = 0; i < 3; ++i) {
            interval a1 = x1, a2 = x2, both[2] = {x1, x2};
            expression::contract_measurement(*q, rows, i, y, a1, a2, w);
            expression::contract_measurement(*q, rows, i, y, both, w);
            // An empty copy is empty in every coordinate; the two-parameter pass may keep the
            // other coordinate of a copy that one coordinate empties.
            if (both[0].empty || both[1].empty) {
                EXPECT_TRUE(both[0].empty && both[1].empty && (a1.empty || a2.empty));
            } else {
                EXPECT_TRUE(same(both[0], a1) && same(both[1], a2)) << x1 << x2 << y;
            }
        }
    }
}

}  // namespace
