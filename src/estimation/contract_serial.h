// The model contractor's loop over the measurements, for any kernel: the passes on copies of
// the box, the ends of the non-empty components kept in plain arrays, the early ends (a
// coordinate that cannot reach max(k, 1) components; for k <= 1 copies that hold all of X),
// the live set of measurements, and the relaxed sweep. In a header so that benchmarks run the
// same loop with their own kernels.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "estimation/contract_model.h"
#include "estimation/kernel.h"
#include "expression/expression.h"

namespace estimation_detail {

// A kernel is a value whose pass(i, t, measured, p1, p2) makes the pass of measurement i (time
// centre t, output interval measured) on its copy and returns true when the copy is certified
// empty for every sub-box (false is always safe: the measurement is then passed again on the
// sub-boxes). with_kernel hands out the one of the model's kind.
template <model_kind K>
struct kernel_of {
    bool pass(std::size_t, double t, const interval& measured, interval& p1, interval& p2) const {
        return contract_measurement<K>(t, measured, p1, p2);
    }
};

// A typed model's forward-backward pass over its program, with its values of t from the time
// table and the slots of the calling thread. Certifies nothing.
struct expression_kernel {
    const expression::program* program;
    const expression::time_table* table;
    expression::workspace* local;
    bool pass(std::size_t i, double, const interval& measured, interval& p1, interval& p2) const {
        expression::contract_measurement(*program, *table, i, measured, p1, p2, *local);
        return false;
    }
};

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

// The target and the end pointers are locals on purpose: kept as members of a helper object,
// every store of an end may alias them and forces reloads (a fifth slower).
//
// With a live set, only the measurements whose bit is set are passed, in index order; the
// others are certified empty for this box, so leaving them out changes neither the ends nor
// their order. A measurement certified dead here has its bit cleared. Fewer live measurements
// than a coordinate needs leave the box empty at once.
template <class Kernel>
void contract_serial(const Kernel& kernel, const model_constants& c, model_workspace& w, box& X,
                     std::uint64_t* live) {
    const std::size_t n = c.t.size();
    w.ends.resize(4 * n);
    double* lo1 = w.ends.data();
    double* up1 = lo1 + n;
    double* lo2 = up1 + n;
    double* up2 = lo2 + n;
    const interval x1 = X[1];
    const interval x2 = X[2];
    // Fewer non-empty components than this leave the coordinate empty.
    const std::size_t need = static_cast<std::size_t>(c.k > 1 ? c.k : 1);
    std::size_t n1 = 0, n2 = 0;
    const double* t = c.t.data();
    const interval* y = c.y.data();
    // For k <= 1 the result is the hull of the clipped copies: once copies holding all of x1
    // and all of x2 are met, it is X itself.
    const bool hull_only = c.k <= 1;
    bool full1 = false, full2 = false;
    // Passes measurement i with `left` measurements still to come; true when that settles X.
    // Returns whether the copy is certified dead through `dead`.
    const auto step = [&](std::size_t i, std::size_t left, bool& dead) {
        interval p1 = x1;
        interval p2 = x2;
        dead = kernel.pass(i, t[i], y[i], p1, p2);
        keep_ends(p1, x1, lo1, up1, n1);
        keep_ends(p2, x2, lo2, up2, n2);
        if (hull_only && covers(p1, p2, x1, x2, full1, full2)) {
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
    bool dead = false;
    if (live == nullptr) {
        for (std::size_t i = 0; i < n; ++i) {
            if (step(i, n - i - 1, dead)) return;
        }
    } else {
        const std::size_t words = live_words(c);
        std::size_t left = 0;
        for (std::size_t j = 0; j < words; ++j)
            left += static_cast<std::size_t>(std::popcount(live[j]));
        if (left < need) {
            X[1] = interval();
            X[2] = interval();
            return;
        }
        for (std::size_t j = 0; j < words; ++j) {
            std::uint64_t bits = live[j];
            while (bits != 0) {
                const int b = std::countr_zero(bits);
                bits &= bits - 1;
                --left;
                const bool settled = step(64 * j + static_cast<std::size_t>(b), left, dead);
                if (dead) live[j] &= ~(std::uint64_t{1} << b);
                if (settled) return;
            }
        }
    }
    X[1] = x1.empty ? interval() : relaxed_sweep(c.k, lo1, up1, n1, w.sweep);
    X[2] = x2.empty ? interval() : relaxed_sweep(c.k, lo2, up2, n2, w.sweep);
}

}  // namespace estimation_detail
