// Small data sets and the window's plots for the estimation tests.
#pragma once

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "box/box.h"
#include "estimation/Main.h"
#include "experiment/experiment.h"
#include "platform/image.h"
#include "plot/Repere.h"
#include "support/files.h"
#include "support/generated_data.h"
#include "support/same_bits.h"

namespace fixtures {

using test_support::generated;
using test_support::read_file;
using test_support::same_bits;

// The first lines of every "info.txt".
inline const std::string info_header =
    "D\xE9"
    "but\n\n";

// Options for a run that writes into dir.
inline estimation_options in(const std::filesystem::path& dir) {
    estimation_options o;
    o.dir = dir;
    return o;
}

// The window's two plots: parameter space on a 320 x 240 image, data space on 361 x 281, both
// cleared, with their repaints counted and, on request, the parameter canvas's calls recorded.
struct plots {
    platform::TImage image1{320, 240};
    platform::TImage image2{361, 281};
    Repere parameter_frame;
    Repere data_frame;
    int parameter_refreshes = 0;
    int data_refreshes = 0;
    std::vector<platform::CanvasCall> parameter_calls;

    explicit plots(const Experiment& e, bool record_parameter_calls = false) {
        parameter_frame = Repere(&image1, e.prior_domain.p1_lo, e.prior_domain.p1_hi,
                                 e.prior_domain.p2_lo, e.prior_domain.p2_hi);
        data_frame = Repere(&image2, e.t_min, e.t_max, e.y_min, e.y_max);
        clear(parameter_frame);
        clear(data_frame);
        image1.on_refresh = [this] { ++parameter_refreshes; };
        image2.on_refresh = [this] { ++data_refreshes; };
        if (record_parameter_calls) {
            image1.Canvas()->observer = [this](const platform::CanvasCall& c) {
                parameter_calls.push_back(c);
            };
        }
    }
};

struct measurement {
    interval T;
    interval Y;
};

inline Experiment make_experiment(const std::vector<measurement>& data, int q, double model) {
    Experiment e;
    for (const measurement& d : data) {
        e.T.push_back(d.T);
        e.Y.push_back(d.Y);
    }
    e.m = static_cast<int>(data.size());
    e.q = q;
    e.model = model;
    e.dt = 0.02;
    e.y_err = 0.1;
    e.t_min = 0;
    e.t_max = 10;
    e.y_min = -10;
    e.y_max = 10;
    e.prior_domain.p1_lo = -10;
    e.prior_domain.p1_hi = 10;
    e.prior_domain.p2_lo = -10;
    e.prior_domain.p2_hi = 10;
    return e;
}

// n measurements of model a with the true parameters (2, 2) at t = k * 0.02, each output
// interval [y - 0.1, y + 0.1] around y = 2 sin(2t) + noise, |noise| <= 0.05.
inline std::vector<measurement> clean_model_a(int n) {
    std::vector<measurement> data;
    for (int k = 1; k <= n; ++k) {
        const double t = k * 0.02;
        const double noise = 0.05 * std::sin(7.0 * k);
        const double y = 2 * std::sin(2 * t) + noise;
        data.push_back({interval(t - 0.0001, t + 0.0001), interval(y - 0.1, y + 0.1)});
    }
    return data;
}

// A measurement at time 0 whose output interval holds 0: it leaves every box as it is, for
// either model (z = 0 * p2 is [0, 0], and the quotients by [0, 0] give the whole line).
inline measurement neutral() {
    return {interval(0.0), interval(-1, 1)};
}

inline box make_box(double a, double b, double c, double d) {
    box x(2);
    x[1] = interval(a, b);
    x[2] = interval(c, d);
    return x;
}

inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

}  // namespace fixtures
