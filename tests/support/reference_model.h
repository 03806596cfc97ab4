// Plain, literal forms of the model contractor, the SIVIA paver and the Monte-Carlo sampler, one
// box at a time with a std::queue, a fresh vector of copies per call and a sorted list of all
// end-points (the literal relaxed intersection of reference_relaxed.h): the yardstick for the
// estimation engine.
#pragma once

#include <ostream>
#include <queue>
#include <vector>

#include "box/box.h"
#include "experiment/experiment.h"
#include "interval/contractors.h"
#include "model/model.h"
#include "platform/image.h"
#include "plot/Repere.h"
#include "support/reference_relaxed.h"

namespace reference {

inline void contract_model(const Experiment& e, box& X) {
    const model_description& model = describe_model(e.model);
    std::vector<box> list;
    box a;
    for (int i = 1; i <= e.m; ++i) {
        double t = center(e.T[i - 1]);
        a = X;
        interval r = model.r_domain;
        interval z = t * a[2];
        model.contract_function(r, z, 1);
        interval y = e.Y[i - 1];
        contract_mul(y, a[1], r, 1);
        contract_mul(y, a[1], r, -1);
        model.contract_function(r, z, -1);
        contract_scale(z, t, a[2], -1);
        list.push_back(a);
    }
    reference::literal_relaxed_intersection(X, e.m - e.q, list);
}

struct sivia_counts {
    int cuts = 0;
    int boxes = 0;
    int retained = 0;
    int contractions = 0;
};

// The paver on the experiment's domain; the report entries go to out.
inline sivia_counts sivia(const Experiment& e, Repere& parameter_frame, Repere& data_frame,
                          std::ostream& out) {
    using namespace platform;
    sivia_counts n;
    box initial(2);
    initial[1] = interval(e.p1_min, e.p1_max);
    initial[2] = interval(e.p2_min, e.p2_max);
    out << "D\xE9"
           "but\n\n";
    parameter_frame.image->Refresh();
    std::queue<box> queue;
    queue.push(initial);
    while (!queue.empty()) {
        box a = queue.front();
        draw_outline(parameter_frame, a, clSilver, psSolid, 1);
        queue.pop();
        ++n.boxes;
        for (;;) {
            box b = a;
            reference::contract_model(e, a);
            ++n.contractions;
            if (a.is_empty()) break;
            if (!(distance(b, a) >= 0.03)) break;
        }
        if (a.is_empty()) continue;
        const double w = width(a);
        if (w >= 0.04) {
            box c, d;
            bisect(a, c, d);
            out << "P = " << a << "\n";
            ++n.cuts;
            queue.push(c);
            queue.push(d);
        } else {
            draw_box(parameter_frame, a, clBlack, clBlack, bsSolid);
            draw_model(e, data_frame, center(a[1]), center(a[2]));
            data_frame.image->Refresh();
            ++n.retained;
        }
    }
    out << "N_bissect = " << n.cuts << "\n";
    return n;
}

// The Monte-Carlo estimator on the experiment's domain; returns the accepted samples.
inline int montecarlo(const Experiment& e, Repere& parameter_frame, Repere& data_frame) {
    using namespace platform;
    box domain(2);
    domain[1] = interval(e.p1_min, e.p1_max);
    domain[2] = interval(e.p2_min, e.p2_max);
    int accepted = 0;
    for (int i = 1; i <= 10000; ++i) {
        box b = random_point(domain);
        box c = inflate(b, 0.02);
        box d = inflate(b, 0.00001);
        reference::contract_model(e, d);
        if (!d.is_empty()) {
            draw_model(e, data_frame, center(b[1]), center(b[2]));
            data_frame.image->Refresh();
            draw_box(parameter_frame, c, clBlack, clBlack, bsSolid);
            ++accepted;
        }
        parameter_frame.image->Refresh();
    }
    return accepted;
}

}  // namespace reference
