// What a result amounts to: the hull of the set, its area, and its pieces.
//
// The pieces of a paving are the connected components of its boxes taken as closed rectangles:
// two boxes that overlap or touch (along an edge or only at a corner) belong to one piece, and
// so do two boxes whose facing sides are at most seam_ulps apart (counted in doubles between
// them), so that the seam rounding can leave between the halves of one cut does not split a
// piece; two boxes farther apart do not. Each piece has the hull of its boxes, the sum of their
// areas and their count. Pieces come largest first: by area, descending; equal areas by box count,
// descending; then by the lowest index of a box of the piece, ascending, so the order never
// depends on anything but the paving itself.
//
// Areas are sums of (p1_hi - p1_lo) * (p2_hi - p2_lo) in box order, as the paver adds them; with
// more parameters, of the products of every side (volumes), in the order of the parameters.
//
// Monte-Carlo samples are points with no neighbourhood: their summary holds the hull of the
// samples, areas 0, and no pieces (pieces_computed is false).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "results/result.h"

namespace results {

// Boxes whose facing sides are at most this many doubles apart belong to one piece. A
// contraction rounded to nearest can move a face of each half of a cut a few ulps inward past
// points of the set, leaving a seam between two boxes of one piece: on the built-in models and
// on typed ones (two exponentials, BoxBOD) the seams measure up to 16 ulps of the face, where
// the backward step divides the logarithm of a ratio near 1 by t. Twice that, still a relative
// 7e-15 of the coordinate: far below any resolution a paving can have.
inline constexpr int seam_ulps = 32;

// hull is the p1 x p2 rectangle of bounds, the hull over every parameter of the result.
struct piece {
    rect hull;
    parameter_box bounds;
    double area = 0;
    std::size_t boxes = 0;
};

struct summary {
    bool empty = true;  // no box retained, no sample accepted: hull is meaningless
    rect hull;
    parameter_box bounds;
    double area = 0;
    double inside_area = 0;
    bool pieces_computed = true;
    std::vector<piece> pieces;
};

// Throws std::invalid_argument naming the first box with a bound that is not a finite number
// or a lower bound above its upper bound.
summary summarize(const paving& boxes);
summary summarize(const samples& points);
// The paving for SIVIA, the samples for Monte-Carlo.
summary summarize(const estimation_result& r);

// The piece of every box, numbered in the order of summarize(boxes).pieces.
std::vector<std::uint32_t> piece_labels(const paving& boxes);

namespace detail {
// piece_labels with the pieces found on `parts` threads (a paving of 65,536 boxes or more is
// summed up on several), whatever its size: the same labels for every count.
std::vector<std::uint32_t> piece_labels(const paving& boxes, std::size_t parts);
}  // namespace detail

}  // namespace results
