// The painted pixels of an image, for comparing pictures by their shapes.
#pragma once

#include <set>
#include <utility>

#include "platform/image.h"

namespace test_support {

// The set of non-white pixels, as (x, y) pairs.
inline std::set<std::pair<int, int>> painted(const platform::TImage& im) {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < im.ClientHeight(); ++y)
        for (int x = 0; x < im.ClientWidth(); ++x)
            if (im.pixel(x, y) != platform::clWhite) s.insert({x, y});
    return s;
}

}  // namespace test_support
