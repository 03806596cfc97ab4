// Many model curves at once. Every box of a model curve is a solid black rectangle, so the
// pixels that a set of curves paints do not depend on the order in which they are drawn: the
// curves can be computed on several threads, each marking its pixels in its own mask, and the
// masks then applied to the image. The image ends up as after draw_model for each curve in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plot/Repere.h"

struct Experiment;
struct model_description;
namespace expression {
class program;
}

// What the curves of one run share: the model, the steps of k whose pixel columns lie on the
// image, their times and columns.
struct curve_plan {
    // The steps whose columns lie on the image, in order: time and columns (inclusive, clipped
    // to the image).
    std::vector<double> visible_t;
    std::vector<std::int64_t> visible_left, visible_right;
    // Steps with the same columns form a group; visible_group[i] is step i's.
    std::vector<std::uint32_t> visible_group;
    std::vector<std::int64_t> group_left, group_right;
    // The steps of each group, in order: those of group g are group_steps[group_first[g]] up to
    // group_steps[group_first[g + 1]].
    std::vector<std::uint32_t> group_first, group_steps;
    // The hull of each group's times and of all of them.
    std::vector<double> group_t_lo, group_t_hi;
    double t_lo = 0, t_hi = 0;
    double max_abs_t = 0;
    // Model a: the largest |p1| for which every pixel that a step of the group can paint, for
    // any p2, is black already (-1 when none; see update_reaches).
    std::vector<double> group_reach;
    // The groups in the order mark_curve takes them, by reach: a curve leaves out the groups
    // whose reach is at or above its |p1|, a prefix of this order. Each with its reach, the
    // centre of its times and their distance from it (a little rounded up), and the position of
    // its steps in order: the steps of group_order[k] are order[order_first[k]] up to
    // order[order_first[k + 1]], their times order_t and their group order_group.
    std::vector<std::uint32_t> group_order, order_first;
    std::vector<double> order_reach, order_mid, order_half;
    std::vector<std::uint32_t> order, order_group;
    std::vector<double> order_t;
    // Model a: the reach that a run of black rows gives, by its first row (reach_from_top) and
    // its last (reach_from_bottom, row r at r + 1); found as needed (not a number until then).
    std::vector<double> reach_from_top, reach_from_bottom;
    // Which rows are black, counted from the top, for each column (column x, rows above r:
    // black_above[r * width + x]) and for each group of more than two columns in all of them
    // (the w-th such group, wide_groups[w], has group_wide[g] = w: wide_above[r * wide + w]);
    // set by update_reaches. A curve leaves out the groups whose rows are black wherever bounds
    // of its values over the group's times can put them (for a typed model,
    // expression::value_bounds).
    std::vector<std::uint32_t> black_above, wide_above;
    std::vector<std::uint32_t> wide_groups, group_wide;
    bool any_black = false;                        // some pixel of the groups' columns was black
    const expression::program* program = nullptr;  // a typed model's
    const model_description* model = nullptr;
    bool any_drawn = false;  // draw_model sets the pen and brush
    bool usable = false;     // the fast path applies (otherwise call draw_model)
    double sx = 0, ox = 0, sy = 0, oy = 0;
    std::int64_t width = 0, height = 0;
};

// The plan for curves drawn on frame with the experiment's current settings. It is not usable
// (callers then use draw_model) when the canvas has an observer or a pen or brush with which a
// rectangle would be drawn otherwise than as one black fill.
curve_plan plan_curves(const Experiment& e, Repere& frame);

// One thread's marks: a byte per row of each group of steps (the group's columns are the same
// for all its steps, so a marked row stands for those pixels of the row).
struct curve_mask {
    std::vector<std::uint8_t> marked;  // group g, row r: marked[g * height + r]
    std::vector<std::uint8_t> group_any;
    bool any = false;
    // Scratch: the two row coordinates of a block of steps; the times and groups of the steps
    // a curve makes; the bounds of its values over each group's times.
    std::vector<double> v1, v2;
    std::vector<double> t;
    std::vector<std::uint32_t> g;
    std::vector<double> y_lo, y_hi;
};

// Reads which pixels of the frame's image are black: the rows of each group that are black in
// all its columns (black_above, wide_above), and for model a each group's reach, the largest |p1|
// for which every pixel that a step of the group can paint is black. |y| = |p1 sin(p2 t)| <= |p1|,
// and the rows of y's box are monotone in y, so they lie between those of -|p1| and |p1|. Marks not
// yet applied only leave out fewer steps than they could; no mask may be applied meanwhile.
void update_reaches(curve_plan& plan, const Repere& frame);

// Marks the pixels of the curve for (p1, p2) in mask.
void mark_curve(const curve_plan& plan, double p1, double p2, curve_mask& mask);
// Paints every marked pixel black, clears the mask, and sets the canvas's pen and brush as
// draw_model leaves them.
void apply_marks(const curve_plan& plan, Repere& frame, curve_mask& mask);
