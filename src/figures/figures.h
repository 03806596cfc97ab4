// Figures for papers: the parameter set, the data with the model outputs the set allows, and
// a study's fraction of non-empty sets, as PDF, SVG or PNG (figures/format.h), sized for a
// journal column (3.5 x 2.6 in; the study figure is taller, for its two panels), in a sans
// font with thin lines and axes with names, ticks and a legend.
//
// Every figure function returns the file's bytes, or throws std::invalid_argument for ranges
// that are empty or not finite. The save functions write them to a file whole
// (platform::replace_file) in the format of its extension; they throw std::invalid_argument
// for an unknown extension (before anything is written), and platform::file_error naming the
// file when it cannot be written or the figure cannot be drawn (the ranges, a cairo failure).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "figures/format.h"
#include "interval/interval.h"
#include "model/model.h"
#include "results/projection.h"
#include "results/result.h"

namespace figures {

// The ranges that a figure shows: x horizontally, y vertically.
struct view {
    double x_lo = -10, x_hi = 10, y_lo = -10, y_hi = 10;
};

// The title line of a result: "model a, SIVIA, m = 500, q = 350, generated data"; a loaded
// data set is named by its file without the folder ("data lab.csv").
std::string title_line(const results::settings& s);

// The parameter figure: the retained boxes (boundary black, proven inside dark green) or the
// accepted samples projected onto two parameters (p1 horizontally and p2 by default; v holds
// their ranges), clipped to v; an empty set says so. An axis naming a parameter that r does
// not have is refused as the ranges are.
std::string parameter_figure(format f, const results::estimation_result& r, const view& v,
                             results::parameter_axes axes = {});
void save_parameter_figure(const std::filesystem::path& file, const results::estimation_result& r,
                           const view& v, results::parameter_axes axes = {});

// The outputs of the model that the set allows: for each time t[i], an enclosure [lo[i],
// hi[i]] of f(p1, p2, .., t[i]) over every retained box (or accepted sample) of every parameter
// of the set (a set of more than two is a typed model's), evaluated in outward
// rounding, so that it holds the real outputs. lo[i] > hi[i] (no enclosure) where some box
// has no finite enclosure at t[i] (a pole, a logarithm of 0 in the box) and where the set is
// empty.
struct output_band {
    std::vector<double> t, lo, hi;
    bool empty() const { return t.empty(); }
};

// The band at `steps` + 1 evenly spaced times from t_lo to t_hi. The built-in models use the
// outward operations of interval/outward.h on p1 * sin(p2 t) and p1 * exp(p2 t); a typed model
// its outward forward evaluation (expression::outward_value). Boxes of one row that touch are
// evaluated as one (their union is the same rectangle).
output_band model_band(const model_description& model, const results::estimation_result& r,
                       double t_lo, double t_hi, int steps = 600);

// What the data figure shows: the measurements, which of them the set explains (empty when
// that is not known), the band, the result (for the title and an empty set) and the ranges
// (t horizontally, y vertically).
struct data_figure_input {
    std::span<const interval> T, Y;
    std::vector<bool> explained;
    output_band band;
    const results::estimation_result* result = nullptr;
    figures::view view{0, 10, -10, 10};
};

std::string data_figure(format f, const data_figure_input& in);
void save_data_figure(const std::filesystem::path& file, const data_figure_input& in);

// One point of a study series: at slider position q, data_sets results of which not_empty
// have a non-empty set, and the median area over them.
struct study_point {
    int q = 0;
    std::uint64_t data_sets = 0;
    std::uint64_t not_empty = 0;
    double median_area = 0;
};

// One model with one method ("a, sivia").
struct study_series {
    std::string name;
    std::vector<study_point> points;  // q ascending
};

// The 95 % Wilson score interval of a proportion of k successes in n trials; [0, 1] for n 0.
interval wilson_interval(std::uint64_t k, std::uint64_t n);

// The fraction of data sets with a non-empty set against q, with its Wilson interval, one line
// per series with its own colour, marker and dash, "N data sets" in the title; below, the
// median area against q. q_name names the q axis (a study of outlier counts has its own).
std::string study_figure(format f, const std::vector<study_series>& series,
                         const std::string& q_name = "q (slider position)");
void save_study_figure(const std::filesystem::path& file, const std::vector<study_series>& series,
                       const std::string& q_name = "q (slider position)");

}  // namespace figures
