// The Monte-Carlo estimator with the window's sink: the sampler's accepted points marked on the
// parameter plot and their model curves drawn, batch by batch (black boxes on the data image,
// whose order does not show); the literal sampler in tests/support/reference_model.h makes
// the same pictures one sample at a time.
#include <optional>

#include "estimation/Main.h"
#include "estimation/collect.h"
#include "estimation/core.h"
#include "estimation/engine.h"
#include "estimation/info_file.h"
#include "platform/random.h"

using namespace estimation;
using namespace estimation_detail;

namespace {

struct window_sampler_sink : null_sink {
    Repere& parameter_frame;
    curve_batch curves;
    progress_pacer pacer;
    results::samples* collect;
    // Points still to be reported; at 0 the parameter plot is final.
    std::int64_t samples_left = 0;
    const std::function<void()>* plot_done = nullptr;
    const report_file* report = nullptr;
    report_sync* early_sync = nullptr;

    window_sampler_sink(const Experiment& e, Repere& parameter, Repere& data,
                        const estimation_options& options)
        : parameter_frame(parameter),
          curves(e, data),
          pacer(options.progress),
          collect(options.collect != nullptr ? &options.collect->samples : nullptr) {}

    void sampled(const box& point, bool accepted) {
        // The widened box only for an accepted point, the only one drawn.
        if (accepted) {
            box b = point;
            const box c = inflate(b, 0.02);
            if (b.dim() == 2) {
                curves.add(center(b[1]), center(b[2]));
            } else {
                curves.add(b);
            }
            draw_box(parameter_frame, c, platform::clBlack, platform::clBlack, platform::bsSolid);
            if (collect != nullptr) collect_point(*collect, point);
        }
        if (parameter_frame.image != nullptr) parameter_frame.image->Refresh();
        --samples_left;
    }
    void progress(const estimation_stats& stats) { pacer.tick(stats); }
    void end_of_batch(workers& pool) {
        if (samples_left == 0) {
            samples_left = -1;
            early_sync->start(*report);
            if (*plot_done) (*plot_done)();
        }
        curves.flush(pool);
    }
};

}  // namespace

estimation_stats estim_montecarlo(Experiment& e, Repere& parameter_frame, Repere& data_frame,
                                  const estimation_options& options) {
    const report_file file = open_report(options.dir);
    report_guard guard{&file};
    window_sampler_sink sink(e, parameter_frame, data_frame, options);
    const model_constants constants = prepare_model(e);
    sampler_inputs in;
    in.model = &constants;
    in.domain = domain_box(e);
    if (options.collect != nullptr && options.collect->samples.empty())
        options.collect->samples.dimension = in.domain.dim();
    in.threads = options.threads;
    in.stop = options.stop;
    in.generator = &platform::shared_rand();
    report_sync sync;
    sink.samples_left = in.samples;
    sink.plot_done = &options.parameter_plot_done;
    sink.report = &file;
    sink.early_sync = &sync;
    const estimation_stats stats = run_sampler(in, sink);
    if (options.result != nullptr) *options.result = stats;
    sync.wait();
    close_report(file, !stats.stopped, options.report);
    return stats;
}
