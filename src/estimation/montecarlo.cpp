// The Monte-Carlo estimator: 10000 random points of the domain, each widened by 1e-5 and
// contracted once; the accepted ones are marked and their model curves drawn.
//
// The points of a batch are drawn from the shared generator in sample order, contracted on all
// workers, then applied in sample order; the model curves of a batch are drawn together at its
// end (black boxes on the data image, whose order does not show). A stop request is looked at
// between batches, so every point drawn from the generator is tested and applied.
#include <algorithm>
#include <vector>

#include "estimation/Main.h"
#include "estimation/engine.h"
#include "estimation/info_file.h"

using namespace estimation_detail;
using estimation_engine::curve_batch;
using estimation_engine::workers;

namespace {

constexpr int sample_count = 10000;

void refresh(Repere& frame) {
    if (frame.image != nullptr) frame.image->Refresh();
}

}  // namespace

estimation_stats estim_montecarlo(Experiment& e, Repere& parameter_frame, Repere& data_frame,
                                  const estimation_options& options) {
    using namespace platform;
    const report_file file = open_report(options.dir);
    report_guard guard{&file};
    box domain = domain_box(e);
    progress_pacer pacer(options);
    const model_constants constants = prepare_model(e);
    workers pool(options.threads);
    curve_batch curves(e, data_frame);
    estimation_stats stats;
    // Samples per batch: a few tens of milliseconds of work, so that a stop request is answered
    // soon, in as few hand-overs as that allows (the whole run is one batch on 15 threads).
    const int batch_size = pool.count() > 1 ? 700 * pool.count() : 64;

    std::vector<box> points(static_cast<std::size_t>(batch_size));
    std::vector<char> accepted(static_cast<std::size_t>(batch_size));
    for (int first = 0; first < sample_count; first += batch_size) {
        if (pacer.stop_requested()) {
            stats.stopped = true;
            break;
        }
        const int n = std::min(batch_size, sample_count - first);
        for (int i = 0; i < n; ++i) points[static_cast<std::size_t>(i)] = random_point(domain);
        pool.for_each(static_cast<std::size_t>(n), 8, [&](std::size_t i) {
            box d = inflate(points[i], 0.00001);
            contract_model(constants, pool.workspace(), d);
            accepted[i] = !d.is_empty();
        });
        for (int i = 0; i < n; ++i) {
            box& b = points[static_cast<std::size_t>(i)];
            const box c = inflate(b, 0.02);
            ++stats.contractions;
            if (accepted[static_cast<std::size_t>(i)]) {
                curves.add(center(b[1]), center(b[2]));
                draw_box(parameter_frame, c, clBlack, clBlack, bsSolid);
                ++stats.retained;
            }
            refresh(parameter_frame);
            ++stats.samples;
            pacer.tick(stats);
        }
        curves.flush(pool);
    }
    if (options.result != nullptr) *options.result = stats;
    close_report(file, !stats.stopped);
    return stats;
}
