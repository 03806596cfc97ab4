// The data set that a program run generates first at the given slider positions (generators
// at their start state), set up as the window sets it up for an estimation: the data plot's
// frame, the whole parameter domain and the given model.
#pragma once

#include "experiment/experiment.h"
#include "platform/random.h"

namespace test_support {

inline Experiment generated(int q_position, int a_position, int b_position, double model = 1.0) {
    platform::reset_rand();
    platform::reset_RandG();
    Experiment e;
    e.refresh_settings(q_position, a_position, b_position);
    e.generate_data();
    e.t_min = 0;
    e.t_max = 10;
    e.y_min = -10;
    e.y_max = 10;
    e.prior_domain.p1_lo = e.prior_domain.p2_lo = -10;
    e.prior_domain.p1_hi = e.prior_domain.p2_hi = 10;
    e.model = model;
    return e;
}

}  // namespace test_support
