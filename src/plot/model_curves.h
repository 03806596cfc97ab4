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
    std::vector<double> group_reach;        // see update_reaches; pixels only turn black in a run
    std::vector<std::int64_t> group_black;  // black pixels of the group's columns when last seen
    // The steps in the order mark_curve takes them, with their times, groups and reaches: a
    // curve with |p1| at or below a step's reach paints only pixels that are black already
    // (see update_reaches), so it leaves that step out. Sorted by reach, so the steps a curve
    // makes are a prefix (in any order: the pixels painted are a union). Without update_reaches
    // every reach is -1 and the order is the steps'.
    std::vector<std::uint32_t> order;
    // The steps of each group, in order: those of group g are group_steps[group_first[g]] up to
    // group_steps[group_first[g + 1]] (every model).
    std::vector<std::uint32_t> group_first, group_steps;
    std::vector<double> order_t, order_reach;
    double max_abs_t = 0;
    // A typed model: its program, the hull of each group's times and of all of them, and
    // the rows of each group that are black in all its columns, counted from the top
    // (group g, rows above r: black_above[g * (height + 1) + r]; set by update_reaches).
    const expression::program* program = nullptr;
    std::vector<double> group_t_lo, group_t_hi;
    double t_lo = 0, t_hi = 0;
    std::vector<std::uint32_t> black_above;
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
    std::vector<double> v1, v2;  // scratch: the two row coordinates of a block of steps
};

// Reads which pixels of the frame's image are black and sets each step's reach: the largest
// |p1| (model a only; -1 for other models or when none) for which every pixel that a step of
// any curve can paint is black, found by bisection. |y| = |p1 sin(p2 t)| <= |p1|, and the rows
// of y's box are monotone in y, so they lie between those of -|p1| and |p1|. Marks not yet
// applied only make the reaches smaller; no mask may be applied meanwhile. For a typed model,
// counts the black rows of each group instead (black_above): a curve leaves out the groups
// whose rows are black wherever bounds of its values (expression::value_bounds) can put them.
void update_reaches(curve_plan& plan, const Repere& frame);

// Marks the pixels of the curve for (p1, p2) in mask.
void mark_curve(const curve_plan& plan, double p1, double p2, curve_mask& mask);
// Paints every marked pixel black, clears the mask, and sets the canvas's pen and brush as
// draw_model leaves them.
void apply_marks(const curve_plan& plan, Repere& frame, curve_mask& mask);
