/*
 * Checks the chain from slider settings to the printed report. Approximate erf values come first,
 * then the prior probability for given m, p and q, and last the report text, compared character
 * for character. The report tests share one helper that fills an Experiment, so a numeric change
 * in the prior shows up in the expected strings too.
 */
#include <gtest/gtest.h>

#include <string>

#include "experiment/experiment.h"

namespace {

TEST(ApproxErf, ReferenceValues) {
    struct erf_case {
        double x, value;
    };
    // These values belong to the approximation, not to erf itself: erf(0.1) is about 0.112463, so
    // std::erf would fail here.
    const erf_case cases[] = {
        {0.1, 0.118284}, {0.5, 0.541705}, {1.0, 0.858964},
        {2.0, 0.996236}, {3.0, 0.999983}, {-0.5, -0.541705},
    };
    for (const auto& c : cases) EXPECT_NEAR(approx_erf(c.x), c.value, 5e-7) << "x " << c.x;
    EXPECT_EQ(approx_erf(0.0), 0.0);
    EXPECT_EQ(approx_erf(-2.0), -approx_erf(2.0));
    EXPECT_EQ(approx_erf(40.0), 1.0);
    EXPECT_EQ(approx_erf(-40.0), -1.0);
}

TEST(PriorFeasibleProbability, ReferenceValues) {
    struct prior_case {
        double p;
        int q;
        double prior, tolerance;
    };
    // With p = 0.2 the midpoint is q = 500 * (1 - 0.2) = 400, and q = 390 and 410 give priors that
    // sum to 1. A tolerance of 0.0 demands the exact value.
    const prior_case cases[] = {
        {0.2, 350, 9.17e-9, 0.005e-9},  // initial sliders
        {0.2, 390, 0.121450, 5e-7},
        {0.2, 400, 0.5, 0.0},  // x = 0 exactly
        {0.2, 410, 0.878550, 5e-7},
        {0.2, 450, 0.9999999908, 5e-11},
        {0.5, 240, 0.174514, 5e-7},
        {0.0, 350, 0.0, 0.0},
        {0.0, 500, 0.0, 0.0},  // even when every measurement may fail
        {1.0, 0, 1.0, 0.0},
        {1.0, 350, 1.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(prior_feasible_probability(500, c.p, c.q), c.prior, c.tolerance)
            << "p " << c.p << ", q " << c.q;
    }
    // The guards return p whatever n and q.
    EXPECT_EQ(prior_feasible_probability(0, 0.0, -7), 0.0);
    EXPECT_EQ(prior_feasible_probability(0, 1.0, -7), 1.0);
}

// The priors read the settings, so refresh_settings must run first; 70 becomes q = 350 of 500.
Experiment initial_experiment() {
    Experiment e;
    e.refresh_settings(70, 20, 20);
    e.prior_a = prior_feasible_probability(e.m, e.prob_a, e.q);
    e.prior_b = prior_feasible_probability(e.m, e.prob_b, e.q);
    return e;
}

TEST(ReportText, InitialSliders) {
    // Priors carry 15 significant digits and an unpadded exponent.
    EXPECT_EQ(report_text(initial_experiment(), '.'),
              "m = 500 \r\n "
              "q = 350 \r\n "
              "Prior feasible probability for model a = 9.17273212941438E-9 \r\n "
              "Prior feasible probability for model b = 9.17273212941438E-9 \r\n "
              "prob_a = 0.2 \r\n "
              "prob_b = 0.2 \r\n ");
}

TEST(ReportText, CommaSeparator) {
    EXPECT_EQ(report_text(initial_experiment(), ','),
              "m = 500 \r\n "
              "q = 350 \r\n "
              "Prior feasible probability for model a = 9,17273212941438E-9 \r\n "
              "Prior feasible probability for model b = 9,17273212941438E-9 \r\n "
              "prob_a = 0,2 \r\n "
              "prob_b = 0,2 \r\n ");
}

// Whole values print with no separator, even when a comma is requested.
TEST(ReportText, WholeNumbersAndNegativeCount) {
    Experiment e;
    e.m = 0;
    e.q = -3;
    e.prior_a = 0;
    e.prior_b = 1;
    e.prob_a = 1;
    e.prob_b = 0;
    EXPECT_EQ(report_text(e, ','),
              "m = 0 \r\n "
              "q = -3 \r\n "
              "Prior feasible probability for model a = 0 \r\n "
              "Prior feasible probability for model b = 1 \r\n "
              "prob_a = 1 \r\n "
              "prob_b = 0 \r\n ");
}

}  // namespace
