// A study's jobs at the initial sliders (model a, SIVIA, q positions 60..80, 3 replicates: 63
// estimations) run by the scheduler with the estimating runner, on 1 thread and on 15: the
// jobs are independent, so 15 threads should take about 1/15 of the time of one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "study/results.h"
#include "study/runner.h"
#include "study/schedule.h"
#include "study/study.h"

namespace {

void BM_StudyJobs(benchmark::State& state) {
    const study::definition d = study::parse_study(
        R"({"data": {"generated": {"prob_a": 20, "prob_b": 20, "replicates": 3}},
            "models": ["a"], "methods": ["sivia"], "q": {"from": 60, "to": 80}})");
    const study::job_runner runner = study::estimation_runner(d);
    const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                      ("morvelle-bench-study-" + std::to_string(::getpid()));
    study::run_options options;
    options.threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::filesystem::remove(out);
        study::results_file file(out, d, false);
        study::run_jobs(d, runner, file, options);
        file.close();
    }
    std::filesystem::remove(out);
    std::filesystem::remove(study::record_path(out));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.job_count()));
}
BENCHMARK(BM_StudyJobs)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->Arg(15)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
