// The projection of a set of n parameters onto two of them, as the plots and the figures show
// it: each retained box becomes the rectangle of its two components, each sample the point of
// its two coordinates, in the order of the result and with the box's status.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "results/result.h"

namespace results {

// The parameter shown across and the one shown up, p<across> and p<up> (1 for p1); they differ.
struct parameter_axes {
    int across = 1;
    int up = 2;
    bool operator==(const parameter_axes&) const = default;
};

// The number of a parameter's name ("p3": 3); none for anything but p1 .. p6.
std::optional<int> parameter_number(std::string_view name);

// "p1,p3": the axes; throws std::invalid_argument with the reason for anything but two
// different names p1 .. p6 separated by a comma.
parameter_axes parse_axes(std::string_view text);
// "p1,p3".
std::string axes_text(parameter_axes a);

// The number of parameters of a result's boxes (SIVIA) or samples (Monte-Carlo).
int parameter_count(const estimation_result& r);

// r with its boxes and samples projected onto a (p1 of the projection is a.across, p2 a.up), its
// searched domain likewise; its counts and other settings as they are. Throws
// std::invalid_argument when a names a parameter r does not have.
estimation_result project(const estimation_result& r, parameter_axes a);
paving project(const paving& boxes, parameter_axes a);
// The searched ranges of the two parameters: a.across as p1, a.up as p2.
rect searched_ranges(const estimation_result& r, parameter_axes a);
samples project(const samples& points, parameter_axes a);

}  // namespace results
