// Images as PNG files (8-bit RGB through libpng), pixel for pixel the raster.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/image.h"

namespace platform {

// The image as the bytes of a PNG file. Throws std::runtime_error when libpng fails.
std::vector<std::uint8_t> encode_png(const TImage& image);

// Writes the image as a PNG file, replacing the file whole (replace_file). Throws file_error
// naming the file.
void save_png(const std::filesystem::path& path, const TImage& image);

}  // namespace platform
