// The sampler's test of a point: whether its widened box survives the model contractor,
// settled by the cheap tests alone where they leave too few measurements to keep it.
//
// A box survives when its contraction is not empty. The contraction keeps a copy only for a
// measurement the cheap tests of model a do not empty (estimation/screen.h), and a coordinate
// with fewer than max(k, 1) non-empty copies comes out empty; so when fewer measurements than
// that pass the tests, the box does not survive, and nothing more is computed. Otherwise the
// contraction decides. Nearly every point of a sampler run is settled so: at q = 475 of 500 a
// point is kept by 25 measurements, and most points fit far fewer.
//
// The tests fire for a measurement whose output lies beyond p1 * [-1, 1] whatever its time:
// y.inf > M or y.sup < -M, M the larger magnitude of p1's bounds, that is max(y.inf, -y.sup)
// > M (the negation is exact). With the measurements ordered by that reach, those above M are
// a first run, counted without their tests; the tests are made on the rest only, eight at a
// time where the processor has AVX-512.
//
// A typed model of two parameters is settled likewise by the first stages of its passes
// (expression::screen_measurements, a block at a time), which empty the copy of every
// measurement they do not leave open. Where the first stage's output (the sines and cosines
// as [-1, 1]) is the same interval R for every measurement, the measurements are ordered by
// the same reach: one beyond max(R.sup, -R.inf) misses R, so the pass empties its copy at that
// stage; those are a first run again, counted without their stages.
#pragma once

#include <cstddef>
#include <vector>

#include "box/box.h"
#include "estimation/contract_model.h"

namespace estimation_detail {

// The measurements of a run as the test reads them, made once per run.
struct sample_screen {
    // Model a with the bounds of its outputs as arrays: the tests apply. Otherwise every
    // point is contracted.
    bool usable = false;
    // Time centres and output bounds ordered by reach, largest first (an output with a NaN
    // bound last), padded by seven values for the tests' eight lanes.
    std::vector<double> t, ylo, yhi;
    // The reaches max(ylo, -yhi) of the first `ordered` of them, in the same order.
    std::vector<double> reach;
    std::size_t ordered = 0;
    // A typed model of two parameters with sines or cosines: its time table and output
    // intervals in the order of the reaches of the outputs (ylo and yhi their bounds, yempty
    // their emptiness; t is not used), and whether its first stage gives every measurement the
    // same output.
    bool typed = false, same_first = false;
    expression::time_table table;
    std::vector<interval> y;
    std::vector<unsigned char> yempty;
};
sample_screen prepare_sample_screen(const model_constants& c);

// True when contract_model(c, w, X) leaves X non-empty.
bool survives(const model_constants& c, const sample_screen& s, model_workspace& w, const box& X);

}  // namespace estimation_detail
