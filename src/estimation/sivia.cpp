// The SIVIA paver with the window's sink, and its driver estim_sivia.
//
// The model curves of a batch are drawn together at its end; they are black boxes on the data
// image, on which nothing else is drawn during a run, so their order does not show. The files
// and the drawings are those of handling the boxes one at a time, whatever the number of
// workers: the literal paver in tests/support/reference_model.h, which the tests hold this
// one to.
#include <cstdlib>

#include "estimation/Main.h"
#include "estimation/budget.h"
#include "estimation/collect.h"
#include "estimation/core.h"
#include "estimation/engine.h"
#include "estimation/info_file.h"
#include "estimation/inside.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

const double epsilon = default_epsilon;
int N_bissect = 0;

using namespace estimation;
using namespace estimation_detail;

namespace {

// The paver's queue, freed by the time the paving is complete, given back to the system, so
// that the memory of the caller's summary (on a heap of its thread's own) does not add to the
// run's peak.
void give_back_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// The report's last line written and its bytes synced to the disk on a thread of their own once
// the paving is complete, while the last model curves are drawn and the caller sums up the
// boxes, so that its commit has nothing left to sync. A failure stays with the file, whose
// commit reports it.
struct early_report {
    const report_file* file = nullptr;
    bool last_line_written = false;
    report_sync sync;
    void start(report_writer& report) {
        report.flush();
        info_stream << "N_bissect = " << N_bissect << "\n";
        last_line_written = true;
        sync.start(*file, give_back_memory);
    }
    void wait() { sync.wait(); }
};

// Outlines every box taken, writes a "P = " entry per cut, fills the retained boxes and draws
// their model curves.
struct window_paver_sink : null_sink {
    Repere& parameter_frame;
    curve_batch curves;
    report_writer& report;
    progress_pacer pacer;
    results::paving* collect;
    const estimation_options& options;
    early_report* early = nullptr;

    window_paver_sink(const Experiment& e, Repere& parameter, Repere& data, report_writer& r,
                      const estimation_options& o)
        : parameter_frame(parameter),
          curves(e, data),
          report(r),
          pacer(o.progress),
          collect(o.collect != nullptr ? &o.collect->boxes : nullptr),
          options(o) {}

    void taken(const box& queued) {
        draw_outline(parameter_frame, queued, platform::clSilver, platform::psSolid, 1);
    }
    void cut(const box& contracted) {
        report.entry(contracted);
        ++N_bissect;
    }
    // The entry's text made on the workers, where it can be.
    static bool cut_text(const box& contracted, std::string& text) {
        return report_writer::entry_text(contracted, text);
    }
    void cut(const box& contracted, std::string_view text) {
        report.entry(contracted, text);
        ++N_bissect;
    }
    // Boxes of more than two parameters are drawn as their p1 x p2 rectangles, their curves at
    // the centre over every parameter.
    void retained(const box& a) {
        draw_box(parameter_frame, a, platform::clBlack, platform::clBlack, platform::bsSolid);
        if (a.dim() == 2) {
            curves.add(center(a[1]), center(a[2]));
        } else {
            curves.add(a);
        }
        if (collect != nullptr) collect_box(*collect, a);
    }
    void inside(const box& a) {
        draw_box(parameter_frame, a, inside_colour, inside_colour, platform::bsSolid);
        if (a.dim() == 2) {
            curves.add(center(a[1]), center(a[2]));
        } else {
            curves.add(a);
        }
        if (collect != nullptr) collect_box(*collect, a, results::box_status::inside);
    }
    void progress(const estimation_stats& stats) { pacer.tick(stats); }
    void end_of_batch(workers& pool) { curves.flush(pool); }
    // The parameter plot and the collected boxes are final: the caller's work on them overlaps
    // the last curves.
    void finished() {
        if (early != nullptr) early->start(report);
        if (options.parameter_plot_done) options.parameter_plot_done();
        if (options.result_done) options.result_done();
    }
};

// sivia, with the report's end written and synced early when early is set.
void pave(const Experiment& e, Repere& parameter_frame, Repere& data_frame, const box& initial,
          const estimation_options& options, estimation_stats& stats, early_report* early) {
    report_writer report;
    window_paver_sink sink(e, parameter_frame, data_frame, report, options);
    sink.early = early;
    const model_constants constants = prepare_model(e);
    if (options.collect != nullptr && options.collect->boxes.empty())
        options.collect->boxes.dimension = initial.dim();
    if (parameter_frame.image != nullptr) parameter_frame.image->Refresh();
    paver_inputs in;
    in.model = &constants;
    in.domain = initial;
    in.epsilon = options.epsilon;
    in.threads = options.threads;
    in.stop = options.stop;
    in.max_boxes = options.max_boxes != 0 ? options.max_boxes : default_max_boxes();
    if (options.prove_inside)
        in.inside = [&constants](const box& X) { return proven_inside(constants, X); };
    const estimation_stats run = run_paver(in, sink);
    report.flush();
    stats.boxes += run.boxes;
    stats.queue = run.queue;
    stats.retained += run.retained;
    stats.cuts += run.cuts;
    stats.area += run.area;
    stats.inside_area += run.inside_area;
    stats.contractions += run.contractions;
    stats.stopped = stats.stopped || run.stopped;
    stats.over_budget = stats.over_budget || run.over_budget;
}

}  // namespace

void sivia(const Experiment& e, Repere& parameter_frame, Repere& data_frame, const box& initial,
           const estimation_options& options, estimation_stats& stats) {
    pave(e, parameter_frame, data_frame, initial, options, stats, nullptr);
}

estimation_stats estim_sivia(Experiment& e, Repere& parameter_frame, Repere& data_frame,
                             const estimation_options& options) {
    // Each run counts its own cuts, so that the last line matches the entries above it.
    N_bissect = 0;
    const report_file file = open_report(options.dir);
    report_guard guard{&file};
    const box initial = domain_box(e);
    estimation_stats stats;
    early_report early;
    early.file = &file;
    pave(e, parameter_frame, data_frame, initial, options, stats, &early);
    early.wait();
    if (!early.last_line_written) info_stream << "N_bissect = " << N_bissect << "\n";
    if (options.result != nullptr) *options.result = stats;
    if (stats.over_budget) {
        // The run is abandoned: the earlier "info.txt" stays, whether or not this one opened.
        try {
            close_report(file, false);
        } catch (const platform::file_error&) {
        }
        throw box_budget_exceeded(options.max_boxes != 0 ? options.max_boxes : default_max_boxes());
    }
    close_report(file, !stats.stopped, options.report);
    return stats;
}
