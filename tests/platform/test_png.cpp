#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/file_error.h"
#include "platform/png.h"

namespace {

namespace fs = std::filesystem;

// The pixels of a 24-bit bottom-up bitmap, as 0x00BBGGRR, top row first.
std::vector<std::uint32_t> bitmap_pixels(const std::vector<std::uint8_t>& b, int w, int h) {
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
    std::vector<std::uint32_t> px;
    for (int y = 0; y < h; ++y) {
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
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, file.c_str()));
    ASSERT_EQ(png.width, 37u);
    ASSERT_EQ(png.height, 23u);
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr));

    const auto bmp = bitmap_pixels(platform::encode_bitmap(image), 37, 23);
    ASSERT_EQ(bmp.size() * 3, rgb.size());
    for (std::size_t i = 0; i < bmp.size(); ++i) {
        ASSERT_EQ(rgb[3 * i] | rgb[3 * i + 1] << 8 | rgb[3 * i + 2] << 16, bmp[i]) << i;
    }
    EXPECT_NE(bmp[0], bmp[22 * 37]);  // the drawing reached the files

    EXPECT_THROW(platform::save_png(file.parent_path() / "missing" / "p.png", image),
                 platform::file_error);
}

}  // namespace
