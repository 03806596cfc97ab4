// The first stages of many passes at once (screen_measurements): the slots of a block hold
// block_size lanes each, their bounds and their emptiness in separate arrays, so that the
// common steps go four lanes per AVX2 instruction, or eight per AVX-512 instruction, where the
// processor has them (chosen once at run time).
//
// Every lane gets the bits of the scalar step (detail::forward_value, centre_value): the same
// products, sums and comparisons in the same order, each rounded once (-ffp-contract=off keeps
// products and sums apart, AVX-512's fused forms unused); the branches on signs become masks that
// keep what the scalar code would take; max2(a, b) is maxpd(a, b) and min2(a, b) is minpd(a,
// b), lane by lane, NaN and signed zeros included. Four (eight) lanes that a vector form does not
// cover exactly (an empty operand, a single point where the scalar step looks for an exact
// result, a step without a vector form) go through the scalar step one by one.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "expression/expression.h"
#include "expression/steps.h"
#include "expression/tape.h"
#include "interval/functions.h"
#include "interval/interval.h"
#include "interval/near_sin.h"

namespace expression::detail {

inline constexpr std::size_t lanes_per_block = 64;

// Up to this magnitude of the argument, near_sin at its centre lies within 1e-13 of the sine
// (interval/near_sin.h); the slack covers that, the roundings of the centre and the radius,
// and, for the certificates, the amount by which guaranteed::sin of a narrower argument may
// exceed the real range (under 1e-10 there: see detail::certificate_value).
inline constexpr double near_bound = 1e4;
inline constexpr double near_slack = 1e-9;

// sin or cos over x from near_sin at its centre c: within |x - c| of the sine at c. In two
// parts, so that a block of lanes takes its close sines in one loop without branches: the
// centre, the radius and the argument of the sine, then the enclosure from the sine's value.
struct centre {
    double c, r, at;
};
[[gnu::always_inline]] inline centre centre_of(op kind, const interval& x) {
    const double c = 0.5 * x.inf + 0.5 * x.sup;
    const double r = std::max(x.sup - c, c - x.inf) + near_slack;
    return {c, r, kind == op::sin ? c : c + HALF_PI};
}
[[gnu::always_inline]] inline interval centre_enclosure(const interval& x, double r, double v) {
    if (x.empty) return x;
    if (!(std::fabs(x.inf) <= near_bound && std::fabs(x.sup) <= near_bound)) return unit_interval;
    if (!(r < 1)) return unit_interval;  // no narrower than [-1, 1]
    return guaranteed::make(std::max(-1.0, v - r), std::min(1.0, v + r));
}
inline interval centre_value(op kind, const interval& x) {
    const centre k = centre_of(kind, x);
    return centre_enclosure(x, k.r, near_sin(k.at));
}

// The slots of a block: lane k of slot s at s * lanes_per_block + k.
struct block_slots {
    double* lo;
    double* hi;
    unsigned char* empty;

    interval get(std::uint32_t slot, std::size_t k) const {
        const std::size_t i = slot * lanes_per_block + k;
        if (empty[i] != 0) return interval();
        return guaranteed::make(lo[i], hi[i]);
    }
    void set(std::uint32_t slot, std::size_t k, const interval& x) const {
        const std::size_t i = slot * lanes_per_block + k;
        lo[i] = x.inf;
        hi[i] = x.sup;
        empty[i] = x.empty ? 1 : 0;
    }
    // Lanes [0, n) of the slot all x.
    void fill(std::uint32_t slot, std::size_t n, const interval& x) const {
        const std::size_t i = slot * lanes_per_block;
        std::fill_n(lo + i, n, x.inf);
        std::fill_n(hi + i, n, x.sup);
        std::fill_n(empty + i, n, static_cast<unsigned char>(x.empty ? 1 : 0));
    }
};

// How the steps go over lanes: one by one (the scalar steps), four at a time (AVX2) or eight at
// a time (AVX-512 F and DQ); every form gives the same bits.
enum class lanes_form { scalar, avx2, avx512 };
// Whether the processor has the form, and its widest (found once).
bool lanes_have(lanes_form f);
lanes_form best_lanes_form();

// forward_value(s, a, b) over lanes [0, n) into s's output slot, in form f (one the processor
// has); vector: the widest form.
void forward_lanes(const step& s, const block_slots& b, std::size_t n, lanes_form f);
void forward_lanes(const step& s, const block_slots& b, std::size_t n, bool vector);
// centre_value(s.kind, a) over lanes [0, n) into s's output slot (s a sine or a cosine).
void centre_lanes(const step& s, const block_slots& b, std::size_t n, lanes_form f);
void centre_lanes(const step& s, const block_slots& b, std::size_t n, bool vector);
// Bit k set when lane k's output [ylo[k], yhi[k]] (empty where yempty[k]) misses the root lane
// [lo[k], hi[k]] (empty where empty[k]): intersect(y, root).empty; n at most 64.
std::uint64_t miss_lanes(const double* ylo, const double* yhi, const unsigned char* yempty,
                         const double* lo, const double* hi, const unsigned char* empty,
                         std::size_t n, lanes_form f);
std::uint64_t miss_lanes(const double* ylo, const double* yhi, const unsigned char* yempty,
                         const double* lo, const double* hi, const unsigned char* empty,
                         std::size_t n, bool vector);
bool lanes_have_avx2();

// How many of the rows first .. first + n - 1 of the table (output intervals ylo, yhi, yempty
// by row) screen_measurements would leave open on the copy (p1, p2, neither empty), where the
// program's first stage gives every row the same output R (block_varies of the root clear in
// bit 0; otherwise n). Only the count: no states, no certificates; the first stage's test is
// against R alone and its steps that differ between rows are made only for a block that R
// leaves a row open. It stops once the count reaches `enough` or can no longer reach it, so the
// result is at least `enough` exactly when the full count is.
std::size_t count_open(const program& p, const time_table& table, std::size_t first, std::size_t n,
                       const double* ylo, const double* yhi, const unsigned char* yempty,
                       const interval& p1, const interval& p2, workspace& w, std::size_t enough,
                       lanes_form f = best_lanes_form());

// Enclosures [lo[k], hi[k]] of p.value(p1, p2, ts[k]), the value in doubles, for k < n (n at
// most lanes_per_block): the steps over intervals, guaranteed ones for the sums, differences,
// products and negations (round to nearest grows with its operands, so the doubles' result of a
// step lies within the rounded-out result over operands that hold the doubles' operands) and
// the close sines for the sines and cosines (their slack covers the library's error), the time
// an ulp wide either side. A lane where any step is not finite gets the whole line. False, and
// nothing written, when the program has more than two parameters or a step of another kind.
bool value_enclosures(const program& p, double p1, double p2, const double* ts, std::size_t n,
                      double* lo, double* hi, workspace& w, lanes_form f = best_lanes_form());

}  // namespace expression::detail
