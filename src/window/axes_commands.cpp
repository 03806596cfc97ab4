// View > Plot axes...: the two parameters the parameter plot shows, and the plot redrawn from
// the kept result on them.
#include <string>
#include <vector>

#include "estimation/Main.h"
#include "platform/dialogs.h"
#include "plot/draw_set.h"
#include "results/projection.h"
#include "window/Unit1.h"

namespace {

// The parameters to choose from: those of the last result, p1 and p2 before one.
std::vector<std::string> parameter_choices(const TForm1& form) {
    const int n = form.has_result ? results::parameter_count(form.last_record.result) : 2;
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) names.push_back(parameter_name(i));
    return names;
}

}  // namespace

// True when the plot is anything but the plain p1 and p2 view of a two-parameter result.
// run_estimation asks this after a completed run: the estimation has drawn on p1 and p2 itself, so
// only a projected view needs drawing again. Before the first result only the chosen axes count.
bool TForm1::plot_projected() const {
    return !(plot_axes == results::parameter_axes{}) ||
           (has_result && results::parameter_count(last_record.result) != 2);
}

void TForm1::draw_parameter_plot() {
    if (!has_result) return;
    const results::rect ranges = results::searched_ranges(last_record.result, plot_axes);
    parameter_frame = Repere(&Image1, ranges.p1_lo, ranges.p1_hi, ranges.p2_lo, ranges.p2_hi);
    clear(parameter_frame);
    // set_up_run resets shown_axes for each run, so it can differ from plot_axes after a stopped
    // one; PlotAxesItemClick compares the two to decide whether to redraw.
    shown_axes = plot_axes;
    if (last_record.result.settings.method == results::method::sivia)
        draw_boxes(parameter_frame, results::project(last_record.result.boxes, plot_axes),
                   inside_colour);
    else
        draw_samples(parameter_frame, results::project(last_record.result.samples, plot_axes));
    refresh_ranges();
    Image1.Refresh();
}

void TForm1::PlotAxesItemClick(platform::TObject*) {
    const std::vector<std::string> names = parameter_choices(*this);
    const auto valid = [names](const std::string& text) {
        for (const std::string& n : names)
            if (n == text) return std::string();
        return "\"" + text + "\" is not a parameter of the set";
    };
    platform::fields_request r;
    r.title = "Plot axes";
    r.fields = {
        {"across", parameter_name(plot_axes.across), valid, {}, names},
        {"up", parameter_name(plot_axes.up), valid, {}, names},
    };
    // Each field is valid alone, but "p1" with "p1" is refused here, as a pair.
    r.check_all = [](const std::vector<std::string>& texts) {
        return texts.at(0) == texts.at(1) ? std::string("the two axes show the same parameter")
                                          : std::string();
    };
    const auto answer = platform::ask_fields(r);
    // Past this line both texts are names from the list and differ, which the unchecked
    // dereferences of parameter_number below rely on.
    if (!answer || !r.acceptable(*answer)) return;
    const results::parameter_axes chosen{*results::parameter_number(answer->at(0)),
                                         *results::parameter_number(answer->at(1))};
    // The same axes again: nothing to redraw, unless a stopped estimation left its drawing.
    if (chosen == plot_axes && (chosen == shown_axes || !has_result)) return;
    // Set before drawing, because draw_parameter_plot reads plot_axes. Without a result that call
    // returns at once and the choice waits for the next completed run, which falls back to p1 and
    // p2 if its set lacks one of the axes.
    plot_axes = chosen;
    draw_parameter_plot();
    show_status("Plot axes: " + answer->at(0) + " across, " + answer->at(1) + " up" +
                (has_result ? "" : ", from the next estimation on"));
}
