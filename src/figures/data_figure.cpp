/*
 * Computes the range of outputs that a parameter set allows over time, and draws it as a band
 * between the explained measurements and the outliers. model_band gathers the boxes or samples as
 * intervals and joins their outward outputs at each time; draw then takes such a band from its
 * input. A time without an enclosure is stored as lo = inf, hi = -inf, so both the drawing and the
 * legend test lo <= hi. data_figure and save_data_figure both go through draw, so they share its
 * checks and its drawing order.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "expression/expression.h"
#include "figures/figures.h"
#include "figures/plot_area.h"
#include "model/model.h"
#include "results/projection.h"
#include "results/svg.h"

namespace figures {

namespace {

using namespace detail;

// cairo takes channels from 0 to 1, hence the divisions: 198 becomes about 0.776.
constexpr colour band_fill{198 / 255.0, 219 / 255.0, 239 / 255.0};
constexpr colour band_edge{33 / 255.0, 113 / 255.0, 181 / 255.0};
constexpr colour measurement_colour{0.55, 0.55, 0.55};

}  // namespace

// Every time is evaluated over the whole set, so the cost is a product: 600 steps over 1000 boxes
// take up to 601,000 evaluations.
output_band model_band(const model_description& model, const results::estimation_result& r,
                       double t_lo, double t_hi, int steps) {
    if (!(t_lo <= t_hi) || !std::isfinite(t_lo) || !std::isfinite(t_hi) || steps < 1)
        throw std::invalid_argument("the band needs a finite time range and at least one step");
    const expression::program* program = model.program.get();
    if (model.kind == model_kind::expression && program == nullptr)
        throw std::invalid_argument("the typed model has no program");
    // The boxes (or samples) over every parameter, p<i> in slot i - 1. Two parameters: boxes of
    // one row that touch are taken as one.
    const int n = results::parameter_count(r);
    // Without a program the outputs come from outward_output, which takes p1 and p2 only.
    if (n > 2 && program == nullptr)
        throw std::invalid_argument("a set of more than two parameters needs a typed model");
    std::vector<std::array<interval, max_parameters>> sets;
    if (r.settings.method == results::method::monte_carlo) {
        // A sample becomes an interval of one point, so that it takes the same outward evaluation
        // as a box.
        for (std::size_t k = 0; k < r.samples.size(); ++k) {
            auto& x = sets.emplace_back();
            for (int i = 1; i <= n; ++i) x[i - 1] = interval(r.samples.at(i)[k]);
        }
    } else if (n == 2) {
        const results::paving rows = results::merge_rows(r.boxes);
        for (std::size_t k = 0; k < rows.size(); ++k)
            sets.push_back(
                {interval(rows.p1_lo[k], rows.p1_hi[k]), interval(rows.p2_lo[k], rows.p2_hi[k])});
    } else {
        for (std::size_t k = 0; k < r.boxes.size(); ++k) {
            auto& x = sets.emplace_back();
            for (int i = 1; i <= n; ++i) x[i - 1] = interval(r.boxes.lo(i)[k], r.boxes.hi(i)[k]);
        }
    }
    output_band band;
    // A band without times means an empty set; draw tells it apart from a band whose times all
    // lack an enclosure.
    if (sets.empty()) return band;
    expression::workspace w;
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= steps; ++i) {
        // The last time is t_hi itself, which the rounded formula could miss. From 0 to 10 in 600
        // steps, i = 300 gives 5.
        const double t = i == steps ? t_hi : t_lo + (t_hi - t_lo) * i / steps;
        double lo = inf, hi = -inf;
        for (const auto& x : sets) {
            const interval y = n == 2 ? outward_output(model, x[0], x[1], t)
                                      : expression::outward_value(*program, x.data(), t, w);
            // One box without an enclosure voids the whole time: bounds joined from the other
            // boxes would not hold every output of the set.
            if (y.empty || std::isnan(y.inf) || std::isnan(y.sup)) {
                lo = inf, hi = -inf;
                break;
            }
            lo = std::min(lo, y.inf);
            hi = std::max(hi, y.sup);
        }
        band.t.push_back(t);
        band.lo.push_back(lo);
        band.hi.push_back(hi);
    }
    return band;
}

namespace {

// The band as filled runs between the times without an enclosure, with its two edges.
void draw_band(cairo_t* cr, const plot_area& a, const output_band& b) {
    // Rows clamped to a little beyond the plot: infinite and huge bounds stay drawable.
    const auto row = [&](double y) {
        // NaN is caught first because std::clamp would pass it through.
        return std::isnan(y) ? a.bottom() : std::clamp(a.y(y), a.top - 20, a.bottom() + 20);
    };
    const std::size_t n = b.t.size();
    for (std::size_t i = 0; i < n;) {
        if (!(b.lo[i] <= b.hi[i])) {
            ++i;
            continue;
        }
        // [i, j) is the longest run of enclosures from i. With only index 3 missing among 0 to 4,
        // the runs are [0, 3) and [4, 5), the second a bar 0.6 wide.
        std::size_t j = i;
        while (j < n && b.lo[j] <= b.hi[j]) ++j;
        // A run of one time is drawn as a thin bar.
        const double half = j - i == 1 ? 0.3 : 0;
        const auto upper = [&] {
            for (std::size_t k = i; k < j; ++k) {
                cairo().line_to(cr, a.x(b.t[k]) - half, row(b.hi[k]));
                if (half > 0) cairo().line_to(cr, a.x(b.t[k]) + half, row(b.hi[k]));
            }
        };
        // Goes right to left, so that after upper it closes the outline. The test precedes the
        // decrement, which keeps the unsigned k valid when i is 0.
        const auto lower = [&] {
            for (std::size_t k = j; k-- > i;) {
                if (half > 0) cairo().line_to(cr, a.x(b.t[k]) + half, row(b.lo[k]));
                cairo().line_to(cr, a.x(b.t[k]) - half, row(b.lo[k]));
            }
        };
        cairo().new_path(cr);
        upper();
        lower();
        cairo().close_path(cr);
        cairo().set_source_rgba(cr, band_fill.r, band_fill.g, band_fill.b, 0.6);
        cairo().fill(cr);
        cairo().set_source_rgb(cr, band_edge.r, band_edge.g, band_edge.b);
        cairo().set_line_width(cr, 0.4);
        // The fill has consumed the path, so each edge is traced again and stroked alone, leaving
        // the ends of the run without a vertical line.
        upper();
        cairo().stroke(cr);
        lower();
        cairo().stroke(cr);
        i = j;
    }
}

std::string draw(format f, const data_figure_input& in) {
    check_view(in.view);
    if (in.T.size() != in.Y.size() || (!in.explained.empty() && in.explained.size() > in.T.size()))
        throw std::invalid_argument("one time and one output interval per measurement expected");
    if (in.band.lo.size() != in.band.t.size() || in.band.hi.size() != in.band.t.size())
        throw std::invalid_argument("the band needs one enclosure per time");
    const results::settings no_settings;
    const results::settings& s = in.result ? in.result->settings : no_settings;
    page p(f, column_width, column_height, title_line(s));
    const plot_area a = column_plot(in.view);
    cairo_t* cr = p.cr();
    // Clipping lasts until the restore after the loop; the axes, title and legend are drawn after
    // that.
    clip_to(p, a);
    bool any_outlier = false, any_explained = false;
    cairo().set_line_width(cr, 0.3);
    // The explained measurements, the band over them (translucent), the outliers on top.
    for (const bool outliers : {false, true}) {
        // Comes before the colour is set, since draw_band changes the source colour.
        if (outliers) draw_band(cr, a, in.band);
        const colour c = outliers ? outlier_colour : measurement_colour;
        cairo().set_source_rgb(cr, c.r, c.g, c.b);
        for (std::size_t k = 0; k < in.T.size(); ++k) {
            // A measurement past the end of explained counts as explained.
            const bool outlier = k < in.explained.size() && !in.explained[k];
            if (outlier != outliers || in.T[k].empty || in.Y[k].empty) continue;
            any_outlier |= outlier;
            any_explained |= !outlier;
            // Sides beyond the plot are moved 5 outside it, where the clip hides them, so no false
            // edge shows at the border.
            const auto cx = [&](double u) { return std::clamp(a.x(u), a.left - 5, a.right() + 5); };
            const auto cy = [&](double u) { return std::clamp(a.y(u), a.top - 5, a.bottom() + 5); };
            const double l = cx(in.T[k].inf), r = cx(in.T[k].sup);
            const double t = cy(in.Y[k].sup), b = cy(in.Y[k].inf);
            // A point interval has no width or height; the minimum of 0.3 keeps it visible.
            cairo().rectangle(cr, l, t, std::max(r - l, 0.3), std::max(b - t, 0.3));
        }
        cairo().stroke(cr);
    }
    cairo().restore(cr);
    draw_axes(p, a, "t", "y");
    if (in.result) draw_title(p, s);
    bool band_drawn = false;
    for (std::size_t i = 0; i < in.band.t.size(); ++i) band_drawn |= in.band.lo[i] <= in.band.hi[i];
    std::vector<legend_entry> legend;
    const bool known = !in.explained.empty();
    // With no measurements at all the entry is still listed; when all those drawn are outliers it
    // is left out.
    if (any_explained || in.T.empty()) {
        legend.push_back({swatch::outlined,
                          measurement_colour,
                          {1, 1, 1},
                          known ? "explained" : "measurements"});
    }
    if (known && any_outlier)
        legend.push_back({swatch::outlined, outlier_colour, {1, 1, 1}, "outliers"});
    // One enclosed time is enough for the band's entry. A band left at its default has no times
    // and is reported as an empty set.
    if (band_drawn) {
        legend.push_back({swatch::outlined, band_edge, band_fill, "outputs of the set"});
    } else if (in.band.empty()) {
        draw_notice(p, a, "empty set: no model output to show");
        legend.push_back({swatch::outlined, black, {1, 1, 1}, "empty set"});
    } else {
        draw_notice(p, a, "no enclosure of the outputs over the set");
    }
    draw_legend(p, a.left, legend_row, legend);
    return p.finish();
}

}  // namespace

std::string data_figure(format f, const data_figure_input& in) {
    return draw(f, in);
}

void save_data_figure(const std::filesystem::path& file, const data_figure_input& in) {
    detail::save_figure(file, [&](format f) { return draw(f, in); });
}

}  // namespace figures
