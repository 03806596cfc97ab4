// The pixels of a PNG file (libpng), as 0x00BBGGRR like platform::TImage's raster, top row
// first; empty when the bytes are not a PNG.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

namespace test_support {

struct png_pixels {
    unsigned width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

inline png_pixels decode_png(const std::vector<std::uint8_t>& bytes) {
    png_pixels out;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return out;
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return out;
    out.width = png.width;
    out.height = png.height;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        out.pixels.push_back(std::uint32_t{rgb[i]} | std::uint32_t{rgb[i + 1]} << 8 |
                             std::uint32_t{rgb[i + 2]} << 16);
    }
    return out;
}

}  // namespace test_support
