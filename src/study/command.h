// The study commands as the command-line tools call them.
//
//   study FILE --out RESULTS [--resume] [--dry-run] [--threads N] [--quiet]
//   study-report RESULTS [--plot FIGURE]... [--csv TABLE]
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <vector>

#include "study/results.h"
#include "study/study.h"

namespace study {

enum exit_status { exit_ok = 0, exit_failed = 1, exit_refused = 2, exit_interrupted = 130 };

struct study_command {
    std::filesystem::path file;  // the study
    std::filesystem::path out;   // the results (needed unless dry_run)
    bool resume = false;
    bool dry_run = false;
    bool quiet = false;  // no progress line
    int threads = 0;     // 0: all cores
};

// Prints the job count with its factors and the first `first` jobs, one JSON line each.
void dry_run(const definition& d, std::ostream& out, std::size_t first = 10);

// Reads the study and runs (or, with dry_run, lists) its jobs. Messages go to err, prefixed
// with `program`; the progress line too, when err_is_terminal. A study that is refused runs
// nothing (exit_refused); a failing job or file stops the run (exit_failed) with the jobs
// done kept; stop (a Ctrl-C handler's flag) ends it after the running jobs (exit_interrupted).
// An empty runner means estimation_runner.
int run_study(const study_command& c, std::ostream& out, std::ostream& err, bool err_is_terminal,
              const std::atomic<bool>* stop = nullptr, job_runner runner = {},
              const char* program = "morvelle-batch");

struct report_command {
    std::filesystem::path results;
    std::vector<std::filesystem::path> plots;  // the figures, .pdf, .svg or .png each
    std::filesystem::path csv;                 // none when empty: the table goes to out
    // When set and true at a read that a signal interrupts, the report ends (exit_interrupted).
    const std::atomic<bool>* stop = nullptr;
};

// Reads a results file and writes the figures and the table (see report.h).
int study_report(const report_command& c, std::ostream& out, std::ostream& err,
                 const char* program = "morvelle-batch");

}  // namespace study
