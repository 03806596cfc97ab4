#include "platform/image.h"

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

using i64 = std::int64_t;
__extension__ typedef __int128 i128;

// Fills the pixels [l, r] x [t, b] (inclusive, any 64-bit values) that lie on the raster.
void fill(TImage& image, i64 l, i64 t, i64 r, i64 b, TColor c) {
    const i64 w = image.ClientWidth();
    const i64 h = image.ClientHeight();
    l = std::max<i64>(l, 0);
    t = std::max<i64>(t, 0);
    r = std::min<i64>(r, w - 1);
    b = std::min<i64>(b, h - 1);
    if (l > r || t > b) return;
    TColor* row = image.raster().data() + t * w + l;
    const i64 n = r - l + 1;
    for (i64 y = t; y <= b; ++y, row += w) std::fill_n(row, n, c);
}

// Offsets of a square pen of width w around its centre pixel: [lo, hi], hi - lo + 1 = w.
struct pen_extent {
    i64 lo;
    i64 hi;
};

pen_extent extent(int width) {
    const i64 w = width < 1 ? 1 : width;
    const i64 lo = -((w - 1) / 2);
    return {lo, lo + w - 1};
}

// Smallest i >= 0 with floor((2 i d + n) / (2 n)) >= k, for d > 0 (ceil((2k - 1) n / (2 d))).
i128 first_step(i128 k, i128 n, i128 d) {
    if (k <= 0) return 0;
    const i128 num = (2 * k - 1) * n;
    const i128 den = 2 * d;
    return (num + den - 1) / den;
}

// The pixels of a line along its major axis a: step i (0 <= i < n) is at a0 + sa i on the
// major axis and b0 + sb floor((2 i d + n) / (2 n)) on the minor one (the midpoint rule of
// Bresenham's algorithm). Only the steps whose pixel lies in [amin, amax] x [bmin, bmax] are
// visited, found by solving for their range, so the cost is bounded by amax - amin + 1.
template <class Plot>
void trace(i64 a0, i64 sa, i64 b0, i64 sb, i64 n, i64 d, i64 amin, i64 amax, i64 bmin, i64 bmax,
           Plot plot) {
    i64 ilo = 0;
    i64 ihi = n - 1;
    if (sa > 0) {
        ilo = std::max(ilo, amin - a0);
        ihi = std::min(ihi, amax - a0);
    } else {
        ilo = std::max(ilo, a0 - amax);
        ihi = std::min(ihi, a0 - amin);
    }
    if (ilo > ihi) return;
    const i64 klo = sb > 0 ? bmin - b0 : b0 - bmax;
    const i64 khi = sb > 0 ? bmax - b0 : b0 - bmin;
    if (khi < 0 || klo > d || klo > khi) return;
    // (A line within the minor range needs no division: its steps' minor offsets lie in
    // [0, d], and at step 0 the offset is 0 with remainder n. Short lines inside the image,
    // the paver's outlines, are most lines.)
    if (d > 0) {
        ilo = static_cast<i64>(std::max<i128>(ilo, first_step(klo, n, d)));
        if (khi < d)
            ihi = static_cast<i64>(std::min<i128>(ihi, first_step(i128(khi) + 1, n, d) - 1));
        if (ilo > ihi) return;
    }
    // Minor offset and remainder at step ilo, then Bresenham's increments.
    i64 off = 0;
    i64 rem = n;
    if (ilo != 0) {
        const i128 num = 2 * i128(ilo) * d + n;
        off = static_cast<i64>(num / (2 * i128(n)));
        rem = static_cast<i64>(num % (2 * i128(n)));
    }
    const i64 two_n = 2 * n;
    const i64 two_d = 2 * d;
    i64 a = a0 + sa * ilo;
    for (i64 i = ilo; i <= ihi; ++i) {
        plot(a, b0 + sb * off);
        a += sa;
        rem += two_d;
        if (rem >= two_n) {
            rem -= two_n;
            ++off;
        }
    }
}

// Minor coordinate of step i of a line traced as above.
i64 minor_at(i64 b0, i64 sb, i64 n, i64 d, i64 i) {
    return b0 + sb * static_cast<i64>((2 * i128(i) * d + n) / (2 * i128(n)));
}

void segment(TImage& image, i64 x0, i64 y0, i64 x1, i64 y1, const TPen& pen) {
    const i64 dx = x1 > x0 ? x1 - x0 : x0 - x1;
    const i64 dy = y1 > y0 ? y1 - y0 : y0 - y1;
    if (dx == 0 && dy == 0) return;
    const i64 sx = x1 >= x0 ? 1 : -1;
    const i64 sy = y1 >= y0 ? 1 : -1;
    const i64 w = image.ClientWidth();
    const i64 h = image.ClientHeight();
    if (w == 0 || h == 0) return;
    const TColor c = pen.Color;
    const bool x_major = dx >= dy;
    if (pen.Width <= 1) {
        TColor* px = image.raster().data();
        if (x_major) {
            trace(x0, sx, y0, sy, dx, dy, 0, w - 1, 0, h - 1,
                  [&](i64 a, i64 b) { px[b * w + a] = c; });
        } else {
            trace(y0, sy, x0, sx, dy, dx, 0, h - 1, 0, w - 1,
                  [&](i64 a, i64 b) { px[a * w + b] = c; });
        }
        return;
    }
    // Wide pen: a band across the major axis at every step, and a square at both ends.
    const pen_extent e = extent(pen.Width);
    if (x_major) {
        trace(x0, sx, y0, sy, dx, dy, 0, w - 1, -e.hi, h - 1 - e.lo,
              [&](i64 a, i64 b) { fill(image, a, b + e.lo, a, b + e.hi, c); });
        const i64 yl = minor_at(y0, sy, dx, dy, dx - 1);
        const i64 xl = x0 + sx * (dx - 1);
        fill(image, x0 + e.lo, y0 + e.lo, x0 + e.hi, y0 + e.hi, c);
        fill(image, xl + e.lo, yl + e.lo, xl + e.hi, yl + e.hi, c);
    } else {
        trace(y0, sy, x0, sx, dy, dx, 0, h - 1, -e.hi, w - 1 - e.lo,
              [&](i64 a, i64 b) { fill(image, b + e.lo, a, b + e.hi, a, c); });
        const i64 xl = minor_at(x0, sx, dy, dx, dy - 1);
        const i64 yl = y0 + sy * (dy - 1);
        fill(image, x0 + e.lo, y0 + e.lo, x0 + e.hi, y0 + e.hi, c);
        fill(image, xl + e.lo, yl + e.lo, xl + e.hi, yl + e.hi, c);
    }
}

}  // namespace

void TCanvas::notify(CanvasCall::Kind kind, int x1, int y1, int x2, int y2) {
    CanvasCall call;
    call.kind = kind;
    call.x1 = x1;
    call.y1 = y1;
    call.x2 = x2;
    call.y2 = y2;
    call.pen = Pen;
    call.brush = Brush;
    observer(call);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (observer) notify(CanvasCall::rectangle, x1, y1, x2, y2);
    // Pixels [l, r] x [t, b], inclusive: the right column and bottom row are left out.
    const i64 l = std::min(x1, x2);
    const i64 r = i64(std::max(x1, x2)) - 1;
    const i64 t = std::min(y1, y2);
    const i64 b = i64(std::max(y1, y2)) - 1;
    if (r < l || b < t) return;
    const bool filled = Brush.Style != bsClear;
    if (Pen.Style == psClear) {
        if (filled) fill(image_, l, t, r, b, Brush.Color);
        return;
    }
    const TColor c = Pen.Color;
    if (Pen.Width <= 1 && filled && Brush.Color == c) {  // outline and inside alike: one fill
        fill(image_, l, t, r, b, c);
        return;
    }
    if (filled) fill(image_, l + 1, t + 1, r - 1, b - 1, Brush.Color);
    const pen_extent e = extent(Pen.Width);
    fill(image_, l + e.lo, t + e.lo, r + e.hi, t + e.hi, c);  // top
    fill(image_, l + e.lo, b + e.lo, r + e.hi, b + e.hi, c);  // bottom
    fill(image_, l + e.lo, t + e.lo, l + e.hi, b + e.hi, c);  // left
    fill(image_, r + e.lo, t + e.lo, r + e.hi, b + e.hi, c);  // right
}

void TCanvas::MoveTo(int x, int y) {
    if (observer) notify(CanvasCall::move_to, pen_x_, pen_y_, x, y);
    pen_x_ = x;
    pen_y_ = y;
}

void TCanvas::LineTo(int x, int y) {
    if (observer) notify(CanvasCall::line_to, pen_x_, pen_y_, x, y);
    if (Pen.Style != psClear) segment(image_, pen_x_, pen_y_, x, y, Pen);
    pen_x_ = x;
    pen_y_ = y;
}

TImage::TImage(int width, int height) {
    resize(width, height);
}

void TImage::resize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    Width = width_;
    Height = height_;
    raster_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), clWhite);
}

}  // namespace platform
