// The model contractor.
//
// The copies are not kept as boxes: the ends of each non-empty component, clipped to the
// argument, go straight into plain arrays, one pair per coordinate, which the sweep of the
// relaxed intersection then reorders in place. A coordinate comes out empty as soon as fewer
// than max(k, 1) of its components can still be non-empty, so the passes stop there: the
// result is then empty, and the estimators look at nothing else of it.
#include "estimation/contract_model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "estimation/contract_serial.h"
#include "model/model.h"

// Fills c in dependency order: the bounds are read from c.y, and the table needs c.program and
// c.times. Storage already in c is reused, so preparing again at the same size need not allocate
// these arrays anew. c keeps plain pointers to the model and its program and owns neither.
void prepare_model(const Experiment& e, const model_description& model, model_constants& c) {
    // Measurement i exists only where both T and Y hold it.
    std::size_t n = std::min(e.T.size(), e.Y.size());
    // A negative m would turn into a huge size in the cast, so zero and below give no
    // measurements.
    n = e.m > 0 ? std::min(n, static_cast<std::size_t>(e.m)) : 0;
    c.t.resize(n);
    c.y.resize(n);
    c.times.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        c.t[i] = center(e.T[i]);
        c.y[i] = e.Y[i];
        c.times[i] = e.T[i];
    }
    prepare_bounds(c);
    // The threshold counts from m, not from n: with m = 10, q = 2 and only 9 complete
    // measurements, k is still 8, so just one more copy may be missing.
    c.k = e.m - e.q;
    c.model = &model;
    c.program = model.program.get();
    prepare_table(c);
}

void prepare_table(model_constants& c) {
    if (c.program == nullptr) return;
    // Constants filled by hand may leave times empty; the centres then stand for the times.
    if (c.times.size() == c.t.size()) {
        c.table.prepare(*c.program, c.times);
    } else {
        c.table.prepare(*c.program, c.t);
    }
}

void prepare_bounds(model_constants& c) {
    const std::size_t n = c.y.size();
    c.ylo.resize(n);
    c.yhi.resize(n);
    // Comparisons with NaN using < or > are false, so an empty output cannot satisfy such a test
    // on its bounds.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < n; ++i) {
        c.ylo[i] = c.y[i].empty ? nan : c.y[i].inf;
        c.yhi[i] = c.y[i].empty ? nan : c.y[i].sup;
    }
}

void prepare_model(const Experiment& e, model_constants& c) {
    prepare_model(e, model_of(e), c);
}

model_constants prepare_model(const Experiment& e) {
    model_constants c;
    prepare_model(e, c);
    return c;
}

box domain_box(const search_domain& d) {
    // The parameters keep their numbers: coordinate i of the box is p<i>, counted from 1.
    box b(d.dimension);
    for (int i = 1; i <= d.dimension; ++i) b[i] = interval(d.lo(i), d.hi(i));
    return b;
}

box domain_box(const Experiment& e) {
    return domain_box(e.prior_domain);
}

namespace estimation_detail {

namespace {

template <class Kernel>
void contract_range(const Kernel& kernel, const model_constants& c, model_workspace& w,
                    const box& X, std::size_t b, std::size_t e, const std::uint64_t* live) {
    const interval x1 = X[1];
    const interval x2 = X[2];
    for (std::size_t i = b; i < e; ++i) {
        interval p1 = x1;
        interval p2 = x2;
        w.died[i] = 0;
        if (live != nullptr && !is_live(live, i)) {
            // A measurement outside the live set still gets a copy, an empty one, since its slot
            // may hold a value from an earlier box. Its died mark stays 0, as its bit is already
            // clear.
            p1 = interval();
            p2 = interval();
        } else if (kernel.pass(i, c.t[i], c.y[i], p1, p2) == outcome::dead) {
            w.died[i] = 1;
        }
        w.p1[i] = p1;
        w.p2[i] = p2;
    }
}

}  // namespace

// Sizes the slots without clearing old values. The ranges contracted afterwards must together
// cover every measurement before merge_copies reads them.
void prepare_copies(const model_constants& c, model_workspace& w) {
    w.p1.resize(c.t.size());
    w.p2.resize(c.t.size());
    w.died.resize(c.t.size());
}

void contract_measurements(const model_constants& c, model_workspace& w, model_workspace& local,
                           const box& X, std::size_t begin, std::size_t end,
                           const std::uint64_t* live) {
    with_kernel(c, local,
                [&](const auto& kernel) { contract_range(kernel, c, w, X, begin, end, live); });
}

// Clears bits in words that 64 measurements share, without atomics, so it must run on one thread
// after all ranges are done. Measurement 70, for example, is bit 6 of word 1.
void forget_dead(const model_constants& c, const model_workspace& w, std::uint64_t* live) {
    for (std::size_t i = 0; i < c.t.size(); ++i) {
        if (w.died[i]) live[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    }
}

void all_live(const model_constants& c, std::uint64_t* live) {
    const std::size_t n = c.t.size();
    const std::size_t words = live_words(c);
    for (std::size_t j = 0; j < words; ++j) live[j] = ~std::uint64_t{0};
    // Clears the spare bits of the last word, so that counting set bits over whole words counts
    // measurements only. With n = 70 there are two words and the last becomes 63, its six low
    // bits. When n is a multiple of 64 the last word is full and stays as it is.
    if (n % 64 != 0) live[words - 1] = (std::uint64_t{1} << (n % 64)) - 1;
}

void contract_parameters(const model_constants& c, model_workspace& w, box& X,
                         const std::uint64_t* live) {
    if (c.program == nullptr || X.dim() != c.program->parameters())
        throw std::logic_error("model " + c.model->name + ": no contractor for a box of " +
                               std::to_string(X.dim()) + " parameters");
    // The clamp keeps d within the fixed arrays below, which have max_parameters entries.
    const auto d = static_cast<std::size_t>(std::clamp(X.dim(), 0, max_parameters));
    const std::size_t n = c.t.size();
    // Ends of coordinate j's copies at w.ends[2 j n ...], lower then upper.
    w.ends.resize(2 * d * n);
    std::array<std::size_t, max_parameters> kept{};
    std::array<bool, max_parameters> whole{};
    std::array<interval, max_parameters> x{}, p{};
    bool empty = false;
    for (std::size_t j = 0; j < d; ++j) {
        x[j] = X[static_cast<int>(j) + 1];
        empty = empty || x[j].empty;
    }
    const std::size_t need = components_needed(c);
    const bool hull_only = c.k <= 1;
    // Ends the call early with one of the two results known without a sweep: the box as it came
    // in, or every coordinate empty.
    const auto set_all = [&](bool keep) {
        for (std::size_t j = 0; j < d; ++j)
            X[static_cast<int>(j) + 1] = keep ? interval(x[j].inf, x[j].sup) : interval();
    };
    if (empty || (live != nullptr && live_count(live, live_words(c)) < need)) return set_all(false);
    // Measurements still to be passed, counting only the live ones when a set is given; it bounds
    // how many more copies a coordinate can gain.
    std::size_t left = live != nullptr ? live_count(live, live_words(c)) : n;
    std::array<double*, max_parameters> lo{};
    // These pointers are taken after the resize above, which may move the storage. Coordinate j's
    // lower ends start at lo[j] and its upper ends at lo[j] + n.
    for (std::size_t j = 0; j < d; ++j) lo[j] = w.ends.data() + 2 * j * n;
    for (std::size_t i = 0; i < n; ++i) {
        if (live != nullptr && !is_live(live, i)) continue;
        --left;
        // The pass narrows p in place, so each measurement must start again from the whole box and
        // not from the previous copy.
        std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(d), p.begin());
        expression::contract_measurement(*c.program, c.table, i, c.y[i], p.data(), w.expression);
        bool all_whole = hull_only, short_of = false;
        for (std::size_t j = 0; j < d; ++j) {
            keep_ends(p[j], x[j], lo[j], lo[j] + n, kept[j]);
            // Even if every remaining copy were non-empty, this coordinate would fall short. With
            // need = 8 and n = 10, after five passes that kept 2 copies, 2 + 5 = 7 is below 8 and
            // the result is empty.
            short_of = short_of || kept[j] + left < need;
            if (!hull_only) continue;
            // For k <= 1 one copy spanning the whole side settles that coordinate, as the copies
            // are clipped to it. The mark lasts over the passes, so different measurements may
            // settle different coordinates.
            if (!p[j].empty && p[j].inf <= x[j].inf && p[j].sup >= x[j].sup) whole[j] = true;
            all_whole = all_whole && whole[j];
        }
        if (all_whole) return set_all(true);
        if (short_of) return set_all(false);
    }
    for (std::size_t j = 0; j < d; ++j)
        X[static_cast<int>(j) + 1] = relaxed_sweep(c.k, lo[j], lo[j] + n, kept[j], w.sweep);
}

void contract_live(const model_constants& c, model_workspace& w, box& X, std::uint64_t* live) {
    if (X.dim() > 2) return contract_parameters(c, w, X, live);
    // Runs the same serial routine as contract_model, which hands it a null set; here the bits of
    // measurements certified dead are cleared in live.
    with_kernel(c, w, [&](const auto& kernel) { contract_serial(kernel, c, w, X, live); });
}

// Overwrites the copies and ends in w, so nothing from an earlier call may still be needed there.
// live_before must be a copy of the set made before the contraction, because contract_live clears
// bits in the set it is given.
void check_live(const model_constants& c, model_workspace& w, const box& X,
                const std::uint64_t* live_before, const box& result) {
    if (X.dim() > 2) {
        // No measurement is ever certified dead in more dimensions: the plain form is the pass
        // over every measurement, which must give the same bits.
        box full = X;
        contract_parameters(c, w, full);
        bool agree = full.is_empty() == result.is_empty();
        // The ends are compared as bits because == would take -0.0 and 0.0 as equal. Two empty
        // boxes agree without a look at their ends.
        for (int j = 1; agree && !full.is_empty() && j <= X.dim(); ++j)
            agree = std::bit_cast<std::uint64_t>(full[j].inf) ==
                        std::bit_cast<std::uint64_t>(result[j].inf) &&
                    std::bit_cast<std::uint64_t>(full[j].sup) ==
                        std::bit_cast<std::uint64_t>(result[j].sup);
        if (agree) return;
        std::ostringstream text;
        text.precision(17);
        text << "box " << X << " contracts to " << result << " with its live measurements, to "
             << full << " with all";
        throw std::logic_error(text.str());
    }
    // The plain form: every measurement passed, no early end, then the relaxed intersection.
    box full = X;
    prepare_copies(c, w);
    // No live set is passed, so the measurements left out are contracted too and the loop below
    // can look at their copies.
    contract_measurements(c, w, w, X, 0, c.t.size());
    for (std::size_t i = 0; i < c.t.size(); ++i) {
        // A measurement left out must give a copy empty in both coordinates; an end left in either
        // one means it was dropped wrongly.
        if (is_live(live_before, i) || (w.p1[i].empty && w.p2[i].empty)) continue;
        std::ostringstream text;
        text.precision(17);
        text << "measurement " << i << " left out of box " << X << " gives a non-empty copy";
        throw std::logic_error(text.str());
    }
    merge_copies(c, w, full);
    const auto same = [](const interval& a, const interval& b) {
        return a.empty == b.empty &&
               std::bit_cast<std::uint64_t>(a.inf) == std::bit_cast<std::uint64_t>(b.inf) &&
               std::bit_cast<std::uint64_t>(a.sup) == std::bit_cast<std::uint64_t>(b.sup);
    };
    // An empty result is empty whichever coordinate says so: the estimators look at no more.
    const bool agree = full.is_empty() ? result.is_empty()
                                       : !result.is_empty() && same(full[1], result[1]) &&
                                             same(full[2], result[2]);
    if (!agree) {
        std::ostringstream text;
        text.precision(17);
        text << "box " << X << " contracts to " << result << " with its live measurements, to "
             << full << " with all";
        throw std::logic_error(text.str());
    }
}

// Runs once all copies are written, and reads them in index order, so the way the passes were
// split over threads does not affect the result.
void merge_copies(const model_constants& c, model_workspace& w, box& X) {
    const std::size_t n = c.t.size();
    w.ends.resize(4 * n);
    // One array holds four runs of n: lower and upper ends of p1, then lower and upper ends of p2.
    double* lo1 = w.ends.data();
    double* up1 = lo1 + n;
    double* lo2 = up1 + n;
    double* up2 = lo2 + n;
    const interval x1 = X[1];
    const interval x2 = X[2];
    // The counts are separate because a copy can be empty in one coordinate and not in the other.
    std::size_t n1 = 0, n2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        keep_ends(w.p1[i], x1, lo1, up1, n1);
        keep_ends(w.p2[i], x2, lo2, up2, n2);
    }
    X[1] = x1.empty ? interval() : relaxed_sweep(c.k, lo1, up1, n1, w.sweep);
    X[2] = x2.empty ? interval() : relaxed_sweep(c.k, lo2, up2, n2, w.sweep);
}

}  // namespace estimation_detail

void contract_model(const model_constants& c, model_workspace& w, box& X) {
    if (X.dim() > 2) return estimation_detail::contract_parameters(c, w, X);
    estimation_detail::with_kernel(c, w, [&](const auto& kernel) {
        estimation_detail::contract_serial(kernel, c, w, X, nullptr);
    });
}

// Prepares the constants anew at each call, so changes to the experiment are seen. The
// thread_local storage spares repeated allocation and keeps threads apart; a loop over many boxes
// of unchanged data does better to prepare once and call the form above.
void contract_model(const Experiment& e, box& X) {
    thread_local model_constants c;
    thread_local model_workspace w;
    prepare_model(e, c);
    contract_model(c, w, X);
}
