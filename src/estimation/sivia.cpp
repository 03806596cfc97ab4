// The SIVIA paver and its driver estim_sivia.
//
// The queue is first in, first out, so the boxes waiting in it do not depend on each other:
// the paver takes a batch from its front, contracts every box of the batch, then applies the
// effects (outline, "P = " entry, cut, halves queued, fill, model curve) box by box in queue
// order. The files and the drawings are those of handling the boxes one at a time.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <vector>

#include "estimation/Main.h"
#include "estimation/report.h"

using namespace estimation_detail;

namespace {

// Boxes taken from the queue per batch.
constexpr std::size_t batch_size = 64;

// Contracts a until it is empty or no bound moves by 0.03 or more; returns the passes made.
int contract_to_fixed_point(const model_constants& c, model_workspace& w, box& a) {
    int passes = 0;
    for (;;) {
        const box b = a;
        contract_model(c, w, a);
        ++passes;
        if (a.is_empty()) break;
        if (!(distance(b, a) >= 0.03)) break;
    }
    return passes;
}

void refresh(Repere& frame) {
    if (frame.image != nullptr) frame.image->Refresh();
}

}  // namespace

void sivia(const Experiment& e, Repere& parameter_frame, Repere& data_frame, const box& initial,
           const estimation_options& options, estimation_stats& stats) {
    using namespace platform;
    progress_pacer pacer(options);
    const model_constants constants = prepare_model(e);
    model_workspace workspace;

    refresh(parameter_frame);
    std::deque<box> queue;
    queue.push_back(initial);
    std::vector<box> contracted;
    contracted.reserve(batch_size);

    while (!queue.empty()) {
        const std::size_t n = std::min(queue.size(), batch_size);
        contracted.assign(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
        std::size_t done = 0;
        for (; done < n; ++done) {
            if (pacer.stop_requested()) {
                stats.stopped = true;
                break;
            }
            stats.contractions += contract_to_fixed_point(constants, workspace, contracted[done]);
        }

        for (std::size_t i = 0; i < done; ++i) {
            // Every box is outlined as it was queued, before its contraction.
            draw_outline(parameter_frame, queue.front(), clSilver, psSolid, 1);
            queue.pop_front();
            ++stats.boxes;
            const box& a = contracted[i];
            if (a.is_empty()) continue;
            const double w = width(a);
            if (w >= epsilon) {
                box lower, upper;
                bisect(a, lower, upper);
                info_stream << "P = " << a << "\n";
                ++N_bissect;
                ++stats.cuts;
                queue.push_back(lower);
                queue.push_back(upper);
            } else {
                // Also taken when w is not a number.
                draw_box(parameter_frame, a, clBlack, clBlack, bsSolid);
                draw_model(e, data_frame, center(a[1]), center(a[2]));
                refresh(data_frame);
                ++stats.retained;
                stats.area += width(a[1]) * width(a[2]);
            }
            stats.queue = static_cast<std::int64_t>(queue.size());
            pacer.tick(stats);
        }
        if (stats.stopped) break;
    }
    stats.queue = static_cast<std::int64_t>(queue.size());
    queue.clear();
}

estimation_stats estim_sivia(Experiment& e, Repere& parameter_frame, Repere& data_frame,
                             const estimation_options& options) {
    report_guard guard;
    // Each run counts its own cuts, so that the last line matches the entries above it.
    N_bissect = 0;
    const report_file file = open_report(options.dir);
    const box initial = domain_box(e);
    estimation_stats stats;
    sivia(e, parameter_frame, data_frame, initial, options, stats);
    info_stream << "N_bissect = " << N_bissect << "\n";
    if (options.result != nullptr) *options.result = stats;
    close_report(file);
    return stats;
}
