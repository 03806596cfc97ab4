#include "estimation/engine.h"

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include <algorithm>

namespace estimation {

using estimation_detail::contract_measurements;
using estimation_detail::forget_dead;
using estimation_detail::merge_copies;
using estimation_detail::prepare_copies;

workers::workers(int threads) : threads_(threads > 0 ? threads : tbb::info::default_concurrency()) {
    if (threads_ < 1) threads_ = 1;
    // More threads than cores add nothing (and the task library declines them).
    threads_ = std::min(threads_, tbb::info::default_concurrency());
    if (threads_ > 1) arena_.emplace(threads_);
}

void workers::for_each(std::size_t n, std::size_t grain,
                       const std::function<void(std::size_t)>& f) {
    if (!arena_ || n <= 1) {
        for (std::size_t i = 0; i < n; ++i) f(i);
        return;
    }
    arena_->execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, grain),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i) f(i);
                          });
    });
}

void contract_split(const model_constants& c, workers& w, model_workspace& shared, box& X,
                    std::uint64_t* live) {
    if (X.dim() > 2) {
        // More parameters: the passes on the calling thread (few boxes are split so).
        estimation_detail::contract_parameters(c, shared, X, live);
        return;
    }
    prepare_copies(c, shared);
    const std::size_t n = c.t.size();
    constexpr std::size_t chunk = 25;
    const std::size_t chunks = (n + chunk - 1) / chunk;
    w.for_each(chunks, 1, [&](std::size_t j) {
        const std::size_t b = j * chunk;
        contract_measurements(c, shared, w.workspace(), X, b, std::min(n, b + chunk), live);
    });
    merge_copies(c, shared, X);
    if (live != nullptr) forget_dead(c, shared, live);
}

curve_batch::curve_batch(const Experiment& e, Repere& frame)
    : e_(e), frame_(frame), plan_(plan_curves(e, frame)) {}

void curve_batch::add(double p1, double p2) {
    if (plan_.usable) {
        pending_.emplace_back(p1, p2);
        return;
    }
    // A watched canvas, or pen settings with which boxes are more than fills: one by one.
    draw_model(e_, frame_, p1, p2);
    if (frame_.image != nullptr) frame_.image->Refresh();
}

void curve_batch::add(const box& b) {
    if (frame_.image == nullptr) return;
    parameters_ = b.dim();
    for (int i = 1; i <= b.dim(); ++i) centres_.push_back(center(b[i]));
}

void curve_batch::flush_centres(workers& w) {
    const expression::program* program = model_of(e_).program.get();
    const auto d = static_cast<std::size_t>(parameters_);
    const std::size_t curves = centres_.size() / d;
    centres_.resize(program != nullptr && program->parameters() == parameters_ ? curves * d : 0);
    if (centres_.empty()) return;
    if (times_.empty()) times_ = curve_times(e_);
    const std::size_t steps = times_.size();
    values_.resize(curves * steps);
    w.for_each(curves, 4, [&](std::size_t c) {
        thread_local expression::workspace ws;
        for (std::size_t s = 0; s < steps; ++s)
            values_[c * steps + s] = program->value(centres_.data() + c * d, times_[s], ws);
    });
    for (std::size_t c = 0; c < curves; ++c) {
        draw_curve(e_, frame_, values_.data() + c * steps);
        frame_.image->Refresh();
    }
    centres_.clear();
}

void curve_batch::flush(workers& w) {
    if (!centres_.empty()) flush_centres(w);
    if (pending_.empty()) return;
    // In rounds of growing size, each started from the pixels that are black by then: the
    // steps whose pixels are all black already are left out (the union does not change).
    // Reading the reaches scans the image, which costs more than a few curves drawn in full:
    // a round of fewer curves keeps the reaches found before (black pixels stay black, so
    // they still hold).
    constexpr std::size_t worth_reading = 8;
    std::size_t round = 64;
    for (std::size_t begin = 0; begin < pending_.size(); begin += round, round *= 2) {
        const std::size_t end = std::min(pending_.size(), begin + round);
        if (end - begin >= worth_reading) update_reaches(plan_, frame_);
        w.for_each(end - begin, 4, [&](std::size_t i) {
            mark_curve(plan_, pending_[begin + i].first, pending_[begin + i].second, w.mask());
        });
        for (curve_mask& m : w.masks()) apply_marks(plan_, frame_, m);
    }
    if (frame_.image != nullptr) {
        // draw_model's repaint and the estimator's own, per curve.
        for (std::size_t i = 0; i < 2 * pending_.size(); ++i) frame_.image->Refresh();
    }
    pending_.clear();
}

}  // namespace estimation
