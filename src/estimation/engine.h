// Shared pieces of the parallel estimators: the model contractor split over measurements, the
// worker threads of a run, and the batched model curves.
#pragma once

#include <tbb/enumerable_thread_specific.h>
#include <tbb/task_arena.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "estimation/Main.h"
#include "plot/model_curves.h"

namespace estimation_engine {

// The model contractor in three steps, so that the passes of one box can be shared out over
// threads: size the copies, contract measurements [begin, end) (any split, any order), merge.
// Gives the bits of contract_model(c, w, X) where that is not empty, and an empty result
// where it is.
void prepare_copies(const model_constants& c, model_workspace& w);
void contract_measurements(const model_constants& c, model_workspace& w, const box& X,
                           std::size_t begin, std::size_t end);
void merge_copies(const model_constants& c, model_workspace& w, box& X);

// The threads of one run: options.threads of them (0: all cores); with one, everything runs
// on the calling thread without the task library.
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

// contract_model with its measurements shared out over the workers.
void contract_split(const model_constants& c, workers& w, model_workspace& shared, box& X);

// The model curves of a batch of parameter vectors on the data frame, as draw_model for each in
// turn followed by two repaints of the data image, which the estimators make per curve.
class curve_batch {
  public:
    curve_batch(const Experiment& e, Repere& frame);
    void add(double p1, double p2);
    // Draws the curves added since the last flush.
    void flush(workers& w);

  private:
    const Experiment& e_;
    Repere& frame_;
    curve_plan plan_;
    std::vector<std::pair<double, double>> pending_;
};

}  // namespace estimation_engine
