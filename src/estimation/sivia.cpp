// The SIVIA paver and its driver estim_sivia.
//
// The queue is first in, first out, so the boxes waiting in it do not depend on each other:
// the paver takes a batch from its front, contracts the boxes of the batch on all workers, then
// applies the effects (outline, "P = " entry, cut, halves queued, fill, model curve) box by box
// in queue order. The model curves of a batch are drawn together at its end; they are black
// boxes on the data image, on which nothing else is drawn during a run, so their order does not
// show. The files and the drawings are those of handling the boxes one at a time, whatever the
// number of workers. While the batch is too short to keep the workers busy (the first levels),
// each box's contraction is shared out over the measurements instead.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
#include <vector>

#include "estimation/Main.h"
#include "estimation/engine.h"
#include "estimation/info_file.h"

using namespace estimation_detail;
using estimation_engine::curve_batch;
using estimation_engine::workers;

namespace {

// Boxes taken from the queue per batch at most.
constexpr std::size_t batch_size = 4096;

// Contracts a until it is empty or no bound moves by 0.03 or more; returns the passes made.
template <class Contract>
int contract_to_fixed_point(box& a, Contract contract) {
    int passes = 0;
    for (;;) {
        const box b = a;
        contract(a);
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
    report_writer report;
    using namespace platform;
    progress_pacer pacer(options);
    const model_constants constants = prepare_model(e);
    workers pool(options.threads);
    model_workspace shared;
    curve_batch curves(e, data_frame);

    refresh(parameter_frame);
    std::deque<box> queue;
    queue.push_back(initial);
    std::vector<box> contracted;
    std::vector<int> passes;
    // done[i]: box i of the batch was contracted before a stop request.
    std::vector<char> done;
    const std::size_t split_below =
        pool.count() > 1 ? 2 * static_cast<std::size_t>(pool.count()) : 0;

    while (!queue.empty()) {
        if (pacer.stop_requested()) {
            stats.stopped = true;
            break;
        }
        const std::size_t n = std::min(queue.size(), batch_size);
        contracted.assign(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
        passes.assign(n, 0);
        done.assign(n, 0);
        if (n < split_below) {
            for (std::size_t i = 0; i < n; ++i) {
                if (pacer.stop_requested()) break;
                passes[i] = contract_to_fixed_point(contracted[i], [&](box& a) {
                    estimation_engine::contract_split(constants, pool, shared, a);
                });
                done[i] = 1;
            }
        } else {
            pool.for_each(n, 1, [&](std::size_t i) {
                if (pacer.stop_requested()) return;
                model_workspace& w = pool.workspace();
                passes[i] = contract_to_fixed_point(
                    contracted[i], [&](box& a) { contract_model(constants, w, a); });
                done[i] = 1;
            });
        }
        // The boxes contracted before a stop request that precede every box that was not.
        std::size_t ready = 0;
        while (ready < n && done[ready]) ++ready;

        for (std::size_t i = 0; i < ready; ++i) {
            // Every box is outlined as it was queued, before its contraction.
            draw_outline(parameter_frame, queue.front(), clSilver, psSolid, 1);
            queue.pop_front();
            ++stats.boxes;
            stats.contractions += passes[i];
            const box& a = contracted[i];
            if (a.is_empty()) continue;
            const double w = width(a);
            if (w >= epsilon) {
                box lower, upper;
                bisect(a, lower, upper);
                report.entry(a);
                ++N_bissect;
                ++stats.cuts;
                queue.push_back(lower);
                queue.push_back(upper);
            } else {
                // Also taken when w is not a number.
                draw_box(parameter_frame, a, clBlack, clBlack, bsSolid);
                curves.add(center(a[1]), center(a[2]));
                ++stats.retained;
                stats.area += width(a[1]) * width(a[2]);
            }
            stats.queue = static_cast<std::int64_t>(queue.size());
            pacer.tick(stats);
        }
        curves.flush(pool);
        if (ready < n) {
            stats.stopped = true;
            break;
        }
    }
    report.flush();
    stats.queue = static_cast<std::int64_t>(queue.size());
    queue.clear();
}

estimation_stats estim_sivia(Experiment& e, Repere& parameter_frame, Repere& data_frame,
                             const estimation_options& options) {
    // Each run counts its own cuts, so that the last line matches the entries above it.
    N_bissect = 0;
    const report_file file = open_report(options.dir);
    report_guard guard{&file};
    const box initial = domain_box(e);
    estimation_stats stats;
    sivia(e, parameter_frame, data_frame, initial, options, stats);
    info_stream << "N_bissect = " << N_bissect << "\n";
    if (options.result != nullptr) *options.result = stats;
    close_report(file, !stats.stopped);
    return stats;
}
