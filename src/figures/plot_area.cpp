/*
 * Lays out a plot, draws everything around its data and saves the finished figure. A plot_area
 * turns data values into page points, with y growing downwards, and the drawing functions share it
 * with the caller. clip_to leaves a cairo save open that the caller must restore before draw_axes,
 * whose labels lie outside the clip. Labels go through page::text, so that they remain text in an
 * SVG. save_figure writes to disk only after the drawing has fully succeeded.
 */
#include "figures/plot_area.h"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <stdexcept>

#include "platform/file_error.h"
#include "platform/replace_file.h"
#include "results/ticks.h"

namespace figures::detail {

plot_area column_plot(const figures::view& v) {
    plot_area a;
    a.left = 38;
    a.top = 24;
    // The plot is 252 - 38 - 8 = 206 pt wide and 187.2 - 24 - 25 = 138.2 pt high; the left and
    // bottom margins hold the tick labels and axis names, the top one the title and legend.
    a.width = column_width - a.left - 8;
    a.height = column_height - a.top - 25;
    a.v = v;
    return a;
}

void draw_title(page& p, const results::settings& s) {
    const double width = p.width() - 8;
    results::settings shown = s;
    if (!s.data.empty() && s.data != "generated")
        shown.data = std::filesystem::path(s.data).filename().string();
    // The model's text first, then the data's name, down to a few characters each.
    for (std::string results::settings::*part :
         {&results::settings::model, &results::settings::data}) {
        // Each cut is made afresh from the whole text; cutting an earlier cut could put a second
        // "..." into it.
        const std::string whole = shown.*part;
        while (p.text_width(title_line(shown), title_size) > width && (shown.*part).size() > 8) {
            // Asks for a width one title_size, 7.5 pt, below the present one, so the part shrinks
            // in small steps until the line fits.
            const std::string cut =
                p.fit(whole, title_size, p.text_width(shown.*part, title_size) - title_size);
            // Ends the loop when a cut brings no progress or leaves nothing of the name.
            if (cut == shown.*part || cut == "...") break;
            shown.*part = cut;
        }
    }
    // Shortens the line as a whole if both parts together did not save enough.
    p.text(p.width() / 2, 9, p.fit(title_line(shown), title_size, width), title_size, 0.5);
}

void check_view(const figures::view& v) {
    // The negated comparisons refuse NaN as well. Testing the difference also catches finite
    // bounds whose distance overflows, such as -1.7e308 and 1.7e308.
    if (!(v.x_lo < v.x_hi) || !(v.y_lo < v.y_hi) || !std::isfinite(v.x_hi - v.x_lo) ||
        !std::isfinite(v.y_hi - v.y_lo)) {
        throw std::invalid_argument("figure ranges must be finite and not empty");
    }
}

void clip_to(page& p, const plot_area& a) {
    cairo_t* cr = p.cr();
    cairo().save(cr);
    cairo().rectangle(cr, a.left, a.top, a.width, a.height);
    cairo().clip(cr);
}

void draw_axes(page& p, const plot_area& a, const std::string& x_name, const std::string& y_name,
               int max_x, int max_y) {
    cairo_t* cr = p.cr();
    cairo().save(cr);
    cairo().set_source_rgb(cr, 0, 0, 0);
    cairo().set_line_width(cr, line_width);
    cairo().rectangle(cr, a.left, a.top, a.width, a.height);
    cairo().stroke(cr);
    const results::axis_ticks xt = results::nice_ticks(a.v.x_lo, a.v.x_hi, max_x);
    const results::axis_ticks yt = results::nice_ticks(a.v.y_lo, a.v.y_hi, max_y);
    constexpr double tick = 2.5;
    cairo().set_line_width(cr, 0.4);
    for (const double t : xt.values) {
        cairo().move_to(cr, a.x(t), a.bottom());
        cairo().line_to(cr, a.x(t), a.bottom() + tick);
    }
    for (const double t : yt.values) {
        cairo().move_to(cr, a.left - tick, a.y(t));
        cairo().line_to(cr, a.left, a.y(t));
    }
    cairo().stroke(cr);
    cairo().restore(cr);
    // The widest y label decides how far left the y name must stand.
    double widest = 0;
    for (const double t : xt.values)
        p.text(a.x(t), a.bottom() + tick + 6.8, results::tick_label(t, xt.decimals), tick_size,
               0.5);
    for (const double t : yt.values) {
        const std::string label = results::tick_label(t, yt.decimals);
        widest = std::max(widest, p.text_width(label, tick_size));
        // Lowers the baseline by about a third of the size, so that the digits are centred on the
        // tick rather than standing on it.
        p.text(a.left - tick - 1.5, a.y(t) + tick_size * 0.35, label, tick_size, 1);
    }
    if (!x_name.empty())
        p.text(a.left + a.width / 2, a.bottom() + tick + 15.5, x_name, label_size, 0.5);
    // With labels up to 16 pt wide the name's baseline is at 38 - 2.5 - 3.5 - 16 = 16 pt.
    if (!y_name.empty())
        p.text(a.left - tick - 3.5 - widest, a.top + a.height / 2, y_name, label_size, 0.5, true);
}

void draw_legend(page& p, double x, double y, const std::vector<legend_entry>& entries) {
    cairo_t* cr = p.cr();
    constexpr double box = 5.5, gap = 2.5, spacing = 8;
    for (const legend_entry& e : entries) {
        cairo().save(cr);
        cairo().set_line_width(cr, line_width);
        switch (e.kind) {
            case swatch::filled:
                cairo().set_source_rgb(cr, e.c.r, e.c.g, e.c.b);
                cairo().rectangle(cr, x, y - box / 2, box, box);
                cairo().fill(cr);
                break;
            case swatch::outlined:
                cairo().rectangle(cr, x, y - box / 2, box, box);
                cairo().set_source_rgb(cr, e.fill.r, e.fill.g, e.fill.b);
                // Keeps the path for the outline, which is stroked after the fill so that it is
                // not half covered.
                cairo().fill_preserve(cr);
                cairo().set_source_rgb(cr, e.c.r, e.c.g, e.c.b);
                cairo().stroke(cr);
                break;
            case swatch::dot:
                cairo().set_source_rgb(cr, e.c.r, e.c.g, e.c.b);
                cairo().arc(cr, x + box / 2, y, 1.2, 0, 2 * std::numbers::pi);
                cairo().fill(cr);
                break;
        }
        cairo().restore(cr);
        p.text(x + box + gap, y + label_size * 0.35, e.label, label_size);
        // A label 50 pt wide moves the next entry by 5.5 + 2.5 + 50 + 8 = 66 pt. The row does not
        // wrap.
        x += box + gap + p.text_width(e.label, label_size) + spacing;
    }
}

void draw_notice(page& p, const plot_area& a, const std::string& text) {
    // In a plot 206 pt wide the text gets at most 196 pt and its box 202 pt, so the box stays
    // within the frame.
    const std::string shown = p.fit(text, label_size, a.width - 10);
    const double w = p.text_width(shown, label_size) + 6, h = label_size + 4;
    const double x = a.left + a.width / 2, y = a.top + a.height / 2;
    cairo_t* cr = p.cr();
    cairo().save(cr);
    cairo().rectangle(cr, x - w / 2, y - h / 2, w, h);
    cairo().set_source_rgb(cr, 1, 1, 1);
    cairo().fill_preserve(cr);
    cairo().set_source_rgb(cr, 0, 0, 0);
    cairo().set_line_width(cr, 0.4);
    cairo().stroke(cr);
    cairo().restore(cr);
    p.text(x, y + label_size * 0.35, shown, label_size, 0.5);
}

void save_figure(const std::filesystem::path& file,
                 const std::function<std::string(format)>& draw) {
    // Stands outside the try block, so that the exception for an unknown extension reaches the
    // caller unwrapped.
    const format f = figure_format(file);
    std::string bytes;
    try {
        bytes = draw(f);
    } catch (const platform::file_error&) {
        // Passed on as it is; handlers are tried in order, so this one precedes the general ones.
        throw;
    } catch (const std::runtime_error& e) {
        throw platform::file_error(file.string(), e.what());
    } catch (const std::logic_error& e) {
        // Covers the std::invalid_argument of check_view. Exceptions of other kinds, such as
        // std::bad_alloc, pass through unchanged.
        throw platform::file_error(file.string(), e.what());
    }
    // Reached only with the complete bytes, so a failed drawing leaves an existing file as it was.
    platform::replace_file(file, bytes);
}

}  // namespace figures::detail
