// The two plots as SVG for reports, with axes, tick labels (at most 11 ticks an axis) and,
// for the parameter plot, a legend.
//
// The parameter plot draws the retained boxes as rectangles in parameter coordinates (one group
// with the transform from parameters to the picture), black for boundary boxes and dark green
// for boxes proven inside. Boxes of one row (equal p2 bounds, equal status) that touch or
// overlap are drawn as one rectangle, so that a paving of a hundred thousand boxes stays a
// file a browser opens. Monte-Carlo samples are small squares. Anything outside the plot's
// ranges is clipped.
//
// The data plot embeds the bitmap as a PNG (pixel for pixel, scaled by a whole factor with
// the pixels kept sharp) and draws the axes around it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/image.h"
#include "results/result.h"

namespace results {

// The ranges of a plot and the names of its axes.
struct plot_axes {
    double x_lo = -10, x_hi = 10, y_lo = -10, y_hi = 10;
    std::string x_name = "p1", y_name = "p2";
};

// The boxes with touching or overlapping boxes of one row merged: sorted by status, p2_lo,
// p2_hi, p1_lo. What the parameter plot draws.
paving merge_rows(const paving& boxes);

// The writers throw std::invalid_argument for axes with empty or infinite ranges.
std::string parameter_svg(const estimation_result& r, const plot_axes& axes);
// Replaces file whole; throws platform::file_error.
void save_parameter_svg(const std::filesystem::path& file, const estimation_result& r,
                        const plot_axes& axes);

// image spans axes: x_lo at its left edge, x_hi at its right, y_hi at the top.
std::string data_svg(const platform::TImage& image, const plot_axes& axes);
void save_data_svg(const std::filesystem::path& file, const platform::TImage& image,
                   const plot_axes& axes);

// s with <, >, & and " written as XML entities, for text and attribute values.
std::string xml_escaped(const std::string& s);

}  // namespace results
