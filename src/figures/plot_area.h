// The frame of one plot on a page: the rectangle in points, the ranges it shows, the axes with
// ticks, tick labels and names, and the legend row.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "figures/figures.h"
#include "figures/page.h"

namespace figures::detail {

inline constexpr double title_size = 7.5, label_size = 7, tick_size = 6.5;
inline constexpr double line_width = 0.5;

inline constexpr colour boundary_colour{0, 0, 0};
inline constexpr colour inside_colour{0, 100 / 255.0, 0};  // dark green
inline constexpr colour outlier_colour{214 / 255.0, 39 / 255.0, 40 / 255.0};

struct plot_area {
    double left = 0, top = 0, width = 0, height = 0;
    figures::view v;
    double x(double u) const { return left + (u - v.x_lo) / (v.x_hi - v.x_lo) * width; }
    double y(double u) const { return top + (v.y_hi - u) / (v.y_hi - v.y_lo) * height; }
    double bottom() const { return top + height; }
    double right() const { return left + width; }
};

// The page of a single-panel figure, 3.5 x 2.6 in: a title line, a legend row, the plot.
inline constexpr double column_width = 252, column_height = 187.2;
inline constexpr double legend_row = 17.5;  // the middle of the legend's row
plot_area column_plot(const figures::view& v);
// The title line of s (title_line), its model and then the whole line shortened until it is at
// most width wide; centred at the top of the page.
void draw_title(page& p, const results::settings& s);

// Throws std::invalid_argument unless both ranges are finite and not empty.
void check_view(const figures::view& v);

// Restricts drawing to the plot's rectangle (cairo_save; undone by cairo_restore).
void clip_to(page& p, const plot_area& a);

// The frame, ticks outward with their labels (at most max_x and max_y ticks), and the axis
// names: x centred below, y turned along the left side.
void draw_axes(page& p, const plot_area& a, const std::string& x_name, const std::string& y_name,
               int max_x = 6, int max_y = 6);

// A legend entry's swatch, drawn in a box of size points whose left end is x and whose
// vertical middle is y.
enum class swatch { filled, outlined, dot };
struct legend_entry {
    swatch kind = swatch::filled;
    colour c = black;
    colour fill = black;  // the inside of an outlined swatch
    std::string label;
};

// The entries in one row, starting at x with their middles at y.
void draw_legend(page& p, double x, double y, const std::vector<legend_entry>& entries);

// A message in the middle of the plot ("empty set: ...").
void draw_notice(page& p, const plot_area& a, const std::string& text);

// The figure that draw(format) gives, written whole to file in the format of its extension.
// An unknown extension is std::invalid_argument, raised before drawing; a figure that cannot be
// drawn (ranges that are not finite, a cairo failure) is a platform::file_error naming the
// file, as one that cannot be written.
void save_figure(const std::filesystem::path& file, const std::function<std::string(format)>& draw);

}  // namespace figures::detail
