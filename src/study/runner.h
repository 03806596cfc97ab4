// The job runner that estimates: replicate r's data generated from its own generator states
// (seeding.h) or a measurement file read, then the estimation of the job's model, method and q,
// with no files written and nothing drawn.
#pragma once

#include "study/results.h"
#include "study/study.h"

namespace study {

// The runner for the jobs of d; it may be called from several threads at once.
job_runner estimation_runner(const definition& d);

}  // namespace study
