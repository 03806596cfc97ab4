/*
 * Draws a study's series as two stacked panels over a shared q axis, with a legend underneath, and
 * returns the finished figure or saves it to a file. Both public entry points go through draw,
 * which settles the legend's columns and the extent of the points first, because the page needs
 * its height and title when it is created. Grid, series, axes and legend are then painted in that
 * order, later parts over earlier ones. A series' index ties everything together: it picks the
 * look, the sideways shift and the legend cell.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "figures/figures.h"
#include "figures/plot_area.h"
#include "results/ticks.h"

namespace figures {

// The Wilson score interval of the fraction k / n, at 95 %. Unlike a symmetric bar it keeps a
// width at the extremes: k = 0, n = 10 gives centre and half both about 0.139, so the bar runs
// from 0 to about 0.277. With no data sets nothing is known and the result is all of [0, 1].
interval wilson_interval(std::uint64_t k, std::uint64_t n) {
    if (n == 0) return interval(0, 1);
    constexpr double z = 1.959963984540054;  // the normal quantile of 0.975
    const double nn = static_cast<double>(n);
    // Capping k at n keeps p at most 1, so p * (1 - p) and the square root's argument cannot go
    // negative.
    const double p = static_cast<double>(std::min(k, n)) / nn;
    const double d = 1 + z * z / nn;
    const double centre = (p + z * z / (2 * nn)) / d;
    const double half = z / d * std::sqrt(p * (1 - p) / nn + z * z / (4 * nn * nn));
    // At k = 0 or k = n an end falls exactly on 0 or 1, and rounding could push it slightly past;
    // the clamps hold it inside the panel's range.
    return interval(std::max(0.0, centre - half), std::min(1.0, centre + half));
}

namespace {

using namespace detail;

constexpr colour palette[] = {
    {31 / 255.0, 119 / 255.0, 180 / 255.0},  {214 / 255.0, 39 / 255.0, 40 / 255.0},
    {44 / 255.0, 160 / 255.0, 44 / 255.0},   {255 / 255.0, 127 / 255.0, 14 / 255.0},
    {148 / 255.0, 103 / 255.0, 189 / 255.0}, {140 / 255.0, 86 / 255.0, 75 / 255.0},
    {227 / 255.0, 119 / 255.0, 194 / 255.0}, {90 / 255.0, 90 / 255.0, 90 / 255.0}};
// Must agree with the cases of the switch in marker, where 5, 6 and 7 share the default branch.
constexpr int marker_kinds = 8;

// Series i's look: its colour, marker and dash pattern differ from its neighbours'.
struct style {
    colour c;
    int marker;
    // On and off lengths in turn; an empty vector means a solid line.
    std::vector<double> dash;
};

// Colours and markers repeat after 8 series and dashes after 4, so series 4 shares only its dash
// pattern with series 0, while series 8 looks exactly like it.
style style_of(std::size_t i) {
    static const std::vector<double> dashes[] = {{}, {3, 1.5}, {0.8, 1.2}, {4, 1.2, 0.8, 1.2}};
    return {palette[i % std::size(palette)], static_cast<int>(i % marker_kinds), dashes[i % 4]};
}

// An open marker of radius r: circle, square, triangle, diamond, inverted triangle, plus, cross,
// asterisk.
void marker(cairo_t* cr, const style& s, double x, double y) {
    constexpr double r = 1.9;
    cairo().save(cr);
    // The caller may have the series' dash pattern set; the outline of so small a shape has to be
    // solid. The surrounding save and restore give the caller its own settings back.
    cairo().set_dash(cr, nullptr, 0, 0);
    cairo().set_line_width(cr, 0.5);
    // Without this, arc would draw a line from any current point left over to the start of the
    // circle.
    cairo().new_path(cr);
    bool fillable = true;
    switch (s.marker) {
        case 0:
            cairo().arc(cr, x, y, r, 0, 2 * std::numbers::pi);
            break;
        case 1:
            cairo().rectangle(cr, x - r * 0.85, y - r * 0.85, r * 1.7, r * 1.7);
            break;
        case 2:
        case 4: {
            // Cairo's y grows downward, so d = 1 puts the apex above the centre and d = -1 below
            // it.
            const double d = s.marker == 2 ? 1 : -1;
            cairo().move_to(cr, x, y - d * r * 1.15);
            cairo().line_to(cr, x + r, y + d * r * 0.7);
            cairo().line_to(cr, x - r, y + d * r * 0.7);
            cairo().close_path(cr);
            break;
        }
        case 3:
            cairo().move_to(cr, x, y - r * 1.2);
            cairo().line_to(cr, x + r, y);
            cairo().line_to(cr, x, y + r * 1.2);
            cairo().line_to(cr, x - r, y);
            cairo().close_path(cr);
            break;
        default: {
            fillable = false;
            // Kind 5 is two arms at 0 and 90 degrees, kind 6 the same two turned by 45, kind 7
            // three arms 60 degrees apart. Each arm runs through the centre to both sides, so half
            // a turn shared among the arms is enough.
            const int arms = s.marker == 7 ? 3 : 2;
            const double turn = s.marker == 6 ? std::numbers::pi / 4 : 0;
            for (int k = 0; k < arms; ++k) {
                const double angle = turn + k * std::numbers::pi / arms;
                cairo().move_to(cr, x - r * std::cos(angle), y - r * std::sin(angle));
                cairo().line_to(cr, x + r * std::cos(angle), y + r * std::sin(angle));
            }
            break;
        }
    }
    // The white inside hides the line and the error bar beneath the marker. fill_preserve keeps
    // the path for the stroke below; the arm shapes enclose no area and skip this.
    if (fillable) {
        cairo().set_source_rgb(cr, 1, 1, 1);
        cairo().fill_preserve(cr);
    }
    cairo().set_source_rgb(cr, s.c.r, s.c.g, s.c.b);
    cairo().stroke(cr);
    cairo().restore(cr);
}

// The series of one panel: value(point) against q, shifted by shift[i] points so that
// coinciding series stay apart; with the Wilson interval of the fraction when bars is set.
template <class Value>
void draw_series(cairo_t* cr, const plot_area& a, const std::vector<study_series>& series,
                 const std::vector<double>& shift, bool bars, Value value) {
    for (std::size_t i = 0; i < series.size(); ++i) {
        const style s = style_of(i);
        const auto px = [&](const study_point& pt) { return a.x(pt.q) + shift[i]; };
        cairo().set_source_rgb(cr, s.c.r, s.c.g, s.c.b);
        // Bars come first so that the line and the markers are painted over them. Their height
        // depends on the point's counts and not on value, so they suit only the panel that shows
        // the fraction.
        if (bars) {
            cairo().set_line_width(cr, 0.4);
            cairo().set_dash(cr, nullptr, 0, 0);
            for (const study_point& pt : series[i].points) {
                const interval w = wilson_interval(pt.not_empty, pt.data_sets);
                const double x = px(pt);
                cairo().move_to(cr, x, a.y(w.inf));
                cairo().line_to(cr, x, a.y(w.sup));
                for (const double end : {w.inf, w.sup}) {
                    cairo().move_to(cr, x - 1.1, a.y(end));
                    cairo().line_to(cr, x + 1.1, a.y(end));
                }
            }
            cairo().stroke(cr);
        }
        cairo().set_line_width(cr, 0.7);
        cairo().set_dash(cr, s.dash.data(), static_cast<int>(s.dash.size()), 0);
        // line_to with no current point acts as move_to, so starting from an empty path lets the
        // loop below treat the first point like the others.
        cairo().new_path(cr);
        for (const study_point& pt : series[i].points) cairo().line_to(cr, px(pt), a.y(value(pt)));
        cairo().stroke(cr);
        cairo().set_dash(cr, nullptr, 0, 0);
        // Drawn after the line is stroked, otherwise the line would run across the white insides.
        for (const study_point& pt : series[i].points) marker(cr, s, px(pt), a.y(value(pt)));
    }
}

// A point without data sets is plotted at 0, while its bar spans the whole range from 0 to 1.
double fraction(const study_point& pt) {
    return pt.data_sets == 0
               ? 0.0
               : static_cast<double>(pt.not_empty) / static_cast<double>(pt.data_sets);
}

// Legend layout in page units. The first row starts at 236, below the bottom panel, which ends at
// 206; the rest of that gap holds its tick labels and axis name.
constexpr double legend_top = 236, legend_step = 9;
constexpr double legend_left = 38, legend_width = column_width - legend_left - 8;

// The legend in two columns when every name fits in half the width.
std::size_t legend_columns(const std::vector<study_series>& series) {
    std::size_t columns = series.size() > 1 ? 2 : 1;
    // A throwaway page used only to measure text: the real one cannot exist yet, since its height
    // depends on the number of columns found here.
    const page measure(format::svg, column_width, 100, "");
    // One name that is too wide puts the whole legend in a single column. The 24 is the room taken
    // by the line sample and gaps, and must match the 24 in draw_legend.
    for (const study_series& s : series)
        if (measure.text_width(s.name, label_size) > legend_width / 2 - 24) columns = 1;
    return columns;
}

// What the points of every series span: the data sets per point, q, the largest median area.
struct study_extent {
    std::uint64_t fewest = 0, most = 0;
    // False until a point is seen; the other fields then still hold their defaults, which give an
    // empty figure a q axis around 0 to 100.
    bool any = false;
    int q_lo = 0, q_hi = 100;
    double largest_area = 0;
};

study_extent extent_of(const std::vector<study_series>& series) {
    study_extent e;
    for (const study_series& s : series) {
        for (const study_point& pt : s.points) {
            // The first point replaces the defaults instead of being compared with them, otherwise
            // fewest would stay 0. For this, any may be set only at the end of the loop body.
            e.fewest = e.any ? std::min(e.fewest, pt.data_sets) : pt.data_sets;
            e.most = e.any ? std::max(e.most, pt.data_sets) : pt.data_sets;
            e.q_lo = e.any ? std::min(e.q_lo, pt.q) : pt.q;
            e.q_hi = e.any ? std::max(e.q_hi, pt.q) : pt.q;
            // An infinite or NaN median is left out, so that it cannot spoil the scale of the area
            // axis.
            if (std::isfinite(pt.median_area))
                e.largest_area = std::max(e.largest_area, pt.median_area);
            e.any = true;
        }
    }
    return e;
}

std::string title_of(const study_extent& e) {
    std::string title = "Non-empty set against q, ";
    if (!e.any) {
        title += "0 data sets";
    } else if (e.fewest == e.most) {
        title += std::to_string(e.most) + (e.most == 1 ? " data set" : " data sets");
    } else {
        title += std::to_string(e.fewest) + " to " + std::to_string(e.most) + " data sets";
    }
    return title;
}

// The two panels: the fraction not empty on top, the median area below, q across both.
std::pair<plot_area, plot_area> panels(const study_extent& e) {
    // 4 % of the span on each side, at least 1: q from 0 to 100 gives an axis from -4 to 104, and
    // a single q of 50 gives 49 to 51 instead of an axis of zero width.
    const double pad = std::max(1.0, 0.04 * (e.q_hi - e.q_lo));
    plot_area top;
    top.left = 38;
    top.top = 16;
    top.width = column_width - top.left - 8;
    top.height = 100;
    top.v = {e.q_lo - pad, e.q_hi + pad, 0, 1};
    // Copying left, width and the q range puts the same q at the same x in both panels.
    plot_area bottom = top;
    bottom.top = 136;
    bottom.height = 70;
    double area_top = 1;
    if (e.largest_area > 0) {
        const results::axis_ticks t = results::nice_ticks(0, e.largest_area, 5);
        // Rounds up to a whole tick: a largest area of 7.3 with a step of 2 gives 8, and the 5 %
        // headroom added below makes the axis end at 8.4.
        area_top = t.step > 0 ? std::ceil(e.largest_area / t.step) * t.step : e.largest_area;
        // The rounding can overflow for huge areas; the negated comparison also catches NaN.
        if (!(area_top > 0) || !std::isfinite(area_top)) area_top = 1;
    }
    bottom.v = {e.q_lo - pad, e.q_hi + pad, 0, area_top * 1.05};
    return {top, bottom};
}

// Each series shifted sideways by a few points, centred, so that coinciding ones stay apart.
std::vector<double> series_shifts(std::size_t n) {
    std::vector<double> shift(n, 0.0);
    if (n > 1) {
        // Steps of 1.2 points until the total spread would pass 8, then smaller ones: 3 series get
        // -1.2, 0 and 1.2, while 9 series get steps of 1, from -4 to 4.
        const double step = std::min(1.2, 8.0 / static_cast<double>(n - 1));
        for (std::size_t i = 0; i < n; ++i)
            shift[i] = (static_cast<double>(i) - static_cast<double>(n - 1) / 2) * step;
    }
    return shift;
}

// Light grid lines at the fraction's ticks.
void draw_grid(cairo_t* cr, const plot_area& top) {
    cairo().save(cr);
    cairo().set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo().set_line_width(cr, 0.3);
    for (const double v : results::nice_ticks(0, 1, 6).values) {
        cairo().move_to(cr, top.left, top.y(v));
        cairo().line_to(cr, top.right(), top.y(v));
    }
    cairo().stroke(cr);
    cairo().restore(cr);
}

// One legend row per series: its line with the marker, and its name.
void draw_legend(page& p, const std::vector<study_series>& series, std::size_t columns) {
    cairo_t* cr = p.cr();
    for (std::size_t i = 0; i < series.size(); ++i) {
        const style s = style_of(i);
        // Rows fill from left to right: with two columns, series 3 lands in row 1, column 1.
        const double y = legend_top + legend_step * static_cast<double>(i / columns) + 2;
        const double x = legend_left + legend_width / static_cast<double>(columns) *
                                           static_cast<double>(i % columns);
        cairo().save(cr);
        cairo().set_source_rgb(cr, s.c.r, s.c.g, s.c.b);
        cairo().set_line_width(cr, 0.7);
        cairo().set_dash(cr, s.dash.data(), static_cast<int>(s.dash.size()), 0);
        cairo().move_to(cr, x, y);
        cairo().line_to(cr, x + 16, y);
        cairo().stroke(cr);
        cairo().restore(cr);
        marker(cr, s, x + 8, y);
        // Lowering the baseline by about a third of the text size centres the name on its line
        // sample.
        p.text(x + 21, y + label_size * 0.35,
               p.fit(series[i].name, label_size, legend_width / static_cast<double>(columns) - 24),
               label_size);
    }
}

std::string draw(format f, const std::vector<study_series>& series, const std::string& q_name) {
    constexpr double width = column_width;
    const std::size_t columns = legend_columns(series);
    // Division rounded up, with at least one row reserved even without series: 5 series in 2
    // columns take 3 rows.
    const std::size_t legend_rows =
        (std::max<std::size_t>(series.size(), 1) + columns - 1) / columns;
    const double height = legend_top + legend_step * static_cast<double>(legend_rows);
    const study_extent e = extent_of(series);
    const std::string title = title_of(e);
    page p(f, width, height, title);
    cairo_t* cr = p.cr();
    const auto [top, bottom] = panels(e);
    const std::vector<double> shift = series_shifts(series.size());
    draw_grid(cr, top);
    // The restore after each draw_series lifts the clip again, so the axis labels, title and
    // legend outside the panels are not cut off.
    clip_to(p, top);
    draw_series(cr, top, series, shift, true, fraction);
    cairo().restore(cr);
    clip_to(p, bottom);
    // A median that is not finite is drawn at 0, as a NaN coordinate would break the path.
    draw_series(cr, bottom, series, shift, false, [](const study_point& pt) {
        return std::isfinite(pt.median_area) ? pt.median_area : 0;
    });
    cairo().restore(cr);
    draw_axes(p, top, "", "fraction not empty", 8, 6);
    draw_axes(p, bottom, q_name, "median area", 8, 4);
    p.text(width / 2, 9, p.fit(title, title_size, width - 8), title_size, 0.5);
    // Series may exist without holding a point, so the test is on the points; the legend is then
    // left out.
    if (!e.any) {
        draw_notice(p, top, "no results to plot");
        return p.finish();
    }
    draw_legend(p, series, columns);
    return p.finish();
}

}  // namespace

std::string study_figure(format f, const std::vector<study_series>& series,
                         const std::string& q_name) {
    return draw(f, series, q_name);
}

void save_study_figure(const std::filesystem::path& file, const std::vector<study_series>& series,
                       const std::string& q_name) {
    // The format is supplied by save_figure through the callback, so the same drawing code serves
    // whichever format it asks for.
    detail::save_figure(file, [&](format f) { return draw(f, series, q_name); });
}

}  // namespace figures
