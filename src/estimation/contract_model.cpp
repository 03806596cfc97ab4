// The model contractor: one forward-backward pass per measurement on its own copy of the box,
// then the q-relaxed intersection of the copies, coordinate by coordinate.
#include <algorithm>
#include <cstddef>
#include <span>

#include "estimation/Main.h"
#include "interval/contractors.h"

void prepare_model(const Experiment& e, model_constants& c) {
    // Measurement i exists only where both T and Y hold it.
    std::size_t n = std::min(e.T.size(), e.Y.size());
    n = e.m > 0 ? std::min(n, static_cast<std::size_t>(e.m)) : 0;
    c.t.resize(n);
    c.y.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        c.t[i] = center(e.T[i]);
        c.y[i] = e.Y[i];
    }
    c.k = e.m - e.q;
    c.model_a = e.model == 1.0;
}

model_constants prepare_model(const Experiment& e) {
    model_constants c;
    prepare_model(e, c);
    return c;
}

namespace {

// One pass over the chain z = t * p2, r = f(z), y = p1 * r, on the copy (p1, p2).
template <bool ModelA>
inline void contract_measurement(double t, const interval& measured, interval& p1, interval& p2) {
    interval r = ModelA ? interval(-1, 1) : interval(-1000, 1000);
    interval z = t * p2;
    if constexpr (ModelA) {
        contract_sin(r, z, 1);
    } else {
        contract_exp(r, z, 1);
    }
    interval y = measured;
    contract_mul(y, p1, r, 1);
    contract_mul(y, p1, r, -1);
    if constexpr (ModelA) {
        contract_sin(r, z, -1);
    } else {
        contract_exp(r, z, -1);
    }
    contract_scale(z, t, p2, -1);
}

template <bool ModelA>
void contract_all(const model_constants& c, model_workspace& w, const box& X) {
    const std::size_t n = c.t.size();
    const interval x1 = X[1];
    const interval x2 = X[2];
    for (std::size_t i = 0; i < n; ++i) {
        interval p1 = x1;
        interval p2 = x2;
        contract_measurement<ModelA>(c.t[i], c.y[i], p1, p2);
        w.p1[i] = p1;
        w.p2[i] = p2;
    }
}

}  // namespace

void contract_model(const model_constants& c, model_workspace& w, box& X) {
    const std::size_t n = c.t.size();
    w.p1.resize(n);
    w.p2.resize(n);
    if (c.model_a) {
        contract_all<true>(c, w, X);
    } else {
        contract_all<false>(c, w, X);
    }
    relaxed_intersection(X[1], c.k, std::span<const interval>(w.p1), w.sweep);
    relaxed_intersection(X[2], c.k, std::span<const interval>(w.p2), w.sweep);
}

void contract_model(const Experiment& e, box& X) {
    thread_local model_constants c;
    thread_local model_workspace w;
    prepare_model(e, c);
    contract_model(c, w, X);
}
