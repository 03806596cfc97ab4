// Runs the jobs of a study that are not yet in its results file, on this machine's cores:
// jobs in parallel, each single-threaded, results written in job order.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "study/results.h"
#include "study/study.h"

namespace study {

// A job whose runner threw: names the job and the runner's message.
class job_error : public std::runtime_error {
  public:
    job_error(std::uint64_t job, const std::string& message)
        : std::runtime_error("job " + std::to_string(job) + ": " + message), job_(job) {}
    std::uint64_t job() const { return job_; }

  private:
    std::uint64_t job_;
};

// Thrown by a runner whose estimation ended early on a stop request: the job is not done and
// is not written; the run ends as if stopped before it.
class job_stopped : public std::runtime_error {
  public:
    job_stopped() : std::runtime_error("stopped") {}
};

// Runs job `index` and gives its results line; the wall time goes into "seconds". A runner
// that throws becomes a job_error (job_stopped passes through).
std::string run_job_line(const definition& d, const job_runner& runner, std::uint64_t index);

struct progress_info {
    std::uint64_t done = 0;      // jobs in the file, counting those of earlier runs
    std::uint64_t total = 0;     // jobs of the study
    std::uint64_t done_now = 0;  // jobs of this run
    double elapsed = 0;          // seconds of this run
};
// "jobs 120/2000 (6%), 3.2 s, about 48 s left": the estimate from this run's pace.
std::string progress_text(const progress_info& p);

// Calls report at most every interval (and never before the first job is done).
class progress_pacer {
  public:
    progress_pacer(std::function<void(const progress_info&)> report, std::uint64_t total,
                   std::uint64_t done_before, std::chrono::milliseconds interval);
    void job_done();
    const progress_info& info() const { return info_; }

  private:
    std::function<void(const progress_info&)> report_;
    progress_info info_;
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point start_, last_;
};

struct run_options {
    int threads = 0;  // 0: all cores
    // When set and true, no further job is started; those running complete and are written.
    const std::atomic<bool>* stop = nullptr;
    std::function<void(const progress_info&)> progress;
    std::chrono::milliseconds progress_interval{250};
};

struct run_outcome {
    std::uint64_t done_before = 0;  // jobs in the file at the start
    std::uint64_t done_now = 0;     // jobs of this run
    bool stopped = false;           // ended on run_options::stop before the last job
};

// Runs jobs file.next_job() .. d.job_count()-1 and writes them (the file is flushed, not
// closed). Memory stays bounded: at most a few thousand jobs are in flight or waiting to be
// written. Throws job_error or platform::file_error; what was written stays valid.
run_outcome run_jobs(const definition& d, const job_runner& runner, results_file& file,
                     const run_options& options = {});

}  // namespace study
