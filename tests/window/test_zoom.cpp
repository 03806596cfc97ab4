// The zoom of the parameter plot: the domain of a dragged rectangle or of a result's hull, the
// epsilon that goes with it, and the status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "window/zoom.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

const search_domain initial;  // [-10, 10]^2 at 0.04

std::string text(const std::optional<search_domain>& d) {
    if (!d) return "none";
    return "p1 " + range_text(d->p1_lo, d->p1_hi) + ", p2 " + range_text(d->p2_lo, d->p2_hi) +
           ", epsilon " + number_text(d->epsilon);
}

// Every bound and epsilon within a relative 1e-12 of the expected ones.
void expect_near(const std::optional<search_domain>& got, const std::optional<search_domain>& want,
                 const std::string& label) {
    ASSERT_EQ(got.has_value(), want.has_value()) << label << ": " << text(got);
    if (!got) return;
    EXPECT_EQ(domain_error(*got), "") << label;
    const double g[] = {got->p1_lo, got->p1_hi, got->p2_lo, got->p2_hi, got->epsilon};
    const double w[] = {want->p1_lo, want->p1_hi, want->p2_lo, want->p2_hi, want->epsilon};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(g[i], w[i], 1e-12 * std::max(1.0, std::fabs(w[i])))
            << label << ": " << text(got) << " instead of " << text(want);
}

TEST(Zoom, DraggedPixelsGiveTheDomainTheyShow) {
    // 320 x 240 pixels over [-10, 10]^2: 16 columns and 12 rows a unit, p1 = 0 at column 160
    // and p2 = 0 at row 120. A drag covers its corner pixels: columns 152..167 are p1 -0.5..0.5.
    struct Case {
        const char* label;
        search_domain shown;
        int x1, y1, x2, y2;
        std::optional<search_domain> want;
    };
    const std::vector<Case> cases = {
        {"centre", initial, 152, 114, 167, 125, search_domain{-0.5, 0.5, -0.5, 0.5, 0.002}},
        {"corners reversed", initial, 167, 125, 152, 114,
         search_domain{-0.5, 0.5, -0.5, 0.5, 0.002}},
        {"top right quarter", initial, 160, 0, 319, 119, search_domain{0, 10, 0, 10, 0.02}},
        {"whole image", initial, 0, 0, 319, 239, initial},
        {"beyond the image, clamped", initial, -5, 400, 999, -1, initial},
        {"not square: the larger side scales epsilon", initial, 100, 100, 102, 102,
         search_domain{-3.75, -3.5625, 1.0 + 5.0 / 12, 1.0 + 2.0 / 3, 0.0005}},
        {"another frame",
         {0, 32, 0, 24, 0.1},
         10,
         200,
         19,
         219,
         search_domain{1, 2, 2, 4, 0.00625}},
        {"click", initial, 100, 100, 100, 100, std::nullopt},
        {"one pixel across", initial, 100, 100, 101, 150, std::nullopt},
        {"one pixel down", initial, 100, 100, 150, 99, std::nullopt},
    };
    for (const Case& c : cases)
        expect_near(zoom_to_pixels(c.shown, 320, 240, c.x1, c.y1, c.x2, c.y2), c.want, c.label);
    EXPECT_FALSE(zoom_to_pixels(initial, 0, 240, 0, 0, 10, 10));  // no image
    // The image's edges are the frame's ends exactly, not the inverse of its rounded mapping.
    EXPECT_EQ(zoom_to_pixels(initial, 320, 240, 0, 0, 319, 239), initial);
}

TEST(Zoom, HullGetsAMarginAndAMinimalSize) {
    struct Case {
        const char* label;
        search_domain shown;
        results::rect hull;
        std::optional<search_domain> want;
    };
    const std::vector<Case> cases = {
        // 10 % of each side added on both sides; epsilon 0.04 * 0.48 / 20.
        {"box", initial, {1.9, 2.1, 1.8, 2.2}, search_domain{1.88, 2.12, 1.76, 2.24, 0.00096}},
        // One sample: a box of 1 % of the old larger side around it.
        {"point", initial, {2, 2, 2, 2}, search_domain{1.9, 2.1, 1.9, 2.1, 0.0004}},
        {"segment", initial, {1, 3, 2, 2}, search_domain{0.8, 3.2, 1.9, 2.1, 0.0048}},
        {"narrow side", initial, {1, 3, 2, 2.1}, search_domain{0.8, 3.2, 1.95, 2.15, 0.0048}},
        // The margin would pass max_domain_width: narrowed around the centre; p2 gets the
        // least side, 1 % of 1e6.
        {"widest",
         {-5e5, 5e5, 0, 1, 1},
         {-5e5, 5e5, 0, 1},
         search_domain{-5e5, 5e5, -4999.5, 5000.5, 1}},
        // 0.2 wide at 1e4 is finer than the plot can place (1e-4 of the distance from 0):
        // widened around the centre to 1e-4 of 10000.1.
        {"far from 0",
         {9990, 10010, -10, 10, 0.04},
         {1e4, 1e4, 0, 0},
         search_domain{1e4 - 0.500005, 1e4 + 0.500005, -0.1, 0.1, 0.04 * 1.00001 / 20}},
        {"not a number", initial, {nan, 1, 0, 1}, std::nullopt},
        {"reversed", initial, {0, 1, 1, 0}, std::nullopt},
    };
    for (const Case& c : cases) expect_near(zoom_to_hull(c.shown, c.hull), c.want, c.label);
}

TEST(Zoom, EpsilonKeepsItsFloorAndTheDomainStaysSearchable) {
    // From an epsilon at the floor of epsilon_error, to boxes tiny, huge and far from 0.
    const search_domain fine{0, 1, 0, 1, 1e-6};
    for (const results::rect b : {results::rect{0.2, 0.4, 0.1, 0.3}, results::rect{-3, 4, 0, 1},
                                  results::rect{0, 1e-7, 0, 1e-7}, results::rect{-1e9, 1e9, 5, 6},
                                  results::rect{1e20, 1e20, 0, 0}}) {
        const auto d = zoomed_domain(fine, b);
        ASSERT_TRUE(d) << b.p1_lo << ":" << b.p1_hi;
        EXPECT_EQ(domain_error(*d), "") << text(d);
        EXPECT_LE(d->p1_hi - d->p1_lo, max_domain_width);
    }
    // Zooming in and back out gives the box and epsilon back.
    const auto in = zoomed_domain(initial, {1, 2, 1, 2});
    ASSERT_TRUE(in);
    expect_near(zoomed_domain(*in, {-10, 10, -10, 10}), initial, "back out");
}

TEST(Zoom, StatusLineWhileTheDomainDiffersFromTheDefault) {
    EXPECT_FALSE(zoom_active(initial));
    EXPECT_EQ(zoom_status_text(initial), "");
    struct Case {
        search_domain d;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{1.9, 2.1, 1.9, 2.1, 0.0004}, "zoom active: p1 1.9..2.1, p2 1.9..2.1, epsilon 0.0004"},
        {{-0.5, 0.5, -10, 10, 0.002},
         "zoom active: p1 \u22120.5..0.5, p2 \u221210..10, epsilon 0.002"},
        {{1.90625, 2.09375, 1000.0001, 1001, 1.5625e-5},
         "zoom active: p1 1.906..2.094, p2 1000..1001, epsilon 1.56e-05"},
        {{-0.0001, 1000, 0, 1e-9, 2e-9},
         "zoom active: p1 0..1000, p2 0..0.000000001, epsilon 2e-09"},
        {{-10, 10, -10, 10, 0.01}, "zoom active: p1 \u221210..10, p2 \u221210..10, epsilon 0.01"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(zoom_active(c.d));
        EXPECT_EQ(zoom_status_text(c.d), c.text);
    }
    // Every parameter searched.
    search_domain three = initial;
    three.set_range(3, 0, 0.5);
    EXPECT_EQ(zoom_status_text(three),
              "zoom active: p1 \u221210..10, p2 \u221210..10, p3 0..0.5, epsilon 0.04");
}

// On other axes the zoom sets the ranges of the two parameters shown and keeps the others;
// epsilon scales with the larger side over every parameter.
TEST(Zoom, OtherAxesZoomTheParametersShown) {
    search_domain three = initial;
    three.set_range(3, 0, 40);  // the larger side: 40
    // Columns 160..319 of p1 over -10..10 are 0..10; rows 0..119 of p3 over 0..40 are 20..40.
    search_domain want = three;
    want.p1_lo = 0;
    want.p1_hi = 10;
    want.set_range(3, 20, 40);
    want.epsilon = 0.04 * (20.0 / 40);  // the larger side is now p2's, 20
    const auto got = zoom_to_pixels(three, 320, 240, 160, 0, 319, 119, {1, 3});
    ASSERT_TRUE(got);
    expect_near(got, want, "p1 across, p3 up");
    EXPECT_EQ(got->range(3), (parameter_range{20, 40}));
    EXPECT_EQ(got->dimension, 3);

    // p3 across, p2 up: the hull's p3 side with its margin, p1 kept.
    const auto hull = zoom_to_hull(three, {10, 20, -1, 1}, {3, 2});
    ASSERT_TRUE(hull);
    EXPECT_EQ(hull->range(1), three.range(1));
    EXPECT_NEAR(hull->lo(3), 9, 1e-12);
    EXPECT_NEAR(hull->hi(3), 21, 1e-12);
    EXPECT_NEAR(hull->p2_lo, -1.2, 1e-12);
    EXPECT_NEAR(hull->epsilon, 0.04 * 20 / 40, 1e-15);  // p1's 20 is now the larger side
}

}  // namespace
