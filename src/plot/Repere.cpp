/*
 * Draws boxes and segments given in model coordinates on the frame's image. The box functions drop
 * empty boxes and pick two components; plot_detail then gets the frame's mapping, turns model
 * values into pixels and calls the canvas. The mapping depends only on the ranges and the client
 * size, so one is kept per thread between calls. Pen and brush settings stay on the canvas after a
 * call, so what one drawing leaves set can affect the next.
 */
#include "plot/Repere.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "plot/mapping.h"

using platform::TBrushStyle;
using platform::TColor;
using platform::TPenStyle;

Repere::Repere(platform::TImage* img, double x0, double x1, double y0, double y1) {
    // Equal bounds of 3 become 3 and 6. Equal bounds of 0 stay equal, and range_mapping then
    // returns an unusable mapping.
    if (x0 == x1) x1 = 2 * x0;
    if (y0 == y1) y1 = 2 * y0;
    xrange = interval(x0, x1);
    yrange = interval(y0, y1);
    image = img;
}

namespace plot_detail {

namespace {

// v rounded to single precision; values beyond the float range round to the largest float or
// to infinity as IEEE rounding does, without an out-of-range conversion.
float single(double v) {
    constexpr double max = 3.4028234663852886e38;       // largest float
    constexpr double overflow = 3.4028235677973366e38;  // halfway to 2^128: rounds to infinity
    if (std::isnan(v) || std::fabs(v) <= max) return static_cast<float>(v);
    // 3.5e38 becomes infinity, which the isfinite tests in range_mapping then reject.
    const float big = std::fabs(v) < overflow ? static_cast<float>(max) : HUGE_VALF;
    return v < 0 ? -big : big;
}

}  // namespace

// The mapping of the last ranges and size asked for on this thread, kept: the paver outlines
// and fills every box on the same frame, and the mapping costs two divisions and four
// roundings. Compared by their bits, so that it is the mapping range_mapping gives.
mapping frame_mapping(const Repere& frame) {
    if (frame.image == nullptr) return {};
    const double w = frame.image->ClientWidth(), h = frame.image->ClientHeight();
    // Bits tell -0.0 from 0.0 and let a NaN match itself, which == would not. The client size is
    // part of the key, so a resized image gets a new mapping without any reset.
    const std::uint64_t key[6] = {std::bit_cast<std::uint64_t>(frame.xrange.inf),
                                  std::bit_cast<std::uint64_t>(frame.xrange.sup),
                                  std::bit_cast<std::uint64_t>(frame.yrange.inf),
                                  std::bit_cast<std::uint64_t>(frame.yrange.sup),
                                  std::bit_cast<std::uint64_t>(w),
                                  std::bit_cast<std::uint64_t>(h)};
    thread_local std::uint64_t last[6] = {};
    thread_local mapping kept;
    thread_local bool known = false;
    if (known && std::equal(key, key + 6, last)) return kept;
    kept = range_mapping(frame.xrange, frame.yrange, w, h);
    std::copy(key, key + 6, last);
    known = true;
    return kept;
}

mapping range_mapping(const interval& xrange, const interval& yrange, double w, double h) {
    mapping m;
    const double xw = xrange.sup - xrange.inf;
    const double yw = yrange.sup - yrange.inf;
    if (xw == 0 || yw == 0) return m;  // a zero-wide range has no scale
    // With x in [0, 10] on 500 columns, sx is 50. With y in [0, 5] on 100 rows, sy is -20 and oy
    // 100: y = 5 falls on row 0 and y = 0 on 100, as rows count downwards.
    const float sx = single(w / xw);
    // The offset uses the scale already rounded, so xrange.inf lands on column 0 to within the
    // offset's own rounding.
    const float ox = single(-sx * xrange.inf);
    const float sy = single(-h / yw);
    const float oy = single(-sy * yrange.sup);
    m.sx = sx;
    m.ox = ox;
    m.sy = sy;
    m.oy = oy;
    m.usable =
        std::isfinite(m.sx) && std::isfinite(m.ox) && std::isfinite(m.sy) && std::isfinite(m.oy);
    return m;
}

void rectangle(const Repere& frame, const mapping& m, const interval& c1, const interval& c2) {
    if (!m.usable) return;
    int x1, y1, x2, y2;
    // With sx = 50, ox = 0, sy = -20 and oy = 100, the box [1, 2] x [1, 2] gives x from 50 to 101
    // and y from 80 to 59. The far edges are not painted, so the widening is what lets a zero-wide
    // component still cover a column or a row.
    if (!to_pixel(m.sx * c1.inf + m.ox, x1) || !to_pixel(m.sy * c2.inf + m.oy, y1) ||
        !to_pixel(m.sx * c1.sup + m.ox + 1, x2) || !to_pixel(m.sy * c2.sup + m.oy - 1, y2))
        return;
    frame.image->Canvas()->Rectangle(x1, y1, x2, y2);
}

void box_2d(Repere& frame, const interval& c1, const interval& c2, TColor brush_color,
            TColor pen_color, TBrushStyle brush_style) {
    if (frame.image == nullptr) return;
    platform::TCanvas& canvas = *frame.image->Canvas();
    // Pen style and width are not set here: they stay as the last drawing left them.
    canvas.Brush.Style = brush_style;
    canvas.Brush.Color = brush_color;
    canvas.Pen.Color = pen_color;
    rectangle(frame, frame_mapping(frame), c1, c2);
}

void line(platform::TCanvas& canvas, const mapping& m, double x1, double y1, double x2, double y2,
          TColor pen_color, TPenStyle pen_style, int pen_width) {
    canvas.Pen.Color = pen_color;
    canvas.Pen.Style = pen_style;
    canvas.Pen.Width = pen_width;
    int mx, my;
    if (m.usable && to_pixel(m.sx * x1 + m.ox, mx) && to_pixel(m.sy * y1 + m.oy, my)) {
        canvas.MoveTo(mx, my);
        // The start was clamped by to_pixel, but the end is not: an end at (6000, 5000) sums to
        // 11000 and the segment is left out. The bound also keeps the casts to int in range.
        const double px = m.sx * x2 + m.ox;
        const double py = m.sy * y2 + m.oy;
        // Also false when px or py is not a number.
        if (std::fabs(px) + std::fabs(py) < 10000) {
            canvas.LineTo(static_cast<int>(px), static_cast<int>(py));
        }
    }
    // box_2d does not set the width, so a wide pen left here would thicken the outlines of later
    // boxes.
    canvas.Pen.Width = 1;
}

// The four sides share one mapping (the paver outlines every box it takes).
void outline_2d(Repere& frame, const interval& c1, const interval& c2, TColor pen_color,
                TPenStyle pen_style, int pen_width) {
    if (frame.image == nullptr) return;
    platform::TCanvas& canvas = *frame.image->Canvas();
    const mapping m = frame_mapping(frame);
    // Left, bottom, top, then right. Each side moves to its own start, so one that is left out
    // does not displace the others.
    line(canvas, m, c1.inf, c2.inf, c1.inf, c2.sup, pen_color, pen_style, pen_width);
    line(canvas, m, c1.inf, c2.inf, c1.sup, c2.inf, pen_color, pen_style, pen_width);
    line(canvas, m, c1.inf, c2.sup, c1.sup, c2.sup, pen_color, pen_style, pen_width);
    line(canvas, m, c1.sup, c2.inf, c1.sup, c2.sup, pen_color, pen_style, pen_width);
    // The box fills and single segments here do not refresh; their callers must when they need it.
    frame.image->Refresh();
}

}  // namespace plot_detail

void clear(Repere& frame) {
    if (frame.image == nullptr) return;
    platform::TCanvas& canvas = *frame.image->Canvas();
    // The pen is white too, so that the rectangle's outline leaves no frame around the image.
    canvas.Brush.Color = platform::clWhite;
    canvas.Pen.Color = platform::clWhite;
    canvas.Rectangle(0, 0, frame.image->ClientWidth(), frame.image->ClientHeight());
}

void draw_box(Repere& frame, const box& b, TColor brush_color, TColor pen_color,
              TBrushStyle brush_style) {
    // Returning first leaves the canvas's pen and brush untouched for an empty box.
    if (b.is_empty()) return;
    plot_detail::box_2d(frame, b[1], b[2], brush_color, pen_color, brush_style);
}

void draw_box(Repere& frame, const box& b, TColor brush_color, TColor pen_color,
              TBrushStyle brush_style, int i, int j) {
    if (b.is_empty()) return;
    plot_detail::box_2d(frame, b[i], b[j], brush_color, pen_color, brush_style);
}

void draw_line(Repere& frame, double x1, double y1, double x2, double y2, TColor pen_color,
               TPenStyle pen_style, int pen_width) {
    if (frame.image == nullptr) return;
    plot_detail::line(*frame.image->Canvas(), plot_detail::frame_mapping(frame), x1, y1, x2, y2,
                      pen_color, pen_style, pen_width);
}

void draw_outline(Repere& frame, const box& b, TColor pen_color, TPenStyle pen_style,
                  int pen_width) {
    if (b.is_empty()) return;
    plot_detail::outline_2d(frame, b[1], b[2], pen_color, pen_style, pen_width);
}

void draw_outline(Repere& frame, const box& b, TColor pen_color, TPenStyle pen_style, int i, int j,
                  int pen_width) {
    if (b.is_empty()) return;
    plot_detail::outline_2d(frame, b[i], b[j], pen_color, pen_style, pen_width);
}
