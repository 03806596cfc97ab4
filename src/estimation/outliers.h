// Which measurements the result of an estimation explains: measurement k is explained when its
// copy of at least one retained box (for Monte-Carlo: of the widened box of at least one
// accepted sample) is not empty after the model contractor's pass of that measurement (the
// kernel of a built-in model, the program's forward-backward pass for a typed one), and an
// outlier otherwise. One pass per measurement and box at most: a measurement is not tested
// again once a box explains it.
#pragma once

#include <vector>

#include "estimation/contract_model.h"
#include "results/result.h"

// explained[k] for every measurement of c; on `threads` workers (0: all cores), the same answer
// for every count. Throws std::logic_error for a model of kind `expression` without a program.
std::vector<bool> explained_measurements(const model_constants& c, const results::paving& boxes,
                                         int threads = 0);
// The samples were drawn in `domain`, which sets their widening (sample_box).
std::vector<bool> explained_measurements(const model_constants& c, const results::samples& samples,
                                         const search_domain& domain, int threads = 0);
// The paving for SIVIA, the samples for Monte-Carlo.
std::vector<bool> explained_measurements(const model_constants& c,
                                         const results::estimation_result& r, int threads = 0);
