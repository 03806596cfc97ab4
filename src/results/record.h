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

// A summary as a record holds it: the summary, or why the set cannot be summed up.
struct summary_outcome {
    results::summary summary;
    std::string error;
};
// summarize(r), or an empty summary with the reason.
summary_outcome summary_of(const estimation_result& r);
// The same for a paving (a SIVIA result), which can be summed up before its settings are set.
summary_outcome summary_of(const paving& boxes);

// The record of r, its summary computed here once.
run_record record_of(estimation_result r, double seconds);
// The record of r with its summary made before: summary_of(r) for the same r.
run_record record_of(estimation_result r, double seconds, summary_outcome made);

}  // namespace results
