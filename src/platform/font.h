// A 5 x 7 pixel font for the printable ASCII characters, and text drawn with it on an image.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/image.h"

namespace platform {

inline constexpr int glyph_width = 5;
inline constexpr int glyph_height = 7;

// The rows of character c, top first; bit 4 is the leftmost pixel. Other characters give '?'.
const std::array<std::uint8_t, 7>& glyph(char c);

// Draws s with its top left corner at (x, y), one blank column between characters; pixels
// outside the image are skipped.
void draw_text(TImage& image, int x, int y, std::string_view s, TColor colour = clBlack);
// The width in pixels of s as draw_text draws it.
int text_width(std::string_view s);

}  // namespace platform
