// A 5 x 7 pixel font for the printable ASCII characters.
#pragma once

#include <array>
#include <cstdint>

namespace study {

inline constexpr int glyph_width = 5;
inline constexpr int glyph_height = 7;

// The rows of character c, top first; bit 4 is the leftmost pixel. Other characters give '?'.
const std::array<std::uint8_t, 7>& glyph(char c);

}  // namespace study
