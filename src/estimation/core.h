// The estimation cores: the SIVIA paver and the Monte-Carlo sampler with every input explicit
// (prepared model constants, domain, epsilon, threads, stop flag, generator) and no files, no
// drawing and no globals. They report a run's events to a sink, a class with the members of
// null_sink; the sink is a template parameter, so a sink that does nothing costs nothing.
// estim_sivia and estim_montecarlo are these cores with the window's sink, which draws on the
// frames and writes "info.txt".
//
// Events come in the order of handling the boxes (or samples) one at a time, whatever the
// number of threads, always from the thread that called the core:
// - taken(queued): a box is taken from the queue, before its contraction (the window outlines it);
// - cut(contracted): the contracted box is still wide (see cut_rule) and is cut in two;
// - retained(contracted): the contracted box is narrow (or its width is not a number), or so
//   narrow that a cut would leave one half as wide as itself, and is part of the result;
// - inside(queued): with a proof of inside boxes, the box taken is proven inside and is part of
//   the result as it is (neither contracted nor cut);
// - sampled(point, accepted): a Monte-Carlo point was tested; accepted when its widened box
//   survives the contractor;
// - progress(stats): after every box or sample, with the run's counts so far;
// - end_of_batch(pool): every event of a batch of boxes or samples has been delivered; the
//   window's sink draws the batch's model curves here, on the run's threads.
//
// Usage, counting the retained boxes of a run without drawing:
//     struct counter : estimation_detail::null_sink {
//         int n = 0;
//         void retained(const box&) { ++n; }
//     } sink;
//     const model_constants c = prepare_model(e);
//     estimation_detail::paver_inputs in{&c, domain_box(e)};
//     const estimation_stats s = estimation_detail::run_paver(in, sink);
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "box/box.h"
#include "estimation/Main.h"
#include "estimation/contract_model.h"
#include "estimation/engine.h"
#include "estimation/sample_box.h"
#include "platform/random.h"

namespace estimation_detail {

struct null_sink {
    void taken(const box&) {}
    void cut(const box&) {}
    void retained(const box&) {}
    void inside(const box&) {}
    void sampled(const box&, bool) {}
    void progress(const estimation_stats&) {}
    void end_of_batch(workers&) {}
};

struct paver_inputs {
    const model_constants* model = nullptr;   // prepare_model of the data set
    box domain;                               // the box to pave, dimension 2
    double epsilon = ::epsilon;               // the resolution on the domain's larger side
    int threads = 0;                          // 0: all cores
    const std::atomic<bool>* stop = nullptr;  // when set and true, the run stops at its next step
    // The checking mode of the tests: every contraction is also made with all measurements and
    // compared with the one made with the box's live measurements; a difference, or a left-out
    // measurement whose copy is not empty, throws std::logic_error.
    bool check_live = false;
    // Words of live sets kept for the queued boxes at most (32 MB); halves cut beyond it start
    // again from every measurement, which costs passes but no bits.
    std::size_t live_budget = std::size_t{1} << 22;
    // When set, a box taken from the queue for which it holds is proven inside: retained at
    // once, without contraction (estimation/inside.h). Called on the workers.
    std::function<bool(const box&)> inside{};
    // Queued and retained boxes held at most (0: no limit). Past it the run ends with
    // estimation_stats::over_budget set, as a stopped run does.
    std::uint64_t max_boxes = 0;
};

struct sampler_inputs {
    const model_constants* model = nullptr;
    box domain;  // the points are drawn in it, dimension 2
    int samples = 10000;
    int threads = 0;
    const std::atomic<bool>* stop = nullptr;
    platform::rand_generator* generator = nullptr;  // draws the points, in sample order
    // The checking mode of the tests: every contraction is compared with the plain one.
    bool check = false;
};

// True when the two boxes have the same bounds in every component.
inline bool same_bounds(const box& x, const box& y) {
    if (x.dim() != y.dim()) return false;
    for (int i = 1; i <= x.dim(); ++i)
        if (x[i].inf != y[i].inf || x[i].sup != y[i].sup) return false;
    return true;
}

inline bool stop_requested(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Where the paver cuts a box. epsilon is the resolution on the domain's larger side; each other
// side's resolution is epsilon scaled by that side over the larger one, and a box is cut across
// the side widest relative to the domain's side along it, while some side is at least its
// resolution, so that the paving follows each parameter's scale. On a domain whose sides are
// equal every scale is 1: the widest side in absolute terms is cut while it is at least epsilon,
// compared as is, so that no rounding of a scale can move a tie or a comparison. So is a domain
// with a side that is not a positive number (a single point along an axis has no scale).
class cut_rule {
  public:
    cut_rule(const box& domain, double epsilon) : epsilon_(epsilon) {
        const double s1 = domain[1].sup - domain[1].inf, s2 = domain[2].sup - domain[2].inf;
        scaled_ = s1 != s2 && s1 > 0 && s2 > 0 && std::isfinite(s1) && std::isfinite(s2);
        if (!scaled_) return;
        const double larger = s1 > s2 ? s1 : s2;
        side_[0] = s1;
        side_[1] = s2;
        resolution_[0] = s1 == larger ? epsilon : epsilon * (s1 / larger);
        resolution_[1] = s2 == larger ? epsilon : epsilon * (s2 / larger);
    }

    // The component to cut a (dimension 2) across; 0 when a is narrow enough to be retained,
    // also when its widths are not numbers.
    int across(const box& a) const {
        if (!scaled_) return width(a) >= epsilon_ ? widest(a) : 0;
        const double w1 = a[1].sup - a[1].inf, w2 = a[2].sup - a[2].inf;
        if (!(w1 >= resolution_[0]) && !(w2 >= resolution_[1])) return 0;
        return w2 / side_[1] > w1 / side_[0] ? 2 : 1;
    }

  private:
    double epsilon_;
    bool scaled_ = false;
    double side_[2] = {1, 1};
    double resolution_[2] = {0, 0};
};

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

// Contracts a box from its live set (see contract_live), in the checking mode beside the pass
// over all measurements.
template <class Contract>
void contract_checked(const model_constants& c, model_workspace& w, box& a, std::uint64_t* live,
                      bool check, std::vector<std::uint64_t>& before, Contract contract) {
    if (!check) {
        contract(a, live);
        return;
    }
    const box x = a;
    before.assign(live, live + live_words(c));
    contract(a, live);
    check_live(c, w, x, before.data(), a);
}

// The paver. The queue is first in, first out, so the boxes waiting in it do not depend on each
// other: the paver takes a batch from its front, contracts the boxes of the batch on all
// workers, then applies the effects (events, cut, halves queued) box by box in queue order.
// While the batch is too short to keep the workers busy (the first levels), each box's
// contraction is shared out over the measurements instead. A stop request ends the run after
// the boxes contracted before it that precede every box that was not.
//
// Each queued box carries the live set its parent's contraction left (both halves share one
// record of a first-in, first-out store that follows the queue), so the measurements certified
// dead for the parent are not passed again.
template <class Sink>
estimation_stats run_paver(const paver_inputs& in, Sink& sink) {
    // Boxes taken from the queue per batch at most.
    constexpr std::size_t batch_size = 4096;
    constexpr std::uint64_t no_set = ~std::uint64_t{0};
    const model_constants& constants = *in.model;
    workers pool(in.threads);
    model_workspace shared;
    estimation_stats stats;
    const std::size_t words = live_words(constants);

    struct queued {
        box b;
        std::uint64_t set;  // id of its live set in `sets`, or no_set: every measurement
    };
    std::deque<queued> queue;
    queue.push_back({in.domain, no_set});
    // The live sets of queued boxes, `words` words each, the oldest first with id first_set;
    // users[j]: queued boxes still holding set first_set + j.
    std::deque<std::uint64_t> sets;
    std::deque<unsigned char> users;
    std::uint64_t first_set = 0;
    std::vector<box> contracted;
    std::vector<int> passes;
    std::vector<std::uint64_t> live;
    // done[i]: box i of the batch was contracted before a stop request.
    std::vector<char> done;
    // proven[i]: box i of the batch is proven inside (only with in.inside).
    std::vector<char> proven;
    std::vector<std::uint64_t> checked;
    const std::size_t split_below =
        pool.count() > 1 ? 2 * static_cast<std::size_t>(pool.count()) : 0;
    const cut_rule cut(in.domain, in.epsilon);

    while (!queue.empty()) {
        if (stop_requested(in.stop)) {
            stats.stopped = true;
            break;
        }
        const std::size_t n = std::min(queue.size(), batch_size);
        contracted.resize(n);
        live.resize(n * words);
        for (std::size_t i = 0; i < n; ++i) {
            const queued& q = queue[i];
            contracted[i] = q.b;
            std::uint64_t* set = live.data() + i * words;
            if (q.set == no_set) {
                all_live(constants, set);
            } else {
                const auto from =
                    sets.begin() + static_cast<std::ptrdiff_t>((q.set - first_set) * words);
                std::copy(from, from + static_cast<std::ptrdiff_t>(words), set);
            }
        }
        passes.assign(n, 0);
        done.assign(n, 0);
        if (in.inside) proven.assign(n, 0);
        if (n < split_below) {
            for (std::size_t i = 0; i < n; ++i) {
                if (stop_requested(in.stop)) break;
                if (in.inside && in.inside(contracted[i])) {
                    proven[i] = done[i] = 1;
                    continue;
                }
                std::uint64_t* set = live.data() + i * words;
                passes[i] = contract_to_fixed_point(contracted[i], [&](box& a) {
                    contract_checked(constants, shared, a, set, in.check_live, checked,
                                     [&](box& x, std::uint64_t* s) {
                                         contract_split(constants, pool, shared, x, s);
                                     });
                });
                done[i] = 1;
            }
        } else {
            pool.for_each(n, 1, [&](std::size_t i) {
                if (stop_requested(in.stop)) return;
                if (in.inside && in.inside(contracted[i])) {
                    proven[i] = done[i] = 1;
                    return;
                }
                model_workspace& w = pool.workspace();
                std::uint64_t* set = live.data() + i * words;
                std::vector<std::uint64_t> before;
                passes[i] = contract_to_fixed_point(contracted[i], [&](box& a) {
                    contract_checked(
                        constants, w, a, set, in.check_live, before,
                        [&](box& x, std::uint64_t* s) { contract_live(constants, w, x, s); });
                });
                done[i] = 1;
            });
        }
        std::size_t ready = 0;
        while (ready < n && done[ready]) ++ready;

        for (std::size_t i = 0; i < ready; ++i) {
            sink.taken(queue.front().b);
            const std::uint64_t held = queue.front().set;
            queue.pop_front();
            if (held != no_set) --users[held - first_set];
            ++stats.boxes;
            stats.contractions += passes[i];
            const box& a = contracted[i];
            if (in.inside && proven[i]) {
                sink.inside(a);
                ++stats.retained;
                stats.area += width(a[1]) * width(a[2]);
                stats.inside_area += width(a[1]) * width(a[2]);
                stats.queue = static_cast<std::int64_t>(queue.size());
                sink.progress(stats);
                continue;
            }
            if (a.is_empty()) continue;
            const int across = cut.across(a);
            box lower, upper;
            if (across != 0) bisect(a, across, lower, upper);
            // A box a few ulps wide cannot be cut into two smaller ones: the cut falls on one of
            // its ends. It is finished as a narrow box is.
            if (across != 0 && !same_bounds(lower, a) && !same_bounds(upper, a)) {
                sink.cut(a);
                ++stats.cuts;
                std::uint64_t id = no_set;
                if (sets.size() + words <= in.live_budget) {
                    id = first_set + users.size();
                    const std::uint64_t* set = live.data() + i * words;
                    sets.insert(sets.end(), set, set + words);
                    users.push_back(2);
                }
                queue.push_back({lower, id});
                queue.push_back({upper, id});
            } else {
                // Also taken when the widths are not numbers.
                sink.retained(a);
                ++stats.retained;
                stats.area += width(a[1]) * width(a[2]);
            }
            stats.queue = static_cast<std::int64_t>(queue.size());
            sink.progress(stats);
            if (in.max_boxes != 0 &&
                static_cast<std::uint64_t>(stats.queue + stats.retained) > in.max_boxes) {
                stats.over_budget = stats.stopped = true;
                break;
            }
        }
        if (stats.over_budget) break;
        while (!users.empty() && users.front() == 0) {
            users.pop_front();
            sets.erase(sets.begin(), sets.begin() + static_cast<std::ptrdiff_t>(words));
            ++first_set;
        }
        sink.end_of_batch(pool);
        if (ready < n) {
            stats.stopped = true;
            break;
        }
    }
    stats.queue = static_cast<std::int64_t>(queue.size());
    return stats;
}

// The sampler: in.samples points of the domain, each widened by sample_box (1e-5 on each side on
// the default domain, the same share of any other) and contracted once. The
// points of a batch are drawn from the generator in sample order, contracted on all workers,
// then reported in sample order. A stop request is looked at between batches, so every point
// drawn from the generator is tested and reported.
template <class Sink>
estimation_stats run_sampler(const sampler_inputs& in, Sink& sink) {
    const model_constants& constants = *in.model;
    workers pool(in.threads);
    estimation_stats stats;
    // Samples per batch: a few tens of milliseconds of work, so that a stop request is answered
    // soon, in as few hand-overs as that allows (the whole run is one batch on 15 threads).
    const int batch_size = pool.count() > 1 ? 700 * pool.count() : 64;

    std::vector<box> points(static_cast<std::size_t>(batch_size));
    std::vector<char> accepted(static_cast<std::size_t>(batch_size));
    for (int first = 0; first < in.samples; first += batch_size) {
        if (stop_requested(in.stop)) {
            stats.stopped = true;
            break;
        }
        const int n = std::min(batch_size, in.samples - first);
        for (int i = 0; i < n; ++i)
            points[static_cast<std::size_t>(i)] = random_point(in.domain, *in.generator);
        pool.for_each(static_cast<std::size_t>(n), 8, [&](std::size_t i) {
            box d = sample_box(points[i], in.domain);
            const box x = d;
            model_workspace& w = pool.workspace();
            contract_model(constants, w, d);
            if (in.check) {
                std::vector<std::uint64_t> all(live_words(constants));
                all_live(constants, all.data());
                check_live(constants, w, x, all.data(), d);
            }
            accepted[i] = !d.is_empty();
        });
        for (int i = 0; i < n; ++i) {
            const bool kept = accepted[static_cast<std::size_t>(i)] != 0;
            ++stats.contractions;
            sink.sampled(points[static_cast<std::size_t>(i)], kept);
            if (kept) ++stats.retained;
            ++stats.samples;
            sink.progress(stats);
        }
        sink.end_of_batch(pool);
    }
    return stats;
}

}  // namespace estimation_detail
