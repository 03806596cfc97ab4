// The Monte-Carlo estimator: 10000 random points of the domain, each widened by 1e-5 and
// contracted once; the accepted ones are marked and their model curves drawn.
//
// The points are drawn from the shared generator in sample order, a batch at a time; the batch
// is contracted, then the accepted samples are drawn in sample order.
#include <algorithm>
#include <vector>

#include "estimation/Main.h"
#include "estimation/report.h"

using namespace estimation_detail;

namespace {

constexpr int sample_count = 10000;
constexpr int batch_size = 64;

void refresh(Repere& frame) {
    if (frame.image != nullptr) frame.image->Refresh();
}

}  // namespace

estimation_stats estim_montecarlo(Experiment& e, Repere& parameter_frame, Repere& data_frame,
                                  const estimation_options& options) {
    using namespace platform;
    report_guard guard;
    const report_file file = open_report(options.dir);
    box domain = domain_box(e);
    progress_pacer pacer(options);
    const model_constants constants = prepare_model(e);
    model_workspace workspace;
    estimation_stats stats;

    std::vector<box> points(batch_size);
    std::vector<char> accepted(batch_size);
    for (int first = 0; first < sample_count && !stats.stopped; first += batch_size) {
        const int n = std::min(batch_size, sample_count - first);
        for (int i = 0; i < n; ++i) points[i] = random_point(domain);
        int done = 0;
        for (; done < n; ++done) {
            if (pacer.stop_requested()) {
                stats.stopped = true;
                break;
            }
            box d = inflate(points[done], 0.00001);
            contract_model(constants, workspace, d);
            ++stats.contractions;
            accepted[done] = !d.is_empty();
        }
        for (int i = 0; i < done; ++i) {
            box& b = points[i];
            const box c = inflate(b, 0.02);
            if (accepted[i]) {
                draw_model(e, data_frame, center(b[1]), center(b[2]));
                refresh(data_frame);
                draw_box(parameter_frame, c, clBlack, clBlack, bsSolid);
                ++stats.retained;
            }
            refresh(parameter_frame);
            ++stats.samples;
            pacer.tick(stats);
        }
    }
    if (options.result != nullptr) *options.result = stats;
    close_report(file);
    return stats;
}
