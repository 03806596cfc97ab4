// The shortcuts of the typed models: a pass that certifies its copy empty for every sub-box
// (dead) must leave no real solution in the box, and every sub-box's pass must empty its copy
// too (the paver then leaves the measurement out and gets the same bits); the bounds of f in
// doubles over an interval of times must hold every value the model curves compute.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string_view>

#include "expression/expression.h"
#include "support/long_value.h"

namespace {

std::shared_ptr<const expression::program> compiled(const char* text) {
    expression::compiled r = expression::compile(text);
    EXPECT_TRUE(r) << text << ": " << r.error.message();
    return r.program;
}

// Every operation of the language, sines and cosines with wide and narrow arguments.
const char* const models[] = {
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
    "sin(sin(p1*t) + p2)",
    "exp(p1) - exp(p2*t)",
    "p1*t^p2",
    "t^(p1/2) + abs(p2)^1.5",
    "p1^7*1e-3 - p2",
};

// x narrowed at random: a sub-interval, a half, or a point.
interval narrower(const interval& x, std::mt19937_64& g) {
    std::uniform_real_distribution<double> u(0, 1);
    const auto at = [&](double f) { return std::fmin(x.sup, x.inf + f * (x.sup - x.inf)); };
    switch (g() % 4) {
        case 0:
            return interval(at(0.5), x.sup);
        case 1: {
            const double v = at(u(g));
            return interval(v, v);
        }
        default:
            return interval(at(u(g)), at(u(g)));
    }
}

}  // namespace

// Boxes of every size and outputs just beyond the values over the box (where a certificate is
// hardest to get right), at point times and over time intervals. Each model is certified dead
// many times; no real solution of a dead box (the value in long double inside Y with a
// margin) is ever found, and the pass empties the copy of every narrower box.
TEST(Certificates, DeadMeasurementsStayDeadInEverySubBoxAndHoldNoSolution) {
    std::mt19937_64 g(23);
    std::uniform_real_distribution<double> u(0, 1);
    expression::workspace w;
    for (const char* text : models) {
        SCOPED_TRACE(text);
        const auto p = compiled(text);
        ASSERT_TRUE(p);
        long dead = 0;
        for (int n = 0; n < 3000; ++n) {
            const double c1 = -10 + 20 * u(g), c2 = -10 + 20 * u(g);
            const double r = std::pow(10.0, -9 + 10 * u(g));
            const interval x1(c1 - r * u(g), c1 + r * u(g)), x2(c2 - r * u(g), c2 + r * u(g));
            const double t0 = 10 * u(g);
            const interval t = n % 2 == 0 ? interval(t0) : interval(t0, t0 + 1e-4 * u(g));
            // An output near the value at a corner, on either side, at a distance from far to
            // a few ulps.
            const double f = p->value(x1.inf, x2.sup, t0);
            if (!std::isfinite(f) || std::fabs(f) > 1e12) continue;
            const double gap = (1 + std::fabs(f)) * std::pow(10.0, -15 + 15 * u(g));
            const double width = (1 + std::fabs(f)) * std::pow(10.0, -6 + 6 * u(g));
            const interval y = g() % 2 == 0 ? interval(f + gap, f + gap + width)
                                            : interval(f - gap - width, f - gap);
            interval a = x1, b = x2;
            if (!expression::contract_measurement(*p, t, y, a, b, w)) continue;
            ++dead;
            ASSERT_TRUE(a.empty && b.empty) << "dead but kept " << a << b;
            for (int k = 0; k < 20; ++k) {
                const interval s1 = narrower(x1, g), s2 = narrower(x2, g);
                interval q1 = s1, q2 = s2;
                expression::contract_measurement(*p, t, y, q1, q2, w);
                ASSERT_TRUE(q1.empty && q2.empty)
                    << "dead for " << x1 << x2 << " y = " << y << " t = " << t
                    << ", but the sub-box " << s1 << s2 << " keeps " << q1 << q2;
                const double v1 = s1.inf, v2 = s2.sup;
                const double tv = std::fmin(t.sup, t.inf + u(g) * (t.sup - t.inf));
                const long double fl = test_support::long_value(*p, v1, v2, tv);
                const long double margin = 1e-12L * (1 + std::fabs(fl));
                ASSERT_FALSE(y.inf + margin <= fl && fl <= y.sup - margin)
                    << "(" << v1 << ", " << v2 << ") at t = " << tv << " is a solution in " << x1
                    << x2 << " y = " << y;
            }
        }
        // The tangent is taken as the whole line in a certificate.
        if (std::string_view(text).find("tan") == std::string_view::npos) {
            EXPECT_GT(dead, 200);
        }
    }
}

// Far from the output the certificate is given; an output that meets the box's values, or a
// copy emptied only by a backward step, gives none.
TEST(Certificates, GivenWhereTheForwardPassMissesTheOutput) {
    expression::workspace w;
    const auto p = compiled("p1*sin(p2*t)");
    ASSERT_TRUE(p);
    const struct {
        interval x1, x2, y;
        bool dead;
    } cases[] = {
        {{1, 2}, {1, 2}, {5, 6}, true},          // beyond |p1| (the sine as [-1, 1])
        {{1, 2}, {0.1, 0.2}, {1.5, 1.6}, true},  // p2 t in [0.1, 0.2]: the sine below 0.2
        {{1, 2}, {1, 2}, {1.2, 1.3}, false},     // met by the box
        {{1, 2}, {1, 2}, {-10, 10}, false},      // holds everything
        {{-1, 1}, {-1, 1}, interval(), true},    // an empty output
    };
    for (const auto& c : cases) {
        interval a = c.x1, b = c.x2;
        EXPECT_EQ(expression::contract_measurement(*p, 1.0, c.y, a, b, w), c.dead)
            << c.x1 << c.x2 << " y = " << c.y;
        if (c.dead) {
            EXPECT_TRUE(a.empty && b.empty);
        }
    }
}

// value_bounds over a time interval holds the value in doubles at every time of it, where the
// expression is defined; where it may not be, or a bound is infinite, it is empty.
TEST(ValueBounds, HoldTheValuesInDoubles) {
    const char* const more[] = {"sqrt(t - 5)*p1",      "log(p1*t)",     "p1/(t - 3)",
                                "min(p2, log(t - 2))", "exp(p1*t*100)", "1/(1/(t - 4)) + p2"};
    std::mt19937_64 g(29);
    std::uniform_real_distribution<double> u(0, 1);
    expression::workspace w;
    const auto check = [&](const char* text) {
        SCOPED_TRACE(text);
        const auto p = compiled(text);
        ASSERT_TRUE(p);
        long bounded = 0;
        for (int n = 0; n < 2000; ++n) {
            const double p1 = -10 + 20 * u(g), p2 = -10 + 20 * u(g);
            const double t0 = 10 * u(g);
            const interval t(t0, t0 + std::pow(10.0, -8 + 9 * u(g)));
            const interval b = expression::value_bounds(*p, p1, p2, t, w);
            if (b.empty) continue;
            ++bounded;
            for (int k = 0; k < 20; ++k) {
                const double s = k == 0 ? t.inf : k == 1 ? t.sup : t.inf + u(g) * (t.sup - t.inf);
                const double v = p->value(p1, p2, std::fmin(s, t.sup), w);
                ASSERT_TRUE(std::isfinite(v) && b.inf <= v && v <= b.sup)
                    << "f(" << p1 << ", " << p2 << ", " << s << ") = " << v << " outside " << b;
            }
        }
        EXPECT_GT(bounded, 100);
    };
    for (const char* text : models) check(text);
    for (const char* text : more) check(text);
    // Undefined at some time of the interval: no bounds, whatever later steps make of it.
    const auto q = compiled("1/(1/(t - 4)) + p2");
    EXPECT_TRUE(expression::value_bounds(*q, 1, 2, interval(3, 5), w).empty);
    EXPECT_FALSE(expression::value_bounds(*q, 1, 2, interval(4.5, 5), w).empty);
    const auto r = compiled("min(p2, sqrt(t - 2))");
    EXPECT_TRUE(expression::value_bounds(*r, 1, 2, interval(1, 3), w).empty);
    // The forward step leaves out a zero divisor (0 / [-tiny, 0] is 0), the doubles give 0 / 0.
    const auto z = compiled("max(t, 0)/min(t/p1, 0) + p2");
    EXPECT_FALSE(std::isfinite(z->value(9.98, 1, 0.0, w)));
    EXPECT_TRUE(expression::value_bounds(*z, 9.98, 1, interval(0.0), w).empty);
}
