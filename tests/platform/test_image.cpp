/*
 * Verifies a software canvas pixel by pixel, and the bitmap files written from it. Drawing goes
 * through the canvas of a TImage into its raster, and the tests read back the set of painted
 * pixels and compare it with a set built by hand or by a slow reference walk. Extreme coordinates
 * and pen widths get their own cases, since results must be exact without overflowing int or
 * visiting pixels far off the image. The file tests then decode the saved bytes, and check that a
 * failed save reports the path and leaves nothing behind.
 */
#include "platform/image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_error.h"
#include "support/pixels.h"

using namespace platform;

namespace {

// Red sits in the lowest byte of a TColor and blue in the third, the reverse of the usual web
// notation.
constexpr TColor red = 0x0000FF;
constexpr TColor blue = 0xFF0000;

using test_support::painted;

// Gives the pixels of columns l to r and rows t to b as (x, y) pairs. Rectangle leaves out its
// right and bottom edge, so Rectangle(2, 2, 6, 6) corresponds to block(2, 2, 5, 5).
std::set<std::pair<int, int>> block(int l, int t, int r, int b) {  // inclusive
    std::set<std::pair<int, int>> s;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) s.insert({x, y});
    return s;
}

// True for an empty raster as well, so a caller that expects pixels has to check the size
// separately.
bool all_pixels(const TImage& im, TColor c) {
    for (TColor p : im.raster())
        if (p != c) return false;
    return true;
}

}  // namespace

TEST(Image, SizeAndRasterStayInStep) {
    TImage im(5, 3);
    EXPECT_EQ(im.ClientWidth(), 5);
    EXPECT_EQ(im.ClientHeight(), 3);
    EXPECT_EQ(im.Width, 5);
    EXPECT_EQ(im.Height, 3);
    EXPECT_EQ(im.raster().size(), 15u);
    EXPECT_TRUE(all_pixels(im, clWhite));

    // Pixels are stored row by row from the top: (4, 2) on a width of 5 has index 2 * 5 + 4 = 14,
    // the last of 15.
    im.set_pixel(4, 2, red);
    EXPECT_EQ(im.raster().back(), red);
    // A new size starts a fresh white raster; the red pixel set above does not survive, even
    // though 7 * 2 = 14 is close to the old size.
    im.SetBounds(8, 9, 7, 2);
    EXPECT_EQ(im.Left, 8);
    EXPECT_EQ(im.ClientWidth(), 7);
    EXPECT_EQ(im.Width, 7);
    EXPECT_EQ(im.raster().size(), 14u);
    EXPECT_TRUE(all_pixels(im, clWhite));

    // A negative width becomes 0 while the height is kept, so the raster has 0 * 6 pixels. Drawing
    // must cope with such an image.
    im.resize(-4, 6);
    EXPECT_EQ(im.ClientWidth(), 0);
    EXPECT_EQ(im.ClientHeight(), 6);
    EXPECT_TRUE(im.raster().empty());
    im.Canvas()->Rectangle(-5, -5, 5, 5);  // nothing to paint, nothing to break
    im.Canvas()->LineTo(3, 3);
}

// Rectangle(2, 3, 6, 7) covers columns 2..5 and rows 3..6: the pen paints the border, the brush
// the inside, and column 6 and row 7 stay white, whatever the order of the corners.
TEST(Canvas, RectangleLeavesOutRightColumnAndBottomRow) {
    const int corners[][4] = {{2, 3, 6, 7}, {6, 7, 2, 3}, {2, 7, 6, 3}, {6, 3, 2, 7}};
    for (const auto& c : corners) {
        TImage im(10, 10);
        TCanvas& cv = *im.Canvas();
        cv.Pen.Color = red;
        cv.Brush.Color = blue;
        cv.Rectangle(c[0], c[1], c[2], c[3]);
        EXPECT_EQ(painted(im), block(2, 3, 5, 6)) << c[0] << "," << c[1];
        for (int y = 3; y <= 6; ++y)
            for (int x = 2; x <= 5; ++x) {
                const bool border = x == 2 || x == 5 || y == 3 || y == 6;
                EXPECT_EQ(im.pixel(x, y), border ? red : blue) << x << "," << y;
            }
    }
}

// Each case lists the corners as passed to Rectangle and the exact pixels wanted in each colour. A
// shape of zero width or height paints nothing, and a single pixel is all border, so the brush
// gets no share of it.
TEST(Canvas, RectangleStyles) {
    struct Case {
        const char* name;
        TPenStyle pen_style;
        TBrushStyle brush_style;
        int pen_width;
        int x1, y1, x2, y2;
        std::set<std::pair<int, int>> red, blue;  // the pixels expected in each colour
    };
    // The outline of columns and rows 2 to 5: 16 pixels less the 4 inside. With a pen 3 wide the
    // bands at 2 and 5 reach over 1 to 3 and 4 to 6, which leaves the brush nothing.
    std::set<std::pair<int, int>> ring = block(2, 2, 5, 5);
    for (const auto& p : block(3, 3, 4, 4)) ring.erase(p);
    const Case cases[] = {
        {"clear pen fills all", psClear, bsSolid, 1, 2, 2, 6, 6, {}, block(2, 2, 5, 5)},
        {"clear brush outlines", psSolid, bsClear, 1, 2, 2, 6, 6, ring, {}},
        {"both clear", psClear, bsClear, 1, 2, 2, 6, 6, {}, {}},
        {"zero wide", psSolid, bsSolid, 1, 4, 2, 4, 6, {}, {}},
        {"zero high", psSolid, bsSolid, 1, 2, 4, 6, 4, {}, {}},
        {"one pixel", psSolid, bsSolid, 1, 3, 3, 4, 4, {{3, 3}}, {}},
        {"dashed draws solid", psDash, bsClear, 1, 2, 2, 6, 6, ring, {}},
        // A pen 3 wide is centred on the border: one pixel out, one in.
        {"wide pen", psSolid, bsSolid, 3, 2, 2, 6, 6, block(1, 1, 6, 6), {}},
        {"pen width 0 as 1", psSolid, bsClear, 0, 2, 2, 6, 6, ring, {}},
    };
    for (const Case& c : cases) {
        TImage im(9, 9);
        TCanvas& cv = *im.Canvas();
        cv.Pen = {red, c.pen_style, c.pen_width};
        cv.Brush = {blue, c.brush_style};
        cv.Rectangle(c.x1, c.y1, c.x2, c.y2);
        std::set<std::pair<int, int>> got_red, got_blue;
        for (const auto& p : painted(im)) {
            const TColor px = im.pixel(p.first, p.second);
            (px == red ? got_red : got_blue).insert(p);
        }
        EXPECT_EQ(got_red, c.red) << c.name;
        EXPECT_EQ(got_blue, c.blue) << c.name;
    }
}

// The edges count where they really lie and are not moved to the image border. In the third case
// the corners sort to rows 2 and below, so row 2 is the pen's top edge and row 3 is inside, while
// the left and right edges are far away. With -1, -1, 7, 5 all four edges fall just one pixel
// outside the 6 by 4 image, so only the brush shows.
TEST(Canvas, RectangleClipsAnyCoordinates) {
    struct Case {
        int x1, y1, x2, y2;
        std::set<std::pair<int, int>> pen;    // border pixels on the image
        std::set<std::pair<int, int>> brush;  // inside pixels on the image
    };
    const Case cases[] = {
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, {}, block(0, 0, 5, 3)},
        {-(1 << 30), 1 << 30, 1 << 30, -(1 << 30), {}, block(0, 0, 5, 3)},
        {INT_MAX, INT_MAX, INT_MIN, 2, block(0, 2, 5, 2), block(0, 3, 5, 3)},
        {-1, -1, 7, 5, {}, block(0, 0, 5, 3)},
        {0, 0, 6, 4,
         [] {
             // The outermost pixels of the image: everything less the inside, which is columns 1
             // to 4 of rows 1 and 2.
             auto s = block(0, 0, 5, 3);
             for (const auto& p : block(1, 1, 4, 2)) s.erase(p);
             return s;
         }(),
         block(1, 1, 4, 2)},
        {6, 0, INT_MAX, 4, {}, {}},
        {INT_MIN, INT_MIN, INT_MIN + 1, INT_MAX, {}, {}},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, {}, {}},
    };
    for (const Case& c : cases) {
        TImage im(6, 4);
        TCanvas& cv = *im.Canvas();
        cv.Pen.Color = red;
        cv.Brush.Color = blue;
        cv.Rectangle(c.x1, c.y1, c.x2, c.y2);
        std::set<std::pair<int, int>> got_red, got_blue;
        for (const auto& p : painted(im))
            (im.pixel(p.first, p.second) == red ? got_red : got_blue).insert(p);
        EXPECT_EQ(got_red, c.pen) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
        EXPECT_EQ(got_blue, c.brush) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
    }
    // A pen as wide as int, centred on far borders, still paints only the image.
    TImage im(6, 4);
    // Half of this pen is about 2^30 pixels, more than the 2^29 from each border to the image, so
    // the border bands cover the whole inside.
    im.Canvas()->Pen = {red, psSolid, INT_MAX};
    im.Canvas()->Rectangle(-(1 << 29), -(1 << 29), 1 << 29, 1 << 29);
    EXPECT_TRUE(all_pixels(im, red));
}

// A line leaves its end point unpainted but moves the pen there, so the next line paints that
// pixel as its first and chained lines share no pixel at the joint.
TEST(Canvas, LineExcludesEndPointAndMovesPen) {
    TImage im(10, 10);
    TCanvas& cv = *im.Canvas();
    cv.Pen.Color = red;
    cv.MoveTo(1, 2);
    EXPECT_TRUE(painted(im).empty());
    cv.LineTo(5, 2);
    EXPECT_EQ(painted(im), block(1, 2, 4, 2));
    EXPECT_EQ(cv.PenPosX(), 5);
    EXPECT_EQ(cv.PenPosY(), 2);
    cv.LineTo(5, 2);  // zero length: nothing
    cv.LineTo(8, 5);  // diagonal: (5,2) (6,3) (7,4)
    auto expected = block(1, 2, 4, 2);
    // The end point (8, 5) is missing here and appears with the next line, which starts on it.
    expected.insert({{5, 2}, {6, 3}, {7, 4}});
    EXPECT_EQ(painted(im), expected);
    cv.LineTo(8, 0);  // upwards: (8,5) .. (8,1)
    expected.merge(block(8, 1, 8, 5));
    EXPECT_EQ(painted(im), expected);

    // A clear pen paints nothing, yet the position must still advance or the following line would
    // start in the wrong place.
    cv.Pen.Style = psClear;
    cv.LineTo(0, 9);
    EXPECT_EQ(painted(im), expected);
    EXPECT_EQ(cv.PenPosX(), 0);
    EXPECT_EQ(cv.PenPosY(), 9);
}

// Every segment between points around a small image paints exactly the pixels of the unclipped
// midpoint rasterisation that fall on the image; every other one has its ends on the image or
// next to it (most of them within it, short, as the paver's outlines are).
TEST(Canvas, ClippedLineMatchesUnclippedPixels) {
    const int w = 13, h = 9;
    // A fixed seed repeats the same segments on each run with a given standard library, so a
    // failing trial can be reproduced.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> coord(-25, 35);
    // One pixel beyond the image on either side: columns 0 to 12 are on it, -1 and 13 are not.
    // This puts many ends right at the clipping limits.
    std::uniform_int_distribution<int> near_x(-1, w), near_y(-1, h);
    for (int trial = 0; trial < 6000; ++trial) {
        const bool near = trial % 2 == 1;
        const int x0 = near ? near_x(gen) : coord(gen), y0 = near ? near_y(gen) : coord(gen);
        const int x1 = near ? near_x(gen) : coord(gen), y1 = near ? near_y(gen) : coord(gen);
        TImage im(w, h);
        im.Canvas()->Pen.Color = red;
        im.Canvas()->MoveTo(x0, y0);
        im.Canvas()->LineTo(x1, y1);

        // Walk the whole segment with an integer error term.
        std::set<std::pair<int, int>> expected;
        const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
        const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
        // The longer axis advances by one at each step and the shorter follows; equal lengths
        // count as x leading.
        const bool xm = dx >= dy;
        const int n = xm ? dx : dy, d = xm ? dy : dx;
        // After i steps minor is i * d / n rounded to nearest, kept in integers by scaling with 2n
        // and starting at n for the half. For n = 5 and d = 2, err runs 5, 9, 13 - 10 = 3, 7, 11 -
        // 10 = 1, so minor is 0, 0, 1, 1, 2.
        int minor = 0, err = n;  // err = 2 i d + n - 2 n minor
        // Stopping before n leaves out the end point; two equal points give n = 0 and paint
        // nothing.
        for (int i = 0; i < n; ++i) {
            const int x = xm ? x0 + sx * i : x0 + sx * minor;
            const int y = xm ? y0 + sy * minor : y0 + sy * i;
            if (x >= 0 && x < w && y >= 0 && y < h) expected.insert({x, y});
            err += 2 * d;
            // An exact half steps on, away from the start, so the tie depends on the direction of
            // drawing. One subtraction is enough, since d is at most n and a step adds no more
            // than 2n.
            if (err >= 2 * n) {
                err -= 2 * n;
                ++minor;
            }
        }
        ASSERT_EQ(painted(im), expected) << x0 << "," << y0 << " -> " << x1 << "," << y1;
    }
}

// Spans such as INT_MIN to INT_MAX do not fit in an int, and walking them would take billions of
// steps. The line has to enter the image on the very pixel the full walk would reach.
TEST(Canvas, FarLinesAreClippedNotWalked) {
    {
        // Across the image at the height the slope gives there: 2^30 steps of 5 / 2^31 make
        // 2.5, plus the half step of the midpoint rule: row 3.
        TImage im(40, 8);
        im.Canvas()->MoveTo(-(1 << 30), 0);
        im.Canvas()->LineTo(1 << 30, 5);
        // At column 0 the height is exactly 2.5, a tie that goes on to row 3, and 39 more columns
        // add far too little to reach row 4.
        EXPECT_EQ(painted(im), block(0, 3, 39, 3));
    }
    {
        TImage im(6, 4);
        im.Canvas()->MoveTo(INT_MIN, INT_MIN);
        // Both axes have the same length, so x equals y throughout, and the image's 4 rows end the
        // diagonal at (3, 3).
        im.Canvas()->LineTo(INT_MAX, INT_MAX);
        EXPECT_EQ(painted(im), (std::set<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
        im.Canvas()->LineTo(INT_MIN, INT_MAX);  // along the bottom edge, off the image
        // Here x + y stays at INT_MAX + INT_MIN = -1, so the line passes (-1, 0) and (0, -1) and
        // just misses the corner pixel. An error of one in the clipping would paint (0, 0), but
        // that pixel is already set by the diagonal.
        im.Canvas()->LineTo(INT_MAX, INT_MIN);  // steep and far
        im.Canvas()->MoveTo(INT_MIN, 2);
        im.Canvas()->LineTo(INT_MAX, 2);
        auto expected = block(0, 2, 5, 2);
        expected.insert({{0, 0}, {1, 1}, {3, 3}});
        EXPECT_EQ(painted(im), expected);
    }
    {
        TImage im(6, 4);
        im.Canvas()->Pen.Width = INT_MAX;
        im.Canvas()->MoveTo(INT_MIN, 0);
        im.Canvas()->LineTo(INT_MAX, 1);
        EXPECT_TRUE(all_pixels(im, clBlack));
    }
}

TEST(Canvas, WidePenPaintsCentredBandWithSquareEnds) {
    TImage im(12, 12);
    TCanvas& cv = *im.Canvas();
    cv.Pen.Width = 3;
    cv.MoveTo(2, 5);
    cv.LineTo(8, 5);  // centres (2,5)..(7,5)
    // Every centre paints a 3 by 3 square, so the band also grows lengthwise: columns 2 to 7
    // become 1 to 8.
    EXPECT_EQ(painted(im), block(1, 4, 8, 6));

    TImage v(12, 12);
    v.Canvas()->Pen.Width = 2;  // offsets 0 and +1
    v.Canvas()->MoveTo(4, 9);
    v.Canvas()->LineTo(4, 2);  // centres (4,9)..(4,3)
    // An even width has no middle pixel and extends right and down, so centres in rows 3 to 9
    // reach row 10 but not row 2.
    EXPECT_EQ(painted(v), block(4, 3, 5, 10));
}

// The observer gets the coordinates as passed, neither clipped nor sorted, and line_to also
// carries the point it starts from. Styles arrive unchanged too, such as psDot, and calls that
// paint outside the image are still reported.
TEST(Canvas, ObserverSeesEveryCallWithPenAndBrush) {
    TImage im(4, 4);
    TCanvas& cv = *im.Canvas();
    std::vector<CanvasCall> calls;
    cv.observer = [&](const CanvasCall& c) { calls.push_back(c); };
    cv.Pen = {red, psDot, 2};
    cv.Brush = {blue, bsClear};
    cv.MoveTo(1, 2);
    cv.LineTo(INT_MAX, -7);
    cv.Rectangle(9, 8, -7, -6);

    const TPen pen{red, psDot, 2};
    const TBrush brush{blue, bsClear};
    const std::vector<CanvasCall> expected = {
        {CanvasCall::move_to, 0, 0, 1, 2, pen, brush},
        {CanvasCall::line_to, 1, 2, INT_MAX, -7, pen, brush},
        {CanvasCall::rectangle, 9, 8, -7, -6, pen, brush},
    };
    EXPECT_EQ(calls, expected);
}

namespace {

// Gives each test an empty folder named after the process, so that test programs running side by
// side do not disturb each other. Clearing it in SetUp as well removes what an aborted run with
// the same process id left.
class BitmapFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::path(MORVELLE_BINARY_DIR) / "test_output" /
               ("image_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Yields an empty vector when the file cannot be opened, so callers check the size before they
    // index.
    static std::vector<std::uint8_t> read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Reads a little-endian number without a bounds check. The top byte is widened first because a
    // uint8_t is promoted to int, where a shift by 24 could reach the sign bit.
    static std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
    }
    static std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
        return b[at] | b[at + 1] << 8;
    }

    std::filesystem::path dir_;
};

}  // namespace

TEST_F(BitmapFile, HeaderRowsAndPixels) {
    TImage im(361, 281);               // 1083 bytes of pixels a row, padded to 1084
    im.set_pixel(0, 0, 0x112233);      // top left: last row of the file
    im.set_pixel(360, 280, 0x445566);  // bottom right: first row of the file
    im.set_pixel(5, 280, clBlack);
    const std::filesystem::path file = dir_ / "R_data_0.bmp";
    {
        std::ofstream old(file, std::ios::binary);
        // The new file has 54 + 1084 * 281 = 304658 bytes, so leftovers of these 400000 would show
        // up in the size.
        old << std::string(400000, 'x');  // a longer file is replaced whole
    }
    im.SaveToFile(file);

    const std::vector<std::uint8_t> b = read(file);
    const std::size_t row = 1084;
    // The 54 bytes are the 14 of the file header and the 40 of the information header. Being
    // fatal, this check also guards all the indexing below.
    ASSERT_EQ(b.size(), 54 + row * 281);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(u32(b, 2), b.size());
    EXPECT_EQ(u32(b, 6), 0u);
    EXPECT_EQ(u32(b, 10), 54u);
    EXPECT_EQ(u32(b, 14), 40u);
    EXPECT_EQ(u32(b, 18), 361u);
    EXPECT_EQ(u32(b, 22), 281u);  // positive: bottom-up
    EXPECT_EQ(u16(b, 26), 1u);
    EXPECT_EQ(u16(b, 28), 24u);
    EXPECT_EQ(u32(b, 30), 0u);
    EXPECT_EQ(u32(b, 34), row * 281);
    EXPECT_EQ(u32(b, 46), 0u);
    EXPECT_EQ(u32(b, 50), 0u);

    // Offset of pixel x in a row counted from the start of the file, where file row 0 is the
    // bottom of the image. at(361, 0) is one past the last pixel and so marks where the padding
    // begins.
    auto at = [&](int x, int file_row) { return 54 + file_row * row + 3 * x; };
    const std::vector<std::uint8_t> top_left(b.begin() + at(0, 280), b.begin() + at(0, 280) + 3);
    EXPECT_EQ(top_left, (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));  // blue, green, red
    const std::vector<std::uint8_t> bottom_right(b.begin() + at(360, 0), b.begin() + at(361, 0));
    EXPECT_EQ(bottom_right, (std::vector<std::uint8_t>{0x44, 0x55, 0x66}));
    // The OR of three bytes is 0 only if all are 0, and the AND below is 0xFF only if all are
    // 0xFF.
    EXPECT_EQ(b[at(5, 0)] | b[at(5, 0) + 1] | b[at(5, 0) + 2], 0);
    EXPECT_EQ(b[at(6, 0)] & b[at(6, 0) + 1] & b[at(6, 0) + 2], 0xFF);  // white
    for (int r = 0; r < 281; ++r) EXPECT_EQ(b[54 + r * row + row - 1], 0) << "padding, row " << r;

    EXPECT_EQ(b, encode_bitmap(im));
    // Only the final file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

// 4 pixels of 3 bytes make 12, already a multiple of four, so no byte may be added. Pixel (3, 1)
// is the last of the bottom row, hence bytes 9 to 11 of the first row in the file.
TEST_F(BitmapFile, RowsWithoutPadding) {
    TImage im(4, 2);
    im.set_pixel(3, 1, red);
    im.SaveToFile(dir_ / "small.bmp");
    const std::vector<std::uint8_t> b = read(dir_ / "small.bmp");
    ASSERT_EQ(b.size(), 54u + 12 * 2);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 54 + 9, b.begin() + 54 + 12),
              (std::vector<std::uint8_t>{0, 0, 0xFF}));
}

// Whatever step of the save fails, the error must name the path the caller gave and the system's
// reason. The cases are a missing parent folder, a directory in the target's place and an empty
// path.
TEST_F(BitmapFile, UnwritablePathRaisesFileError) {
    TImage im(3, 3);
    std::filesystem::create_directory(dir_ / "folder.bmp");
    const std::filesystem::path missing = dir_ / "no_such_folder" / "R.bmp";
    const struct {
        std::filesystem::path path;
        std::string reason;
    } cases[] = {
        {missing, "No such file or directory"},
        {dir_ / "folder.bmp", "Is a directory"},
        {"", "No such file or directory"},
    };
    for (const auto& c : cases) {
        try {
            im.SaveToFile(c.path);
            // Records the failure without leaving the test, so the remaining paths are still
            // tried.
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const file_error& e) {
            EXPECT_EQ(e.file(), c.path.string());
            EXPECT_EQ(std::string(e.what()),
                      "cannot write \"" + c.path.string() + "\": " + c.reason);
        }
    }
    // The directory is still a directory and no temporary file was left behind.
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "folder.bmp"));
    // The one entry is folder.bmp itself; it also shows that the missing parent folder was not
    // created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}
