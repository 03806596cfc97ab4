/*
 * Runs the jobs still to be done through a three-stage TBB pipeline and feeds their lines to the
 * results file in job order. The input stage hands out job numbers, the parallel stage turns each
 * into a line with run_job_line, and the in-order output stage passes the lines to
 * results_file::add and tells the pacer. Failures and stop requests travel down the pipeline as
 * data, so the output stage meets them at their place in job order. Only the atomic ended leads
 * back from output to input, to end the supply of jobs.
 */
#include "study/schedule.h"

#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

namespace study {

std::string run_job_line(const definition& d, const job_runner& runner, std::uint64_t index) {
    const job j = job_at(d, index);
    const auto start = std::chrono::steady_clock::now();
    result r;
    try {
        r = runner(j);
    } catch (const job_stopped&) {
        // job_stopped is itself a std::runtime_error, so this handler has to stand before the
        // general one; otherwise a stop request would be reported as a failed job.
        throw;
    } catch (const std::exception& e) {
        throw job_error(index, e.what());
    }
    // The clock covers the runner alone, not job_at or the formatting of the line, and replaces
    // whatever the runner left in seconds.
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result_line(j, r);
}

namespace {

// Fractions of the smaller unit are cut, not rounded: 125.9 gives "2 min 05 s" and 7384 gives "2 h
// 03 min". The limit of 1e9 keeps the conversions to int in range; a NaN fails every comparison
// and ends in the last branch too.
std::string duration_text(double s) {
    char buffer[64];
    if (s < 60) {
        std::snprintf(buffer, sizeof buffer, "%.1f s", s);
    } else if (s < 3600) {
        std::snprintf(buffer, sizeof buffer, "%d min %02d s", static_cast<int>(s / 60),
                      static_cast<int>(std::fmod(s, 60)));
    } else if (s < 1e9) {
        std::snprintf(buffer, sizeof buffer, "%d h %02d min", static_cast<int>(s / 3600),
                      static_cast<int>(std::fmod(s, 3600) / 60));
    } else {
        std::snprintf(buffer, sizeof buffer, "a long time");
    }
    return buffer;
}

}  // namespace

std::string progress_text(const progress_info& p) {
    std::string line = "jobs " + std::to_string(p.done) + "/" + std::to_string(p.total);
    if (p.total > 0) {
        line += " (" + std::to_string(p.done * 100 / p.total) + "%)";
    }
    line += ", " + duration_text(p.elapsed);
    // The pace comes from this run's jobs only, since elapsed knows nothing of earlier runs. With
    // 300 of 1000 done, 100 of them now in 5 s, the estimate is 5 / 100 x 700 = 35.0 s. done_now
    // of 0 would divide by zero.
    if (p.done_now > 0 && p.done < p.total) {
        const double left =
            p.elapsed / static_cast<double>(p.done_now) * static_cast<double>(p.total - p.done);
        line += ", about " + duration_text(left) + " left";
    }
    return line;
}

progress_pacer::progress_pacer(std::function<void(const progress_info&)> report,
                               std::uint64_t total, std::uint64_t done_before,
                               std::chrono::milliseconds interval)
    : report_(std::move(report)),
      interval_(interval),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {
    info_.total = total;
    info_.done = done_before;
}

void progress_pacer::job_done() {
    ++info_.done;
    ++info_.done_now;
    const auto now = std::chrono::steady_clock::now();
    info_.elapsed = std::chrono::duration<double>(now - start_).count();
    // The last job is reported even within the interval, so that a display ends at the full count.
    // An empty report function is allowed.
    if (report_ && (now - last_ >= interval_ || info_.done == info_.total)) {
        last_ = now;
        report_(info_);
    }
}

run_outcome run_jobs(const definition& d, const job_runner& runner, results_file& file,
                     const run_options& options) {
    const int threads = options.threads > 0 ? options.threads : tbb::info::default_concurrency();
    const std::uint64_t total = d.job_count();
    run_outcome outcome;
    outcome.done_before = file.next_job();
    progress_pacer pacer(options.progress, total, outcome.done_before, options.progress_interval);
    std::uint64_t next = file.next_job();
    // Jobs differ a thousandfold in cost: many tokens keep the cores busy past a slow job,
    // and bound what waits for it in memory.
    const std::size_t tokens = static_cast<std::size_t>(threads) * 256;
    // A failing job becomes a token of its own, so that nothing is thrown through the
    // pipeline: the jobs before it are written, none after it, and the error is raised at the
    // end.
    struct done_job {
        std::uint64_t index = 0;
        std::string line;
        std::exception_ptr error;
        bool stopped = false;  // ended early on a stop request
    };
    std::exception_ptr failure;      // written and read by the output filter only
    bool cut = false;                // a stopped job was met: nothing from it on is written
    std::atomic<bool> ended{false};  // failure or cut: the input filter starts no more jobs
    tbb::task_arena arena(threads);
    arena.execute([&] {
        tbb::parallel_pipeline(
            tokens,
            tbb::make_filter<void, std::uint64_t>(tbb::filter_mode::serial_in_order,
                                                  [&](tbb::flow_control& fc) -> std::uint64_t {
                                                      // The input stage is serial, so next needs no lock.
                                                      // The 0 returned after fc.stop() is discarded by the
                                                      // pipeline and starts no job.
                                                      if (next >= total || ended.load() ||
                                                          (options.stop && options.stop->load())) {
                                                          fc.stop();
                                                          return 0;
                                                      }
                                                      return next++;
                                                  }) &
                tbb::make_filter<std::uint64_t, done_job>(
                    tbb::filter_mode::parallel,
                    [&](std::uint64_t index) {
                        done_job done{index, {}, {}, false};
                        try {
                            done.line = run_job_line(d, runner, index);
                        } catch (const job_stopped&) {
                            done.stopped = true;
                        } catch (...) {
                            done.error = std::current_exception();
                        }
                        return done;
                    }) &
                tbb::make_filter<done_job, void>(tbb::filter_mode::serial_in_order,
                                                 [&](done_job done) {
                                                     // Jobs that were already running when an earlier one
                                                     // failed or stopped still arrive here and are
                                                     // dropped, which keeps the file free of gaps. If job
                                                     // 7 fails while job 5 runs, 5 and 6 are written,
                                                     // then 7 sets failure and 8 onwards are ignored,
                                                     // even if finished.
                                                     if (failure || cut) return;
                                                     if (done.stopped) {
                                                         cut = true;
                                                         ended = true;
                                                         return;
                                                     }
                                                     if (done.error) {
                                                         failure = done.error;
                                                         ended = true;
                                                         return;
                                                     }
                                                     file.add(done.index, std::move(done.line));
                                                     pacer.job_done();
                                                 }));
    });
    // Flushing comes before the rethrow so that the jobs ahead of the failed one reach the file.
    // An exception from file.add is different: TBB cancels the pipeline and rethrows it from
    // arena.execute, so this line is not reached.
    file.flush();
    if (failure) std::rethrow_exception(failure);
    file.flush();
    outcome.done_now = file.next_job() - outcome.done_before;
    // Judged by what was written, not by the stop flag: a request that comes after the last job
    // has been handed out and completed leaves this false.
    outcome.stopped = file.next_job() < total;
    return outcome;
}

}  // namespace study
