// The projection of a set onto two of its parameters: the axes' text, the rectangles and
// points it gives, their order and status, and the parameters a set does not have.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "results/projection.h"

namespace {

using results::parameter_axes;

// A valid text must survive parse_axes and axes_text unchanged; a refused one must give the exact
// message, since users see which part was wrong.
TEST(Projection, AxesAreTwoDifferentParametersByName) {
    struct row {
        const char* text;
        std::optional<parameter_axes> axes;  // none: refused with `error`
        const char* error;
    };
    // The text is split at its first comma, so "p1,p2,p3" complains about "p2,p3". Nothing is
    // trimmed and case counts, hence " p2" and "P1" are refused. A lone comma gives two empty
    // names, and the first of them is reported, whereas a text without a comma is refused as a
    // whole.
    const row rows[] = {
        {"p1,p2", parameter_axes{1, 2}, ""},
        {"p1,p3", parameter_axes{1, 3}, ""},
        {"p6,p5", parameter_axes{6, 5}, ""},
        {"p1,p1", std::nullopt, "\"p1,p1\" names one parameter twice; the axes show two"},
        {"p1,p7", std::nullopt, "\"p7\" is not a parameter; the parameters are p1 .. p6"},
        {"p0,p2", std::nullopt, "\"p0\" is not a parameter; the parameters are p1 .. p6"},
        {"p1, p2", std::nullopt, "\" p2\" is not a parameter; the parameters are p1 .. p6"},
        {"P1,p2", std::nullopt, "\"P1\" is not a parameter; the parameters are p1 .. p6"},
        {"p1,p2,p3", std::nullopt, "\"p2,p3\" is not a parameter; the parameters are p1 .. p6"},
        {"p12,p2", std::nullopt, "\"p12\" is not a parameter; the parameters are p1 .. p6"},
        {"p1", std::nullopt, "\"p1\" is not two parameters as p1,p3"},
        {"", std::nullopt, "\"\" is not two parameters as p1,p3"},
        {",", std::nullopt, "\"\" is not a parameter; the parameters are p1 .. p6"},
    };
    for (const row& r : rows) {
        if (r.axes) {
            EXPECT_EQ(results::parse_axes(r.text), *r.axes) << r.text;
            EXPECT_EQ(results::axes_text(*r.axes), r.text);
            continue;
        }
        try {
            results::parse_axes(r.text);
            ADD_FAILURE() << "accepted " << r.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), r.error) << r.text;
        }
    }
}

// Swapped axes swap the sides of every box and the coordinates of every sample, in their order
// and with their status; the searched ranges follow; the counts stay.
TEST(Projection, SwappedAxesSwapEveryBoxAndSample) {
    results::estimation_result r;
    r.settings.domain = {-1, 5, -2, 3};
    r.counts.retained = 3;
    r.boxes.add(0, 1, 2, 3);
    r.boxes.add(1, 2, -2, 0, results::box_status::inside);
    r.boxes.add(4, 5, 0, 0.5);
    results::samples points;
    points.add(0.25, -1.5);
    points.add(3, 2);

    // Axes in their natural order leave a plane set as it is.
    const results::paving same = results::project(r.boxes, {1, 2});
    EXPECT_EQ(same.p1_lo, r.boxes.p1_lo);
    EXPECT_EQ(same.p2_hi, r.boxes.p2_hi);

    const results::estimation_result s = results::project(r, {2, 1});
    ASSERT_EQ(s.boxes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The expected rectangle has the old p2 range first: box 0, [0, 1] by [2, 3], becomes [2,
        // 3] by [0, 1].
        EXPECT_EQ(s.boxes.box(i), (results::rect{r.boxes.p2_lo[i], r.boxes.p2_hi[i],
                                                 r.boxes.p1_lo[i], r.boxes.p1_hi[i]}))
            << i;
        EXPECT_EQ(s.boxes.status[i], r.boxes.status[i]) << i;
    }
    EXPECT_EQ(results::searched_ranges(r, {2, 1}), (results::rect{-2, 3, -1, 5}));
    // The projected result carries the swapped domain itself, in agreement with what
    // searched_ranges gives for the original.
    EXPECT_EQ(s.settings.domain, (search_domain{-2, 3, -1, 5}));
    EXPECT_EQ(s.counts.retained, 3u);
    const results::samples swapped = results::project(points, {2, 1});
    EXPECT_EQ(swapped.p1, points.p2);
    EXPECT_EQ(swapped.p2, points.p1);
}

// Three parameters onto p1 and p3, p3 and p2: the sides of those parameters, a plane set of two
// parameters whatever the axes, the ranges searched for them.
TEST(Projection, ThreeParametersOntoAnyTwo) {
    results::estimation_result r;
    // Only p3 gets a range here; p1 and p2 keep the default [-10, 10], which the {3, 2} check
    // below relies on.
    r.settings.domain.set_range(3, 0, 4);
    r.boxes.dimension = 3;
    results::parameter_box b;
    b.dimension = 3;
    b.lo = {1, 2, 3};
    b.hi = {1.5, 2.5, 3.5};
    r.boxes.add(b, results::box_status::inside);
    b.lo = {-1, -2, 0};
    b.hi = {0, -1, 0.25};
    r.boxes.add(b);
    const results::estimation_result p13 = results::project(r, {1, 3});
    // The result is renumbered: its p1 and p2 hold the chosen axes in order, here the old p1 and
    // p3, and the unused p2 range is dropped.
    EXPECT_EQ(p13.boxes.dimension, 2);
    EXPECT_EQ(p13.boxes.box(0), (results::rect{1, 1.5, 3, 3.5}));
    EXPECT_EQ(p13.boxes.box(1), (results::rect{-1, 0, 0, 0.25}));
    EXPECT_EQ(p13.boxes.status[0], results::box_status::inside);
    // The order of the axes decides the order of the ranges, so p3's [0, 4] comes before p2's
    // [-10, 10].
    EXPECT_EQ(results::searched_ranges(r, {3, 2}), (results::rect{0, 4, -10, 10}));
    EXPECT_EQ(results::project(r, {3, 2}).boxes.box(1), (results::rect{0, 0.25, -2, -1}));

    results::estimation_result mc;
    mc.settings.method = results::method::monte_carlo;
    mc.samples.dimension = 3;
    const double point[] = {1, 2, 3};
    mc.samples.add(point);
    // Samples follow the same rule as boxes: axes {3, 1} turn the point (1, 2, 3) into (3, 1).
    const results::estimation_result m31 = results::project(mc, {3, 1});
    EXPECT_EQ(m31.samples.p1, std::vector<double>{3});
    EXPECT_EQ(m31.samples.p2, std::vector<double>{1});
    // p4 is a valid name for parse_axes but lies beyond the three dimensions of this set, so it is
    // project that refuses it.
    EXPECT_THROW(results::project(mc, {1, 4}), std::invalid_argument);
}

TEST(Projection, AParameterTheSetDoesNotHaveIsRefused) {
    results::estimation_result r;
    r.boxes.add(0, 1, 0, 1);
    // These axes are built directly, without parse_axes, so project has to check them itself.
    // Parameters count from 1, which makes p0 as invalid as p3 in a set of two, and the bad one is
    // named whether it is the first axis or the second.
    const std::pair<parameter_axes, const char*> cases[] = {
        {{1, 3}, "the set has no parameter p3"},
        {{6, 2}, "the set has no parameter p6"},
        {{0, 2}, "the set has no parameter p0"},
        {{2, 2}, "the two axes show the same parameter"},
    };
    for (const auto& [axes, message] : cases) {
        try {
            results::project(r, axes);
            ADD_FAILURE() << results::axes_text(axes);
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), message);
        }
        // Reading the ranges applies the same refusal, so axes that cannot be projected cannot be
        // used for the searched ranges either.
        EXPECT_THROW(results::searched_ranges(r, axes), std::invalid_argument);
    }
}

}  // namespace
