// The job runner that estimates.
//
// A job's data set:
// - replicate r of generated data: a fresh uniform generator (platform::rand) and a fresh
//   normal generator (RandG's engine) put in the state of replicate_seeds(seed, r)
//   (study/seeding.h), the settings refreshed at the job's slider positions, and the 500
//   measurements drawn as "Generate Data" draws them, so that seed 0 replicate 0 is the first
//   data set of a fresh run of the window;
// - a measurement file: read once (measurements::read_file; the path as given, from the
//   current folder) and shared by every job on it; m is its number of measurements and
//   q = position x 0.01 x m, truncated, as the sliders derive it.
// Then the estimation of the job's model with its method, on one thread, over the study's
// domain (default [-10, 10] x [-10, 10]) with its epsilon (default 0.04); no files are
// written and nothing is drawn. Monte-Carlo draws its 10,000 points from the replicate's
// uniform generator where generation left it, as a fresh program that generates and then
// estimates does; for a file, from a uniform generator in the replicate-0 state of the study
// seed. The counts are those of `morvelle-batch --json` for the same estimation.
#pragma once

#include <atomic>
#include <cstdint>

#include "experiment/experiment.h"
#include "platform/random.h"
#include "study/results.h"
#include "study/study.h"

namespace study {

// Replicate r of generated data at the given slider positions, and the uniform generator
// where the generation left it.
struct replicate_data {
    Experiment experiment;
    platform::rand_generator uniform;
};
replicate_data generate_replicate(std::uint64_t seed, std::uint64_t replicate, int q_position,
                                  int a_position, int b_position);

// The runner for the jobs of d. Throws study_error when some model of d is neither "a", "b"
// nor an expression that compiles (the message names the model's path and the refusal). It may be
// called from several threads at once. When stop is set and turns true, a running estimation ends
// at its next step and the runner throws job_stopped.
// Every measurement file of d is read here, before any job: a file that cannot be read is a
// study_error naming its path ("data.files[2]: ...").
job_runner estimation_runner(const definition& d, const std::atomic<bool>* stop = nullptr);

// Compiles the models of d as estimation_runner does; throws the same study_error.
void check_models(const definition& d);

}  // namespace study
