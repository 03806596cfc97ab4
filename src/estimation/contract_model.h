// The model contractor on prepared constants: one forward-backward pass per measurement on its
// own copy of the box, then the q-relaxed intersection of the copies, coordinate by coordinate.
// The hand-written kernel of the model's kind (estimation/kernel.h) makes the passes of a
// built-in model; the compiled expression's forward-backward pass those of a typed one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "box/box.h"
#include "box/relaxed_intersection.h"
#include "experiment/experiment.h"
#include "expression/expression.h"
#include "model/model.h"

// What the model contractor reads from the experiment, prepared once per run: the model, the
// time centre and the output interval of each measurement, and for a typed model its program
// and the values of its expression that depend on t alone. The built-in models are computed
// at the time centre; a typed model's table encloses its values over all of T[i].
struct model_constants {
    std::vector<double> t;        // center(T[i])
    std::vector<interval> y;      // Y[i]
    std::vector<interval> times;  // T[i]; empty: the centres t are the times
    // The bounds of Y[i] as plain arrays (NaN for an empty Y[i]), for the tests made over a
    // block of measurements at once; left empty, the loop gathers them itself.
    std::vector<double> ylo, yhi;
    int k = 0;  // m - q, the threshold of the relaxed intersection
    const model_description* model = &model_a();
    const expression::program* program = nullptr;  // kind expression: the model's program
    expression::time_table table;                  // kind expression: its rows for t
};
model_constants prepare_model(const Experiment& e);
// Same as prepare_model, reusing the storage of c.
void prepare_model(const Experiment& e, model_constants& c);

// Sets c.ylo and c.yhi from c.y (prepare_model does it; for constants filled by hand).
void prepare_bounds(model_constants& c);

// Prepares c.table for c.program (when not null) from c.times, or from c.t when c.times does
// not hold one interval per measurement.
void prepare_table(model_constants& c);

// The search domain as a box of its dimension: [p1_lo, p1_hi] x [p2_lo, p2_hi] x ...
box domain_box(const search_domain& d);
// The experiment's prior domain as a box.
box domain_box(const Experiment& e);

// The model constants of data set e for another model than e's own (the model must outlive c).
void prepare_model(const Experiment& e, const model_description& model, model_constants& c);

// Working storage of one contractor call: the ends of the contracted copies (lower and upper
// ends per coordinate, as plain arrays), the sweep's scratch and, for a call split over threads,
// the copies themselves, and the slots of a typed model's passes. Keep one per thread; after
// the first call on a data set of a given size, calls allocate nothing.
struct model_workspace {
    std::vector<double> ends;
    std::vector<interval> p1;
    std::vector<interval> p2;
    std::vector<char> died;  // for a split call: measurement i certified dead for the box
    relaxed_workspace sweep;
    expression::workspace expression;
};

// X (dimension 2, not empty) is overwritten with the contracted box. Gives the same bits as
// contract_model(e, X).
void contract_model(const model_constants& c, model_workspace& w, box& X);

namespace estimation_detail {

// The model contractor in three steps, so that the passes of one box can be shared out over
// threads: size the copies, contract measurements [begin, end) (any split, any order), merge.
// Gives the bits of contract_model(c, w, X) where that is not empty, and an empty result
// where it is. The copies go to w; local is the calling thread's own workspace (the slots of a
// typed model's passes). With a live set, only its measurements are passed, and those
// certified dead are marked in w.died (forget_dead clears them from the set).
void prepare_copies(const model_constants& c, model_workspace& w);
void contract_measurements(const model_constants& c, model_workspace& w, model_workspace& local,
                           const box& X, std::size_t begin, std::size_t end,
                           const std::uint64_t* live = nullptr);
void merge_copies(const model_constants& c, model_workspace& w, box& X);
void forget_dead(const model_constants& c, const model_workspace& w, std::uint64_t* live);

// Live sets: one bit per measurement (bit i % 64 of word i / 64), set while the measurement's
// copy may be non-empty for the box and its sub-boxes. A measurement whose copy a pass
// certifies empty for every sub-box (estimation/kernel.h says when) is dead for all of them,
// so a box's halves start from the set its contraction leaves.
inline std::size_t live_words(const model_constants& c) {
    return (c.t.size() + 63) / 64;
}
inline bool is_live(const std::uint64_t* live, std::size_t i) {
    return ((live[i / 64] >> (i % 64)) & 1) != 0;
}
// Sets the bit of every measurement.
void all_live(const model_constants& c, std::uint64_t* live);
// contract_model(c, w, X) passing only the live measurements and clearing the bits of those
// certified dead. Gives the bits of contract_model where that is not empty, and an empty
// result where it is, as long as the set holds every measurement whose copy of X may be
// non-empty.
void contract_live(const model_constants& c, model_workspace& w, box& X, std::uint64_t* live);
// The checking mode: throws std::logic_error when a measurement outside live_before gives a
// non-empty copy of X, or when the contraction of X with all measurements differs in any bit
// from result, the contraction with the live ones.
void check_live(const model_constants& c, model_workspace& w, const box& X,
                const std::uint64_t* live_before, const box& result);

// The model contractor on a box of more than two parameters (a typed model's p1 .. pn, n =
// X.dim() = c.program->parameters()): each live measurement's pass on its own copy of X
// (expression::contract_measurement over every parameter), then the relaxed intersection of
// the copies coordinate by coordinate, as for two. The passes stop once fewer than max(k, 1)
// copies of a coordinate can still be non-empty (X is then empty) and, for k <= 1, once every
// coordinate is held whole by some copy (X is then itself). No measurement is certified dead:
// the live set is read, never changed. Throws std::logic_error for a model without a program.
void contract_parameters(const model_constants& c, model_workspace& w, box& X,
                         const std::uint64_t* live = nullptr);

}  // namespace estimation_detail
