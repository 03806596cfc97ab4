// An image control with a 32-bit raster, its canvas (pen, brush, Rectangle, MoveTo, LineTo with
// the end-point rules of Windows GDI) and the saving of its picture as a Windows bitmap.
// Every primitive clips to the raster first, so its cost is bounded by the image's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/control.h"

namespace platform {

using TColor = std::uint32_t;  // 0x00BBGGRR
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSilver = 0xC0C0C0;

// Every style other than psClear draws as a solid line; psClear draws no outline.
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
// bsClear leaves the inside of a rectangle untouched.
enum TBrushStyle { bsSolid, bsClear };

struct TPen {
    TColor Color = clBlack;
    TPenStyle Style = psSolid;
    int Width = 1;  // pixels; 0 or less draws as 1
    bool operator==(const TPen&) const = default;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
    bool operator==(const TBrush&) const = default;
};

// One canvas operation as the canvas received it, with the pen and brush then in force.
// Rectangle: the two corners as passed. MoveTo: the target in (x2, y2), the previous position in
// (x1, y1). LineTo: from the pen position (x1, y1) to (x2, y2).
struct CanvasCall {
    enum Kind { rectangle, move_to, line_to };
    Kind kind = rectangle;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    TPen pen;
    TBrush brush;
    bool operator==(const CanvasCall&) const = default;
};

class TImage;

class TCanvas {
  public:
    explicit TCanvas(TImage& image) : image_(image) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;

    // Outlines with the pen and fills with the brush; corners in either order; the rightmost
    // column and the bottom row are not painted. A pen wider than 1 is centred on the outline.
    void Rectangle(int x1, int y1, int x2, int y2);
    void MoveTo(int x, int y);
    // Draws from the pen position to (x, y), end point excluded; (x, y) becomes the position.
    // A pen of width w paints a w-pixel wide band centred on the line, with square ends.
    void LineTo(int x, int y);
    int PenPosX() const { return pen_x_; }
    int PenPosY() const { return pen_y_; }

    // Called with every Rectangle, MoveTo and LineTo before it draws (tests watch the pixel
    // coordinates that reach the canvas); none by default.
    std::function<void(const CanvasCall&)> observer;

  private:
    void notify(CanvasCall::Kind kind, int x1, int y1, int x2, int y2);

    TImage& image_;
    int pen_x_ = 0;
    int pen_y_ = 0;
};

class TImage : public TControl {
  public:
    // A white raster of width x height pixels (negative sizes count as 0); Width and Height of
    // the control are set to the same size.
    explicit TImage(int width = 0, int height = 0);
    TImage(const TImage&) = delete;
    TImage& operator=(const TImage&) = delete;

    // The size of the raster, which is what the canvas draws on.
    int ClientWidth() const { return width_; }
    int ClientHeight() const { return height_; }
    TCanvas* Canvas() { return &canvas_; }

    // Pixel (x, y) as 0x00BBGGRR; no bounds check.
    TColor pixel(int x, int y) const { return raster_[index(x, y)]; }
    void set_pixel(int x, int y, TColor c) { raster_[index(x, y)] = c; }
    // Row-major, top row first, ClientWidth() pixels a row.
    const std::vector<TColor>& raster() const { return raster_; }
    std::vector<TColor>& raster() { return raster_; }
    // Gives the raster (and Width, Height) a new size, all white.
    void resize(int width, int height);
    // Position and size; the raster follows the size (all white when it changes).
    void SetBounds(int left, int top, int width, int height) {
        Left = left;
        Top = top;
        if (width != width_ || height != height_) resize(width, height);
    }

    // Repaints the control on screen at once through the window's hook; nothing without one.
    void Refresh() {
        if (on_refresh) on_refresh();
    }
    std::function<void()> on_refresh;
    // The user dragged a rectangle over the image with the mouse: its corners in pixels, in the
    // order pressed and released (clamped to the image). None: the image takes no drags.
    std::function<void(int x1, int y1, int x2, int y2)> OnSelectRect;
    // The mouse moved over the image (pixel under it) and left it again. None: not followed.
    std::function<void(int x, int y)> OnMouseMove;
    std::function<void()> OnMouseLeave;

    // Writes the picture as a 24-bit Windows bitmap, replacing the file whole (replace_file).
    // Throws file_error naming the file (as given) and the system's reason when it cannot be
    // written; the previous file, if any, is then left as it was.
    void SaveToFile(const std::filesystem::path& path) const;

  private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<TColor> raster_;
    TCanvas canvas_{*this};
};

// The picture as the bytes of a Windows bitmap file: 14-byte file header, 40-byte info header,
// 24 bits per pixel (blue, green, red), bottom-up rows padded to 4 bytes, little-endian.
std::vector<std::uint8_t> encode_bitmap(const TImage& image);
// The same for a picture of width x height pixels, row by row from the top (as raster()).
std::vector<std::uint8_t> encode_bitmap(const TColor* raster, int width, int height);

}  // namespace platform
