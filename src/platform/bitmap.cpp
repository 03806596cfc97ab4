// Windows bitmap files of an image's picture.

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "platform/image.h"
#include "platform/replace_file.h"

namespace platform {

namespace {

constexpr std::uint32_t file_header_size = 14;
constexpr std::uint32_t info_header_size = 40;
constexpr std::uint32_t pixels_per_metre = 3780;  // 96 pixels per inch

// Low byte first, whatever the byte order of the host; bits above the low 16 are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first, so 0x12345678 is stored as 78 56 34 12.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> encode_bitmap(const TImage& image) {
    return encode_bitmap(image.raster().data(), image.ClientWidth(), image.ClientHeight());
}

std::vector<std::uint8_t> encode_bitmap(const TColor* raster, int width, int height) {
    const std::uint64_t w = static_cast<std::uint64_t>(width);
    const std::uint64_t h = static_cast<std::uint64_t>(height);
    // Each row is padded to a multiple of 4 bytes, as the format requires: 5 pixels take 15 bytes,
    // and (15 + 3) / 4 * 4 gives 16.
    const std::uint64_t row = (3 * w + 3) / 4 * 4;
    const std::uint64_t data_size = row * h;
    const std::uint64_t offset = file_header_size + info_header_size;
    // The header stores sizes in 32 bits. The sum is made in 64 bits so that it can be checked
    // before it is narrowed: 40000 by 40000 pixels need about 4.8e9 bytes and are refused here.
    if (offset + data_size > 0xFFFFFFFFu) throw std::length_error("bitmap too large");

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(offset + data_size));
    // File header.
    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<std::uint32_t>(offset + data_size));
    put32(out, 0);  // reserved
    put32(out, static_cast<std::uint32_t>(offset));
    // Info header; a positive height means bottom-up rows.
    put32(out, info_header_size);
    put32(out, static_cast<std::uint32_t>(w));
    put32(out, static_cast<std::uint32_t>(h));
    put16(out, 1);   // planes
    put16(out, 24);  // bits per pixel
    put32(out, 0);   // no compression
    put32(out, static_cast<std::uint32_t>(data_size));
    put32(out, pixels_per_metre);
    put32(out, pixels_per_metre);
    put32(out, 0);  // colours used
    put32(out, 0);  // important colours
    // Rows, bottom first, each pixel blue, green, red; the padding stays 0.
    out.resize(static_cast<std::size_t>(offset + data_size), 0);
    // The fields written above add up to 54 bytes, which is the offset, so the pixels start right
    // after them. The pointer is taken after the resize, and nothing may grow the vector while it
    // is in use.
    std::uint8_t* p = out.data() + offset;
    // The test comes before the decrement, so the unsigned y runs from h - 1 down to 0 and a
    // height of 0 writes no row.
    for (std::uint64_t y = h; y-- > 0; p += row) {
        const TColor* src = raster + y * w;
        std::uint8_t* q = p;
        for (std::uint64_t x = 0; x < w; ++x, q += 3) {
            const TColor c = src[x];
            // Red is in the low byte of the colour and blue in bits 16 to 23, so 0x0000FF, pure
            // red, is written as 0, 0, 255.
            q[0] = static_cast<std::uint8_t>(c >> 16);
            q[1] = static_cast<std::uint8_t>(c >> 8);
            q[2] = static_cast<std::uint8_t>(c);
        }
    }
    return out;
}

void TImage::SaveToFile(const std::filesystem::path& path) const {
    // Encoding finishes before the file is touched, so an image that is too large throws without
    // starting a replacement.
    const std::vector<std::uint8_t> bytes = encode_bitmap(*this);
    replace_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace platform
