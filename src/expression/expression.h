// Models typed by the user: y = f(p1, p2, t) as text, compiled once into a tape that evaluates
// f in double precision (for the model curves), contracts the constraint f(p1, p2, t_k) in
// Y[k] by one forward-backward pass (for the estimators) and encloses f over a box in real
// arithmetic (for the proofs of boxes inside the solution set).
//
// Grammar: numbers (decimal, optional exponent, C locale), the names p1, p2, t and pi,
// + - * / with the usual precedence, unary minus, parentheses, powers x^y (a whole constant
// y, possibly negative, for any x; any other exponent for x > 0), and the functions sin cos tan exp
// log sqrt sqr abs (one argument), min max (two). Blanks are free. At most max_length characters
// and max_depth nested parentheses, calls and signs. An expression must use p1 or p2.
//
// A compiled program is immutable and may be shared by any number of threads; each thread
// keeps its own workspace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expression/tape.h"
#include "interval/interval.h"

namespace expression {

inline constexpr std::size_t max_length = 4000;
inline constexpr int max_depth = 200;
inline constexpr int max_exponent = 1000;

// Why and where an expression was refused.
struct refusal {
    std::size_t column = 0;  // 1-based, in characters; 0 when no place is to blame
    std::string what;        // "')' expected"
    // "column 12: ')' expected" (just `what` when column is 0).
    std::string message() const;
    // The text on one line and a caret under the column on the next; empty when column is 0.
    std::string caret(std::string_view text) const;
};

class program;

// Either a compiled program or the refusal.
struct compiled {
    std::shared_ptr<const expression::program> program;
    refusal error;
    explicit operator bool() const { return program != nullptr; }
};

compiled compile(std::string_view text);

class workspace;

class program {
  public:
    const std::string& text() const { return text_; }
    bool uses_p1() const { return tape_.uses_p1; }
    bool uses_p2() const { return tape_.uses_p2; }
    // The parameters the model has: p1 .. p<parameters()>, the highest one named (2 at least).
    int parameters() const { return tape_.parameters; }
    // True when the expression names p<i>, 1 <= i <= max_parameters.
    bool uses(int i) const { return tape_.uses[static_cast<std::size_t>(i - 1)]; }
    bool uses_t() const { return tape_.uses_t; }
    // Steps of one pass (the operations on values that depend on p1 or p2).
    std::size_t steps() const { return tape_.var_steps.size(); }
    // Values per measurement that depend on t alone (t included).
    std::size_t time_values() const { return tape_.times; }

    // f(p1, p2, t) in double precision, every operation rounded once; not finite where f is not
    // defined (a pole, the logarithm of a negative number). On a model of more parameters the
    // others are not numbers (the forms of p1 and p2 below take them as the whole line).
    double value(double p1, double p2, double t, workspace& w) const;
    // The same with a workspace of the calling thread.
    double value(double p1, double p2, double t) const;
    // f(p, t) for the parameters p[0] .. p[parameters() - 1].
    double value(const double* p, double t, workspace& w) const;

    const detail::tape& tape() const { return tape_; }
    std::uint64_t id() const { return id_; }

  private:
    friend compiled compile(std::string_view text);
    program(std::string text, detail::tape t);
    std::string text_;
    detail::tape tape_;
    std::uint64_t id_;
};

// The values that depend on t alone, for every measurement of one data set: prepared once per
// run, read by every pass. Each time is a single point or an interval (T[k]: the values then
// enclose those of every t in it).
class time_table {
  public:
    time_table() = default;
    time_table(const program& p, std::span<const double> t) { prepare(p, t); }
    time_table(const program& p, std::span<const interval> t) { prepare(p, t); }
    // Reuse the storage.
    void prepare(const program& p, std::span<const double> t);
    void prepare(const program& p, std::span<const interval> t);
    std::size_t size() const { return rows_; }
    const interval* row(std::size_t i) const { return values_.data() + i * width_; }
    // Value v of every row, its lower bounds, upper bounds and emptiness apart (for blocks of
    // lanes).
    const double* column_lo(std::size_t v) const { return lo_.data() + v * rows_; }
    const double* column_hi(std::size_t v) const { return hi_.data() + v * rows_; }
    const unsigned char* column_empty(std::size_t v) const { return empty_.data() + v * rows_; }

  private:
    void make_columns();
    std::vector<interval> values_;
    std::vector<double> lo_, hi_;
    std::vector<unsigned char> empty_;
    std::size_t width_ = 0;
    std::size_t rows_ = 0;
};

// Per-thread storage of the passes: one interval (and one double) per slot. Sized on first use
// with a program; after that a pass allocates nothing.
class workspace {
  public:
    // Makes the workspace ready for p (the constants copied in); cheap when it already is.
    void bind(const program& p) {
        if (bound_ != p.id()) rebind(p);
    }
    interval* slot_data() { return slots_.data(); }
    double* doubles() { return doubles_.data(); }
    // The slots of the outward evaluation, the constants' enclosures copied in.
    interval* outward_data() { return outward_.data(); }
    // The slots of value_bounds, the constants as evaluated in doubles copied in.
    interval* bounds_data() { return bounds_.data(); }
    // The slots of screen_measurements: block_size lanes a slot, their lower bounds, upper
    // bounds and emptiness apart, the constants' enclosures copied into every lane.
    double* block_lo() { return block_lo_.data(); }
    double* block_hi() { return block_hi_.data(); }
    unsigned char* block_empty() { return block_empty_.data(); }
    // Per slot, whether its lanes may differ: bit 0 in the first stage (the sines and cosines
    // as [-1, 1]), bit 1 in the second (from their close sines).
    const unsigned char* block_varies() const { return block_varies_.data(); }

  private:
    void rebind(const program& p);
    std::vector<interval> slots_;
    std::vector<double> doubles_;
    std::vector<interval> outward_;
    std::vector<interval> bounds_;
    std::vector<double> block_lo_, block_hi_;
    std::vector<unsigned char> block_empty_, block_varies_;
    std::uint64_t bound_ = 0;
};

// The pass of measurement i (its row of the time table, its output interval y) on the copy
// (p1, p2): forward evaluation, the output intersected with y, backward steps, all of them
// guaranteed in real arithmetic: every (p1, p2) of the copy for which f(p1, p2, t) lies in y
// for some t of the measurement's time stays, and the result lies inside the copy. A variable
// that the expression does not use is left as it is, unless the copy comes out empty.
//
// Returns true when the copy is certified empty for every sub-box of (p1, p2) too: the forward
// pass over the copy, every step widened to hold the forward steps of narrower operands,
// misses y, so the pass over any sub-box empties its copy at its forward step. False says
// nothing (the copy may be empty or not). Without `certify` the certificate is not sought
// (it costs one more forward pass for each emptied copy) and the result is false.
bool contract_measurement(const program& p, const time_table& table, std::size_t i,
                          const interval& y, interval& p1, interval& p2, workspace& w,
                          bool certify = true);
// The passes of a block of measurements begin alike: their sines and cosines first taken as
// [-1, 1], then from a close sine at the centre of the argument, an output interval that misses
// the result empties the copy. screen_measurements makes those first stages for up to
// block_size measurements at once (rows[k] their indices, y their output intervals by index)
// on the copy (p1, p2, neither empty) and sets state[k]: open when they leave the copy, dead
// when they empty it and (with certify) the certificate holds, empty otherwise. The copy and the
// answer are then those of contract_measurement: empty for dead and empty (true for dead),
// and contract_screened's for open, which makes the rest of the pass: row i = rows[lane] of the
// last screen_measurements on w, on the same copy (it reads the values of that lane).
inline constexpr std::size_t block_size = 64;
enum class screened : unsigned char { open, dead, empty };
void screen_measurements(const program& p, const time_table& table, const std::uint32_t* rows,
                         std::size_t n, const interval* y, const interval& p1, const interval& p2,
                         workspace& w, bool certify, screened* state);
// The same with the four-lane steps (vector, only where the processor has AVX2) or without
// them, for the tests: the states are the same.
void screen_measurements(const program& p, const time_table& table, const std::uint32_t* rows,
                         std::size_t n, const interval* y, const interval& p1, const interval& p2,
                         workspace& w, bool certify, screened* state, bool vector);
bool screen_has_vector_lanes();
bool contract_screened(const program& p, const time_table& table, std::size_t i, const interval& y,
                       interval& p1, interval& p2, workspace& w, bool certify, std::size_t lane);
// The same with the time values computed from t (a point or an interval) on the spot.
bool contract_measurement(const program& p, double t, const interval& y, interval& p1, interval& p2,
                          workspace& w);
bool contract_measurement(const program& p, const interval& t, const interval& y, interval& p1,
                          interval& p2, workspace& w);

// The pass over every parameter of the model: p[0] .. p[p.parameters() - 1] is the copy, narrowed
// in place as the two-parameter pass narrows (p1, p2); a parameter the expression does not name
// is left as it is unless the copy comes out empty (then every one is). True when the copy of
// every sub-box is empty as well (certified as by the two-parameter pass).
bool contract_measurement(const program& p, const time_table& table, std::size_t i,
                          const interval& y, interval* params, workspace& w);

// An enclosure in real arithmetic of f over the box (p1, p2) at the time t: the constants
// enclosed, every step rounded outward (interval/outward.h). Empty when f may be undefined at
// some point of the box (a logarithm reaching 0, a divisor holding 0, ...) or when p1 or p2 is
// empty and used, so that no proof rests on it.
interval outward_value(const program& p, const interval& p1, const interval& p2, double t,
                       workspace& w);
// The same with a workspace of the calling thread.
interval outward_value(const program& p, const interval& p1, const interval& p2, double t);
// The same over every parameter: params[0] .. params[p.parameters() - 1].
interval outward_value(const program& p, const interval* params, double t, workspace& w);

// An interval that holds value(p1, p2, s) for every time s in t, that is f as evaluated in
// doubles: every step taken over the intervals of its operands by its guaranteed forward step,
// which holds the double result of the operation at every point of its operands (rounded once,
// or within an ulp for the C library's functions), from the constants as evaluated in
// doubles. Empty when it cannot tell: some step is not defined at every point of its operands
// or a bound is not finite, where a point may give a value that is not a number, which later
// steps could turn into any number.
// Empty also for a model of more parameters than p1 and p2 (the others are not known here).
interval value_bounds(const program& p, double p1, double p2, const interval& t, workspace& w);
// The same with a workspace of the calling thread.
interval value_bounds(const program& p, double p1, double p2, const interval& t);

}  // namespace expression
