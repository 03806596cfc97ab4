/*
 * Checks the one-line status text of an estimation result and the outward rounding behind its
 * numbers. The tests grow one result step by step and summarize it again before each text, since
 * the text is built from both the result and its summary.
 */
#include <gtest/gtest.h>

#include "results/status_text.h"

namespace {

TEST(ResultsStatusText, OutwardThreeSignificantDigits) {
    struct test_case {
        double x;
        bool up;
        const char* text;
    };
    // The flag picks the direction, not the size: -2.0390625 down gives 2.04 with a minus,
    // -1.9609375 up gives 1.96. 2.04 has no exact double, yet it must stay 2.04 both ways.
    const test_case cases[] = {
        {1.9609375, false, "1.96"},
        {1.9609375, true, "1.97"},
        {2.0390625, true, "2.04"},
        {2.04, true, "2.04"},
        {2.04, false, "2.04"},
        {-2.0390625, false, "\u22122.04"},
        {-1.9609375, true, "\u22121.96"},
        {0, true, "0"},
        {10, false, "10"},
        {9.999, true, "10"},
        {0.00123456, false, "0.00123"},
        {123456, true, "124000"},
        {1.5e-9, true, "1.5e-9"},
        {-3.14159e12, false, "\u22123.15e12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(results::outward_3(c.x, c.up), c.text) << c.x << (c.up ? " up" : " down");
    }
}

TEST(ResultsStatusText, PiecesSamplesAndTheEmptySet) {
    results::estimation_result r;
    EXPECT_EQ(results::status_text(r, results::summarize(r)), "no parameter vector is consistent");

    r.boxes.add(1.9609375, 2.0390625, 1.97, 2.03);
    EXPECT_EQ(results::status_text(r, results::summarize(r)),
              "1 piece: p1 1.96..2.04, p2 1.97..2.03");

    // The mirrored box has the same area as the first, so the order of adding decides.
    r.boxes.add(-2.0390625, -1.9609375, -2.03, -1.97);
    EXPECT_EQ(results::status_text(r, results::summarize(r)),
              "2 pieces: p1 1.96..2.04, p2 1.97..2.03; "
              "p1 \u22122.04..\u22121.96, p2 \u22122.03..\u22121.97");

    // Gaps of 0.5 along p1 keep these three apart. Their areas, 0.005 to 0.015, exceed the earlier
    // 0.0047, so only the start and the end of the text are compared.
    for (int k = 0; k < 3; ++k) r.boxes.add(5 + k, 5.5 + k, 0, 0.01 * (k + 1));
    const std::string five = results::status_text(r, results::summarize(r));
    EXPECT_EQ(five.rfind("5 pieces: ", 0), 0u) << five;
    EXPECT_TRUE(five.ends_with("; \u2026 and 2 more")) << five;

    // The five boxes stay in r; the method alone switches the text to samples.
    r.settings.method = results::method::monte_carlo;
    r.samples.add(2, 2);
    r.samples.add(2.01, 1.99);
    EXPECT_EQ(results::status_text(r, results::summarize(r)), "2 samples: p1 2..2.01, p2 1.99..2");
}

// More parameters: a range for each.
TEST(ResultsStatusText, EveryParameterOfTheSet) {
    results::estimation_result r;
    r.boxes.dimension = 3;
    results::parameter_box b;
    b.dimension = 3;
    b.lo = {1.9609375, 0.5, -0.25};
    b.hi = {2.0390625, 0.625, 0.25};
    r.boxes.add(b);
    EXPECT_EQ(results::status_text(r, results::summarize(r)),
              "1 piece: p1 1.96..2.04, p2 0.5..0.625, p3 \u22120.25..0.25");
    r.settings.method = results::method::monte_carlo;
    r.samples.dimension = 4;
    const double point[] = {1, 2, 3, 4};
    r.samples.add(point);
    EXPECT_EQ(results::status_text(r, results::summarize(r)),
              "1 sample: p1 1..1, p2 2..2, p3 3..3, p4 4..4");
}

}  // namespace
