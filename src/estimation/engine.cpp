#include "estimation/engine.h"

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

namespace estimation {

using estimation_detail::contract_measurements;
using estimation_detail::forget_dead;
using estimation_detail::merge_copies;
using estimation_detail::prepare_copies;

namespace {

// Bumped by the workers when they hand out work while early helpers wait for it.
std::atomic<unsigned> hand_outs{0};
std::atomic<int> early_waiting{0};
// The early helpers' arena and its number of threads, for the workers made meanwhile.
std::mutex early_mutex;
tbb::task_arena* early_arena = nullptr;
int early_threads = 0;

// Work is waiting: the early helpers stop waiting and take it.
void release_early_helpers() {
    if (early_waiting.load(std::memory_order_relaxed) != 0)
        hand_outs.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

early_helpers::early_helpers(int threads, std::chrono::microseconds patience) {
    // No more than the workers' own arenas take.
    threads = std::min(threads, tbb::info::default_concurrency());
    if (threads < 2) return;
    arena_.emplace(threads);
    const unsigned seen = hand_outs.load();
    for (int i = 1; i < threads; ++i) {
        early_waiting.fetch_add(1);
        arena_->enqueue([seen, patience] {
            const auto until = std::chrono::steady_clock::now() + patience;
            for (unsigned n = 1; hand_outs.load(std::memory_order_relaxed) == seen; ++n) {
                cpu_relax();
                if (n % 64 != 0) continue;
                if (std::chrono::steady_clock::now() >= until) break;
                std::this_thread::yield();
            }
            early_waiting.fetch_sub(1);
        });
    }
    const std::lock_guard<std::mutex> lock(early_mutex);
    early_arena = &*arena_;
    early_threads = threads;
}

early_helpers::~early_helpers() {
    if (!arena_) return;
    {
        const std::lock_guard<std::mutex> lock(early_mutex);
        if (early_arena == &*arena_) early_arena = nullptr;
    }
    // Those still waiting stop now.
    hand_outs.fetch_add(1);
}

workers::workers(int threads) : threads_(threads > 0 ? threads : tbb::info::default_concurrency()) {
    if (threads_ < 1) threads_ = 1;
    // More threads than cores add nothing (and the task library declines them).
    threads_ = std::min(threads_, tbb::info::default_concurrency());
    if (threads_ < 2) return;
    {
        const std::lock_guard<std::mutex> lock(early_mutex);
        if (early_arena != nullptr && early_threads == threads_) arena_ = early_arena;
    }
    if (arena_ == nullptr) arena_ = &own_arena_.emplace(threads_);
}

// What the lead and its helpers share while with_helpers runs: the end flag, the sleepers'
// event count, one job of for_each at a time, the first error.
// Read all the time and written seldom, written by the helpers now and then, written by the
// helpers of a job at each chunk, and the error: four groups on cache lines apart.
struct alignas(64) workers::crew {
    std::thread::id lead;
    std::atomic<bool> finished{false};
    // The job: chunks of `grain` indices of [0, n) of *f, taken by counting up `next`; `left`
    // chunks are not finished yet; `users` helpers are looking at it.
    std::atomic<bool> job{false};
    const std::function<void(std::size_t)>* f = nullptr;
    std::size_t n = 0, grain = 1;
    std::atomic<std::size_t> chunks{0};
    alignas(64) std::atomic<int> sleepers{0};
    std::atomic<unsigned> epoch{0};
    alignas(64) std::atomic<int> users{0};
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> left{0};
    alignas(64) std::atomic<bool> failed{false};
    std::mutex error_mutex;
    std::exception_ptr error;

    void keep_error() {
        const std::lock_guard<std::mutex> lock(error_mutex);
        if (!error) error = std::current_exception();
        failed.store(true);
    }
    // Runs the chunks of the job not taken yet; true when it ran any.
    bool run_chunks() {
        bool ran = false;
        for (std::size_t j; (j = next.fetch_add(1)) < chunks.load(std::memory_order_relaxed);) {
            try {
                const std::size_t end = std::min(n, (j + 1) * grain);
                for (std::size_t i = j * grain; i < end; ++i) (*f)(i);
            } catch (...) {
                keep_error();
            }
            left.fetch_sub(1, std::memory_order_acq_rel);
            ran = true;
        }
        return ran;
    }
};

workers::~workers() = default;

bool workers::failed() const {
    return crew_ != nullptr && crew_->failed.load(std::memory_order_relaxed);
}

void workers::wake(int count) {
    crew* c = crew_;
    if (c == nullptr || count <= 0) return;
    // Pairs with the fence of a helper going to sleep: either it sees the work, or this sees it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const int sleeping = c->sleepers.load(std::memory_order_relaxed);
    if (sleeping == 0) return;
    c->epoch.fetch_add(1);
    if (count >= sleeping) {
        c->epoch.notify_all();
        return;
    }
    for (int i = 0; i < count; ++i) c->epoch.notify_one();
}

bool workers::run_job_chunks(crew& c) {
    if (!c.job.load(std::memory_order_acquire)) return false;
    // Every chunk taken: nothing to do, and no write to `users`, for which the lead waits at
    // the job's end (idle helpers looking at the job over and over would hold it up).
    if (c.next.load(std::memory_order_relaxed) >= c.chunks.load(std::memory_order_relaxed))
        return false;
    c.users.fetch_add(1);
    const bool ran = c.job.load() && c.run_chunks();
    c.users.fetch_sub(1, std::memory_order_release);
    return ran;
}

void workers::help_loop(crew& c, const std::function<bool()>& help) {
    int idle = 0;
    while (!c.finished.load(std::memory_order_acquire)) {
        bool worked = run_job_chunks(c);
        if (!worked && !c.failed.load(std::memory_order_relaxed)) {
            try {
                worked = help();
            } catch (...) {
                c.keep_error();
            }
        }
        if (worked) {
            idle = 0;
            continue;
        }
        // Nothing waiting: spin for some microseconds, then sleep until woken.
        if (++idle < 500) {
            cpu_relax();
            continue;
        }
        const unsigned seen = c.epoch.load();
        c.sleepers.fetch_add(1);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        bool found = c.finished.load() || c.job.load();
        if (!found && !c.failed.load()) {
            try {
                found = help();
            } catch (...) {
                c.keep_error();
                found = true;
            }
        }
        if (!found) c.epoch.wait(seen);
        c.sleepers.fetch_sub(1);
        idle = 0;
    }
}

void workers::with_helpers(const std::function<bool()>& help, const std::function<void()>& lead) {
    if (!arena_) {
        lead();
        return;
    }
    crew c;
    c.lead = std::this_thread::get_id();
    crew_ = &c;
    std::exception_ptr lead_error;
    arena_->execute([&] {
        tbb::task_group helpers;
        for (int i = 1; i < threads_; ++i) helpers.run([&] { help_loop(c, help); });
        release_early_helpers();
        try {
            lead();
            finish_posted();
        } catch (...) {
            lead_error = std::current_exception();
        }
        c.finished.store(true);
        c.epoch.fetch_add(1);
        c.epoch.notify_all();
        // A helper that never started (no thread came) starts here and ends at once.
        helpers.wait();
    });
    crew_ = nullptr;
    if (lead_error) std::rethrow_exception(lead_error);
    if (c.error) std::rethrow_exception(c.error);
}

bool workers::helping() const {
    return crew_ != nullptr && std::this_thread::get_id() == crew_->lead;
}

void workers::start_job(crew& c, std::size_t n, std::size_t grain,
                        const std::function<void(std::size_t)>& f) {
    c.f = &f;
    c.n = n;
    c.grain = std::max<std::size_t>(grain, 1);
    c.chunks.store((n + c.grain - 1) / c.grain, std::memory_order_relaxed);
    c.next.store(0);
    c.left.store(c.chunks.load(std::memory_order_relaxed));
    c.job.store(true);
    wake();
}

void workers::finish_posted() {
    if (!helping()) return;
    crew& c = *crew_;
    if (c.job.load()) {
        c.run_chunks();
        while (c.left.load(std::memory_order_acquire) > 0) cpu_relax();
        c.job.store(false);
        while (c.users.load(std::memory_order_acquire) > 0) cpu_relax();
    }
    if (c.failed.load()) {
        std::exception_ptr e;
        {
            const std::lock_guard<std::mutex> lock(c.error_mutex);
            e = c.error;
        }
        std::rethrow_exception(e);
    }
}

bool workers::posted_done() const {
    // Done, and no helper still looking at it (one held up there would hold up the lead).
    return !helping() || !crew_->job.load() ||
           (crew_->left.load(std::memory_order_acquire) == 0 &&
            crew_->users.load(std::memory_order_acquire) == 0);
}

void workers::post(std::size_t n, std::size_t grain, const std::function<void(std::size_t)>& f) {
    if (!helping()) {
        for_each(n, grain, f);
        return;
    }
    finish_posted();
    if (n > 0) start_job(*crew_, n, grain, f);
}

void workers::for_each(std::size_t n, std::size_t grain,
                       const std::function<void(std::size_t)>& f) {
    if (helping() && n > 1) {
        // The helpers are in their loops: the job is shared with them.
        finish_posted();
        start_job(*crew_, n, grain, f);
        finish_posted();
        return;
    }
    if (!arena_ || n <= 1) {
        for (std::size_t i = 0; i < n; ++i) f(i);
        return;
    }
    arena_->execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, grain),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              release_early_helpers();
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
    curves_since_read_ = true;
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
    curves_since_read_ = true;
    centres_.clear();
}

void curve_batch::land(workers& w) {
    if (in_flight_.empty()) return;
    w.finish_posted();
    for (curve_mask& m : w.masks()) apply_marks(plan_, frame_, m);
    curves_since_read_ = true;
    in_flight_.clear();
}

void curve_batch::read_reaches() {
    // Without a curve painted since the last reading (or the plan), the reaches found then
    // still hold: the pixels that would add are at most the picture's own black ones, which a
    // curve painted over them leaves as they are.
    if (!curves_since_read_) return;
    update_reaches(plan_, frame_);
    curves_since_read_ = false;
}

void curve_batch::flush(workers& w) {
    if (!centres_.empty()) flush_centres(w);
    // Curves still being marked: these wait for the next flush.
    if (w.helping() && !w.posted_done()) return;
    land(w);
    if (pending_.empty()) return;
    if (w.helping()) {
        // The reaches from the pixels black by now; the curves marked by the helpers while the
        // lead goes on, the marks applied at the next flush.
        constexpr std::size_t worth = 8;
        if (pending_.size() >= worth) read_reaches();
        in_flight_.swap(pending_);
        pending_.clear();
        mark_ = [this, &w](std::size_t i) {
            mark_curve(plan_, in_flight_[i].first, in_flight_[i].second, w.mask());
        };
        w.post(in_flight_.size(), 4, mark_);
        if (frame_.image != nullptr) {
            for (std::size_t i = 0; i < 2 * in_flight_.size(); ++i) frame_.image->Refresh();
        }
        return;
    }
    // In rounds of growing size, each started from the pixels that are black by then: the
    // steps whose pixels are all black already are left out (the union does not change).
    // Reading the reaches scans the image, which costs more than a few curves drawn in full:
    // a round of fewer curves keeps the reaches found before (black pixels stay black, so
    // they still hold).
    constexpr std::size_t worth_reading = 8;
    // A few hundred curves go in one round (the image is read once, the marks applied once).
    std::size_t round = pending_.size() < 256 ? pending_.size() : 64;
    for (std::size_t begin = 0; begin < pending_.size(); begin += round, round *= 2) {
        const std::size_t end = std::min(pending_.size(), begin + round);
        if (end - begin >= worth_reading) read_reaches();
        w.for_each(end - begin, 4, [&](std::size_t i) {
            mark_curve(plan_, pending_[begin + i].first, pending_[begin + i].second, w.mask());
        });
        for (curve_mask& m : w.masks()) apply_marks(plan_, frame_, m);
        curves_since_read_ = true;
    }
    if (frame_.image != nullptr) {
        // draw_model's repaint and the estimator's own, per curve.
        for (std::size_t i = 0; i < 2 * pending_.size(); ++i) frame_.image->Refresh();
    }
    pending_.clear();
}

}  // namespace estimation
