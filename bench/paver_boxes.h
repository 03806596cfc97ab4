// The data set and the boxes of a 95/20/20 paver run, shared by the contractor benchmarks.
#pragma once

#include <deque>
#include <vector>

#include "estimation/Main.h"
#include "support/generated_data.h"

namespace bench {

// The first data set of a program run at the sliders q_position, 20, 20.
inline Experiment sliders(int q_position, double model) {
    return test_support::generated(q_position, 20, 20, model);
}

// Every box that the paver hands to the contractor, in order (found with the engine's kernel,
// which gives the literal form's boxes).
inline const std::vector<box>& paver_inputs(double model) {
    static std::vector<box> inputs[2];
    std::vector<box>& out = inputs[model == 1.0 ? 0 : 1];
    if (!out.empty()) return out;
    const Experiment e = sliders(95, model);
    const model_constants c = prepare_model(e);
    model_workspace w;
    std::deque<box> queue;
    box domain(2);
    domain[1] = interval(e.prior_domain.p1_lo, e.prior_domain.p1_hi);
    domain[2] = interval(e.prior_domain.p2_lo, e.prior_domain.p2_hi);
    queue.push_back(domain);
    while (!queue.empty()) {
        box a = queue.front();
        queue.pop_front();
        for (;;) {
            const box b = a;
            out.push_back(a);
            contract_model(c, w, a);
            if (a.is_empty() || !(distance(b, a) >= 0.03)) break;
        }
        if (a.is_empty()) continue;
        if (width(a) >= epsilon) {
            box lo, hi;
            bisect(a, lo, hi);
            queue.push_back(lo);
            queue.push_back(hi);
        }
    }
    return out;
}

}  // namespace bench
