// Shared pieces of the parallel estimators: the worker threads of a run, the model contractor
// split over measurements, the batched model curves and the paced progress calls.
#pragma once

#include <tbb/enumerable_thread_specific.h>
#include <tbb/task_arena.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "estimation/Main.h"
#include "estimation/contract_model.h"
#include "plot/model_curves.h"

namespace estimation {

// A short pause in a loop that waits for another thread.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The threads of one run: `threads` of them (0: all cores); with one, everything runs on the
// calling thread without the task library.
class workers {
  public:
    explicit workers(int threads);
    ~workers();
    workers(const workers&) = delete;
    workers& operator=(const workers&) = delete;
    int count() const { return threads_; }
    // f(i) for every i in [0, n), in any order and on any thread; grain: indices per task.
    // Called from lead() inside with_helpers, the helpers share it.
    void for_each(std::size_t n, std::size_t grain, const std::function<void(std::size_t)>& f);
    // Runs lead() on the calling thread while the other count() - 1 threads call help() over
    // and over: help() makes one piece of work and returns true, or returns false when none is
    // waiting; idle helpers spin a little, then sleep until wake(). Work that lead() hands out
    // through for_each comes first. Returns once lead() has returned and every helper has
    // finished its piece; the first exception of lead() or of a helper is then rethrown. With
    // one thread, lead() alone.
    void with_helpers(const std::function<bool()>& help, const std::function<void()>& lead);
    // Wakes up to `count` sleeping helpers (all by default) for work that is waiting (cheap
    // when none sleeps). Call it after the work is published.
    void wake(int count = 1 << 30);
    // True once a helper's piece has thrown; lead() should then return (with_helpers rethrows).
    bool failed() const;
    // True in lead() of with_helpers.
    bool helping() const;
    // Called from lead(): hands f(i), i in [0, n), to the helpers and returns at once; f must
    // live until finish_posted(), which for_each, post and the end of with_helpers call too.
    // Elsewhere, for_each.
    void post(std::size_t n, std::size_t grain, const std::function<void(std::size_t)>& f);
    // Waits until the work posted is done (making what is left of it); rethrows its error.
    void finish_posted();
    // True when the work posted is done (or none is).
    bool posted_done() const;
    // Per-thread storage.
    model_workspace& workspace() { return workspaces_.local(); }
    curve_mask& mask() { return masks_.local(); }
    tbb::enumerable_thread_specific<curve_mask>& masks() { return masks_; }

  private:
    struct crew;
    bool run_job_chunks(crew& c);
    void start_job(crew& c, std::size_t n, std::size_t grain,
                   const std::function<void(std::size_t)>& f);
    void help_loop(crew& c, const std::function<bool()>& help);

    int threads_;
    // Its own arena, or that of the early helpers waiting for its work.
    std::optional<tbb::task_arena> own_arena_;
    tbb::task_arena* arena_ = nullptr;
    crew* crew_ = nullptr;  // while with_helpers runs
    tbb::enumerable_thread_specific<model_workspace> workspaces_;
    tbb::enumerable_thread_specific<curve_mask> masks_;
};

// The task library's worker threads called in ahead of a run's first work: threads - 1 of them
// wait for it in the arena that the workers of as many threads then share, spinning (and
// yielding), until the workers hand out work (for_each, with_helpers) or `patience` has
// passed, and take it at once. Started, or woken from sleep, only when the work comes, they
// take the system one to a few milliseconds each to come up. Make it once the limit of
// threads is set, from any thread, and keep it until the workers made meanwhile are gone;
// its end lets those still waiting go.
class early_helpers {
  public:
    early_helpers(int threads, std::chrono::microseconds patience);
    ~early_helpers();
    early_helpers(const early_helpers&) = delete;
    early_helpers& operator=(const early_helpers&) = delete;

  private:
    std::optional<tbb::task_arena> arena_;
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
    // Draws the curves added since the last flush. In the lead of workers::with_helpers, the
    // helpers mark them meanwhile and the marks are applied at the next flush.
    void flush(workers& w);

  private:
    void flush_centres(workers& w);
    // Applies the marks of the curves in flight.
    void land(workers& w);
    // The plan's reaches from the pixels black by now.
    void read_reaches();

    const Experiment& e_;
    Repere& frame_;
    // Read by the helpers that mark the curves in flight; the lead adds curves meanwhile, on
    // cache lines apart.
    curve_plan plan_;
    std::vector<std::pair<double, double>> in_flight_;
    std::function<void(std::size_t)> mark_;
    alignas(64) std::vector<std::pair<double, double>> pending_;
    // Centres of boxes of more parameters (parameters_ each) and the times of the steps.
    std::vector<double> centres_;
    int parameters_ = 0;
    std::vector<double> times_;
    std::vector<double> values_;
    // Curves painted since the reaches were last read.
    bool curves_since_read_ = false;
    [[maybe_unused]] alignas(64) char end_ = 0;
};

// Calls progress at most four times a second.
class progress_pacer {
  public:
    explicit progress_pacer(const std::function<void(const estimation_stats&)>& progress)
        : progress_(progress), last_(std::chrono::steady_clock::now()) {}
    // The clock is read at every 16th call only: the paver calls this for every box, and
    // reading the clock cost its lead thread more than the box's other bookkeeping.
    void tick(const estimation_stats& stats) {
        if (!progress_ || (++calls_ & 15) != 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        progress_(stats);
    }

  private:
    const std::function<void(const estimation_stats&)>& progress_;
    std::chrono::steady_clock::time_point last_;
    unsigned calls_ = 0;
};

}  // namespace estimation
