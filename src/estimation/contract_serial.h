// The model contractor's loop over the measurements, for any kernel: the passes on copies of
// the box, the ends of the non-empty components kept in plain arrays, the early stop once a
// coordinate cannot reach max(k, 1) components, and the relaxed sweep. A kernel is a small
// value with `void operator()(std::size_t i, interval& p1, interval& p2)`, the pass of
// measurement i on the copy (p1, p2); with_kernel hands out the one of the model's kind.
#pragma once

#include <cstddef>
#include <stdexcept>

#include "estimation/contract_model.h"
#include "estimation/kernel.h"
#include "expression/expression.h"

namespace estimation_detail {

// A built-in model's hand-written pass.
template <model_kind K>
struct builtin_kernel {
    const double* t;
    const interval* y;
    void operator()(std::size_t i, interval& p1, interval& p2) const {
        contract_measurement<K>(t[i], y[i], p1, p2);
    }
};

// A typed model's forward-backward pass over its program, in the calling thread's slots.
struct expression_kernel {
    const expression::program* program;
    const expression::time_table* table;
    const interval* y;
    expression::workspace* local;
    void operator()(std::size_t i, interval& p1, interval& p2) const {
        expression::contract_measurement(*program, *table, i, y[i], p1, p2, *local);
    }
};

// The one place where the model's kind picks its kernel: calls body(kernel) with the kernel
// of c's model; a typed model's passes use the slots of `local`.
template <class Body>
void with_kernel(const model_constants& c, model_workspace& local, Body&& body) {
    switch (c.model->kind) {
        case model_kind::sine:
            body(builtin_kernel<model_kind::sine>{c.t.data(), c.y.data()});
            return;
        case model_kind::exponential:
            body(builtin_kernel<model_kind::exponential>{c.t.data(), c.y.data()});
            return;
        case model_kind::expression:
            if (c.program == nullptr) break;
            body(expression_kernel{c.program, &c.table, c.y.data(), &local.expression});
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

// The target and the end pointers are locals on purpose: kept as members of a helper object,
// every store of an end may alias them and forces reloads (a fifth slower).
template <class Kernel>
void contract_serial(const model_constants& c, model_workspace& w, box& X, Kernel kernel) {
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
    for (std::size_t i = 0; i < n; ++i) {
        interval p1 = x1;
        interval p2 = x2;
        kernel(i, p1, p2);
        keep_ends(p1, x1, lo1, up1, n1);
        keep_ends(p2, x2, lo2, up2, n2);
        const std::size_t left = n - i - 1;
        if (n1 + left < need || n2 + left < need) {
            X[1] = interval();
            X[2] = interval();
            return;
        }
    }
    X[1] = x1.empty ? interval() : relaxed_sweep(c.k, lo1, up1, n1, w.sweep);
    X[2] = x2.empty ? interval() : relaxed_sweep(c.k, lo2, up2, n2, w.sweep);
}

}  // namespace estimation_detail
