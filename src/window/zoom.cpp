/*
 * Turns a pixel rectangle or a result's hull into the next search domain, and describes an active
 * zoom in words. Both ways in end in zoomed_domain, which clips the two shown sides, rescales
 * epsilon and lets domain_error decide; an empty optional means that no zoom takes place. The
 * functions share no state: each works on a copy of the domain it is given, and the caller puts
 * the new one into effect.
 */
#include "window/zoom.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "interval/interval.h"
#include "plot/mapping.h"

namespace {

constexpr double min_relative_side = 1e-4;
constexpr double min_absolute_side = 1e-9;

// Equal ends count as ordered, so a hull of a single point passes and is widened later. NaN and
// infinities fail here.
bool ordered(double lo, double hi) {
    return std::isfinite(lo) && std::isfinite(hi) && lo <= hi;
}

double larger_side(const search_domain& d) {
    return d.larger_side();
}

// lo..hi widened around its centre to at least `least`.
void widen_to(double& lo, double& hi, double least) {
    if (hi - lo >= least) return;
    // Halving before adding keeps the centre finite where lo + hi would overflow.
    const double c = lo / 2 + hi / 2;
    lo = c - least / 2;
    hi = c + least / 2;
}

// lo..hi widened to what the plot can show and narrowed to max_domain_width.
void clip_side(double& lo, double& hi) {
    // For 1000..1000.01 the least side is about 0.1, so the range becomes about 999.955..1000.055.
    widen_to(
        lo, hi,
        std::max(min_relative_side * std::max(std::fabs(lo), std::fabs(hi)), min_absolute_side));
    if (hi - lo <= max_domain_width) return;
    const double c = lo / 2 + hi / 2;
    // Rounding can leave the difference a little above the limit, so the loop then lowers hi one
    // double at a time until the width fits.
    lo = c - max_domain_width / 2;
    hi = c + max_domain_width / 2;
    while (hi > lo && !(hi - lo <= max_domain_width)) hi = std::nextafter(hi, lo);
}

// The model coordinate of pixel edge p under scale s and offset o; edge 0 and edge n are the
// ends of the range (first, last).
double unmap(int p, int n, double s, double o, double first, double last) {
    // The outer edges return the stored ends instead of a computed value, so a drag across the
    // full image gives the old range back without rounding error.
    if (p == 0) return first;
    if (p == n) return last;
    return (p - o) / s;
}

// 3 significant digits of `width` after the point, trailing zeros dropped, U+2212 for minus.
std::string bound_text(double v, double width) {
    // A width of 0.2 has a logarithm of about -0.7, floored to -1, which gives 3 places: 1.9 is
    // printed as "1.900" and trimmed to "1.9". A width of 20 gives 1 place.
    double places = 2 - std::floor(std::log10(width));
    if (!(places >= 0)) places = 0;  // also a width that is not a positive number
    // The cap also bounds the text: at most 309 digits before the point, 20 after it, a sign and
    // the point fit the buffer.
    const int decimals = static_cast<int>(std::min(places, 20.0));
    char buffer[400];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    std::string text(buffer, r.ptr);
    // Without this test, the zeros of a whole number such as "100" would be stripped too.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // A tiny negative bound can round to zero: -0.0001 at 3 places becomes "-0.000" and is trimmed
    // to "-0".
    if (text == "-0") text = "0";
    if (text.front() == '-') text.replace(0, 1, "\u2212");
    return text;
}

std::string range_status(const char* name, double lo, double hi) {
    const double w = hi - lo;
    return std::string(name) + " " + bound_text(lo, w) + ".." + bound_text(hi, w);
}

}  // namespace

std::optional<search_domain> zoomed_domain(const search_domain& shown, const results::rect& b,
                                           results::parameter_axes axes) {
    if (!ordered(b.p1_lo, b.p1_hi) || !ordered(b.p2_lo, b.p2_hi)) return std::nullopt;
    search_domain d = shown;
    double x_lo = b.p1_lo, x_hi = b.p1_hi, y_lo = b.p2_lo, y_hi = b.p2_hi;
    clip_side(x_lo, x_hi);
    clip_side(y_lo, y_hi);
    d.set_range(axes.across, x_lo, x_hi);
    d.set_range(axes.up, y_lo, y_hi);
    // Taken after both ranges are set, and over the parameters not shown as well. If one of those
    // has the larger side, narrowing the shown two leaves epsilon as it was.
    const double side = larger_side(d);
    d.epsilon = std::max(shown.epsilon * (side / larger_side(shown)), side * 1e-6);
    if (!domain_error(d).empty()) return std::nullopt;
    return d;
}

std::optional<search_domain> zoom_to_pixels(const search_domain& shown, int width, int height,
                                            int x1, int y1, int x2, int y2,
                                            results::parameter_axes axes) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const parameter_range across = shown.range(axes.across), up = shown.range(axes.up);
    const plot_detail::mapping m = plot_detail::range_mapping(
        interval(across.lo, across.hi), interval(up.lo, up.hi), width, height);
    if (!m.usable) return std::nullopt;
    x1 = std::clamp(x1, 0, width - 1);
    x2 = std::clamp(x2, 0, width - 1);
    y1 = std::clamp(y1, 0, height - 1);
    y2 = std::clamp(y2, 0, height - 1);
    // Tested after clamping, so a drag that lies wholly beyond one edge collapses onto a single
    // column or row and counts as a click.
    if (std::abs(x2 - x1) < min_zoom_drag || std::abs(y2 - y1) < min_zoom_drag) return std::nullopt;
    // Pixel column c covers the model abscissae from edge c to edge c + 1; rows grow downward.
    const int left = std::min(x1, x2), right = std::max(x1, x2) + 1;
    const int top = std::min(y1, y2), bottom = std::max(y1, y2) + 1;
    results::rect b;
    // On a plot 400 pixels wide showing -10..10, a drag over columns 100 to 199 has the edges 100
    // and 200 and gives -5..0.
    b.p1_lo = unmap(left, width, m.sx, m.ox, across.lo, across.hi);
    b.p1_hi = unmap(right, width, m.sx, m.ox, across.lo, across.hi);
    // Row 0 is at the top, so edge 0 stands for up.hi and the top edge gives the upper bound.
    b.p2_hi = unmap(top, height, m.sy, m.oy, up.hi, up.lo);
    b.p2_lo = unmap(bottom, height, m.sy, m.oy, up.hi, up.lo);
    return zoomed_domain(shown, b, axes);
}

std::optional<search_domain> zoom_to_hull(const search_domain& shown, const results::rect& hull,
                                          results::parameter_axes axes) {
    // Checked before the margins because widen_to would turn a reversed hull into an ordered one,
    // and zoomed_domain could then no longer tell.
    if (!ordered(hull.p1_lo, hull.p1_hi) || !ordered(hull.p2_lo, hull.p2_hi)) return std::nullopt;
    const double least = min_zoom_side * larger_side(shown);
    results::rect b = hull;
    auto add_margin = [least](double& lo, double& hi) {
        // Computed once, before lo moves, so both ends get the same margin: 2..4 becomes 1.8..4.2.
        const double margin = zoom_margin * (hi - lo);
        lo -= margin;
        hi += margin;
        widen_to(lo, hi, least);
    };
    add_margin(b.p1_lo, b.p1_hi);
    add_margin(b.p2_lo, b.p2_hi);
    return zoomed_domain(shown, b, axes);
}

std::string zoom_status_text(const search_domain& d) {
    if (!zoom_active(d)) return {};
    char buffer[64];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, d.epsilon, std::chars_format::general, 3);
    std::string ranges;
    // Parameters are numbered from 1, and each range brings its own trailing comma, so the epsilon
    // part can follow directly.
    for (int i = 1; i <= d.dimension; ++i)
        ranges += range_status(parameter_name(i).c_str(), d.lo(i), d.hi(i)) + ", ";
    return "zoom active: " + ranges + "epsilon " + std::string(buffer, r.ptr);
}
