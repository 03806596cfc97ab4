/*
 * Checks how a plot frame turns boxes, outlines and lines in model units into canvas calls in
 * pixels. A recorder attached to the image before drawing keeps the calls with the pen and brush
 * in force, and the tests compare them with expected ones, along with painted pixels, the settings
 * left behind and the repaints. Calls and repaints add up through a test; where a step needs its
 * own list, the calls are cleared first. The last test leaves drawing aside and compares a frame's
 * mapping with a freshly computed one.
 */
#include "plot/Repere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "plot/canvas_recorder.h"
#include "plot/mapping.h"
#include "support/pixels.h"

using namespace platform;

namespace {

// Colors hold red in the low byte and blue in the high one.
constexpr TColor red = 0x0000FF;
constexpr TColor blue = 0xFF0000;
// Coordinates far off the plot are expected to stop at this value or its negative, which still fit
// an int.
constexpr int far = 1 << 30;
const double infinity = std::numeric_limits<double>::infinity();
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Components count from 1; unless a call names others, the first goes across and the second up.
box box2(interval a, interval b) {
    box x(2);
    x[1] = a;
    x[2] = b;
    return x;
}

CanvasCall rect(int x1, int y1, int x2, int y2, TPen pen, TBrush brush) {
    return {CanvasCall::rectangle, x1, y1, x2, y2, pen, brush};
}
// The first pair is where the pen stood before the call, the second is the target, so a move also
// shows where earlier calls left the pen.
CanvasCall move(int fx, int fy, int x, int y, TPen pen, TBrush brush) {
    return {CanvasCall::move_to, fx, fy, x, y, pen, brush};
}
CanvasCall line(int fx, int fy, int x, int y, TPen pen, TBrush brush) {
    return {CanvasCall::line_to, fx, fy, x, y, pen, brush};
}

using test_support::painted;

// The parameter plot: 320 x 240 pixels for [-10, 10] x [-10, 10], 16 and 12 pixels a unit.
class ParameterFrame : public ::testing::Test {
  protected:
    // The image comes first because the frame, the recorder and the canvas reference are built
    // from it, in order of declaration.
    TImage image{320, 240};
    // A point lands at column 16 x + 160 and row 120 - 12 y, since rows count downwards: (-5, 5)
    // gives (80, 60).
    Repere frame{&image, -10, 10, -10, 10};
    canvas_recorder rec{image};
    TCanvas& canvas = *image.Canvas();
};

}  // namespace

// Two equal bounds would span nothing, so one is doubled and the pair put in order: 5, 5 becomes
// [5, 10] and -5, -5 becomes [-10, -5]. Doubling 0 changes nothing, so 0, 0 stays [0, 0].
TEST(RepereConstruction, OrdersBoundsAndDoublesEqualOnes) {
    TImage im(10, 10);
    const struct {
        double x0, x1, y0, y1;
        double xi, xs, yi, ys;
    } cases[] = {
        {-10, 10, -10, 10, -10, 10, -10, 10}, {5, 5, 1, 2, 5, 10, 1, 2},
        {-5, -5, 1, 2, -10, -5, 1, 2},        {10, -10, 3, -3, -10, 10, -3, 3},
        {0, 10, 7, 7, 0, 10, 7, 14},          {0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Repere f(&im, c.x0, c.x1, c.y0, c.y1);
        EXPECT_EQ(f.image, &im);
        EXPECT_FALSE(f.xrange.empty);
        EXPECT_FALSE(f.yrange.empty);
        EXPECT_EQ(f.xrange.inf, c.xi) << c.x0 << " " << c.x1;
        EXPECT_EQ(f.xrange.sup, c.xs) << c.x0 << " " << c.x1;
        EXPECT_EQ(f.yrange.inf, c.yi) << c.y0 << " " << c.y1;
        EXPECT_EQ(f.yrange.sup, c.ys) << c.y0 << " " << c.y1;
    }
    const Repere d;
    EXPECT_TRUE(d.xrange.empty);
    EXPECT_TRUE(d.yrange.empty);
    EXPECT_EQ(d.image, nullptr);
}

TEST_F(ParameterFrame, BoxCornersInPixels) {
    // draw_box takes the fill color before the border color: red goes to the brush, blue to the
    // pen.
    const TPen pen{blue, psSolid, 1};
    const TBrush brush{red, bsSolid};
    const struct {
        const char* name;
        box b;
        int x1, y1, x2, y2;
        int pixels;  // painted pixels
    } cases[] = {
        {"a point covers one pixel", box2(interval(0), interval(0)), 160, 120, 161, 119, 1},
        {"the domain and one more", box2({-10, 10}, {-10, 10}), 0, 240, 321, -1, 320 * 240},
        // Columns between -1 and 0 truncate to 0: no column left.
        {"left of the frame", box2({-10.05, -10.01}, {0, 1}), 0, 120, 0, 107, 0},
        {"far off is clamped", box2(interval(1e300), {-1e300, 1e300}), far, far, far, -far, 0},
        {"infinite", box2({-infinity, infinity}, {-infinity, infinity}), -far, far, far, -far,
         320 * 240},
    };
    for (const auto& c : cases) {
        // Resizing, even to the same size, gives a white raster again, so the count below holds
        // this case's pixels alone.
        image.resize(320, 240);
        rec.calls.clear();
        // The right column gets its extra pixel before truncation: -10.01 maps to -0.16, plus 1 is
        // 0.84, which truncates to 0. Truncating first would give 1 and paint column 0.
        draw_box(frame, c.b, red, blue, bsSolid);
        EXPECT_EQ(rec.calls, std::vector{rect(c.x1, c.y1, c.x2, c.y2, pen, brush)}) << c.name;
        EXPECT_EQ(rec.non_white(), c.pixels) << c.name;
    }
    image.resize(320, 240);
    draw_box(frame, box2(interval(0), interval(0)), red, blue, bsSolid);
    // The corners are rows 120 and 119; the rectangle leaves out the larger one, so row 119 is
    // painted.
    EXPECT_EQ(painted(image), (std::set<std::pair<int, int>>{{160, 119}}));
    EXPECT_EQ(rec.refreshes, 0);
}

TEST(DataFrame, ScaleIsRoundedToSinglePrecision) {
    // 361 / 10 = 36.1 rounds to 36.09999847f, so t = 10 lands just left of column 361.
    TImage im(361, 281);
    Repere f(&im, 0, 10, -10, 10);
    canvas_recorder rec(im);
    draw_box(f, box2(interval(10), interval(0)), clSilver, clSilver, bsSolid);
    ASSERT_EQ(rec.calls.size(), 1u);
    // The row of 0 is about 140.5, ten units of 14.05 pixels: 140 at one corner and, one pixel up,
    // 139 at the other.
    EXPECT_EQ(std::vector({rec.calls[0].x1, rec.calls[0].y1, rec.calls[0].x2, rec.calls[0].y2}),
              std::vector({360, 140, 361, 139}));
    EXPECT_EQ(painted(im), (std::set<std::pair<int, int>>{{360, 139}}));
}

TEST_F(ParameterFrame, ProjectionsUseTheGivenComponents) {
    box b(3);
    b[1] = interval(0);
    b[2] = interval(-10, 10);
    b[3] = interval(5);
    const TPen pen{clBlack, psSolid, 1};
    const TBrush brush{clBlack, bsSolid};
    draw_box(frame, b, clBlack, clBlack, bsSolid);
    // Component 3 goes across and 1 up: 5 gives column 240, and 0 gives row 120.
    draw_box(frame, b, clBlack, clBlack, bsSolid, 3, 1);
    EXPECT_EQ(rec.calls, (std::vector{rect(160, 240, 161, -1, pen, brush),
                                      rect(240, 120, 241, 119, pen, brush)}));
    rec.calls.clear();
    // This longer form takes the two components before the width: 2 across, 3 up, 2 pixels wide.
    // The shorter form takes the width alone.
    draw_outline(frame, b, red, psSolid, 2, 3, 2);  // [-10, 10] across, 5 up
    const TPen wide{red, psSolid, 2};
    // The boxes did not move the pen, so the first move starts at (0, 0). With no height, the left
    // and right sides shrink to a point but are still issued.
    EXPECT_EQ(
        rec.calls,
        (std::vector{move(0, 0, 0, 60, wide, brush), line(0, 60, 0, 60, wide, brush),
                     move(0, 60, 0, 60, wide, brush), line(0, 60, 320, 60, wide, brush),
                     move(320, 60, 0, 60, wide, brush), line(0, 60, 320, 60, wide, brush),
                     move(320, 60, 320, 60, wide, brush), line(320, 60, 320, 60, wide, brush)}));
    EXPECT_EQ(rec.refreshes, 1);
}

TEST_F(ParameterFrame, EmptyBoxesDrawNothingAndKeepPenAndBrush) {
    box mixed(3);
    mixed[1] = interval(0, 1);
    mixed[2] = interval(0, 1);  // component 3 stays empty
    const box cases[] = {box(), box(2), box2(interval(1), interval()), mixed};
    const TPen pen{red, psDot, 3};
    const TBrush brush{blue, bsClear};
    canvas.Pen = pen;
    canvas.Brush = brush;
    for (const box& b : cases) {
        draw_box(frame, b, clBlack, clBlack, bsSolid);
        // One empty component empties the whole box: the mixed one draws nothing here although
        // components 1 and 2 are both filled.
        draw_box(frame, b, clBlack, clBlack, bsSolid, 1, 2);
        draw_outline(frame, b, clBlack, psSolid, 1);
        draw_outline(frame, b, clBlack, psSolid, 1, 2, 1);
    }
    EXPECT_TRUE(rec.calls.empty());
    // An outline of an empty box skips its repaint too, unlike one on a frame that cannot be drawn
    // on.
    EXPECT_EQ(rec.refreshes, 0);
    EXPECT_EQ(canvas.Pen, pen);
    EXPECT_EQ(canvas.Brush, brush);
    EXPECT_EQ(rec.non_white(), 0);
}

TEST_F(ParameterFrame, NotANumberSkipsThePrimitive) {
    draw_box(frame, box2(interval(not_a_number), interval(0)), red, blue, bsClear);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(canvas.Pen.Color, blue);  // the settings still come first
    EXPECT_EQ(canvas.Brush, (TBrush{red, bsClear}));

    draw_line(frame, not_a_number, 0, 1, 1, red, psSolid,
              3);  // no start: neither MoveTo nor LineTo
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(canvas.Pen.Width, 1);
    draw_line(frame, 0, 0, 1, not_a_number, red, psSolid, 1);  // no end: the pen still moves
    // The move starts at (0, 0), so the line without a start left the pen alone. The brush is
    // still the one draw_box set, as draw_line changes the pen only.
    EXPECT_EQ(rec.calls, std::vector{move(0, 0, 160, 120, {red, psSolid, 1}, {red, bsClear})});
}

TEST_F(ParameterFrame, ClearPaintsAllWhiteWithoutRepaint) {
    draw_box(frame, box2({-10, 10}, {-10, 10}), clBlack, clBlack, bsSolid);
    rec.calls.clear();
    canvas.Pen = {red, psDash, 1};
    clear(frame);
    const TPen pen{clWhite, psDash, 1};
    const TBrush brush{clWhite, bsSolid};
    // The rectangle ends at the image's size with no extra pixel, because its right and bottom
    // edges are left out anyway.
    EXPECT_EQ(rec.calls, std::vector{rect(0, 0, 320, 240, pen, brush)});
    EXPECT_EQ(rec.non_white(), 0);
    EXPECT_EQ(rec.refreshes, 0);

    canvas.Brush.Style = bsClear;  // the brush style is left alone
    clear(frame);
    EXPECT_EQ(canvas.Brush.Style, bsClear);
}

TEST_F(ParameterFrame, LinesAndTheFarEndRule) {
    const TBrush brush;  // untouched: the canvas default
    const struct {
        const char* name;
        double x1, y1, x2, y2;
        bool drawn;
        int ex, ey;  // LineTo target when drawn
    } cases[] = {
        {"corner to corner", -10, 10, 10, -10, true, 320, 240},
        {"far end just inside", 0, 0, 614.9375, 10, true, 9999, 0},
        {"far end at 10000 exactly", 0, 0, 615, 10, false, 0, 0},
        {"far end to the left", 0, 0, -700, 0, false, 0, 0},
        {"infinite end", 0, 0, 0, -infinity, false, 0, 0},
    };
    // The limit applies to the far end in pixels: 614.9375 maps to 9839 + 160 = 9999 and is drawn,
    // while 615 maps to 10000 and is not.
    for (const auto& c : cases) {
        rec.calls.clear();
        draw_line(frame, c.x1, c.y1, c.x2, c.y2, red, psDot, 4);
        const TPen pen{red, psDot, 4};
        const int sx = static_cast<int>(16 * c.x1 + 160), sy = static_cast<int>(-12 * c.y1 + 120);
        ASSERT_FALSE(rec.calls.empty()) << c.name;
        EXPECT_EQ(rec.calls[0].kind, CanvasCall::move_to) << c.name;
        // Just the target is compared, since the move starts wherever the previous case left the
        // pen.
        EXPECT_EQ(rec.calls[0].x2, sx) << c.name;
        EXPECT_EQ(rec.calls[0].y2, sy) << c.name;
        if (c.drawn) {
            ASSERT_EQ(rec.calls.size(), 2u) << c.name;
            EXPECT_EQ(rec.calls[1], line(sx, sy, c.ex, c.ey, pen, brush)) << c.name;
        } else {
            EXPECT_EQ(rec.calls.size(), 1u) << c.name;
        }
        // The pen stays at the start when nothing is drawn, at the end otherwise; width back to 1.
        EXPECT_EQ(canvas.PenPosX(), c.drawn ? c.ex : sx) << c.name;
        EXPECT_EQ(canvas.PenPosY(), c.drawn ? c.ey : sy) << c.name;
        EXPECT_EQ(canvas.Pen, (TPen{red, psDot, 1})) << c.name;
    }
    EXPECT_EQ(rec.refreshes, 0);
}

TEST_F(ParameterFrame, OutlineDrawsFourSidesThenRepaints) {
    // The outline joins the mapped corners without the extra pixel of draw_box: columns 80 and
    // 240, rows 60 and 180.
    draw_outline(frame, box2({-5, 5}, {-5, 5}), clSilver, psSolid, 1);
    const TPen pen{clSilver, psSolid, 1};
    const TBrush brush;
    EXPECT_EQ(
        rec.calls,
        (std::vector{move(0, 0, 80, 180, pen, brush), line(80, 180, 80, 60, pen, brush),
                     move(80, 60, 80, 180, pen, brush), line(80, 180, 240, 180, pen, brush),
                     move(240, 180, 80, 60, pen, brush), line(80, 60, 240, 60, pen, brush),
                     move(240, 60, 240, 180, pen, brush), line(240, 180, 240, 60, pen, brush)}));
    EXPECT_EQ(rec.refreshes, 1);
    // Each side leaves out its end point: the top right corner stays white.
    std::set<std::pair<int, int>> expected;
    // The left side ends at (80, 60), which the top side paints as its start; the bottom side ends
    // at (240, 180), the start of the right side. The top and right sides both end at (240, 60),
    // so nothing paints it.
    for (int y = 61; y <= 180; ++y) expected.insert({{80, y}, {240, y}});
    for (int x = 80; x <= 239; ++x) expected.insert({{x, 60}, {x, 180}});
    EXPECT_EQ(painted(image), expected);
    EXPECT_EQ(image.pixel(240, 60), clWhite);

    draw_outline(frame, box2({-5, 5}, {-5, 5}), clBlack, psSolid, 5);
    EXPECT_EQ(canvas.Pen.Width, 1);
    // A recorded call keeps the pen as it was while drawing, so it shows 5 although the canvas is
    // back at 1.
    EXPECT_EQ(rec.calls.back().pen.Width, 5);
    EXPECT_EQ(rec.refreshes, 2);
}

TEST(DegenerateFrame, ZeroWideRangeOrNoImageDrawsNothing) {
    TImage im(50, 50);
    canvas_recorder rec(im);
    // Doubling cannot widen a range at 0, so the scale would divide by zero.
    Repere zero(&im, 0, 0, -1, 1);  // x range [0, 0]
    Repere flat(&im, -1, 1, 0, 0);
    // 50 pixels over 1e-300 is 5e301, while single precision ends near 3.4e38.
    Repere tiny(&im, 0, 1e-300, -1, 1);  // a scale beyond single precision
    for (Repere* f : {&zero, &flat, &tiny}) {
        draw_box(*f, box2({-1, 1}, {-1, 1}), clBlack, clBlack, bsSolid);
        draw_line(*f, -1, -1, 1, 1, clBlack, psSolid, 3);
        // The width of 3 is taken back even though no line was drawn.
        EXPECT_EQ(im.Canvas()->Pen.Width, 1);
        draw_outline(*f, box2({-1, 1}, {-1, 1}), clBlack, psSolid, 1);
    }
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(rec.non_white(), 0);
    EXPECT_EQ(rec.refreshes, 3);  // the outlines still repaint

    // Without an image there are no calls to compare: these only have to return without touching
    // the null pointer.
    Repere none;  // no image yet: nothing to draw on
    clear(none);
    draw_box(none, box2({-1, 1}, {-1, 1}), clBlack, clBlack, bsSolid);
    draw_outline(none, box2({-1, 1}, {-1, 1}), clBlack, psSolid, 1);
}

// The mapping kept from the last frame drawn on follows every change of ranges, signed zeros
// and NaNs included, and of the image's size: each frame's mapping is the one of its ranges.
TEST(FrameMapping, FollowsTheFrameDrawnOn) {
    TImage small(40, 30), large(361, 281);
    // The order matters, as each row follows the mapping kept from the one before: a repeat, a new
    // size alone, a new range, then a zero that changes its sign only.
    const struct {
        TImage* image;
        double x0, x1, y0, y1;
    } frames[] = {
        {&small, -10, 10, -10, 10},         {&small, -10, 10, -10, 10},  {&large, -10, 10, -10, 10},
        {&large, 0, 10, -10, 10},           {&large, -0.0, 10, -10, 10}, {&large, 0.0, 10, -10, 10},
        {&large, -10, 10, not_a_number, 1}, {&small, -10, 10, -10, 10},  {&large, 0, 10, -10, 10},
    };
    for (const auto& f : frames) {
        const Repere frame(f.image, f.x0, f.x1, f.y0, f.y1);
        // Asked for before the fresh one is computed, so a mapping kept too long shows up as a
        // difference.
        const plot_detail::mapping m = plot_detail::frame_mapping(frame);
        const plot_detail::mapping fresh = plot_detail::range_mapping(
            frame.xrange, frame.yrange, f.image->ClientWidth(), f.image->ClientHeight());
        SCOPED_TRACE(testing::Message() << f.image->ClientWidth() << " " << f.x0 << " " << f.y0);
        EXPECT_EQ(m.usable, fresh.usable);
        for (const auto& [a, b] : {std::pair{m.sx, fresh.sx}, std::pair{m.ox, fresh.ox},
                                   std::pair{m.sy, fresh.sy}, std::pair{m.oy, fresh.oy}}) {
            // (A NaN's sign is no part of the mapping: such a mapping draws nothing.)
            if (std::isnan(a) || std::isnan(b)) {
                // A NaN is unequal even to itself, so the comparison below would fail on two
                // matching ones.
                EXPECT_TRUE(std::isnan(a) && std::isnan(b));
                continue;
            }
            EXPECT_EQ(a, b);
            // 0.0 and -0.0 compare equal, so the sign needs its own check.
            EXPECT_EQ(std::signbit(a), std::signbit(b));
        }
    }
}
