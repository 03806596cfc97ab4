// The one experiment: its settings (from the three sliders), its synthetic data set and the
// data file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "interval/interval.h"
#include "model/model.h"
#include "platform/random.h"

struct Experiment {
    double t_min = 0, t_max = 0, y_min = 0, y_max = 0;      // window of the data plot
    double p1_min = 0, p1_max = 0, p2_min = 0, p2_max = 0;  // prior parameter domain
    std::vector<interval> T;  // time interval of each measurement, in generation order
    std::vector<interval> Y;  // output interval of each measurement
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

    // m, q, prob_a, prob_b, y_err and dt from the slider positions (0..100 each).
    void refresh_settings(int q_position, int a_position, int b_position);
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

// Prior probability that at most q of n measurements fail a model that each follows with
// probability p (normal approximation of the binomial).
double prior_feasible_probability(int n, double p, int q);
double approx_erf(double x);
// The six-line report (" \r\n " separators), reals written with the given decimal separator.
std::string report_text(const Experiment& e, char decimal_separator);
