// The model-to-pixel mapping of a frame and the shared steps of the drawing operations.
#pragma once

#include <cmath>

#include "plot/Repere.h"

namespace plot_detail {

// Scales and offsets of a frame, each rounded to single precision and held as a double.
// usable is false when there is no image or a range is zero wide: nothing is then drawn.
struct mapping {
    double sx = 0, ox = 0, sy = 0, oy = 0;
    bool usable = false;
};

// Computed from the image's current client size.
mapping frame_mapping(const Repere& frame);
// The same for ranges shown on width x height pixels.
mapping range_mapping(const interval& xrange, const interval& yrange, double width, double height);

// The pixel coordinate of v: clamped to [-2^30, 2^30] (such a point lies far outside any
// image), then truncated toward zero. False when v is not a number.
inline bool to_pixel(double v, int& out) {
    constexpr double limit = 1073741824.0;
    if (std::isnan(v)) return false;
    if (v < -limit) v = -limit;
    if (v > limit) v = limit;
    out = static_cast<int>(v);
    return true;
}

// Rectangle of the two components under mapping m, with the 1-pixel widening; nothing when a
// coordinate is not a number. Pen and brush are taken as the canvas holds them.
void rectangle(const Repere& frame, const mapping& m, const interval& c1, const interval& c2);

// draw_line under mapping m: the segment from (x1, y1) to (x2, y2) in model coordinates with the
// pen given, the pen's width set back to 1 after.
void line(platform::TCanvas& canvas, const mapping& m, double x1, double y1, double x2, double y2,
          platform::TColor pen_color, platform::TPenStyle pen_style, int pen_width);

// draw_box and draw_outline of a non-empty box given by its horizontal and vertical components.
void box_2d(Repere& frame, const interval& c1, const interval& c2, platform::TColor brush_color,
            platform::TColor pen_color, platform::TBrushStyle brush_style);
void outline_2d(Repere& frame, const interval& c1, const interval& c2, platform::TColor pen_color,
                platform::TPenStyle pen_style, int pen_width);

}  // namespace plot_detail
