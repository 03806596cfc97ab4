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
//   window's sink draws the batch's model curves here, on the run's threads;
// - finished(): the paver's queue is empty (the run completed, no event but the last
//   end_of_batch follows), so that the sink may start on the run's results meanwhile.
//
// Usage, counting the retained boxes of a run without drawing:
//     struct counter : estimation::null_sink {
//         int n = 0;
//         void retained(const box&) { ++n; }
//     } sink;
//     const model_constants c = prepare_model(e);
//     estimation::paver_inputs in{&c, domain_box(e)};
//     const estimation_stats s = estimation::run_paver(in, sink);
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "box/box.h"
#include "estimation/Main.h"
#include "estimation/contract_model.h"
#include "estimation/engine.h"
#include "estimation/sample_box.h"
#include "estimation/sample_test.h"
#include "platform/random.h"

namespace estimation {

struct null_sink {
    void taken(const box&) {}
    void cut(const box&) {}
    void retained(const box&) {}
    void inside(const box&) {}
    void sampled(const box&, bool) {}
    void progress(const estimation_stats&) {}
    void end_of_batch(workers&) {}
    void finished() {}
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
    // The lead takes the front box over from the helper contracting it after this long (a
    // helper held up by the system); the tests take 0, so that boxes go both ways.
    std::chrono::microseconds take_over{300};
    // The levels are overlapped while the boxes' contractions cost at least this much on
    // average, measured batch by batch (below it, handing a box over costs the lead more than
    // the box); the tests take 0 (always), a day (never) and a negative value (every other
    // batch, so that the changes between the two run).
    std::chrono::nanoseconds overlap_from{1000};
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
    // The checking mode of the tests: every point's box is also contracted, the contraction
    // compared with the plain one and its verdict with the sampler's.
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
// the side widest relative to the domain's side along it (the first of equals), while some side
// is at least its resolution, so that the paving follows each parameter's scale. On a domain
// whose sides are all equal every scale is 1: the widest side in absolute terms is cut while it
// is at least epsilon, compared as is, so that no rounding of a scale can move a tie or a
// comparison. So is a domain with a side that is not a positive number (a single point along an
// axis has no scale). Any dimension from 1 to max_parameters.
class cut_rule {
  public:
    cut_rule(const box& domain, double epsilon) : epsilon_(epsilon), dim_(domain.dim()) {
        bool equal = true, positive = true;
        double larger = 0;
        for (int i = 0; i < dim_; ++i) {
            side_[i] = domain[i + 1].sup - domain[i + 1].inf;
            equal = equal && side_[i] == side_[0];
            positive = positive && side_[i] > 0 && std::isfinite(side_[i]);
            larger = side_[i] > larger ? side_[i] : larger;
        }
        scaled_ = !equal && positive;
        if (!scaled_) return;
        for (int i = 0; i < dim_; ++i)
            resolution_[i] = side_[i] == larger ? epsilon : epsilon * (side_[i] / larger);
    }

    // The component to cut a (the domain's dimension) across; 0 when a is narrow enough to be
    // retained, also when its widths are not numbers.
    int across(const box& a) const {
        if (!scaled_) return width(a) >= epsilon_ ? widest(a) : 0;
        bool wide = false;
        double w[max_parameters];
        for (int i = 0; i < dim_; ++i) {
            w[i] = a[i + 1].sup - a[i + 1].inf;
            wide = wide || w[i] >= resolution_[i];
        }
        if (!wide) return 0;
        int best = 0;
        for (int i = 1; i < dim_; ++i)
            if (w[i] / side_[i] > w[best] / side_[best]) best = i;
        return best + 1;
    }

  private:
    double epsilon_;
    int dim_;
    bool scaled_ = false;
    double side_[max_parameters] = {1, 1, 1, 1, 1, 1};
    double resolution_[max_parameters] = {0, 0, 0, 0, 0, 0};
};

// The area of a box of two parameters, the product of every side with more (the volume the
// paver's counts add up).
inline double box_area(const box& a) {
    double v = width(a[1]) * width(a[2]);
    for (int i = 3; i <= a.dim(); ++i) v *= width(a[i]);
    return v;
}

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
    before.assign(live, live + estimation_detail::live_words(c));
    contract(a, live);
    estimation_detail::check_live(c, w, x, before.data(), a);
}

// The live sets of the queued boxes, in a first-in, first-out store that follows the paver's
// queue: both halves of a cut box hold one record, a copy of the set their parent's
// contraction left. Records are live_words words each, the oldest first; a record goes once
// no queued box holds it.
class live_set_store {
  public:
    // The id of no record: every measurement is live.
    static constexpr std::uint64_t every = ~std::uint64_t{0};

    // budget: words kept at most; sets kept beyond it are given as `every`.
    live_set_store(const model_constants& c, std::size_t budget)
        : model_(c), words_(estimation_detail::live_words(c)), budget_(budget) {}

    std::size_t words() const { return words_; }

    // Writes set `id` (words() words) to out.
    void load(std::uint64_t id, std::uint64_t* out) const {
        if (id == every) {
            estimation_detail::all_live(model_, out);
            return;
        }
        const auto from = sets_.begin() + static_cast<std::ptrdiff_t>((id - first_) * words_);
        std::copy(from, from + static_cast<std::ptrdiff_t>(words_), out);
    }

    // Keeps a copy of `set` for the two halves of a cut box; its id, or `every` beyond the
    // budget.
    std::uint64_t keep(const std::uint64_t* set) {
        if (sets_.size() + words_ > budget_) return every;
        const std::uint64_t id = first_ + users_.size();
        sets_.insert(sets_.end(), set, set + words_);
        users_.push_back(2);
        return id;
    }

    // A queued box holding set `id` has left the queue.
    void release(std::uint64_t id) {
        if (id != every) --users_[id - first_];
    }

    // Drops the oldest records that no queued box holds.
    void trim() {
        while (!users_.empty() && users_.front() == 0) {
            users_.pop_front();
            sets_.erase(sets_.begin(), sets_.begin() + static_cast<std::ptrdiff_t>(words_));
            ++first_;
        }
    }

  private:
    const model_constants& model_;
    std::size_t words_;
    std::size_t budget_;
    std::deque<std::uint64_t> sets_;
    // users_[j]: queued boxes still holding set first_ + j.
    std::deque<unsigned char> users_;
    std::uint64_t first_ = 0;
};

// A first-in, first-out queue of T in blocks of 256, its emptied blocks kept for reuse, so that
// the paver's queue, which grows to hundreds of thousands of boxes and shrinks again, allocates
// nothing once it has reached its size. T is default-constructible and movable.
template <class T>
class block_fifo {
  public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    T& front() { return blocks_.front()[first_]; }
    T& operator[](std::size_t i) {
        const std::size_t j = first_ + i;
        return blocks_[j / block][j % block];
    }
    void push_back(T&& x) {
        const std::size_t j = first_ + size_;
        if (j == blocks_.size() * block) {
            if (spare_.empty()) {
                blocks_.push_back(std::make_unique<T[]>(block));
            } else {
                blocks_.push_back(std::move(spare_.back()));
                spare_.pop_back();
            }
        }
        blocks_[j / block][j % block] = std::move(x);
        ++size_;
    }
    void pop_front() {
        --size_;
        if (++first_ < block) return;
        first_ = 0;
        spare_.push_back(std::move(blocks_.front()));
        blocks_.pop_front();
    }

    // Frees the emptied blocks kept for reuse.
    void release_spare() { std::vector<std::unique_ptr<T[]>>().swap(spare_); }

  private:
    static constexpr std::size_t block = 256;
    std::deque<std::unique_ptr<T[]>> blocks_;
    std::vector<std::unique_ptr<T[]>> spare_;
    std::size_t first_ = 0;  // of the front element in blocks_.front()
    std::size_t size_ = 0;
};

// The paver. The queue is first in, first out, so the boxes waiting in it do not depend on each
// other, and a box's contraction depends on the box and its live set alone. The calling thread
// (the lead) applies the effects (events, cut, halves queued) box by box in queue order; the
// first boxes of the queue, up to a window of them, are published for contraction, and the
// other threads contract them meanwhile, in queue order, each box as soon as it is published,
// so that no level of the queue waits for the last box of the one before. The lead contracts
// the front box itself when nobody has taken it. While the queue is too short to keep the
// threads busy (the first levels), each contraction is shared out over the measurements
// instead. The events, the files and the drawings are those of handling the boxes one at a
// time, whatever the number of threads. A stop request ends the run after the boxes
// contracted before it that precede every box that was not.
//
// Each queued box carries the live set its parent's contraction left (live_set_store), so the
// measurements certified dead for the parent are not passed again.
template <class Sink>
class paver {
  public:
    paver(const paver_inputs& in, Sink& sink)
        : in_(in),
          model_(*in.model),
          pool_(in.threads),
          words_(estimation_detail::live_words(model_)),
          split_below_(pool_.count() > 1 ? 2 * static_cast<std::size_t>(pool_.count()) : 0),
          cut_(in.domain, in.epsilon),
          sink_(sink),
          store_(model_, in.live_budget) {
        queue_.push_back({in.domain, live_set_store::every});
        // The window: up to 8192 boxes, and at most about 8 MB of live sets. (16384 was tried:
        // no clear gain on the worst case, 5 MB more to set up on every run.)
        std::size_t window = 8192;
        while (window > 64 && window * words_ > (std::size_t{1} << 20)) window /= 2;
        slots_ = std::vector<slot>(window);
        live_in_.resize(window * words_);
        live_out_.resize(window * words_);
        mask_ = window - 1;
        const slot& first = slots_.front();
        settled_lines_ = static_cast<std::size_t>(reinterpret_cast<const char*>(&first.text) -
                                                  reinterpret_cast<const char*>(&first) + 63) /
                         64;
    }

    // The boxes are contracted in plain batches of the queue's front, applied in order after
    // each batch, or, while they are costly enough (and there are helpers), overlapped:
    // published and contracted by the helpers while the lead applies the effects. Either way
    // the same bits, events and files; the choice is made again after each batch from the
    // contractions' cost, read from the clock.
    estimation_stats run() {
        // The first batch is the domain alone.
        bool going = true;
        while (going && !queue_.empty()) {
            std::int64_t cost = 0;
            std::size_t boxes = 0;
            going = plain_batch(cost, boxes);
            if (!going) break;
            sink_.end_of_batch(pool_);
            if (pool_.count() == 1 || !costly(false, cost, boxes)) continue;
            // Publishing starts again at the front.
            taken_.store(head_, std::memory_order_relaxed);
            published_.store(head_, std::memory_order_relaxed);
            closing_.store(false, std::memory_order_relaxed);
            pool_.with_helpers([this] { return help(); }, [&] { going = overlapped_levels(); });
        }
        if (queue_.empty() && !stats_.stopped) {
            // The queue's memory is the paving's largest: given back before the sink's work on
            // the results.
            queue_.release_spare();
            sink_.finished();
        }
        // The last curves, with every thread.
        if (!stats_.over_budget) sink_.end_of_batch(pool_);
        stats_.queue = static_cast<std::int64_t>(queue_.size());
        return stats_;
    }

  private:
    // The effects of this many boxes are applied between two ends of batch (the model curves
    // drawn).
    static constexpr std::size_t batch_size = 4096;

    struct queued {
        box b;
        std::uint64_t set;  // id of its live set in store_
    };

    // A published box: the queued box and its live set as published (`in`, `live_in_`, not
    // written until the slot is published again), its contraction, passes and proof of inside
    // (`out`, `live_out_`, written by the one who owns the slot), and its state. A helper that
    // takes a box contracts a copy and writes it back unless the lead has taken the box over
    // meanwhile (a helper held up by the system must not hold up the lead): either way the
    // same bits. `readers`: helpers copying `in`; the slot is published again once none is.
    // A slot's state word holds the queue position it was published for (times 8) and the
    // state, so that a helper held up past the slot's next publication fails its exchanges.
    enum : int { waiting, taken, writing, led, contracted, skipped };
    static std::uint64_t tag(std::size_t position, int state) {
        return (static_cast<std::uint64_t>(position) << 3) | static_cast<std::uint64_t>(state);
    }
    static int state_of(std::uint64_t word) { return static_cast<int>(word & 7); }
    // Characters of a text kept in the slot's first lines (a box of two parameters' entry).
    static constexpr std::size_t short_capacity = 128;
    struct alignas(64) slot {
        // What the lead reads when it settles the box first, on the first lines.
        std::atomic<std::uint64_t> state{0};
        int passes = 0;
        bool proven = false;
        // Nanoseconds the contraction took (the choice of levels).
        std::int64_t cost = 0;
        // The sink's text for a box to be cut, made by the helper (see cut_text): in
        // short_text when it fits (short_size characters; read with the slot's first lines,
        // not from another line the helper wrote), else in text.
        bool has_text = false;
        std::uint16_t short_size = 0;
        box out;
        char short_text[short_capacity];
        std::string text;
        box in;
        std::atomic<int> readers{0};

        std::string_view text_view() const {
            return short_size != 0 ? std::string_view(short_text, short_size)
                                   : std::string_view(text);
        }
    };

    slot& slot_at(std::size_t position) { return slots_[position & mask_]; }
    std::uint64_t* live_in(std::size_t position) {
        return live_in_.data() + (position & mask_) * words_;
    }
    std::uint64_t* live_out(std::size_t position) {
        return live_out_.data() + (position & mask_) * words_;
    }

    static std::int64_t nanoseconds_since(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    }

    // The helpers read split_ all the time: it is written only when it changes.
    void update_split() {
        const bool split = queue_.size() < split_below_;
        if (split != split_.load(std::memory_order_relaxed))
            split_.store(split, std::memory_order_relaxed);
    }

    // Publishes the queued boxes that fit in the window: at once while the queue is shorter
    // than the window (the first levels, whose boxes are few and costly), else when half the
    // window is free (so that where boxes are cheap the helpers are not handed them one by
    // one: each hand-over costs more than such a box).
    void publish() {
        const std::size_t end = head_ + std::min(queue_.size(), slots_.size());
        std::size_t p = published_.load(std::memory_order_relaxed);
        if (p == end) return;
        if (queue_.size() > slots_.size() && p - head_ > slots_.size() / 2) return;
        for (; p < end; ++p) {
            const queued& q = queue_[p - head_];
            slot& s = slot_at(p);
            while (s.readers.load(std::memory_order_acquire) != 0) cpu_relax();
            s.in = q.b;
            store_.load(q.set, live_in(p));
            s.state.store(tag(p, waiting), std::memory_order_release);
        }
        published_.store(p, std::memory_order_release);
        // Sleeping helpers are woken for a few boxes each, not for every box (the lead
        // contracts a front box that nobody took).
        const std::size_t open = p - taken_.load(std::memory_order_relaxed);
        if (open >= 8) pool_.wake(static_cast<int>(open / 4));
    }

    // A helper's piece of work: the contraction of the next published box nobody has taken.
    bool help() {
        if (closing_.load(std::memory_order_relaxed) || split_.load(std::memory_order_relaxed))
            return false;
        std::size_t p = taken_.load(std::memory_order_relaxed);
        if (p >= published_.load(std::memory_order_acquire)) return false;
        if (!taken_.compare_exchange_strong(p, p + 1)) return true;  // another took it: go on
        slot& s = slot_at(p);
        thread_local std::vector<std::uint64_t> set;
        thread_local std::vector<std::uint64_t> before;
        box b;
        s.readers.fetch_add(1);
        std::uint64_t state = tag(p, waiting);
        const bool mine = s.state.compare_exchange_strong(state, tag(p, taken));
        if (mine) {
            b = s.in;
            set.assign(live_in(p), live_in(p) + words_);
        }
        s.readers.fetch_sub(1, std::memory_order_release);
        if (!mine) return true;  // the lead has it
        int passes = 0;
        bool proven = false;
        model_workspace& w = pool_.workspace();
        const auto start = std::chrono::steady_clock::now();
        const bool went_on = contract_box(b, set.data(), passes, proven, w, before,
                                          [&](box& x, std::uint64_t* live) {
                                              estimation_detail::contract_live(model_, w, x, live);
                                          });
        const std::int64_t cost = nanoseconds_since(start);
        thread_local std::string text;
        const bool has_text = went_on && cut_text(b, proven, text);
        state = tag(p, taken);
        if (!s.state.compare_exchange_strong(state, tag(p, writing))) return true;
        if (went_on) {
            s.out = b;
            s.passes = passes;
            s.proven = proven;
            s.cost = cost;
            s.has_text = has_text;
            s.short_size = 0;
            if (has_text && text.size() <= short_capacity) {
                std::memcpy(s.short_text, text.data(), text.size());
                s.short_size = static_cast<std::uint16_t>(text.size());
            } else if (has_text) {
                s.text.swap(text);
            }
            std::copy(set.begin(), set.end(), live_out(p));
        }
        s.state.store(tag(p, went_on ? contracted : skipped), std::memory_order_release);
        return true;
    }

    // The lead's own contraction of the front box into its slot.
    void contract_front(slot& s) {
        std::uint64_t* set = live_out(head_);
        std::copy(live_in(head_), live_in(head_) + words_, set);
        s.out = s.in;
        s.passes = 0;
        s.proven = false;
        s.has_text = false;
        const auto start = std::chrono::steady_clock::now();
        bool went_on;
        if (split_.load(std::memory_order_relaxed)) {
            went_on = contract_box(s.out, set, s.passes, s.proven, shared_, checked_,
                                   [&](box& x, std::uint64_t* live) {
                                       contract_split(model_, pool_, shared_, x, live);
                                   });
        } else {
            model_workspace& w = pool_.workspace();
            went_on = contract_box(s.out, set, s.passes, s.proven, w, checked_,
                                   [&](box& x, std::uint64_t* live) {
                                       estimation_detail::contract_live(model_, w, x, live);
                                   });
        }
        // (Shared out, the contraction held every thread.)
        s.cost =
            nanoseconds_since(start) * (split_.load(std::memory_order_relaxed) ? pool_.count() : 1);
        s.state.store(tag(head_, went_on ? contracted : skipped), std::memory_order_release);
    }

    // Makes sure the front box is contracted: by the lead when nobody has taken it, or when the
    // helper that took it is slow to finish.
    void front_contracted() {
        slot& s = slot_at(head_);
        if (state_of(s.state.load(std::memory_order_acquire)) >= contracted) return;
        std::size_t p = head_;
        if (taken_.compare_exchange_strong(p, head_ + 1)) {
            // No helper takes this position now (one that took it and was held up before its
            // exchange fails it).
            std::uint64_t state = tag(head_, waiting);
            if (s.state.compare_exchange_strong(state, tag(head_, led))) {
                contract_front(s);
                return;
            }
        }
        const auto since = std::chrono::steady_clock::now();
        for (int spins = 0;; ++spins) {
            std::uint64_t state = s.state.load(std::memory_order_acquire);
            if (state_of(state) >= contracted || pool_.failed()) return;
            if (state_of(state) != writing && (spins & 63) == 63 &&
                std::chrono::steady_clock::now() - since >= in_.take_over) {
                if (s.state.compare_exchange_strong(state, tag(head_, led))) {
                    contract_front(s);
                    return;
                }
                continue;
            }
            // (Contracting another box meanwhile would hold up the front one's effects.)
            cpu_relax();
        }
    }

    // Whether a batch of `boxes` whose contractions took `cost` nanoseconds calls for
    // overlapped levels; back to them from half as much again (the cost of a batch varies a
    // little around the threshold: no change at every batch).
    bool costly(bool overlapped, std::int64_t cost, std::size_t boxes) const {
        if (boxes == 0) return overlapped;
        const std::int64_t from = in_.overlap_from.count();
        if (from < 0) return !overlapped;
        return cost / static_cast<std::int64_t>(boxes) >= (overlapped ? from : from + from / 2);
    }

    // The lead of overlapped levels, in workers::with_helpers: batches of boxes until they are
    // cheap (every box published then settled) or the run ends (false).
    bool overlapped_levels() {
        bool going = true;
        update_split();
        while (going && !queue_.empty()) {
            std::int64_t cost = 0;
            std::size_t boxes = 0;
            going = overlapped_batch(false, cost, boxes);
            if (!going) break;
            sink_.end_of_batch(pool_);
            if (!costly(true, cost, boxes)) {
                going = overlapped_batch(true, cost, boxes);
                break;
            }
        }
        closing_.store(true);
        return going;
    }

    // batch_size boxes settled overlapped (or what the queue holds), or with `drain` the boxes
    // published and not settled yet, publishing none. cost: their contractions' nanoseconds;
    // false when the run ends (stopped, over budget, or a helper failed).
    bool overlapped_batch(bool drain, std::int64_t& cost, std::size_t& boxes) {
        if (!drain) publish();
        for (std::size_t settled = 0; !queue_.empty(); ++settled) {
            if (drain ? head_ == published_.load(std::memory_order_relaxed) : settled == batch_size)
                break;
            const bool stop = stop_requested(in_.stop);
            slot& s = slot_at(head_);
            // The helpers wrote the next slots: their results fetched while this box is
            // settled.
            const char* next = reinterpret_cast<const char*>(&slot_at(head_ + 8));
            for (std::size_t line = 0; line < settled_lines_; ++line)
                __builtin_prefetch(next + 64 * line);
            __builtin_prefetch(live_out(head_ + 8));
            if (!stop) front_contracted();
            if (pool_.failed()) return false;
            if (state_of(s.state.load(std::memory_order_acquire)) != contracted) {
                stats_.stopped = true;
                return false;
            }
            cost += s.cost;
            ++boxes;
            if (!settle(s.out, s.passes, s.proven, live_out(head_), s.has_text, s.text_view()))
                return false;
            ++head_;
            store_.trim();
            update_split();
            if (!drain) publish();
        }
        return true;
    }

    // The first batch_size boxes of the queue (or all) contracted together, one after the
    // other with each contraction shared out while they are few, then settled in order.
    bool plain_batch(std::int64_t& cost, std::size_t& boxes) {
        const std::size_t n = std::min(queue_.size(), batch_size);
        batch_.resize(n);
        batch_live_.resize(n * words_);
        for (std::size_t i = 0; i < n; ++i) {
            batch_[i].out = queue_[i].b;
            batch_[i].passes = 0;
            batch_[i].proven = false;
            batch_[i].done = false;
            batch_[i].has_text = false;
            store_.load(queue_[i].set, batch_live_.data() + i * words_);
        }
        const auto start = std::chrono::steady_clock::now();
        if (n < split_below_) {
            for (std::size_t i = 0; i < n; ++i) {
                batched& x = batch_[i];
                x.done = contract_box(x.out, batch_live_.data() + i * words_, x.passes, x.proven,
                                      shared_, checked_, [&](box& b, std::uint64_t* live) {
                                          contract_split(model_, pool_, shared_, b, live);
                                      });
                if (!x.done) break;
            }
        } else {
            pool_.for_each(n, 1, [&](std::size_t i) {
                thread_local std::vector<std::uint64_t> before;
                model_workspace& w = pool_.workspace();
                batched& x = batch_[i];
                const auto started = std::chrono::steady_clock::now();
                x.done = contract_box(x.out, batch_live_.data() + i * words_, x.passes, x.proven, w,
                                      before, [&](box& b, std::uint64_t* live) {
                                          estimation_detail::contract_live(model_, w, b, live);
                                      });
                x.cost = nanoseconds_since(started);
                x.has_text = x.done && cut_text(x.out, x.proven, x.text);
            });
        }
        if (n < split_below_) {
            // Shared out, each contraction held every thread.
            cost = nanoseconds_since(start) * pool_.count();
        } else {
            for (std::size_t i = 0; i < n; ++i) cost += batch_[i].cost;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!batch_[i].done) {
                stats_.stopped = true;
                return false;
            }
            ++boxes;
            const batched& x = batch_[i];
            if (!settle(x.out, x.passes, x.proven, batch_live_.data() + i * words_, x.has_text,
                        x.text))
                return false;
            ++head_;
        }
        store_.trim();
        update_split();
        return true;
    }

    // A sink may make the text of its cut event on the thread that contracted the box: a
    // static cut_text(box, text), true when it made one, and cut(box, text) to take it.
    static constexpr bool makes_cut_text = requires(const box& b, std::string& t) {
        { Sink::cut_text(b, t) } -> std::same_as<bool>;
    };

    // The sink's text for the contracted box b when it is to be cut (see settle).
    bool cut_text(const box& b, bool proven, std::string& text) const {
        if constexpr (makes_cut_text) {
            if (proven && in_.inside) return false;
            if (b.is_empty() || cut_.across(b) == 0) return false;
            return Sink::cut_text(b, text);
        } else {
            return false;
        }
    }

    // The contraction of b with live set `set` to its fixed point, each pass made by
    // contract(box, live set), or its proof of inside; false when a stop request came first.
    template <class Contract>
    bool contract_box(box& b, std::uint64_t* set, int& passes, bool& proven, model_workspace& w,
                      std::vector<std::uint64_t>& before, Contract contract) {
        if (stop_requested(in_.stop)) return false;
        if (in_.inside && in_.inside(b)) {
            proven = true;
            return true;
        }
        passes = contract_to_fixed_point(b, [&](box& a) {
            contract_checked(model_, w, a, set, in_.check_live, before, contract);
        });
        return true;
    }

    // Applies the effects of the front box, contracted into a (passes made, proof of inside)
    // with live set `set`: events, counts, and its halves queued when it is cut. False when
    // that takes the boxes held past the budget.
    bool settle(const box& a, int passes, bool proven_inside, const std::uint64_t* set,
                bool has_text, std::string_view text) {
        sink_.taken(queue_.front().b);
        store_.release(queue_.front().set);
        queue_.pop_front();
        ++stats_.boxes;
        stats_.contractions += passes;
        const bool proven = in_.inside && proven_inside;
        box lower, upper;
        const int across = proven || a.is_empty() ? 0 : cut_.across(a);
        if (across != 0) bisect(a, across, lower, upper);
        if (proven) {
            sink_.inside(a);
            ++stats_.retained;
            stats_.area += box_area(a);
            stats_.inside_area += box_area(a);
        } else if (a.is_empty()) {
            return true;
        } else if (across != 0 && !same_bounds(lower, a) && !same_bounds(upper, a)) {
            // (A box a few ulps wide cannot be cut into two smaller ones: the cut falls on one
            // of its ends. It is finished as a narrow box is.)
            if constexpr (makes_cut_text) {
                if (has_text) {
                    sink_.cut(a, text);
                } else {
                    sink_.cut(a);
                }
            } else {
                sink_.cut(a);
            }
            ++stats_.cuts;
            const std::uint64_t id = store_.keep(set);
            queue_.push_back({std::move(lower), id});
            queue_.push_back({std::move(upper), id});
        } else {
            // Also taken when the widths are not numbers.
            sink_.retained(a);
            ++stats_.retained;
            stats_.area += box_area(a);
        }
        stats_.queue = static_cast<std::int64_t>(queue_.size());
        sink_.progress(stats_);
        if (!proven && in_.max_boxes != 0 &&
            static_cast<std::uint64_t>(stats_.queue + stats_.retained) > in_.max_boxes) {
            stats_.over_budget = stats_.stopped = true;
            return false;
        }
        return true;
    }

    // Read by the helpers all the time and written by nobody while the run goes on.
    const paver_inputs& in_;
    const model_constants& model_;
    workers pool_;
    std::size_t words_;
    std::size_t split_below_;
    // The window of published boxes, by queue position modulo its size (a power of two), and
    // their live sets (words_ each).
    std::vector<slot> slots_;
    std::vector<std::uint64_t> live_in_, live_out_;
    std::size_t mask_ = 0;
    // The slot's lines that the lead reads when it settles the box (up to the short text).
    std::size_t settled_lines_ = 1;
    cut_rule cut_;
    // The lead's own, on cache lines apart from what the helpers read: a line that a helper
    // reads costs the lead a transfer at each write to it, a few per box.
    alignas(64) Sink& sink_;
    estimation_stats stats_;
    live_set_store store_;
    // The queue from the front box on; its first boxes are also published in slots_.
    block_fifo<queued> queue_;
    model_workspace shared_;
    std::vector<std::uint64_t> checked_;
    // A plain batch: the boxes contracted in place, and their live sets (words_ each).
    struct batched {
        box out;
        int passes = 0;
        bool proven = false;
        bool done = false;
        std::int64_t cost = 0;  // nanoseconds
        bool has_text = false;
        std::string text;
    };
    std::vector<batched> batch_;
    std::vector<std::uint64_t> batch_live_;
    // Queue positions: the front box's (head_), the first not published, the first not taken.
    std::size_t head_ = 0;
    // split_: the queue is short, each contraction is shared out (helpers take no box);
    // closing_: the lead has ended the run. The lead writes these and published_, the helpers
    // taken_: on cache lines of their own.
    alignas(64) std::atomic<std::size_t> published_{0};
    std::atomic<bool> split_{false};
    std::atomic<bool> closing_{false};
    alignas(64) std::atomic<std::size_t> taken_{0};
    [[maybe_unused]] alignas(64) char end_ = 0;
};

template <class Sink>
estimation_stats run_paver(const paver_inputs& in, Sink& sink) {
    return paver<Sink>(in, sink).run();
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

    // Whether a point's box survives the contraction, settled by the cheap tests where they
    // can (estimation/sample_test.h).
    const estimation_detail::sample_screen tests =
        estimation_detail::prepare_sample_screen(constants);
    // The points' coordinates, dim a sample (random_point's draws, component 1 first): boxes
    // are made only where one is contracted or reported. A domain with an empty side draws
    // nothing, and each point is the empty box.
    const int dim = in.domain.dim();
    const auto stride = static_cast<std::size_t>(dim);
    const bool draws = !in.domain.is_empty();
    std::vector<double> coordinates(draws ? static_cast<std::size_t>(batch_size) * stride : 0);
    const auto point_at = [&](std::size_t i) {
        if (!draws) return empty_box(dim);
        box p(dim);
        for (int k = 1; k <= dim; ++k) p[k] = interval(coordinates[i * stride + (k - 1)]);
        return p;
    };
    std::vector<char> accepted(static_cast<std::size_t>(batch_size));
    for (int first = 0; first < in.samples; first += batch_size) {
        if (stop_requested(in.stop)) {
            stats.stopped = true;
            break;
        }
        const int n = std::min(batch_size, in.samples - first);
        if (draws) {
            double* c = coordinates.data();
            for (int i = 0; i < n; ++i)
                for (int k = 1; k <= dim; ++k) *c++ = random_point(in.domain[k], *in.generator);
        }
        pool.for_each(static_cast<std::size_t>(n), 8, [&](std::size_t i) {
            const box x = sample_box(point_at(i), in.domain);
            model_workspace& w = pool.workspace();
            const bool kept = estimation_detail::survives(constants, tests, w, x);
            if (in.check) {
                box d = x;
                contract_model(constants, w, d);
                std::vector<std::uint64_t> all(estimation_detail::live_words(constants));
                estimation_detail::all_live(constants, all.data());
                estimation_detail::check_live(constants, w, x, all.data(), d);
                if (kept == d.is_empty()) {
                    std::ostringstream text;
                    text.precision(17);
                    text << "sample box " << x << (kept ? " is kept" : " is dropped")
                         << " by the sampler's test, " << (kept ? "dropped" : "kept")
                         << " by the contraction";
                    throw std::logic_error(text.str());
                }
            }
            accepted[i] = kept;
        });
        box reported = point_at(0);
        for (int i = 0; i < n; ++i) {
            const bool kept = accepted[static_cast<std::size_t>(i)] != 0;
            ++stats.contractions;
            for (int k = 1; draws && k <= dim; ++k)
                reported[k] = interval(coordinates[static_cast<std::size_t>(i) * stride + (k - 1)]);
            sink.sampled(reported, kept);
            if (kept) ++stats.retained;
            ++stats.samples;
            sink.progress(stats);
        }
        sink.end_of_batch(pool);
    }
    return stats;
}

}  // namespace estimation
