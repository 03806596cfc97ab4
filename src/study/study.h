// A study: the axes of many estimations read from one JSON file, and the jobs they span.
//
// The file:
//   {"seed": 0,                                    optional, a whole number >= 0 (default 0)
//    "data": {"generated": {"prob_a": 20, "prob_b": 20, "replicates": 100}}
//         or {"files": ["a.csv", ...]},
//    "models": ["a", "b", "p1*exp(-p2*t)"],        "a", "b" or a model expression
//    "methods": ["sivia", "monte-carlo"],          optional (default ["sivia"])
//    "q": [60, 70] or {"from": 60, "to": 80, "step": 1},   slider positions 0..100
//    "domain": {"p1": [-10, 10], "p2": [-10, 10]}, optional
//    "epsilon": 0.04,                              optional, > 0
//    "max_boxes": 1000000,                         optional: SIVIA's box budget per job
//    "inner": false,                               optional: prove boxes inside (SIVIA)
//    "explained": false}                           optional: count the explained measurements
//
// In place of "q", "outliers" gives q itself: counts of measurements that may be outliers, as a
// list ([0, 1, 2]) or {"from", "to", "step"}, each at most m (500 for generated data; a file's
// count is checked at its first job). "outliers": true or false is the older name of
// "explained".
//
// Jobs are numbered from 0: data set (replicate or file) outermost, then q, then model, then
// method innermost. A job is computed from its number, so no list of jobs is ever built.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "domain/domain.h"

namespace study {

// A study file that cannot be run; the message starts with the path of the offending key
// ("q[3]: a whole number from 0 to 100 expected").
// Control characters in the message are escaped (platform::printable).
class study_error : public std::runtime_error {
  public:
    explicit study_error(const std::string& message);
};

inline constexpr std::uint64_t max_jobs = 10'000'000;

struct generated_data {
    int prob_a = 20;  // slider positions 0..100, prob_a + prob_b <= 100
    int prob_b = 20;
    std::uint64_t replicates = 1;
};

struct definition {
    std::uint64_t seed = 0;
    std::optional<generated_data> generated;  // set for generated data, else files is used
    std::vector<std::string> files;
    std::vector<std::string> models;
    std::vector<std::string> methods;     // "sivia" or "monte-carlo"
    std::vector<int> q;                   // slider positions, in the file's order, or
    bool q_counts = false;                // ... with "outliers", counts of outliers
    std::optional<search_domain> domain;  // the ranges; epsilon is the member below
    std::optional<double> epsilon;
    std::optional<std::uint64_t> max_boxes;  // none: default_max_boxes() shared by the threads
    bool inner = false;      // SIVIA proves boxes inside; the lines add "inside_area"
    bool explained = false;  // the lines add "explained", the measurements the result explains

    std::uint64_t data_sets() const {
        return generated ? generated->replicates : static_cast<std::uint64_t>(files.size());
    }
    std::uint64_t job_count() const {
        return data_sets() * q.size() * models.size() * methods.size();
    }
};

// One estimation of a study. The strings point into the definition it came from.
struct job {
    std::uint64_t index = 0;
    std::uint64_t data_set = 0;              // replicate number, or position in "files"
    std::optional<std::uint64_t> replicate;  // set for generated data
    std::string_view file;                   // set for files
    int q_position = 0;    // the slider position, or with q_count the count of outliers
    bool q_count = false;  // q_position is q itself ("outliers" in the study and its lines)
    std::string_view model;
    std::string_view method;
};

// Reads and checks a study. Throws study_error (path-prefixed message) for anything refused:
// malformed JSON, keys given twice, numbers beyond the doubles, unknown keys, wrong types,
// values out of range (the domain and epsilon by the command line's rules, domain_error),
// empty axes, more than max_jobs jobs.
definition parse_study(std::string_view text);
// Reads the file; a file that cannot be read is a study_error naming it. When stop is set
// during a read that a signal interrupts (a FIFO whose writer is silent), throws
// platform::read_interrupted.
definition load_study(const std::filesystem::path& path, const std::atomic<bool>* stop = nullptr);

// The study as JSON with every default written out and keys sorted: two files that describe
// the same jobs give the same text.
std::string canonical_json(const definition& d);
// 64-bit FNV-1a of the canonical text, as 16 hex digits.
std::string study_hash(const definition& d);

// Job number `index` (< d.job_count()).
job job_at(const definition& d, std::uint64_t index);

}  // namespace study
