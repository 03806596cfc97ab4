/*
 * Checks the choice of axis ticks, with steps of 1, 2 or 5 times a power of ten, and the text of
 * their labels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "results/ticks.h"

namespace {

TEST(ResultsTicks, NiceStepsOfOneTwoOrFive) {
    struct test_case {
        double lo, hi;
        int max_count;
        double step;
        std::vector<double> values;
    };
    // From -10 to 10 a step of 2 needs 11 ticks, so a limit of 10 forces 5. Ticks stay within the
    // interval: 3 to 1000 starts at 200. Values are compared exactly, so 0.3 must be that double
    // and not 3 * 0.1.
    const test_case cases[] = {
        {-10, 10, 10, 5, {-10, -5, 0, 5, 10}},
        {-10, 10, 11, 2, {-10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10}},
        {0, 10, 11, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {1.93, 2.07, 10, 0.02, {1.94, 1.96, 1.98, 2.0, 2.02, 2.04, 2.06}},
        {0, 0.3, 4, 0.1, {0, 0.1, 0.2, 0.3}},
        {-0.001, 0.0011, 3, 0.001, {-0.001, 0, 0.001}},
        {3, 1000, 5, 200, {200, 400, 600, 800, 1000}},
        {3, 1000, 4, 500, {500, 1000}},
    };
    for (const auto& c : cases) {
        const auto t = results::nice_ticks(c.lo, c.hi, c.max_count);
        EXPECT_EQ(t.step, c.step) << c.lo << ".." << c.hi;
        EXPECT_EQ(t.values, c.values) << c.lo << ".." << c.hi;
    }
    // Empty, reversed and infinite intervals give no ticks.
    EXPECT_TRUE(results::nice_ticks(1, 1).values.empty());
    EXPECT_TRUE(results::nice_ticks(2, 1).values.empty());
    EXPECT_TRUE(results::nice_ticks(0, INFINITY).values.empty());
}

TEST(ResultsTicks, LabelsHaveTheDigitsOfTheStep) {
    const auto t = results::nice_ticks(0, 0.3, 4);
    EXPECT_EQ(t.decimals, 1);
    EXPECT_EQ(results::tick_label(t.values[3], t.decimals), "0.3");
    EXPECT_EQ(results::tick_label(-10, 0), "-10");
    // The value rounds to zero at two decimals, and the minus sign must go with it.
    EXPECT_EQ(results::tick_label(-1e-17, 2), "0.00");
    EXPECT_EQ(results::tick_label(2.5, 1), "2.5");
}

}  // namespace
