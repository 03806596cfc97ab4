// The compiled form of an expression: a flat list of steps in evaluation order over one array
// of slots.
//
// Slots [0, constants) hold the folded constants, then come the values that depend on t alone
// (slot `constants` is t itself), computed once per measurement, then p1, p2 (p3 .. p6 after
// them when the expression names them) and the values
// that depend on them, computed at every pass. Operands are slot indices; a step's output
// slot is above its operands' slots.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "domain/domain.h"
#include "interval/interval.h"

namespace expression::detail {

enum class op : std::uint8_t {
    neg,
    add,
    sub,
    mul,    // both factors depend on p1 or p2
    scale,  // one factor does not: a constant or a value of t alone
    div,
    min,
    max,
    pow,   // a whole constant exponent n
    rpow,  // a^b for a > 0, b any value
    sqr,
    sqrt,
    exp,
    log,
    sin,
    cos,
    tan,
    abs,
};

struct step {
    op kind;
    bool a_var = false;       // operand a depends on p1 or p2 (the backward step narrows it)
    bool b_var = false;       // the same for b
    bool after_trig = false;  // a sine or cosine, or a value computed from one
    int n = 0;                // pow: the exponent
    std::uint32_t out = 0, a = 0, b = 0;
};

struct tape {
    std::vector<double> constant_doubles;  // slots [0, constants), as evaluated in doubles
    // Enclosures in real arithmetic of the same constants (the literals that are not exactly
    // doubles and pi widened, the folded ones computed outward, single points where exact).
    std::vector<interval> constant_outward;
    std::uint32_t constants = 0;
    std::uint32_t times = 0;  // slots [constants, constants + times); the first is t
    // The parameters' slots: p<i> at p1 + (i - 1), for i up to `parameters` (2 at least: p1
    // and p2 always have a slot).
    std::uint32_t p1 = 0, p2 = 0;
    int parameters = 2;
    std::array<bool, max_parameters> uses{};  // uses[i - 1]: the expression names p<i>
    std::uint32_t root = 0;
    std::uint32_t slot_count = 0;
    std::vector<step> time_steps;  // outputs among the time slots
    std::vector<step> var_steps;   // outputs above p2
    bool uses_p1 = false, uses_p2 = false, uses_t = false;
    // Some step is a sine or a cosine: a first pass with [-1, 1] in their place can prove a
    // measurement inconsistent before any of them is computed.
    bool bound_pass = false;
    // The steps are those of p1 * sin(p2 * t) and its kin: a parameter scaled by a value of t
    // or a constant, the sine or cosine of that, and its product with the other parameter
    // (either order), with no third parameter. The passes then take the steps as locals.
    bool scaled_wave = false;
};

}  // namespace expression::detail
