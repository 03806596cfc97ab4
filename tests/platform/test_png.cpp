/*
 * Saves a drawn image as PNG and checks that decoding it gives the same pixels as the bitmap
 * encoding of that image. Both sides are brought to one list of colours, top row first, so they
 * can be compared directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/file_error.h"
#include "platform/png.h"
#include "support/png_pixels.h"

namespace {

namespace fs = std::filesystem;

// The pixels of a 24-bit bottom-up bitmap, as 0x00BBGGRR, top row first.
std::vector<std::uint32_t> bitmap_pixels(const std::vector<std::uint8_t>& b, int w, int h) {
    // Each row is padded to a multiple of four bytes: 37 pixels take 111 bytes and the row 112.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
    std::vector<std::uint32_t> px;
    for (int y = 0; y < h; ++y) {
        // Pixel data starts after 54 header bytes with the bottom row first, so the top row of 23
        // begins at 54 + 22 * 112 = 2518.
        const std::size_t row = 54 + static_cast<std::size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const std::size_t at = row + static_cast<std::size_t>(x) * 3;
            px.push_back(std::uint32_t{b[at]} << 16 | std::uint32_t{b[at + 1]} << 8 | b[at + 2]);
        }
    }
    return px;
}

TEST(Png, SavedFileHasTheBitmapsPixels) {
    platform::TImage image(37, 23);  // an odd width: bitmap rows are padded
    platform::TCanvas& c = *image.Canvas();
    c.Brush.Color = platform::clSilver;
    c.Rectangle(3, 4, 30, 20);
    c.Pen.Color = 0x00336699;
    c.MoveTo(0, 22);
    c.LineTo(36, 0);

    const fs::path file = fs::path(MORVELLE_BINARY_DIR) / "tests" / "platform" / "plot.png";
    fs::create_directories(file.parent_path());
    platform::save_png(file, image);
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto png = test_support::decode_png(bytes);
    EXPECT_EQ(png.width, 37u);
    EXPECT_EQ(png.height, 23u);
    const auto bmp = bitmap_pixels(platform::encode_bitmap(image), 37, 23);
    EXPECT_EQ(png.pixels, bmp);
    // Compares the top left pixel with the first of the bottom row, where the line starts; two
    // blank images would also have matched above.
    EXPECT_NE(bmp[0], bmp[22 * 37]);  // the drawing reached the files

    EXPECT_THROW(platform::save_png(file.parent_path() / "missing" / "p.png", image),
                 platform::file_error);
}

}  // namespace
