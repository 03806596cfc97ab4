// The status bar's one-line account of a result:
//   "2 pieces: p1 1.96..2.04, p2 1.97..2.03; p1 −2.04..−1.96, p2 −2.03..−1.97"
//   "1 piece: p1 ..., p2 ...", "no parameter vector is consistent" for an empty set, the first
//   three pieces followed by "; … and N more" beyond that, and for Monte-Carlo
//   "N samples: p1 ..., p2 ..." with the hull of the samples.
// Bounds have 3 significant digits, rounded outward (lower bounds down, upper bounds up), so
// that each range shown holds its piece; negative numbers take the minus sign U+2212 (UTF-8).
#pragma once

#include <string>

#include "results/result.h"
#include "results/summary.h"

namespace results {

std::string status_text(const estimation_result& r, const summary& s);

// x with 3 significant digits, rounded toward +infinity when up, else toward -infinity.
std::string outward_3(double x, bool up);

}  // namespace results
