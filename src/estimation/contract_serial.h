// The model contractor's loop over the measurements, for any kernel: the passes on copies of
// the box, the ends of the non-empty components kept in plain arrays, the early ends (a
// coordinate that cannot reach max(k, 1) components; for k <= 1 copies that hold all of X,
// for larger k that many copies holding each bound of X), the live set of measurements, and the
// relaxed sweep. In a header so that benchmarks run the same loop with their own kernels.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "estimation/contract_model.h"
#include "estimation/kernel.h"
#include "estimation/screen.h"
#include "expression/expression.h"

namespace estimation_detail {

// A kernel is a value whose pass(i, t, measured, p1, p2) makes the pass of measurement i (time
// centre t, output interval measured) on its copy and returns its outcome; dead when the copy
// is certified empty for every sub-box (any other outcome is always safe: the measurement is
// then passed again on the sub-boxes). with_kernel hands out the one of the model's kind.
//
// A kernel may also screen: then screen(x1, x2, t, ylo, yhi, n, fired) makes its cheap tests
// over a block of measurements (see estimation/screen.h), and pass_screened is pass without
// them, for those not fired.
template <model_kind K>
struct kernel_of {
    outcome pass(std::size_t, double t, const interval& measured, interval& p1,
                 interval& p2) const {
        return contract_measurement<K>(t, measured, p1, p2);
    }
};

template <>
struct kernel_of<model_kind::sine> {
    outcome pass(std::size_t, double t, const interval& measured, interval& p1,
                 interval& p2) const {
        return contract_measurement<model_kind::sine>(t, measured, p1, p2);
    }
    outcome pass_screened(std::size_t, double t, const interval& measured, interval& p1,
                          interval& p2) const {
        return contract_measurement<model_kind::sine, true>(t, measured, p1, p2);
    }
    void screen(const interval& x1, const interval& x2, const double* t, const double* ylo,
                const double* yhi, std::size_t n, unsigned char* fired) const {
        screen_sine(x1, x2, t, ylo, yhi, n, fired);
    }
};

template <class Kernel>
concept screening = requires(const Kernel& k, const interval& x, const double* d, std::size_t n,
                             unsigned char* f, interval& p) {
    k.screen(x, x, d, d, d, n, f);
    k.pass_screened(n, 0.0, x, p, p);
};

// A typed model's forward-backward pass over its program, with its values of t from the time
// table and the slots of the calling thread. Dead when the widened forward pass over the copy
// misses the output interval (see expression::contract_measurement).
struct expression_kernel {
    const expression::program* program;
    const expression::time_table* table;
    expression::workspace* local;
    bool certify = true;
    outcome pass(std::size_t i, double, const interval& measured, interval& p1,
                 interval& p2) const {
        return expression::contract_measurement(*program, *table, i, measured, p1, p2, *local,
                                                certify)
                   ? outcome::dead
                   : outcome::kept;
    }
};

// A typed model's passes with their first stages made over the word's live measurements at
// once (expression::screen_measurements); fired 1 for a copy they emptied and certified, 2 for
// one they emptied without a certificate, so that the copies and the dead bits are those of
// the passes made one at a time.
struct typed_screen {
    const expression_kernel& kernel;
    const interval x1;
    const interval x2;
    const model_constants& c;
    std::uint32_t rows[64];
    expression::screened state[64];
    std::size_t lane = 0;  // the lane of the measurement being passed

    outcome pass(std::size_t i, double, const interval& measured, interval& p1,
                 interval& p2) const {
        return expression::contract_screened(*kernel.program, *kernel.table, i, measured, p1, p2,
                                             *kernel.local, kernel.certify, lane)
                   ? outcome::dead
                   : outcome::kept;
    }
    template <class F>
    bool each(std::size_t j, std::uint64_t bits, F&& f) {
        std::size_t count = 0;
        while (bits != 0) {
            rows[count++] = static_cast<std::uint32_t>(64 * j) +
                            static_cast<std::uint32_t>(std::countr_zero(bits));
            bits &= bits - 1;
        }
        expression::screen_measurements(*kernel.program, *kernel.table, rows, count, c.y.data(), x1,
                                        x2, *kernel.local, kernel.certify, state);
        for (std::size_t k = 0; k < count; ++k) {
            const unsigned char fired = state[k] == expression::screened::open   ? 0
                                        : state[k] == expression::screened::dead ? 1
                                                                                 : 2;
            lane = k;
            if (f(rows[k], rows[k] - 64 * j, fired)) return true;
        }
        return false;
    }
};

// The kernel for a contraction with or without a live set: a typed model seeks no certificate
// where no live set keeps it (that costs it one more forward pass per emptied copy).
template <class Kernel>
Kernel for_live(const Kernel& kernel, const std::uint64_t* live) {
    if constexpr (std::is_same_v<Kernel, expression_kernel>) {
        Kernel k = kernel;
        k.certify = live != nullptr;
        return k;
    } else {
        return kernel;
    }
}

// The one place where the model's kind picks its kernel: calls body(kernel) with the kernel of
// c's model; a typed model's passes use the slots of `local`.
template <class Body>
void with_kernel(const model_constants& c, model_workspace& local, Body&& body) {
    switch (c.model->kind) {
        case model_kind::sine:
            body(kernel_of<model_kind::sine>{});
            return;
        case model_kind::exponential:
            body(kernel_of<model_kind::exponential>{});
            return;
        case model_kind::expression:
            if (c.program == nullptr) break;
            body(expression_kernel{c.program, &c.table, &local.expression});
            return;
    }
    throw std::logic_error("model " + c.model->name + ": no kernel for this model");
}

// Appends the ends of c clipped to the target x, when that is not empty.
inline void keep_ends(const interval& c, const interval& x, double* lo, double* up,
                      std::size_t& n) {
    if (c.empty) return;
    const interval k = intersect(c, x);
    if (k.empty) return;
    lo[n] = k.inf;
    up[n] = k.sup;
    ++n;
}

// Counts of the copies whose clipped component holds each bound of the target, per
// coordinate: lower[0], upper[0] for x1, lower[1], upper[1] for x2. Once `need` copies hold a
// bound, the relaxed intersection's bound is that bound of the target: the point is covered by
// `need` items, and every clipped end equal to it in value is it bit for bit (max2 and min2
// return their second operand on a tie, so a zero keeps the target's sign). A coordinate with
// both bounds held is its target's component; with all four held, the result is the target
// itself, whatever the copies left to pass give.
struct bound_counts {
    std::size_t lower[2] = {0, 0};
    std::size_t upper[2] = {0, 0};

    static bool holds(const interval& p, double v) { return !p.empty && p.inf <= v && v <= p.sup; }
    // True once all four bounds are held by `need` copies.
    bool add(const interval& p1, const interval& p2, const interval& x1, const interval& x2,
             std::size_t need) {
        lower[0] += holds(p1, x1.inf);
        upper[0] += holds(p1, x1.sup);
        lower[1] += holds(p2, x2.inf);
        upper[1] += holds(p2, x2.sup);
        return whole(0, need) && whole(1, need);
    }
    // True when coordinate j's relaxed intersection is its target's component, as it stands.
    bool whole(int j, std::size_t need) const { return lower[j] >= need && upper[j] >= need; }
};

// Notes whether the copy (p1, p2), within (x1, x2), holds all of x1 or all of x2; true once both
// have been met. The hull of clipped ends that include x's own bounds is interval(x.inf, x.sup)
// bit for bit: a clipped end equal to a bound of x is that bound (max2 and min2 return their
// second operand on a tie), and min_element and max_element then find it.
inline bool covers(const interval& p1, const interval& p2, const interval& x1, const interval& x2,
                   bool& full1, bool& full2) {
    if (!p1.empty && p1.inf <= x1.inf && p1.sup >= x1.sup) full1 = true;
    if (!p2.empty && p2.inf <= x2.inf && p2.sup >= x2.sup) full2 = true;
    return full1 && full2;
}

// Takes the live measurements of a word of the live set one at a time, in index order, with
// no tests ahead of the passes: each(j, bits, f) calls f(i, b, fired) for bit b of `bits`
// (measurement i = 64 j + b), fired always false, until f returns true (X settled); true then.
template <class Kernel>
struct no_screen {
    const Kernel& kernel;
    outcome pass(std::size_t i, double t, const interval& measured, interval& p1,
                 interval& p2) const {
        return kernel.pass(i, t, measured, p1, p2);
    }
    template <class F>
    bool each(std::size_t j, std::uint64_t bits, F&& f) {
        while (bits != 0) {
            const unsigned b = static_cast<unsigned>(std::countr_zero(bits));
            bits &= bits - 1;
            if (f(64 * j + b, b, false)) return true;
        }
        return false;
    }
};

// The same with a screening kernel's cheap tests made first over the word's live measurements,
// all together (fired: the tests empty the copy and certify it dead); the passes of the others
// leave those tests out. A word of 64 measurements all live is read in place from the plain
// arrays; the others are gathered, padded to a multiple of 4. X's components are not empty.
template <class Kernel>
struct word_screen {
    word_screen(const Kernel& k, const interval& X1, const interval& X2, const model_constants& m)
        : kernel(k),
          x1(X1),
          x2(X2),
          c(m),
          in_place(m.ylo.size() == m.t.size() && m.yhi.size() == m.t.size()) {}

    const Kernel& kernel;
    const interval x1;
    const interval x2;
    const model_constants& c;
    const bool in_place;
    unsigned idx[64];
    double bt[64], blo[64], bhi[64];
    unsigned char fired[64];

    outcome pass(std::size_t i, double t, const interval& measured, interval& p1,
                 interval& p2) const {
        return kernel.pass_screened(i, t, measured, p1, p2);
    }
    // Like no_screen::each, but the measurements the tests fired for are handed over together:
    // dead(j, mask) for those (mask: their bits in word j) before the pass f(i, b, false) of
    // each later one, and for the rest after the last; stops when either returns true.
    template <class F, class Dead>
    bool each(std::size_t j, std::uint64_t bits, F&& f, Dead&& dead) {
        const bool whole = in_place && bits == ~std::uint64_t{0};
        const std::size_t count = whole ? screen_whole(j) : screen_gathered(j, bits);
        std::uint64_t pending = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const unsigned b = whole ? static_cast<unsigned>(k) : idx[k];
            pending |= static_cast<std::uint64_t>(fired[k] != 0) << b;
        }
        std::uint64_t open = bits & ~pending;
        while (open != 0) {
            const unsigned b = static_cast<unsigned>(std::countr_zero(open));
            open &= open - 1;
            const std::uint64_t before = pending & ((std::uint64_t{1} << b) - 1);
            if (before != 0) {
                pending &= ~before;
                if (dead(j, before)) return true;
            }
            if (f(64 * j + b, b, false)) return true;
        }
        return pending != 0 && dead(j, pending);
    }

  private:
    std::size_t screen_whole(std::size_t j) {
        kernel.screen(x1, x2, c.t.data() + 64 * j, c.ylo.data() + 64 * j, c.yhi.data() + 64 * j, 64,
                      fired);
        return 64;
    }
    std::size_t screen_gathered(std::size_t j, std::uint64_t bits) {
        std::size_t count = 0;
        while (bits != 0) {
            const int b = std::countr_zero(bits);
            bits &= bits - 1;
            const std::size_t i = 64 * j + static_cast<std::size_t>(b);
            idx[count] = static_cast<unsigned>(b);
            bt[count] = c.t[i];
            if (in_place) {
                // The same values from the plain arrays: fewer lines to fetch than c.y's.
                blo[count] = c.ylo[i];
                bhi[count] = c.yhi[i];
            } else {
                const double nan = std::numeric_limits<double>::quiet_NaN();
                blo[count] = c.y[i].empty ? nan : c.y[i].inf;
                bhi[count] = c.y[i].empty ? nan : c.y[i].sup;
            }
            ++count;
        }
        for (std::size_t p = count; p % 4 != 0; ++p) bt[p] = blo[p] = bhi[p] = 0;
        kernel.screen(x1, x2, bt, blo, bhi, count, fired);
        return count;
    }
};

// Fewer non-empty components than this leave a coordinate empty.
inline std::size_t components_needed(const model_constants& c) {
    return static_cast<std::size_t>(c.k > 1 ? c.k : 1);
}

// The live measurements of a box, counted.
inline std::size_t live_count(const std::uint64_t* live, std::size_t words) {
    std::size_t left = 0;
    for (std::size_t j = 0; j < words; ++j)
        left += static_cast<std::size_t>(std::popcount(live[j]));
    return left;
}

// The target and the end pointers are locals on purpose: kept as members of a helper object,
// every store of an end may alias them and forces reloads (a fifth slower).
//
// With a live set, only the measurements whose bit is set are passed, in index order; the
// others are certified empty for this box, so leaving them out changes neither the ends nor
// their order. A measurement certified dead here has its bit cleared. Fewer live measurements
// than a coordinate needs leave the box empty at once.
//
// A screening kernel takes the measurements a word of the set (64) at a time (word_screen):
// the cheap tests decide exactly what the pass would decide with them, so ends, dead bits and
// early ends are the same as without them (no_screen).
template <class Kernel, class Screen>
void contract_words(Screen& screen, const model_constants& c, model_workspace& w, box& X,
                    std::uint64_t* live, std::size_t left) {
    const std::size_t n = c.t.size();
    w.ends.resize(4 * n);
    double* lo1 = w.ends.data();
    double* up1 = lo1 + n;
    double* lo2 = up1 + n;
    double* up2 = lo2 + n;
    const interval x1 = X[1];
    const interval x2 = X[2];
    const std::size_t need = components_needed(c);
    std::size_t n1 = 0, n2 = 0;
    const double* t = c.t.data();
    const interval* y = c.y.data();
    // For k <= 1 the result is the hull of the clipped copies: once copies holding all of x1
    // and all of x2 are met, it is X itself.
    const bool hull_only = c.k <= 1;
    bool full1 = false, full2 = false;
    // For k >= 2, once k copies hold each of the four bounds the result is X itself too.
    bound_counts held;
    // Passes measurement i (bit b of its word j), unless the screen fired for it (1: its copy
    // is empty and certified dead, 2: empty only), keeps its copy and clears its bit when it is
    // certified dead; true when that settles X.
    const auto step = [&](std::size_t j, std::size_t i, unsigned b, unsigned fired) {
        --left;
        interval p1, p2;
        bool dead = fired == 1;
        if (fired == 0) {
            p1 = x1;
            p2 = x2;
            dead = screen.pass(i, t[i], y[i], p1, p2) == outcome::dead;
        }
        if (dead && live != nullptr) live[j] &= ~(std::uint64_t{1} << b);
        keep_ends(p1, x1, lo1, up1, n1);
        keep_ends(p2, x2, lo2, up2, n2);
        if (hull_only ? covers(p1, p2, x1, x2, full1, full2) : held.add(p1, p2, x1, x2, need)) {
            X[1] = interval(x1.inf, x1.sup);
            X[2] = interval(x2.inf, x2.sup);
            return true;
        }
        if (n1 + left < need || n2 + left < need) {
            X[1] = interval();
            X[2] = interval();
            return true;
        }
        return false;
    };
    // Measurements of word j (bits `dead`) certified dead by the screen, taken together: the
    // same as their steps one by one, as nothing but `left` changes over them and the early
    // end can only come from it (the bits of a box that ends empty are not looked at again).
    const auto skip = [&](std::size_t j, std::uint64_t dead) {
        left -= static_cast<std::size_t>(std::popcount(dead));
        if (live != nullptr) live[j] &= ~dead;
        if (n1 + left < need || n2 + left < need) {
            X[1] = interval();
            X[2] = interval();
            return true;
        }
        return false;
    };
    const std::size_t words = live_words(c);
    for (std::size_t j = 0; j < words; ++j) {
        // Word j of the live set; without one, every measurement of the word.
        const std::size_t rest = n - 64 * j;
        const std::uint64_t bits = live != nullptr ? live[j]
                                   : rest >= 64    ? ~std::uint64_t{0}
                                                   : (std::uint64_t{1} << rest) - 1;
        const auto one = [&](std::size_t i, unsigned b, unsigned fired) {
            return step(j, i, b, fired);
        };
        bool settled;
        if constexpr (requires { screen.each(j, bits, one, skip); }) {
            settled = screen.each(j, bits, one, skip);
        } else {
            settled = screen.each(j, bits, one);
        }
        if (settled) return;
    }
    // A coordinate whose bounds k copies hold needs no sweep (bound_counts).
    X[1] = x1.empty              ? interval()
           : held.whole(0, need) ? interval(x1.inf, x1.sup)
                                 : relaxed_sweep(c.k, lo1, up1, n1, w.sweep);
    X[2] = x2.empty              ? interval()
           : held.whole(1, need) ? interval(x2.inf, x2.sup)
                                 : relaxed_sweep(c.k, lo2, up2, n2, w.sweep);
}

// The model contractor's loop over the measurements of X (all of them, or the live ones).
template <class Kernel>
void contract_serial(const Kernel& any_kernel, const model_constants& c, model_workspace& w, box& X,
                     std::uint64_t* live) {
    const Kernel kernel = for_live(any_kernel, live);
    std::size_t left = c.t.size();
    if (live != nullptr) {
        left = live_count(live, live_words(c));
        if (left < components_needed(c)) {
            X[1] = interval();
            X[2] = interval();
            return;
        }
    }
    if constexpr (screening<Kernel>) {
        if (!X[1].empty && !X[2].empty) {
            word_screen<Kernel> screen{kernel, X[1], X[2], c};
            contract_words<Kernel>(screen, c, w, X, live, left);
            return;
        }
    }
    if constexpr (std::is_same_v<Kernel, expression_kernel>) {
        if (!X[1].empty && !X[2].empty && kernel.program->tape().bound_pass) {
            typed_screen screen{kernel, X[1], X[2], c, {}, {}};
            contract_words<Kernel>(screen, c, w, X, live, left);
            return;
        }
    }
    no_screen<Kernel> plain{kernel};
    contract_words<Kernel>(plain, c, w, X, live, left);
}

}  // namespace estimation_detail
