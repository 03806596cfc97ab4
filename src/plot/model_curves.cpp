#include "plot/model_curves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "experiment/experiment.h"
#include "expression/expression.h"
#include "expression/lanes.h"
#include "interval/near_sin.h"
#include "model/model.h"
#include "platform/cpu.h"
#include "plot/mapping.h"

namespace {

constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

// The steps in the order of plan.group_order, with what mark_curve reads of each group.
void order_groups(curve_plan& plan) {
    const std::size_t groups = plan.group_order.size();
    const std::size_t steps = plan.visible_t.size();
    plan.order_first.resize(groups + 1);
    plan.order_reach.resize(groups);
    plan.order_mid.resize(groups);
    plan.order_half.resize(groups);
    plan.order.resize(steps);
    plan.order_group.resize(steps);
    plan.order_t.resize(steps);
    std::size_t next = 0;
    for (std::size_t k = 0; k < groups; ++k) {
        const std::uint32_t g = plan.group_order[k];
        plan.order_first[k] = static_cast<std::uint32_t>(next);
        plan.order_reach[k] = plan.group_reach[g];
        const double lo = plan.group_t_lo[g];
        const double hi = plan.group_t_hi[g];
        const double mid = 0.5 * (lo + hi);
        plan.order_mid[k] = mid;
        plan.order_half[k] = std::max(mid - lo, hi - mid) * (1 + 1e-12);
        for (std::uint32_t j = plan.group_first[g]; j < plan.group_first[g + 1]; ++j) {
            const std::uint32_t i = plan.group_steps[j];
            plan.order[next] = i;
            plan.order_group[next] = g;
            plan.order_t[next] = plan.visible_t[i];
            ++next;
        }
    }
    plan.order_first[groups] = static_cast<std::uint32_t>(next);
}

}  // namespace

curve_plan plan_curves(const Experiment& e, Repere& frame) {
    curve_plan plan;
    if (frame.image == nullptr) return plan;
    platform::TCanvas& canvas = *frame.image->Canvas();
    if (canvas.observer) return plan;
    // draw_model leaves the pen's style and width as they are; a rectangle is one black fill
    // when the pen draws no outline or a one-pixel one in the brush's colour.
    if (canvas.Pen.Style != platform::psClear && canvas.Pen.Width > 1) return plan;
    const plot_detail::mapping map = plot_detail::frame_mapping(frame);
    plan.model = &model_of(e);
    plan.sx = map.sx;
    plan.ox = map.ox;
    plan.sy = map.sy;
    plan.oy = map.oy;
    plan.width = frame.image->ClientWidth();
    plan.height = frame.image->ClientHeight();
    const std::size_t count = e.T.size();
    double k = 0.0;
    while (static_cast<double>(e.m) > k) {
        const std::size_t n = static_cast<std::size_t>(k) + 1;
        if (n > count) break;
        const double t = e.curve_time(k, n);
        const interval& c1 = e.T[n - 1];
        int x1, x2;
        if (!c1.empty) plan.any_drawn = true;
        if (!c1.empty && map.usable && plot_detail::to_pixel(map.sx * c1.inf + map.ox, x1) &&
            plot_detail::to_pixel(map.sx * c1.sup + map.ox + 1, x2)) {
            const std::int64_t l = std::min(x1, x2);
            const std::int64_t r = std::int64_t(std::max(x1, x2)) - 1;
            const std::int64_t left = std::max<std::int64_t>(l, 0);
            const std::int64_t right = std::min<std::int64_t>(r, plan.width - 1);
            if (r >= l && left <= right && plan.height > 0) {
                plan.visible_t.push_back(t);
                plan.visible_left.push_back(left);
                plan.visible_right.push_back(right);
                plan.max_abs_t = std::max(plan.max_abs_t, std::fabs(t));
            }
        }
        k = k + 0.1;
    }
    // Steps of one measurement, and of measurements on the same columns, share a group.
    std::map<std::pair<std::int64_t, std::int64_t>, std::uint32_t> groups;
    for (std::size_t i = 0; i < plan.visible_t.size(); ++i) {
        const auto key = std::make_pair(plan.visible_left[i], plan.visible_right[i]);
        const auto [it, added] =
            groups.emplace(key, static_cast<std::uint32_t>(plan.group_left.size()));
        if (added) {
            plan.group_left.push_back(key.first);
            plan.group_right.push_back(key.second);
        }
        plan.visible_group.push_back(it->second);
    }
    const std::size_t group_count = plan.group_left.size();
    plan.group_first.assign(group_count + 1, 0);
    for (const std::uint32_t g : plan.visible_group) ++plan.group_first[g + 1];
    for (std::size_t g = 0; g < group_count; ++g) plan.group_first[g + 1] += plan.group_first[g];
    plan.group_steps.resize(plan.visible_group.size());
    {
        std::vector<std::uint32_t> next(plan.group_first.begin(), plan.group_first.end() - 1);
        for (std::size_t i = 0; i < plan.visible_group.size(); ++i)
            plan.group_steps[next[plan.visible_group[i]]++] = static_cast<std::uint32_t>(i);
    }
    plan.group_t_lo.assign(group_count, std::numeric_limits<double>::infinity());
    plan.group_t_hi.assign(group_count, -std::numeric_limits<double>::infinity());
    if (!plan.visible_t.empty()) plan.t_lo = plan.t_hi = plan.visible_t[0];
    for (std::size_t i = 0; i < plan.visible_t.size(); ++i) {
        const std::uint32_t g = plan.visible_group[i];
        const double t = plan.visible_t[i];
        plan.group_t_lo[g] = std::min(plan.group_t_lo[g], t);
        plan.group_t_hi[g] = std::max(plan.group_t_hi[g], t);
        plan.t_lo = std::min(plan.t_lo, t);
        plan.t_hi = std::max(plan.t_hi, t);
    }
    plan.group_wide.assign(group_count, none);
    for (std::size_t g = 0; g < group_count; ++g) {
        if (plan.group_right[g] - plan.group_left[g] <= 1) continue;
        plan.group_wide[g] = static_cast<std::uint32_t>(plan.wide_groups.size());
        plan.wide_groups.push_back(static_cast<std::uint32_t>(g));
    }
    plan.group_reach.assign(group_count, -1.0);
    plan.group_order.resize(group_count);
    for (std::size_t g = 0; g < group_count; ++g)
        plan.group_order[g] = static_cast<std::uint32_t>(g);
    order_groups(plan);
    plan.program = plan.model->program.get();
    plan.usable = true;
    return plan;
}

namespace {

// The rows between which the box of any y in [a, b] lies, as mark_curve computes them, before
// clipping to the image; false when a coordinate is not a number. lo does not grow and hi does
// not shrink as [a, b] widens (every rounding is monotone).
bool raw_rows(const curve_plan& plan, double a, double b, std::int64_t& lo, std::int64_t& hi) {
    int r[4];
    if (!plot_detail::to_pixel(plan.sy * (a + -0.001) + plan.oy, r[0]) ||
        !plot_detail::to_pixel(plan.sy * (b + -0.001) + plan.oy, r[1]) ||
        !plot_detail::to_pixel(plan.sy * (a + 0.001) + plan.oy - 1, r[2]) ||
        !plot_detail::to_pixel(plan.sy * (b + 0.001) + plan.oy - 1, r[3]))
        return false;
    lo = std::min(std::min(r[0], r[1]), std::min(r[2], r[3]));
    hi = std::max(std::max(r[0], r[1]), std::max(r[2], r[3]));
    return true;
}

// The same rows clipped to the image (lo > hi when none is on it).
bool rows_between(const curve_plan& plan, double a, double b, std::int64_t& lo, std::int64_t& hi) {
    if (!raw_rows(plan, a, b, lo, hi)) return false;
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min<std::int64_t>(hi, plan.height - 1);
    return true;
}

// Which rows are black in each column and in all the columns of each wide group, the image read
// row by row.
void count_black_rows(curve_plan& plan, const std::vector<platform::TColor>& raster) {
    const std::size_t width = static_cast<std::size_t>(plan.width);
    const std::size_t rows = static_cast<std::size_t>(plan.height);
    const std::size_t wide = plan.wide_groups.size();
    plan.black_above.resize((rows + 1) * width);
    plan.wide_above.resize((rows + 1) * wide);
    std::fill(plan.black_above.begin(), plan.black_above.begin() + width, 0u);
    std::fill(plan.wide_above.begin(), plan.wide_above.begin() + wide, 0u);
    for (std::size_t y = 0; y < rows; ++y) {
        const platform::TColor* row = raster.data() + y * width;
        const std::uint32_t* above = plan.black_above.data() + y * width;
        std::uint32_t* below = plan.black_above.data() + (y + 1) * width;
        for (std::size_t x = 0; x < width; ++x)
            below[x] = above[x] + (row[x] == platform::clBlack ? 1u : 0u);
        const std::uint32_t* wide_row = plan.wide_above.data() + y * wide;
        std::uint32_t* wide_below = plan.wide_above.data() + (y + 1) * wide;
        for (std::size_t w = 0; w < wide; ++w) {
            const std::uint32_t g = plan.wide_groups[w];
            bool black = true;
            for (std::int64_t x = plan.group_left[g]; x <= plan.group_right[g] && black; ++x)
                black = row[x] == platform::clBlack;
            wide_below[w] = wide_row[w] + (black ? 1u : 0u);
        }
    }
    const std::uint32_t* total = plan.black_above.data() + rows * width;
    plan.any_black = false;
    for (std::size_t g = 0; g < plan.group_left.size() && !plan.any_black; ++g)
        plan.any_black = total[plan.group_left[g]] != 0 || total[plan.group_right[g]] != 0;
}

// Whether every row of [lo, hi] of group g is black (true when lo > hi: nothing to paint).
inline bool black_rows(const curve_plan& plan, std::uint32_t g, std::int64_t lo, std::int64_t hi) {
    if (lo > hi) return true;
    const auto n = static_cast<std::uint32_t>(hi - lo + 1);
    const std::size_t top = static_cast<std::size_t>(lo);
    const std::size_t bottom = static_cast<std::size_t>(hi + 1);
    const std::uint32_t w = plan.group_wide[g];
    if (w != none) {
        const std::size_t wide = plan.wide_groups.size();
        return plan.wide_above[bottom * wide + w] - plan.wide_above[top * wide + w] == n;
    }
    const std::size_t width = static_cast<std::size_t>(plan.width);
    const std::uint32_t* above = plan.black_above.data();
    const auto l = static_cast<std::size_t>(plan.group_left[g]);
    const auto r = static_cast<std::size_t>(plan.group_right[g]);
    return above[bottom * width + l] - above[top * width + l] == n &&
           above[bottom * width + r] - above[top * width + r] == n;
}

// The largest reach up to which |p1| gives rows that start at or below row r (from_top) or end
// at or above it: by bisection, as the rows grow with |p1|; -1 when not even 0 does.
constexpr double reach_cap = 1e6;
double reach_to(const curve_plan& plan, std::int64_t r, bool from_top) {
    const auto within = [&](double P) {
        std::int64_t lo, hi;
        if (!raw_rows(plan, -P, P, lo, hi)) return false;
        return from_top ? lo >= r : hi <= r;
    };
    if (within(reach_cap)) return reach_cap;
    if (!within(0.0)) return -1.0;
    double good = 0.0;
    double bad = reach_cap;
    for (int i = 0; i < 60 && bad - good > 1e-6 * (1 + good); ++i) {
        const double mid = 0.5 * (good + bad);
        if (within(mid)) {
            good = mid;
        } else {
            bad = mid;
        }
    }
    return good;
}

// Model a: each group's reach from its black rows. The rows of |p1| = P form one range that
// holds those of P = 0 and grows with P, so P is covered while the range stays within the run of
// black rows around those of 0 (rows off the image count as black: nothing is painted there).
// The reach is then the smaller of what the run's two ends allow, each found once for the plan.
bool find_reaches(curve_plan& plan) {
    const std::int64_t height = plan.height;
    if (plan.reach_from_top.empty()) {
        plan.reach_from_top.assign(static_cast<std::size_t>(height) + 1,
                                   std::numeric_limits<double>::quiet_NaN());
        plan.reach_from_bottom.assign(static_cast<std::size_t>(height) + 1,
                                      std::numeric_limits<double>::quiet_NaN());
    }
    const auto from_top = [&](std::int64_t r) {
        double& v = plan.reach_from_top[static_cast<std::size_t>(r)];
        if (std::isnan(v)) v = reach_to(plan, r, true);
        return v;
    };
    const auto from_bottom = [&](std::int64_t r) {
        double& v = plan.reach_from_bottom[static_cast<std::size_t>(r + 1)];
        if (std::isnan(v)) v = reach_to(plan, r, false);
        return v;
    };
    std::int64_t lo0 = 0, hi0 = -1;
    const bool zero = raw_rows(plan, -0.0, 0.0, lo0, hi0);
    const std::size_t groups = plan.group_left.size();
    bool changed = false;
    for (std::size_t g = 0; g < groups; ++g) {
        const auto group = static_cast<std::uint32_t>(g);
        double reach = -1.0;
        if (zero) {
            const std::int64_t a = std::max<std::int64_t>(lo0, 0);
            const std::int64_t b = std::min<std::int64_t>(hi0, height - 1);
            // The run [first, last]; an end at the image's edge runs on beyond it.
            std::int64_t first = a, last = b;
            bool open_top = false, open_bottom = false, run = true;
            if (a <= b) {
                run = black_rows(plan, group, a, b);
            } else if (hi0 < 0) {
                open_top = true;
                last = -1;
            } else {
                open_bottom = true;
                first = height;
            }
            if (run) {
                // The run's ends by bisection: the rows from a candidate end to the known part
                // are all black or not, which the counts tell at once.
                if (!open_top) {
                    std::int64_t lo = 0, hi = first;  // rows [hi, first) are black
                    while (lo < hi) {
                        const std::int64_t mid = lo + (hi - lo) / 2;
                        if (black_rows(plan, group, mid, first - 1)) {
                            hi = mid;
                        } else {
                            lo = mid + 1;
                        }
                    }
                    first = hi;
                }
                if (!open_bottom) {
                    std::int64_t lo = last, hi = height - 1;  // rows (last, lo] are black
                    while (lo < hi) {
                        const std::int64_t mid = hi - (hi - lo) / 2;
                        if (black_rows(plan, group, last + 1, mid)) {
                            lo = mid;
                        } else {
                            hi = mid - 1;
                        }
                    }
                    last = lo;
                }
                open_top = open_top || first == 0;
                open_bottom = open_bottom || last == height - 1;
                reach = std::min(open_top ? reach_cap : from_top(first),
                                 open_bottom ? reach_cap : from_bottom(last));
            }
        }
        if (reach != plan.group_reach[g]) changed = true;
        plan.group_reach[g] = reach;
    }
    return changed;
}

}  // namespace

void update_reaches(curve_plan& plan, const Repere& frame) {
    if (!plan.usable || plan.visible_t.empty() || frame.image == nullptr) return;
    const model_kind kind = plan.model->kind;
    if (kind != model_kind::sine && kind != model_kind::exponential && plan.program == nullptr)
        return;
    const std::vector<platform::TColor>& raster = frame.image->raster();
    if (raster.size() != static_cast<std::size_t>(plan.width * plan.height)) return;
    count_black_rows(plan, raster);
    if (kind != model_kind::sine || !find_reaches(plan)) return;
    // The groups by reach, as the prefixes need (the order within a reach does not change the
    // pixels painted).
    const std::vector<double>& reach = plan.group_reach;
    for (std::size_t g = 0; g < plan.group_order.size(); ++g)
        plan.group_order[g] = static_cast<std::uint32_t>(g);
    std::stable_sort(plan.group_order.begin(), plan.group_order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return reach[a] < reach[b]; });
    order_groups(plan);
}

namespace {

// True when truncating v and any value within margin of it give the same whole number.
inline bool clear_of_boundaries(double v, double margin) {
    if (!(std::fabs(v) < 1e5)) return false;
    const double d = std::fabs(v - static_cast<double>(static_cast<long long>(v)));
    return d > margin && d < 1 - margin;
}

void mark_steps(const curve_plan& plan, double p1, double p2, const double* ts,
                const std::uint32_t* gs, std::size_t n, curve_mask& mask);

// A typed model's curve once the black rows are known: a group is left out when every row its
// steps can paint is black already, by bounds of f over all the visible times first, then over
// the group's own times; the steps of the other groups are marked as mark_steps marks them.
void mark_typed(const curve_plan& plan, double p1, double p2, curve_mask& mask) {
    mask.t.clear();
    mask.g.clear();
    const auto rows_of = [&](const interval& y, std::int64_t& lo, std::int64_t& hi) {
        return !y.empty && rows_between(plan, y.inf, y.sup, lo, hi);
    };
    std::int64_t all_lo = 0, all_hi = -1;
    const bool all =
        rows_of(expression::value_bounds(*plan.program, p1, p2, interval(plan.t_lo, plan.t_hi)),
                all_lo, all_hi);
    constexpr std::uint32_t worth_bounding = 3;
    const std::size_t groups = plan.group_left.size();
    for (std::uint32_t g = 0; g < groups; ++g) {
        if (all && black_rows(plan, g, all_lo, all_hi)) continue;
        const std::uint32_t first = plan.group_first[g];
        const std::uint32_t last = plan.group_first[g + 1];
        if (last - first >= worth_bounding) {
            std::int64_t lo, hi;
            const interval t(plan.group_t_lo[g], plan.group_t_hi[g]);
            if (rows_of(expression::value_bounds(*plan.program, p1, p2, t), lo, hi) &&
                black_rows(plan, g, lo, hi))
                continue;
        }
        // The steps gathered and marked a block at a time, from enclosures where they decide.
        for (std::uint32_t k = first; k < last; ++k) {
            mask.t.push_back(plan.visible_t[plan.group_steps[k]]);
            mask.g.push_back(g);
        }
        if (mask.t.size() >= 4096) {
            mark_steps(plan, p1, p2, mask.t.data(), mask.g.data(), mask.t.size(), mask);
            mask.t.clear();
            mask.g.clear();
        }
    }
    mark_steps(plan, p1, p2, mask.t.data(), mask.g.data(), mask.t.size(), mask);
}

// The two row coordinates of the boxes of n steps at times ts of a curve of model a, from the
// close sine: one loop without branches that the compiler vectorises, four lanes at a time on
// processors with AVX2 (chosen at run time; the target adds no FMA, so the operations and their
// bits are those of the two-lane form).
#define MORVELLE_NEAR_ROWS_BODY                     \
    for (std::size_t i = 0; i < n; ++i) {           \
        const double y = p1 * near_sin(p2 * ts[i]); \
        v1[i] = sy * (y + -0.001) + oy;             \
        v2[i] = sy * (y + 0.001) + oy - 1;          \
    }
#if defined(__x86_64__)
[[gnu::target("avx2")]] void near_rows_avx2(double p1, double p2, double sy, double oy,
                                            const double* ts, std::size_t n, double* v1,
                                            double* v2) {
    MORVELLE_NEAR_ROWS_BODY
}
#endif
void near_rows_plain(double p1, double p2, double sy, double oy, const double* ts, std::size_t n,
                     double* v1, double* v2) {
    MORVELLE_NEAR_ROWS_BODY
}
#undef MORVELLE_NEAR_ROWS_BODY

void near_rows(double p1, double p2, double sy, double oy, const double* ts, std::size_t n,
               double* v1, double* v2) {
#if defined(__x86_64__)
    if (platform::cpu_has_avx2()) return near_rows_avx2(p1, p2, sy, oy, ts, n, v1, v2);
#endif
    near_rows_plain(p1, p2, sy, oy, ts, n, v1, v2);
}

// Marks the n steps at times ts, of groups gs, of a built-in model's curve (or a typed one's
// before its black rows are known).
void mark_steps(const curve_plan& plan, double p1, double p2, const double* ts,
                const std::uint32_t* gs, std::size_t n, curve_mask& mask) {
    if (n == 0) return;
    // The close sines are taken a block of steps at a time, so that the scratch stays small
    // however many measurements there are.
    constexpr std::size_t block = 4096;
    mask.v1.resize(std::min(n, block));
    mask.v2.resize(std::min(n, block));
    double* v1 = mask.v1.data();
    double* v2 = mask.v2.data();
    const double sy = plan.sy;
    const double oy = plan.oy;
    // Model a: the sine is first taken to within 1e-13 by near_sin, in a loop without branches
    // that the compiler vectorises. A pixel row follows from it when the value to truncate
    // lies farther from a whole number than that error and the roundings after it can move
    // it, with a wide safety factor; otherwise the sine is taken exactly, as draw_model does.
    const bool near = plan.model->kind == model_kind::sine && std::fabs(p1) <= 1e3 &&
                      std::fabs(sy) <= 1e4 && std::fabs(p2) <= 1e3 && plan.max_abs_t <= 1e2;
    const double margin = std::fabs(sy) * (std::fabs(p1) + 1) * 1e-11 + 1e-9;
    const bool typed = plan.model->kind == model_kind::expression;
    // A typed model's values first as enclosures, 64 at a time (expression::detail::
    // value_enclosures): the value to a row goes through steps that round to nearest, so it
    // grows or falls with the value, and where both ends of an enclosure give the same row
    // every value between them does; otherwise the value itself, as draw_model takes it.
    thread_local expression::workspace ws;
    bool enclosed = typed && plan.program != nullptr;
    const auto rows_of_ends = [&](std::size_t j, int& y1, int& y2) {
        int b1, b2;
        if (!plot_detail::to_pixel(sy * (v1[j] + -0.001) + oy, y1) ||
            !plot_detail::to_pixel(sy * (v2[j] + -0.001) + oy, b1) || y1 != b1)
            return false;
        return plot_detail::to_pixel(sy * (v1[j] + 0.001) + oy - 1, y2) &&
               plot_detail::to_pixel(sy * (v2[j] + 0.001) + oy - 1, b2) && y2 == b2;
    };
    std::uint8_t* marked = mask.marked.data();
    for (std::size_t first = 0; first < n; first += block) {
        const std::size_t last = std::min(n, first + block);
        if (near) near_rows(p1, p2, sy, oy, ts + first, last - first, v1, v2);
        for (std::size_t at = first; enclosed && at < last; at += 64) {
            const std::size_t count = std::min<std::size_t>(64, last - at);
            enclosed = expression::detail::value_enclosures(
                *plan.program, p1, p2, ts + at, count, v1 + (at - first), v2 + (at - first), ws);
        }
        for (std::size_t i = first; i < last; ++i) {
            const std::size_t j = i - first;
            int y1, y2;
            if (near && clear_of_boundaries(v1[j], margin) && clear_of_boundaries(v2[j], margin)) {
                y1 = static_cast<int>(v1[j]);
                y2 = static_cast<int>(v2[j]);
            } else if (enclosed && rows_of_ends(j, y1, y2)) {
            } else {
                const double y = plan.model->output(p1, p2, ts[i]);
                if (typed && !std::isfinite(y)) continue;  // draws nothing, as draw_model
                const double lo = y + -0.001;
                const double hi = y + 0.001;
                if (!plot_detail::to_pixel(sy * lo + oy, y1) ||
                    !plot_detail::to_pixel(sy * hi + oy - 1, y2))
                    continue;
            }
            std::int64_t t = std::min(y1, y2);
            std::int64_t b = std::int64_t(std::max(y1, y2)) - 1;
            if (b < t) continue;
            t = std::max<std::int64_t>(t, 0);
            b = std::min<std::int64_t>(b, plan.height - 1);
            if (t > b) continue;
            const std::uint32_t g = gs[i];
            std::uint8_t* row = marked + static_cast<std::size_t>(g) * plan.height;
            for (std::int64_t y = t; y <= b; ++y) row[y] = 1;
            mask.group_any[g] = 1;
            mask.any = true;
        }
    }
}

// Bounds of the values of a curve of model a over the times of the groups group_order[k] for
// k in [first, first + n): every step's value, as output computes it, lies within. For an
// x = p2 t within rad of the centre's c: sin x lies within |cos c| rad + rad^2 / 2 of sin c.
// The centre's sine and cosine are near_sin's (within 1e-13, up to an ulp of c for the
// cosine's shift), the step's x within the rounding of the two products of rad (|x| <= 1e4):
// a slack of 1e-9 (1 + rad) covers those and the roundings here, and the product with p1 is
// monotone in the sine.
void sine_bounds(const curve_plan& plan, double p1, double p2, std::size_t first, std::size_t n,
                 double* y_lo, double* y_hi) {
    constexpr double half_pi = 1.5707963267948966;
    const double* mid = plan.order_mid.data() + first;
    const double* half = plan.order_half.data() + first;
    const double a2 = std::fabs(p2);
    for (std::size_t k = 0; k < n; ++k) {
        const double x = p2 * mid[k];
        const double rad = a2 * half[k] + 1e-11;
        const double s = near_sin(x);
        const double c = near_sin(x + half_pi);
        const double w = std::fabs(c) * rad + 0.5 * rad * rad + 1e-9 * (1 + rad);
        y_lo[k] = s - w;
        y_hi[k] = s + w;
    }
    if (p1 >= 0) {
        for (std::size_t k = 0; k < n; ++k) {
            y_lo[k] = p1 * y_lo[k];
            y_hi[k] = p1 * y_hi[k];
        }
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            const double lo = y_lo[k];
            y_lo[k] = p1 * y_hi[k];
            y_hi[k] = p1 * lo;
        }
    }
}

// The same for model b: p2 t spans the rounded products at the group's ends, the exponential is
// within an ulp of the true one, which is monotone; a relative margin of 1e-14 (none below
// 1e-290, where the bound is 0) covers that.
void exp_bounds(const curve_plan& plan, double p1, double p2, std::size_t first, std::size_t n,
                double* y_lo, double* y_hi) {
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t g = plan.group_order[first + k];
        double a = p2 * plan.group_t_lo[g];
        double b = p2 * plan.group_t_hi[g];
        if (b < a) std::swap(a, b);
        const double ea = std::exp(a);
        const double lo = ea < 1e-290 ? 0.0 : ea * (1 - 1e-14);
        const double hi = std::exp(b) * (1 + 1e-14);
        y_lo[k] = p1 >= 0 ? p1 * lo : p1 * hi;
        y_hi[k] = p1 >= 0 ? p1 * hi : p1 * lo;
    }
}

}  // namespace

void mark_curve(const curve_plan& plan, double p1, double p2, curve_mask& mask) {
    const std::size_t groups = plan.group_left.size();
    const std::size_t rows = static_cast<std::size_t>(groups * plan.height);
    if (mask.marked.size() != rows) {
        mask.marked.assign(rows, 0);
        mask.group_any.assign(groups, 0);
    }
    if (plan.program != nullptr && !plan.black_above.empty()) return mark_typed(plan, p1, p2, mask);
    // The groups whose reach is below |p1| (all of them when |p1| is not a number).
    const double P = std::fabs(p1);
    const std::size_t taken =
        P <= std::numeric_limits<double>::max()
            ? static_cast<std::size_t>(
                  std::lower_bound(plan.order_reach.begin(), plan.order_reach.end(), P) -
                  plan.order_reach.begin())
            : plan.order_reach.size();
    if (taken == 0) return;
    const model_kind kind = plan.model->kind;
    const bool sine = kind == model_kind::sine;
    // No bounds where nothing is black yet (they would leave nothing out).
    const bool bounded =
        plan.any_black && std::isfinite(p1) && std::isfinite(p2) &&
        (kind == model_kind::exponential || (sine && std::fabs(p2) * plan.max_abs_t <= 1e4));
    if (!bounded) {
        mark_steps(plan, p1, p2, plan.order_t.data(), plan.order_group.data(),
                   plan.order_first[taken], mask);
        return;
    }
    // The groups whose rows are black wherever the bounds of the curve's values put them are
    // left out; the steps of the others are gathered and marked a block at a time.
    constexpr std::size_t group_block = 256;
    constexpr std::size_t step_block = 4096;
    mask.y_lo.resize(group_block);
    mask.y_hi.resize(group_block);
    mask.t.clear();
    mask.g.clear();
    for (std::size_t first = 0; first < taken; first += group_block) {
        const std::size_t n = std::min(taken - first, group_block);
        if (sine) {
            sine_bounds(plan, p1, p2, first, n, mask.y_lo.data(), mask.y_hi.data());
        } else {
            exp_bounds(plan, p1, p2, first, n, mask.y_lo.data(), mask.y_hi.data());
        }
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t g = plan.group_order[first + k];
            std::int64_t lo, hi;
            if (rows_between(plan, mask.y_lo[k], mask.y_hi[k], lo, hi) &&
                black_rows(plan, g, lo, hi))
                continue;
            const std::uint32_t a = plan.order_first[first + k];
            const std::uint32_t b = plan.order_first[first + k + 1];
            mask.t.insert(mask.t.end(), plan.order_t.begin() + a, plan.order_t.begin() + b);
            mask.g.insert(mask.g.end(), b - a, g);
            if (mask.t.size() >= step_block) {
                mark_steps(plan, p1, p2, mask.t.data(), mask.g.data(), mask.t.size(), mask);
                mask.t.clear();
                mask.g.clear();
            }
        }
    }
    mark_steps(plan, p1, p2, mask.t.data(), mask.g.data(), mask.t.size(), mask);
}

void apply_marks(const curve_plan& plan, Repere& frame, curve_mask& mask) {
    if (frame.image == nullptr) return;
    if (mask.any) {
        std::vector<platform::TColor>& raster = frame.image->raster();
        const std::size_t pixels = raster.size();
        platform::TColor* px = raster.data();
        for (std::size_t g = 0; g < plan.group_left.size(); ++g) {
            if (!mask.group_any[g]) continue;
            std::uint8_t* row = mask.marked.data() + g * static_cast<std::size_t>(plan.height);
            const std::size_t l = static_cast<std::size_t>(plan.group_left[g]);
            const std::size_t r = static_cast<std::size_t>(plan.group_right[g]);
            for (std::int64_t y = 0; y < plan.height; ++y) {
                // Eight rows without a mark at a time.
                if (y + 8 <= plan.height) {
                    std::uint64_t eight;
                    std::memcpy(&eight, row + y, sizeof eight);
                    if (eight == 0) {
                        y += 7;
                        continue;
                    }
                }
                if (!row[y]) continue;
                row[y] = 0;
                const std::size_t first = static_cast<std::size_t>(y * plan.width);
                for (std::size_t x = l; x <= r && first + x < pixels; ++x)
                    px[first + x] = platform::clBlack;
            }
            mask.group_any[g] = 0;
        }
        mask.any = false;
    }
    if (plan.any_drawn) {
        platform::TCanvas& canvas = *frame.image->Canvas();
        canvas.Brush.Style = platform::bsSolid;
        canvas.Brush.Color = platform::clBlack;
        canvas.Pen.Color = platform::clBlack;
    }
}
