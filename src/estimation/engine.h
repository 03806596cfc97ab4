// Shared pieces of the parallel estimators: the worker threads of a run, the model contractor
// split over measurements, the batched model curves and the paced progress calls.
#pragma once

#include <tbb/enumerable_thread_specific.h>
#include <tbb/task_arena.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "estimation/Main.h"
#include "estimation/contract_model.h"
#include "plot/model_curves.h"

namespace estimation {

// The threads of one run: `threads` of them (0: all cores); with one, everything runs on the
// calling thread without the task library.
class workers {
  public:
    explicit workers(int threads);
    int count() const { return threads_; }
    // f(i) for every i in [0, n), in any order and on any thread; grain: indices per task.
    void for_each(std::size_t n, std::size_t grain, const std::function<void(std::size_t)>& f);
    // Per-thread storage.
    model_workspace& workspace() { return workspaces_.local(); }
    curve_mask& mask() { return masks_.local(); }
    tbb::enumerable_thread_specific<curve_mask>& masks() { return masks_; }

  private:
    int threads_;
    std::optional<tbb::task_arena> arena_;
    tbb::enumerable_thread_specific<model_workspace> workspaces_;
    tbb::enumerable_thread_specific<curve_mask> masks_;
};

// contract_model with its measurements shared out over the workers; with a live set, as
// contract_live.
void contract_split(const model_constants& c, workers& w, model_workspace& shared, box& X,
                    std::uint64_t* live = nullptr);

// The model curves of a batch of parameter vectors on the data frame, as draw_model for each in
// turn followed by two repaints of the data image, which the estimators make per curve.
class curve_batch {
  public:
    curve_batch(const Experiment& e, Repere& frame);
    void add(double p1, double p2);
    // The curve of the centre of a box of more than two parameters (a typed model's): its
    // values computed on the workers at the flush, then drawn one curve after the other as
    // draw_model draws.
    void add(const box& b);
    // Draws the curves added since the last flush.
    void flush(workers& w);

  private:
    void flush_centres(workers& w);
    const Experiment& e_;
    Repere& frame_;
    curve_plan plan_;
    std::vector<std::pair<double, double>> pending_;
    // Centres of boxes of more parameters (parameters_ each) and the times of the steps.
    std::vector<double> centres_;
    int parameters_ = 0;
    std::vector<double> times_;
    std::vector<double> values_;
};

// Calls progress at most four times a second.
class progress_pacer {
  public:
    explicit progress_pacer(const std::function<void(const estimation_stats&)>& progress)
        : progress_(progress), last_(std::chrono::steady_clock::now()) {}
    void tick(const estimation_stats& stats) {
        if (!progress_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        progress_(stats);
    }

  private:
    const std::function<void(const estimation_stats&)>& progress_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace estimation
