// An image control with a 32-bit raster, its canvas (pen, brush, Rectangle, MoveTo, LineTo with
// the end-point rules of Windows GDI) and the saving of its picture as a Windows bitmap.
// Every primitive clips to the raster first, so its cost is bounded by the image's size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/control.h"

namespace platform {

using TColor = std::uint32_t;  // 0x00BBGGRR
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSilver = 0xC0C0C0;

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TBrushStyle { bsSolid, bsClear };

struct TPen {
    TColor Color = clBlack;
    TPenStyle Style = psSolid;
    int Width = 1;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

class TImage;

class TCanvas {
public:
    explicit TCanvas(TImage& image) : image_(image) {}
    TPen Pen;
    TBrush Brush;

    // Outlines with the pen and fills with the brush; corners in either order; the rightmost
    // column and the bottom row are not painted.
    void Rectangle(int x1, int y1, int x2, int y2);
    void MoveTo(int x, int y);
    // Draws from the pen position to (x, y), end point excluded; (x, y) becomes the position.
    void LineTo(int x, int y);
    int PenPosX() const { return pen_x_; }
    int PenPosY() const { return pen_y_; }

private:
    TImage& image_;
    int pen_x_ = 0;
    int pen_y_ = 0;
};

class TImage : public TControl {
public:
    // A white raster of width x height pixels.
    TImage(int width = 0, int height = 0);
    TImage(const TImage&) = delete;
    TImage& operator=(const TImage&) = delete;

    int ClientWidth() const { return Width; }
    int ClientHeight() const { return Height; }
    TCanvas* Canvas() { return &canvas_; }

    // Pixel (x, y) as 0x00BBGGRR; no bounds check.
    TColor pixel(int x, int y) const { return raster_[static_cast<std::size_t>(y) * Width + x]; }
    void set_pixel(int x, int y, TColor c) { raster_[static_cast<std::size_t>(y) * Width + x] = c; }
    const std::vector<TColor>& raster() const { return raster_; }
    std::vector<TColor>& raster() { return raster_; }
    // Gives the raster a new size, all white.
    void resize(int width, int height);

    // Repaints the control on screen at once through the window's hook; nothing without one.
    void Refresh() { if (on_refresh) on_refresh(); }
    std::function<void()> on_refresh;

    // Writes the picture as a 24-bit Windows bitmap, replacing the file whole.
    // Throws file_error naming the file and the system's reason when it cannot be written.
    void SaveToFile(const std::string& path) const;

private:
    std::vector<TColor> raster_;
    TCanvas canvas_{*this};
};

}  // namespace platform
