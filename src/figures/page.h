// One page of a figure on a cairo surface: PDF and SVG in points, PNG at 300 dpi or more and
// at least 1200 pixels wide, with the text of the figure in a sans font.
//
// The SVG keeps its text as <text> elements, so that it stays searchable and editable: cairo's
// SVG surface would turn every glyph into an outline, so the page records the text instead and
// writes it into the document after cairo is done, at the places cairo measured.
#pragma once

#include <string>
#include <vector>

#include "figures/cairo_functions.h"
#include "figures/format.h"

namespace figures::detail {

struct colour {
    double r = 0, g = 0, b = 0;
};

inline constexpr colour black{0, 0, 0};

// The PNG's scale in pixels per point for a page width_pt wide.
double png_scale(double width_pt);

// s as valid UTF-8 without control characters: other bytes become '?'.
std::string clean_text(const std::string& s);

class page {
  public:
    page(format f, double width_pt, double height_pt, const std::string& title);
    ~page();
    page(const page&) = delete;
    page& operator=(const page&) = delete;

    cairo_t* cr() const { return cr_; }
    format kind() const { return format_; }
    double width() const { return width_; }
    double height() const { return height_; }

    // The advance width of s at size points.
    double text_width(const std::string& s, double size) const;
    // s with its baseline at y; anchor 0 puts its start at x, 0.5 its middle, 1 its end.
    // vertical: turned a quarter anticlockwise, reading upwards, x then along the baseline.
    void text(double x, double y, const std::string& s, double size, double anchor = 0,
              bool vertical = false, colour c = black);
    // s shortened with "..." in its middle until it is at most max_width wide.
    std::string fit(const std::string& s, double size, double max_width) const;

    // The file's bytes; the page is finished and takes no more drawing.
    std::string finish();

  private:
    struct text_item {
        double x, y, size, anchor;
        bool vertical;
        colour c;
        std::string s;
    };
    format format_;
    double width_, height_;
    std::string title_;
    std::string bytes_;
    std::vector<text_item> texts_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

}  // namespace figures::detail
