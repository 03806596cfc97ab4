#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "estimation/Main.h"
#include "fixtures.h"
#include "platform/random.h"
#include "support/reference_model.h"

using fixtures::make_box;
using fixtures::make_experiment;
using fixtures::measurement;

namespace {

// A random box of the parameter domain: wide, narrow, nearly a point, or around a true
// parameter vector, with components that may straddle zero or be degenerate.
box random_box(std::mt19937& g) {
    std::uniform_real_distribution<double> u(-10, 10);
    std::uniform_real_distribution<double> unit(0, 1);
    auto around = [&](double c, double r) { return interval(c - r * unit(g), c + r * unit(g)); };
    box b(2);
    switch (g() % 6) {
        case 0:  // anywhere
            b[1] = interval(u(g), u(g));
            b[2] = interval(u(g), u(g));
            break;
        case 1:  // narrow
            b[1] = around(u(g), 0.05);
            b[2] = around(u(g), 0.05);
            break;
        case 2:  // a Monte-Carlo test box
            b[1] = inflate(interval(u(g)), 0.00001);
            b[2] = inflate(interval(u(g)), 0.00001);
            break;
        case 3:  // around model a's true parameters
            b[1] = around(2, 3);
            b[2] = around(2, 3);
            break;
        case 4:  // around model b's true parameters
            b[1] = around(4, 2);
            b[2] = around(-0.4, 1);
            break;
        default:  // a degenerate component, or p1 straddling zero
            b[1] = g() % 2 ? interval(0.0) : interval(-unit(g), unit(g));
            b[2] = g() % 2 ? interval(u(g)) : interval(u(g), u(g));
            break;
    }
    return b;
}

// Where the result is empty the estimators look at nothing but its emptiness.
void expect_same_result(const box& fast, const box& plain) {
    ASSERT_EQ(fast.is_empty(), plain.is_empty());
    if (!plain.is_empty()) {
        ASSERT_TRUE(fixtures::same_bits(fast, plain)) << fast << plain;
    }
}

void expect_within(const box& result, const box& argument) {
    for (int i = 1; i <= 2; ++i) {
        if (result[i].empty) continue;
        EXPECT_GE(result[i].inf, argument[i].inf);
        EXPECT_LE(result[i].sup, argument[i].sup);
    }
}

}  // namespace

// The engine's kernel against the literal form, on generated data sets of many sizes and
// mixtures, both models, many q; each box is contracted up to four times in a row, as the
// paver does. Also: the result never grows.
TEST(ContractModel, SameBoxesAsTheLiteralFormAndNeverGrows) {
    platform::reset_rand();
    platform::reset_RandG();
    std::mt19937 g(12345);
    const int sizes[] = {0, 1, 2, 3, 9, 40, 120, 500};
    model_workspace w;
    int nonempty = 0, total = 0;
    for (int set = 0; set < 48; ++set) {
        Experiment e;
        e.refresh_settings(static_cast<int>(g() % 101), static_cast<int>(g() % 60),
                           static_cast<int>(g() % 41));
        e.generate_data();
        const int n = sizes[set % 8];
        e.T.resize(n);
        e.Y.resize(n);
        e.m = n;
        e.q = n == 0 ? 0 : static_cast<int>(g() % (n + 1));
        if (set % 5 == 0) e.q = 0;
        e.model = set % 2 == 0 ? 1.0 : 2.0;
        const model_constants c = prepare_model(e);
        const int boxes = n == 500 ? 6 : 40;
        for (int j = 0; j < boxes; ++j) {
            box plain = random_box(g);
            for (int pass = 0; pass < 4 && !plain.is_empty(); ++pass) {
                const box argument = plain;
                box fast = plain;
                box prepared = plain;
                reference::contract_model(e, plain);
                contract_model(e, fast);
                contract_model(c, w, prepared);
                expect_same_result(fast, plain);
                expect_same_result(prepared, plain);
                expect_within(plain, argument);
                ++total;
                if (!plain.is_empty()) ++nonempty;
            }
        }
    }
    // The cases exercise both outcomes.
    EXPECT_GT(nonempty, total / 10);
    EXPECT_LT(nonempty, total - total / 10);
}

// q = 0 needs every measurement; one outlier then empties the box, q = 1 tolerates it.
// q = m keeps the hull of the non-empty copies: the neutral measurement alone keeps the box,
// and with only outliers the box comes out empty.
TEST(ContractModel, ThresholdFromQ) {
    const measurement outlier{interval(0.4999, 0.5001), interval(50, 51)};
    std::vector<measurement> clean = fixtures::clean_model_a(20);
    std::vector<measurement> with_outlier = clean;
    with_outlier.push_back(outlier);
    const box start = make_box(1, 3, 1.5, 2.5);
    struct Case {
        const char* what;
        std::vector<measurement> data;
        int q;
        bool empty;
        bool unchanged;
    };
    const Case cases[] = {
        {"q = 0, one outlier", with_outlier, 0, true, false},
        {"q = 1, one outlier", with_outlier, 1, false, false},
        {"q = 0, clean", clean, 0, false, false},
        {"q = m, neutral and outliers", {fixtures::neutral(), outlier, outlier}, 3, false, true},
        {"q = m, outliers only", {outlier, outlier, outlier}, 3, true, false},
        {"q = m - 1, one neutral", {fixtures::neutral(), outlier, outlier}, 2, false, true},
        {"q = m - 2, one neutral", {fixtures::neutral(), outlier, outlier}, 1, true, false},
        {"no measurement", {}, 0, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Experiment e = make_experiment(k.data, k.q, 1.0);
        box x = start;
        contract_model(e, x);
        EXPECT_EQ(x.is_empty(), k.empty);
        if (k.unchanged) {
            EXPECT_TRUE(fixtures::same_bits(x, start)) << x;
        }
        if (!k.empty && !k.unchanged) {
            EXPECT_TRUE(belongs(2, x[1]) && belongs(2, x[2])) << x;
            EXPECT_FALSE(fixtures::same_bits(x, start));
        }
    }
}

// Clean model-a data: every box that holds (2, 2) still holds it after the contraction, for
// every q, and after repeated contraction.
TEST(ContractModel, KeepsTheTrueParametersOnCleanData) {
    std::mt19937 g(7);
    std::uniform_real_distribution<double> r(0, 8);
    const std::vector<measurement> data = fixtures::clean_model_a(60);
    for (int q : {0, 1, 10, 30, 60}) {
        const Experiment e = make_experiment(data, q, 1.0);
        for (int j = 0; j < 30; ++j) {
            box x = j == 0 ? make_box(-10, 10, -10, 10)
                           : make_box(2 - r(g) / 8, 2 + r(g), 2 - r(g), 2 + r(g) / 8);
            for (int pass = 0; pass < 5; ++pass) {
                contract_model(e, x);
                ASSERT_FALSE(x.is_empty()) << "q = " << q;
                ASSERT_TRUE(x[1].inf <= 2 && 2 <= x[1].sup && x[2].inf <= 2 && 2 <= x[2].sup)
                    << "q = " << q << " " << x;
            }
        }
    }
}

// With p1 = [0, 0] a measurement whose output does not hold 0 gives an empty copy: the box
// survives exactly while at least m - q of the measurements hold 0.
TEST(ContractModel, ZeroAmplitudeKeepsOnlyOutputsHoldingZero) {
    std::vector<measurement> data;
    for (int k = 1; k <= 12; ++k) {
        const interval t = interval(k * 0.3);
        data.push_back({t, k % 3 == 0 ? interval(-0.2, 0.3) : interval(0.5, 0.7)});
    }
    // 4 of the 12 outputs hold 0.
    for (double model : {1.0, 2.0}) {
        for (int q = 0; q <= 12; ++q) {
            SCOPED_TRACE(testing::Message() << "model " << model << " q " << q);
            const Experiment e = make_experiment(data, q, model);
            box x = make_box(0, 0, 1, 3);
            contract_model(e, x);
            EXPECT_EQ(x.is_empty(), 12 - q > 4);
            if (!x.is_empty()) {
                EXPECT_TRUE(fixtures::same_bits(x[1].sup, 0.0));
            }
        }
    }
}

// Only model == 1.0 selects model a; every other value gives model b's result.
TEST(ContractModel, ModelNumberEqualToOneSelectsModelA) {
    const std::vector<measurement> data = fixtures::clean_model_a(30);
    const box start = make_box(1, 3, -1, 3);
    auto contracted = [&](double model) {
        box x = start;
        contract_model(make_experiment(data, 3, model), x);
        return x;
    };
    const box a = contracted(1.0);
    const box b = contracted(2.0);
    EXPECT_FALSE(fixtures::same_bits(a, b));
    for (double model : {0.0, -1.0, 3.0, 1.0000000000000002, 0.9999999999999999}) {
        SCOPED_TRACE(model);
        EXPECT_TRUE(fixtures::same_bits(contracted(model), b));
    }
}
