// One estimation as every account of it reads it: the window's result line, the exports and
// morvelle-batch's summary line. Built once when the estimation ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "results/result.h"
#include "results/summary.h"

namespace results {

struct run_record {
    estimation_result result;  // settings, counts, and the boxes or samples
    // What the set amounts to; an empty summary with summary_error saying why when the set
    // cannot be summed up (a bound that is not a number).
    results::summary summary;
    std::string summary_error;
    // Which measurements the set explains, once counted (explained_known).
    std::vector<bool> explained;
    bool explained_known = false;
    double seconds = 0;  // the estimation's wall time

    // How many measurements the set explains; 0 before they are counted.
    std::uint64_t explained_count() const;
};

// The record of r, its summary computed here once.
run_record record_of(estimation_result r, double seconds);

}  // namespace results
