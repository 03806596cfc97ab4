// The outward evaluation of a compiled expression over a box: it holds the values of the
// expression at points of the box, it encloses the constants that are not doubles, it is
// empty where the expression may be undefined in the box, and it leaves the passes' slots
// alone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "expression/expression.h"
#include "interval/functions.h"

namespace {

std::shared_ptr<const expression::program> compiled(const char* text) {
    expression::compiled r = expression::compile(text);
    EXPECT_TRUE(r) << text << ": " << r.error.message();
    return r.program;
}

struct box_case {
    const char* text;
    interval p1, p2;
    double t;
};

// Every operation of the language, over boxes where the expression is defined.
TEST(OutwardValue, HoldsTheValuesOverTheBox) {
    const box_case cases[] = {
        {"p1*sin(p2*t)", {1.5, 2.5}, {1.9, 2.1}, 0.7},
        {"p1*exp(-p2*t) + 0.5", {-5, 5}, {0, 1}, 3.1},
        {"p1/(1 + p2^2*t)", {0.1, 3}, {-2, 1}, 2.0},
        {"sqrt(p1^2 + p2^2) - log(1 + t)", {-1, 2}, {0.5, 1}, 0.25},
        {"tan(p1*0.1) + cos(p2*t)", {-3, 3}, {1, 4}, 1.3},
        {"abs(p1 - p2)*min(p1, t) - max(p2, 2)", {-1, 3}, {0, 4}, 1.0},
        {"p1^3 - p2^-2 + sqr(p1 - pi)", {-2, 1}, {0.5, 2}, 0.0},
        {"-p1 + exp(p2)/t - sin(t)*p2", {0, 1}, {-3, 3}, 0.3},
        {"p1*t + p2", {-0.5, 1.5}, {0, 2}, 3.0},
        {"p1^(-1) * t^2 - p2", {0.25, 0.5}, {-1, 1}, 5.0},
    };
    std::mt19937 g(5);
    for (const box_case& c : cases) {
        const auto p = compiled(c.text);
        ASSERT_NE(p, nullptr);
        const interval r = expression::outward_value(*p, c.p1, c.p2, c.t);
        ASSERT_FALSE(r.empty) << c.text;
        std::uniform_real_distribution<double> u1(c.p1.inf, c.p1.sup), u2(c.p2.inf, c.p2.sup);
        for (int i = 0; i < 400; ++i) {
            const double a = i < 4 ? (i % 2 == 0 ? c.p1.inf : c.p1.sup) : u1(g);
            const double b = i < 4 ? (i < 2 ? c.p2.inf : c.p2.sup) : u2(g);
            const double v = p->value(a, b, c.t);
            ASSERT_TRUE(std::isfinite(v)) << c.text << " at " << a << ", " << b;
            EXPECT_LE(r.inf, v) << c.text << " at " << a << ", " << b;
            EXPECT_GE(r.sup, v) << c.text << " at " << a << ", " << b;
        }
    }
}

// A literal that is no double, pi and the folded constants are enclosures of the real numbers:
// at a point p1 equal to their double, p1 - c is a tiny non-zero number, which the result must
// hold (a constant taken as its double gives an interval of a few subnormals around 0).
TEST(OutwardValue, EnclosesTheRealConstants) {
    const struct {
        const char* text;
        double p1;
        long double real;
        long double factor = 1;  // the result is factor * (p1 - real)
    } cases[] = {
        {"p1 - 0.1", 0.1, 0.1L},
        {"p1 - 1e-3", 1e-3, 1e-3L},
        {"p1 - pi", PI, 3.14159265358979323846264338327950288L},
        {"p1 - 1/3", 1.0 / 3, 1.0L / 3},
        {"p1 - exp(1)", std::exp(1.0), 2.71828182845904523536028747135266250L},
        {"p1 - sqrt(2)", std::sqrt(2.0), 1.41421356237309504880168872420969808L},
        {"p1 - cos(1)*sin(2)", std::cos(1.0) * std::sin(2.0), std::cos(1.0L) * std::sin(2.0L)},
        {"p1*10 - 1", 0.1, 0.1L, 10},  // no constant at fault: the product is rounded
    };
    for (const auto& c : cases) {
        const auto p = compiled(c.text);
        const interval r = expression::outward_value(*p, interval(c.p1), interval(0.0), 0.0);
        const long double want = c.factor * (c.p1 - c.real);
        ASSERT_NE(want, 0.0L) << c.text;
        EXPECT_LE(static_cast<long double>(r.inf), want) << c.text;
        EXPECT_GE(static_cast<long double>(r.sup), want) << c.text;
    }
    // A whole number is exact: 3 * p1 at p1 = 1 is one product, rounded once.
    const interval three =
        expression::outward_value(*compiled("3*p1"), interval(1.0), interval(0.0), 0.0);
    EXPECT_EQ(three.inf, std::nextafter(3.0, 0.0));
    EXPECT_EQ(three.sup, std::nextafter(3.0, 4.0));
}

// Undefined at some point of the box, in the parameters or in a value of t: empty (an
// undefined constant is refused when the expression is compiled).
TEST(OutwardValue, EmptyWhereTheExpressionMayBeUndefined) {
    const box_case cases[] = {
        {"log(p1)", {0, 1}, {0, 0}, 0},         {"sqrt(p1) + p2", {-1, 1}, {0, 1}, 0},
        {"1/p1", {-1, 1}, {0, 0}, 0},           {"p2^-2", {0, 0}, {0, 1}, 0},
        {"tan(p1)", {1, 2}, {0, 0}, 0},         {"sqrt(p1 - t)", {0.5, 2}, {0, 0}, 1},
        {"p1 + log(t - 1)", {0, 1}, {0, 0}, 1}, {"p1^p2", {0, 1}, {1, 2}, 0},
        {"0*log(p1) + 1", {-1, 1}, {0, 0}, 0},  {"min(p1, log(p2))", {0, 1}, {-1, 1}, 0},
    };
    for (const box_case& c : cases) {
        const interval r = expression::outward_value(*compiled(c.text), c.p1, c.p2, c.t);
        EXPECT_TRUE(r.empty) << c.text << ": [" << r.inf << ", " << r.sup << "]";
    }
}

// One workspace for passes, doubles and outward values, in any order: the same results as
// fresh workspaces.
TEST(OutwardValue, SharesTheWorkspaceWithThePasses) {
    const auto p = compiled("p1*exp(-p2*t) + 0.1");
    auto pass = [&](expression::workspace& w) {
        interval p1(0, 2), p2(0, 1);
        expression::contract_measurement(*p, 1.5, interval(0.5, 0.6), p1, p2, w);
        return std::vector<double>{p1.inf, p1.sup, p2.inf, p2.sup};
    };
    expression::workspace fresh1, fresh2, shared;
    const auto passed = pass(fresh1);
    const interval enclosed =
        expression::outward_value(*p, interval(0, 2), interval(0, 1), 1.5, fresh2);
    EXPECT_EQ(pass(shared), passed);
    const interval again =
        expression::outward_value(*p, interval(0, 2), interval(0, 1), 1.5, shared);
    EXPECT_EQ(again.inf, enclosed.inf);
    EXPECT_EQ(again.sup, enclosed.sup);
    EXPECT_EQ(pass(shared), passed);
    EXPECT_EQ(p->value(1, 0.5, 1.5, shared), 1 * std::exp(-0.5 * 1.5) + 0.1);
}

}  // namespace
