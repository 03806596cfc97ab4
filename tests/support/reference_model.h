// Plain, literal forms of the model contractor, the SIVIA paver and the Monte-Carlo sampler, one
// box at a time with a std::queue, a fresh vector of copies per call and a sorted list of all
// end-points (the literal relaxed intersection of reference_relaxed.h): the yardstick for the
// estimation engine.
#pragma once

#include <algorithm>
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

// The component the paver cuts a across (0: a is retained): on a domain with two equal sides
// (or a side that is not above 0) the widest one while it is at least eps; on another domain the
// side widest relative to the domain's side along it, while some side i is at least eps x side_i /
// the larger side.
inline int cut_across(const box& a, const box& domain, double eps) {
    const double s1 = width(domain[1]), s2 = width(domain[2]);
    if (s1 == s2 || !(s1 > 0) || !(s2 > 0)) return width(a) >= eps ? widest(a) : 0;
    const double larger = std::max(s1, s2);
    const double w1 = width(a[1]), w2 = width(a[2]);
    const bool wide = w1 >= (s1 == larger ? eps : eps * (s1 / larger)) ||
                      w2 >= (s2 == larger ? eps : eps * (s2 / larger));
    if (!wide) return 0;
    return w2 / s2 > w1 / s1 ? 2 : 1;
}

// The paver on the experiment's domain; the report entries go to out.
inline sivia_counts sivia(const Experiment& e, Repere& parameter_frame, Repere& data_frame,
                          std::ostream& out) {
    using namespace platform;
    sivia_counts n;
    box initial(2);
    initial[1] = interval(e.prior_domain.p1_lo, e.prior_domain.p1_hi);
    initial[2] = interval(e.prior_domain.p2_lo, e.prior_domain.p2_hi);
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
        const int across = cut_across(a, initial, 0.04);
        if (across != 0) {
            box c, d;
            bisect(a, across, c, d);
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
    domain[1] = interval(e.prior_domain.p1_lo, e.prior_domain.p1_hi);
    domain[2] = interval(e.prior_domain.p2_lo, e.prior_domain.p2_hi);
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
