/*
 * Draws two parameters of an estimation result, as dots for Monte-Carlo samples or as filled boxes
 * for a SIVIA paving. Both public functions lead through on_axes, which projects the result unless
 * it already has just the two default axes, and then to draw, which builds the page and returns
 * its bytes. The data are drawn inside a clip that must be undone before the axes, title and
 * legend, which lie outside the plot. Saving passes the same drawing to save_figure, which
 * supplies the format.
 */
#include <cmath>
#include <numbers>

#include "figures/figures.h"
#include "figures/plot_area.h"
#include "results/svg.h"

namespace figures {

std::string title_line(const results::settings& s) {
    std::string text = "model " + s.model + ", " +
                       (s.method == results::method::sivia ? "SIVIA" : "Monte-Carlo") +
                       ", m = " + std::to_string(s.m) + ", q = " + std::to_string(s.q) + ", ";
    // An empty name counts as generated data. For a file only the last path component is shown:
    // "runs/a.csv" gives "data a.csv".
    if (s.data.empty() || s.data == "generated") return text + "generated data";
    return text + "data " + std::filesystem::path(s.data).filename().string();
}

namespace {

using namespace detail;

// Only adds the rectangle to the current path; the caller sets the colour and fills many at once.
void fill_rect(cairo_t* cr, const plot_area& a, double x0, double x1, double y0, double y1) {
    // Clamped to a little beyond the plot, so that huge boxes stay within cairo's coordinates.
    const auto cx = [&](double u) { return std::clamp(a.x(u), a.left - 10, a.right() + 10); };
    const auto cy = [&](double u) { return std::clamp(a.y(u), a.top - 10, a.bottom() + 10); };
    // Page y grows downwards, so the upper value y1 gives the top edge.
    const double l = cx(x0), r = cx(x1), t = cy(y1), b = cy(y0);
    // A box smaller than 0.6 pt is drawn 0.6 pt wide or high around its middle, so that a small
    // set still shows.
    constexpr double least = 0.6;
    // For l = 100 and r = 100.2 the width becomes 0.6 and the left edge 99.8. A box wholly outside
    // the view collapses 10 pt beyond the frame, where even this minimum stays outside the clip.
    const double w = std::max(r - l, least), h = std::max(b - t, least);
    cairo().rectangle(cr, (l + r - w) / 2, (t + b - h) / 2, w, h);
}

std::string draw(format f, const results::estimation_result& projected, const figures::view& v,
                 results::parameter_axes axes) {
    // Comes first because plot_area divides by both ranges.
    check_view(v);
    const results::estimation_result& r = projected;
    page p(f, column_width, column_height, title_line(r.settings));
    const plot_area a = column_plot(v);
    cairo_t* cr = p.cr();
    const bool mc = r.settings.method == results::method::monte_carlo;
    const bool empty = mc ? r.samples.empty() : r.boxes.empty();
    bool any_inside = false;
    clip_to(p, a);
    if (mc) {
        cairo().set_source_rgb(cr, 0, 0, 0);
        for (std::size_t i = 0; i < r.samples.size(); ++i) {
            const double x = a.x(r.samples.p1[i]), y = a.y(r.samples.p2[i]);
            // Written as a negation so that NaN coordinates are skipped too. The 2 pt margin keeps
            // dots centred just outside, whose 0.6 pt radius may reach into the plot.
            if (!(x > a.left - 2 && x < a.right() + 2 && y > a.top - 2 && y < a.bottom() + 2))
                continue;
            // Without a new subpath, arc would draw a line from the previous dot.
            cairo().new_sub_path(cr);
            cairo().arc(cr, x, y, 0.6, 0, 2 * std::numbers::pi);
        }
        cairo().fill(cr);
    } else {
        const results::paving rows = results::merge_rows(r.boxes);
        // Inside boxes are painted last, so they stay visible where a boundary box widened to the
        // minimum size overlaps them.
        for (const results::box_status st :
             {results::box_status::boundary, results::box_status::inside}) {
            const colour c = st == results::box_status::inside ? inside_colour : boundary_colour;
            cairo().set_source_rgb(cr, c.r, c.g, c.b);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows.status[i] != st) continue;
                if (st == results::box_status::inside) any_inside = true;
                fill_rect(cr, a, rows.p1_lo[i], rows.p1_hi[i], rows.p2_lo[i], rows.p2_hi[i]);
            }
            cairo().fill(cr);
        }
    }
    // Ends the save made by clip_to; tick labels and names would otherwise be cut away. The frame
    // then goes over the edges of the data.
    cairo().restore(cr);
    draw_axes(p, a, parameter_name(axes.across), parameter_name(axes.up));
    draw_title(p, r.settings);
    std::vector<legend_entry> legend;
    if (empty) {
        draw_notice(p, a, mc ? "empty set: no sample accepted" : "empty set: no box retained");
        legend.push_back({swatch::outlined, black, {1, 1, 1}, "empty set"});
    } else if (mc) {
        legend.push_back({swatch::dot, black, black, "accepted samples"});
    } else {
        legend.push_back({swatch::filled, boundary_colour, boundary_colour, "boundary boxes"});
        if (any_inside)
            legend.push_back({swatch::filled, inside_colour, inside_colour, "proven inside"});
    }
    draw_legend(p, a.left, legend_row, legend);
    return p.finish();
}

// The figure of r on the axes: r itself on p1 and p2, its projection otherwise.
template <class Draw>
auto on_axes(const results::estimation_result& r, results::parameter_axes axes, Draw&& draw) {
    if (axes == results::parameter_axes{} && results::parameter_count(r) == 2) return draw(r);
    // The projection is a temporary that lives until draw returns, so draw must not keep a
    // reference to it.
    return draw(results::project(r, axes));
}

}  // namespace

std::string parameter_figure(format f, const results::estimation_result& r, const view& v,
                             results::parameter_axes axes) {
    return on_axes(
        r, axes, [&](const results::estimation_result& shown) { return draw(f, shown, v, axes); });
}

void save_parameter_figure(const std::filesystem::path& file, const results::estimation_result& r,
                           const view& v, results::parameter_axes axes) {
    detail::save_figure(file, [&](format f) { return parameter_figure(f, r, v, axes); });
}

}  // namespace figures
