// The result of an estimation as CSV or JSON, and the measurements with their status.
//
// CSV of a paving: the header "p1_lo,p1_hi,p2_lo,p2_hi,status", then one line per retained box
// in the paver's order, status "inside" or "boundary". CSV of Monte-Carlo: "p1,p2", one line
// per accepted sample.
//
// JSON: one object
//   {"settings": {"model": "a", "method": "sivia", "m": 500, "q": 350,
//                 "domain": [[p1_lo, p1_hi], [p2_lo, p2_hi]], "epsilon": 0.04,
//                 "data": "generated"},
//    "counts": {"cuts": C, "boxes": B, "retained": R, "area": A, "accepted": N},
//    "summary": {"hull": [[p1_lo, p1_hi], [p2_lo, p2_hi]], "area": A, "inside_area": I,
//                "pieces": [{"hull": [[...], [...]], "area": A, "boxes": N}, ...]},
//    "boxes": [{"p1": [lo, hi], "p2": [lo, hi], "status": "boundary"}, ...]}
// with, for Monte-Carlo, "samples": [[p1, p2], ...] in place of "boxes" and "pieces": null
// (samples have no pieces). An empty set has "hull": null. Every box or sample is on a line of
// its own.
//
// Numbers in both are in the shortest form that reads back to the same double (C locale); in
// JSON a number that is not finite is written null and a negative zero "-0.0".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "interval/interval.h"
#include "results/result.h"
#include "results/summary.h"

namespace results {

enum class file_format { csv, json };

// The format of a results file by its extension, ".csv" or ".json" (any case). Throws
// std::invalid_argument naming the file and the extensions accepted otherwise.
file_format results_format(const std::filesystem::path& file);

std::string results_csv(const estimation_result& r);
std::string results_json(const estimation_result& r, const summary& s);

// Writes the result to file, in the format of its extension, streamed and replacing the file
// whole. Throws std::invalid_argument for an unknown extension (before anything is written),
// platform::file_error naming the file when it cannot be written (the old file then stays).
void save_results(const std::filesystem::path& file, const estimation_result& r, const summary& s);
void save_results(const std::filesystem::path& file, const estimation_result& r);

// The measurements with their status: the header "t_lo,t_hi,y_lo,y_hi,status", then one line
// per measurement k with T[k], Y[k] and "explained" or "outlier" (explained[k]). The three
// must have one entry per measurement (std::invalid_argument otherwise).
std::string measurement_status_csv(const std::vector<interval>& T, const std::vector<interval>& Y,
                                   const std::vector<bool>& explained);
// The same, streamed to file and replacing it whole. Throws platform::file_error.
void save_measurement_status(const std::filesystem::path& file, const std::vector<interval>& T,
                             const std::vector<interval>& Y, const std::vector<bool>& explained);

}  // namespace results
