#include <cmath>
#include <cstddef>
#include <vector>

#include "experiment/experiment.h"
#include "model/model.h"
#include "plot/Repere.h"
#include "plot/mapping.h"

// One black box per step of 0.1 in k: about ten per measurement, each at the time column of
// its measurement and at the height the model gives for Experiment::curve_time ((k + 1) dt
// for a generated data set, a time within the measurement's own for a loaded one). The client
// size cannot change during the call, so the mapping and the pen and brush settings that every
// draw_box would repeat are made once; the canvas receives the same calls.
namespace {

// The steps of draw_model with output(t, step) the value at step `step` (counted from 0 over
// every step, drawn or not); typed: a value that is not finite draws nothing.
template <class Output>
void draw_outputs(const Experiment& e, Repere& frame, const Output& output, bool typed) {
    if (frame.image == nullptr) return;
    platform::TCanvas& canvas = *frame.image->Canvas();
    const plot_detail::mapping map = plot_detail::frame_mapping(frame);
    const interval margin(-0.001, 0.001);
    const std::size_t count = e.T.size();
    bool attributes_set = false;
    double k = 0.0;
    for (std::size_t step = 0; static_cast<double>(e.m) > k; ++step) {
        const std::size_t n = static_cast<std::size_t>(k) + 1;
        if (n > count) break;  // fewer measurements than m: nothing to draw at
        const double t = e.curve_time(k, n);
        const interval& c1 = e.T[n - 1];
        if (!c1.empty) {
            const double y = output(t, step);
            const interval c2 = interval(y) + margin;
            if (!attributes_set) {
                canvas.Brush.Style = platform::bsSolid;
                canvas.Brush.Color = platform::clBlack;
                canvas.Pen.Color = platform::clBlack;
                attributes_set = true;
            }
            // A typed model's value that is not finite (a pole, a logarithm of a negative
            // number) draws nothing for the step.
            if (!typed || std::isfinite(y)) plot_detail::rectangle(frame, map, c1, c2);
        }
        k = k + 0.1;
    }
    frame.image->Refresh();
}

}  // namespace

void draw_model(const Experiment& e, Repere& frame, double p1, double p2) {
    const model_description& model = model_of(e);
    draw_outputs(
        e, frame, [&](double t, std::size_t) { return model.output(p1, p2, t); },
        model.kind == model_kind::expression);
}

std::vector<double> curve_times(const Experiment& e) {
    std::vector<double> times;
    const std::size_t count = e.T.size();
    double k = 0.0;
    while (static_cast<double>(e.m) > k) {
        const std::size_t n = static_cast<std::size_t>(k) + 1;
        if (n > count) break;
        times.push_back(e.curve_time(k, n));
        k = k + 0.1;
    }
    return times;
}

void draw_curve(const Experiment& e, Repere& frame, const double* values) {
    draw_outputs(
        e, frame, [values](double, std::size_t step) { return values[step]; }, true);
}
