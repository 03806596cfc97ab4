/*
 * Packs the raster into RGB bytes, has libpng encode them in memory and passes the result to
 * replace_file. Encoding is finished before the file is touched, so a failure in libpng leaves an
 * existing file as it was.
 */
#include "platform/png.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/png_library.h"
#include "platform/replace_file.h"

namespace platform {

std::vector<std::uint8_t> encode_png(const TImage& image) {
    const int w = image.ClientWidth(), h = image.ClientHeight();
    std::vector<std::uint8_t> rgb_bytes;
    rgb_bytes.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    // Red is the lowest byte of a TColor: 0x00FF8000 gives the bytes 00, 80, FF.
    for (const TColor c : image.raster()) {
        rgb_bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        rgb_bytes.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
        rgb_bytes.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(w);
    png.height = static_cast<png_uint_32>(h);
    png.format = PNG_FORMAT_RGB;
    const png_write_to_memory_function write_to_memory = png_write_to_memory();
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size needed; the second call writes. The row
    // stride of 0 means rows packed without padding, w * 3 bytes each.
    if (!write_to_memory(&png, nullptr, &size, 0, rgb_bytes.data(), 0, nullptr)) {
        throw std::runtime_error(std::string("PNG encoding failed: ") + png.message);
    }
    std::vector<std::uint8_t> bytes(size);
    if (!write_to_memory(&png, bytes.data(), &size, 0, rgb_bytes.data(), 0, nullptr)) {
        throw std::runtime_error(std::string("PNG encoding failed: ") + png.message);
    }
    // The second call sets size to the bytes really written, which can be fewer than were
    // reserved.
    bytes.resize(size);
    return bytes;
}

void save_png(const std::filesystem::path& path, const TImage& image) {
    const std::vector<std::uint8_t> bytes = encode_png(image);
    replace_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace platform
