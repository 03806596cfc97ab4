// The one experiment: its settings (from the three sliders), its synthetic data set and the
// data file.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/domain.h"
#include "interval/interval.h"
#include "measurements/measurements.h"
#include "model/model.h"
#include "platform/random.h"

// Where the generator drew a measurement from.
enum class measurement_origin : unsigned char { model_a, model_b, neither };

// A range of the data plot: [lo, hi].
struct plot_range {
    double lo = 0, hi = 0;
    bool operator==(const plot_range&) const = default;
};

struct Experiment {
    double t_min = 0, t_max = 0, y_min = 0, y_max = 0;  // window of the data plot
    search_domain prior_domain;  // the parameter box searched (its epsilon is not read)
    std::vector<interval> T;     // time interval of each measurement, in generation order
    std::vector<interval> Y;     // output interval of each measurement
    // What the generator drew each measurement from (empty for data it did not generate).
    std::vector<measurement_origin> origin;
    int m = 0;
    int q = 0;
    int data_generated = 0;
    double y_err = 0;
    double dt = 0;
    double prob_a = 0, prob_b = 0;
    double prior_a = 0, prior_b = 0;
    double model = 0;  // 1.0 selects model a; any other value model b
    // A model typed by the user: when set, it is the one estimated and drawn, whatever `model`.
    std::shared_ptr<const model_description> custom_model;
    // Set while T and Y hold a data set read from a file (load_data) rather than a generated
    // one; data_source is then the file's name as given.
    bool data_loaded = false;
    std::string data_source;

    // When set, q is this count of measurements that may be outliers instead of the slider's
    // share of m (the command line's --outliers; at most m, which the caller checks).
    std::optional<int> outlier_count;

    // m, q, prob_a, prob_b, y_err and dt from the slider positions (0..100 each). m is 500, or
    // the number of measurements of a loaded data set.
    void refresh_settings(int q_position, int a_position, int b_position);
    // Takes a data set read from a file in place of the current one: T, Y, its name, m, and
    // the data plot's window around it (loaded_plot_window). The estimations work on it
    // (data_generated is set); q follows at the next refresh_settings.
    void load_data(measurements::data_set data);
    // Back to the generated kind of data set (before generating one): m 500 again at the next
    // refresh_settings.
    void forget_loaded_data();
    // The time at which draw_model evaluates the model at step k of its loop, drawn at the
    // column of measurement n = trunc(k) + 1: (k + 1) dt for a generated data set; for a
    // loaded one the point of T[n] that the fraction k - (n - 1) gives, so that each
    // measurement's boxes run over its own time interval.
    double curve_time(double k, std::size_t n) const {
        if (!data_loaded) return (k + 1) * dt;
        const interval& t = T[n - 1];
        return t.inf + (k - static_cast<double>(n - 1)) * (t.sup - t.inf);
    }
    // Replaces T and Y by m new measurements drawn from the generators given (two uniform draws
    // per measurement, and a normal one for a measurement that follows neither model), or from
    // the shared generators.
    void generate_data(platform::rand_generator& uniform, platform::normal_generator& normal);
    void generate_data();
    // Writes "data.txt" in dir (the current folder when empty), replacing it whole.
    // Throws platform::file_error naming the file and the reason when it cannot be written.
    void write_data_file(const std::filesystem::path& dir = {}) const;
};

// The model that the estimations and the curves use: custom_model when set, otherwise the
// built-in one that `model` selects.
const model_description& model_of(const Experiment& e);

// The content of "data.txt" for the measurements T[k], Y[k]: a header line, then the four
// interval ends of each measurement as "%g" writes them in the C locale.
std::string data_file_text(const std::vector<interval>& T, const std::vector<interval>& Y);

// The data plot's window for a loaded data set: the hull of the times (t) or of the outputs
// (y), widened by 5 % of its width on both sides, or by 1 when its width is 0 (by 5 % of the
// value when 1 is lost in the rounding). Its width may exceed the doubles.
plot_range widened_hull(const std::vector<interval>& intervals);

// Prior probability that at most q of n measurements fail a model that each follows with
// probability p (normal approximation of the binomial).
double prior_feasible_probability(int n, double p, int q);
double approx_erf(double x);
// The six-line report (" \r\n " separators), reals written with the given decimal separator.
std::string report_text(const Experiment& e, char decimal_separator);
// The report for a data set read from a file: m and q, then where the measurements come from
// in place of the two prior probabilities (which are the generated data's), then prob_a and
// prob_b as report_text writes them.
std::string loaded_report_text(const Experiment& e, char decimal_separator);
