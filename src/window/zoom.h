// Zooming into the parameter plot: the search domain of a rectangle dragged on the plot or of
// the hull of a result, with epsilon scaled by the zoom so that the picture keeps its detail.
//
// The zoom factor is the new box's larger side over the old box's larger side; epsilon is
// multiplied by it, so a zoom from [-10, 10]^2 at 0.04 to a box 0.2 wide gives 0.0004.
// Every domain returned passes domain_error: a side is at most max_domain_width (narrowed
// around its centre), at least 1e-4 of its distance from 0 and never below 1e-9 (widened around
// its centre: the plot maps in single precision and would misplace finer boxes), and epsilon is
// at least a millionth of the larger side.
#pragma once

#include <optional>
#include <string>

#include "domain/domain.h"
#include "results/projection.h"
#include "results/result.h"

// A drag whose corners are fewer pixels apart than this, across or down, is a click: no zoom.
inline constexpr int min_zoom_drag = 2;
// Zoom to a result: the margin added on each side, as a fraction of the hull's side, and the
// least side of the new box, as a fraction of the old box's larger side (a hull of one point or
// one line).
inline constexpr double zoom_margin = 0.1;
inline constexpr double min_zoom_side = 0.01;

// The rectangles below are in the plot's coordinates: p1 and p2 of the rect are the parameters
// `axes` shows (p1 across and p2 up by default); the zoom sets their ranges and keeps the
// others, and the larger side is taken over every parameter searched.

// The domain of the pixels that a drag from (x1, y1) to (x2, y2) covers (both corners
// included, in either order, clamped to the image) on a parameter plot of width x height
// pixels showing `shown` on axes, as the plot frame maps them: the image's edges are the ends
// of the ranges. None for a click, or for an image or domain that cannot be mapped.
std::optional<search_domain> zoom_to_pixels(const search_domain& shown, int width, int height,
                                            int x1, int y1, int x2, int y2,
                                            results::parameter_axes axes = {});

// The hull with zoom_margin of its side added on each side, each side at least min_zoom_side
// of shown's larger side; epsilon scaled from shown's. None when the hull's bounds are not
// finite numbers in order.
std::optional<search_domain> zoom_to_hull(const search_domain& shown, const results::rect& hull,
                                          results::parameter_axes axes = {});

// The box b searched at shown's epsilon scaled by the zoom, clipped as above; none when b's
// bounds are not finite numbers in order or no searchable domain is near it.
std::optional<search_domain> zoomed_domain(const search_domain& shown, const results::rect& b,
                                           results::parameter_axes axes = {});

// A zoom is active while the domain differs from the default, [-10, 10]^2 and 0.04.
inline bool zoom_active(const search_domain& d) {
    return !(d == search_domain{});
}

// "zoom active: p1 1.9..2.1, p2 1.9..2.1, epsilon 0.0004" (every parameter searched, bounds to
// 3 significant digits of the range's width, epsilon to 3 significant digits, minus sign
// U+2212); empty when no zoom is active.
std::string zoom_status_text(const search_domain& d);
