#include "plot/model_curves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "experiment/experiment.h"
#include "expression/expression.h"
#include "interval/near_sin.h"
#include "model/model.h"
#include "plot/mapping.h"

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
    plan.group_first.assign(plan.group_left.size() + 1, 0);
    for (const std::uint32_t g : plan.visible_group) ++plan.group_first[g + 1];
    for (std::size_t g = 0; g < plan.group_left.size(); ++g)
        plan.group_first[g + 1] += plan.group_first[g];
    plan.group_steps.resize(plan.visible_group.size());
    {
        std::vector<std::uint32_t> next(plan.group_first.begin(), plan.group_first.end() - 1);
        for (std::size_t i = 0; i < plan.visible_group.size(); ++i)
            plan.group_steps[next[plan.visible_group[i]]++] = static_cast<std::uint32_t>(i);
    }
    plan.order.resize(plan.visible_t.size());
    for (std::size_t i = 0; i < plan.order.size(); ++i)
        plan.order[i] = static_cast<std::uint32_t>(i);
    plan.order_t = plan.visible_t;
    plan.order_reach.assign(plan.visible_t.size(), -1.0);
    plan.group_reach.assign(plan.group_left.size(), -1.0);
    plan.group_black.assign(plan.group_left.size(), -1);
    plan.program = plan.model->program.get();
    if (plan.program != nullptr && !plan.visible_t.empty()) {
        const std::size_t groups = plan.group_left.size();
        plan.group_t_lo.assign(groups, std::numeric_limits<double>::infinity());
        plan.group_t_hi.assign(groups, -std::numeric_limits<double>::infinity());
        plan.t_lo = plan.t_hi = plan.visible_t[0];
        for (std::size_t i = 0; i < plan.visible_t.size(); ++i) {
            const std::uint32_t g = plan.visible_group[i];
            const double t = plan.visible_t[i];
            plan.group_t_lo[g] = std::min(plan.group_t_lo[g], t);
            plan.group_t_hi[g] = std::max(plan.group_t_hi[g], t);
            plan.t_lo = std::min(plan.t_lo, t);
            plan.t_hi = std::max(plan.t_hi, t);
        }
    }
    plan.usable = true;
    return plan;
}

namespace {

// The rows [lo, hi] (clipped to the image) between which the box of any y in [a, b] lies, as
// mark_curve computes them; false when a coordinate is not a number.
bool rows_between(const curve_plan& plan, double a, double b, std::int64_t& lo, std::int64_t& hi) {
    int r[4];
    if (!plot_detail::to_pixel(plan.sy * (a + -0.001) + plan.oy, r[0]) ||
        !plot_detail::to_pixel(plan.sy * (b + -0.001) + plan.oy, r[1]) ||
        !plot_detail::to_pixel(plan.sy * (a + 0.001) + plan.oy - 1, r[2]) ||
        !plot_detail::to_pixel(plan.sy * (b + 0.001) + plan.oy - 1, r[3]))
        return false;
    lo = std::max<std::int64_t>(*std::min_element(r, r + 4), 0);
    hi = std::min<std::int64_t>(*std::max_element(r, r + 4), plan.height - 1);
    return true;
}

bool rows_within(const curve_plan& plan, double P, std::int64_t& lo, std::int64_t& hi) {
    return rows_between(plan, -P, P, lo, hi);
}

// For a typed model: which rows of each group are black in all the group's columns.
void count_black_rows(curve_plan& plan, const std::vector<platform::TColor>& raster) {
    const std::size_t groups = plan.group_left.size();
    const std::size_t stride = static_cast<std::size_t>(plan.height) + 1;
    plan.black_above.resize(groups * stride);
    for (std::size_t g = 0; g < groups; ++g) {
        const std::int64_t l = plan.group_left[g];
        const std::int64_t r = plan.group_right[g];
        std::uint32_t* above = plan.black_above.data() + g * stride;
        above[0] = 0;
        for (std::int64_t y = 0; y < plan.height; ++y) {
            const platform::TColor* row = raster.data() + y * plan.width;
            bool black = true;
            for (std::int64_t x = l; x <= r && black; ++x) black = row[x] == platform::clBlack;
            above[y + 1] = above[y] + (black ? 1u : 0u);
        }
    }
}

}  // namespace

void update_reaches(curve_plan& plan, const Repere& frame) {
    const std::size_t steps = plan.visible_t.size();
    if (!plan.usable || steps == 0 || frame.image == nullptr) return;
    if (plan.model->kind != model_kind::sine && plan.program == nullptr) return;
    const std::vector<platform::TColor>& raster = frame.image->raster();
    if (raster.size() != static_cast<std::size_t>(plan.width * plan.height)) return;
    if (plan.program != nullptr) return count_black_rows(plan, raster);
    const std::size_t groups = plan.group_left.size();
    // Black pixels stay black during a run, so a reach found before still holds and is where
    // the bisection starts.
    std::vector<double>& reach = plan.group_reach;
    constexpr double cap = 1e6;
    bool changed = false;
    std::vector<std::uint8_t> black(static_cast<std::size_t>(plan.height));
    for (std::size_t g = 0; g < groups; ++g) {
        if (reach[g] >= cap) continue;
        const std::int64_t l = plan.group_left[g];
        const std::int64_t r = plan.group_right[g];
        std::int64_t count = 0;
        for (std::int64_t y = 0; y < plan.height; ++y) {
            const platform::TColor* row = raster.data() + y * plan.width;
            std::int64_t in_row = 0;
            for (std::int64_t x = l; x <= r; ++x) in_row += row[x] == platform::clBlack;
            black[static_cast<std::size_t>(y)] = in_row == r - l + 1;
            count += in_row;
        }
        // No pixel of the group turned black since: the reach stays.
        if (count == plan.group_black[g]) continue;
        plan.group_black[g] = count;
        // The rows of P = 0 lie within those of every P (the roundings are monotone), so when
        // they are on the image, the rows of a covered P lie within the run of black rows
        // around them: found once, each test is then two comparisons.
        std::int64_t lo0 = 0, hi0 = -1;
        const bool around = rows_within(plan, 0.0, lo0, hi0) && lo0 <= hi0;
        std::int64_t run_lo = 0, run_hi = -1;
        if (around) {
            bool all = true;
            for (std::int64_t y = lo0; y <= hi0 && all; ++y)
                all = black[static_cast<std::size_t>(y)] != 0;
            if (all) {
                run_lo = lo0;
                run_hi = hi0;
                while (run_lo > 0 && black[static_cast<std::size_t>(run_lo - 1)]) --run_lo;
                while (run_hi + 1 < plan.height && black[static_cast<std::size_t>(run_hi + 1)])
                    ++run_hi;
            }
        }
        const auto covered = [&](double P) {
            std::int64_t lo, hi;
            if (!rows_within(plan, P, lo, hi)) return false;
            if (lo > hi) return true;
            if (around) return lo >= run_lo && hi <= run_hi;
            for (std::int64_t y = lo; y <= hi; ++y)
                if (!black[static_cast<std::size_t>(y)]) return false;
            return true;
        };
        // The rows grow with P: bisect for the largest P that is covered, up to the cap.
        double good = reach[g];
        if (good < 0) {
            if (!covered(0.0)) continue;
            good = 0.0;
        }
        double bad = cap;
        if (covered(bad)) {
            good = bad;
        } else {
            for (int i = 0; i < 60 && bad - good > 1e-6 * (1 + good); ++i) {
                const double mid = 0.5 * (good + bad);
                if (covered(mid)) {
                    good = mid;
                } else {
                    bad = mid;
                }
            }
        }
        if (good != reach[g]) changed = true;
        reach[g] = good;
    }
    if (!changed) return;
    // The groups by reach, then their steps: sorted by reach as the prefixes need (the order
    // within a reach does not change the pixels painted).
    std::vector<std::uint32_t> by_reach(groups);
    for (std::size_t g = 0; g < groups; ++g) by_reach[g] = static_cast<std::uint32_t>(g);
    std::stable_sort(by_reach.begin(), by_reach.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return reach[a] < reach[b]; });
    std::vector<std::uint32_t>& order = plan.order;
    std::size_t next = 0;
    for (const std::uint32_t g : by_reach) {
        for (std::uint32_t j = plan.group_first[g]; j < plan.group_first[g + 1]; ++j)
            order[next++] = plan.group_steps[j];
    }
    for (std::size_t i = 0; i < steps; ++i) {
        plan.order_t[i] = plan.visible_t[order[i]];
        plan.order_reach[i] = reach[plan.visible_group[order[i]]];
    }
}

namespace {

// True when truncating v and any value within margin of it give the same whole number.
inline bool clear_of_boundaries(double v, double margin) {
    if (!(std::fabs(v) < 1e5)) return false;
    const double d = std::fabs(v - static_cast<double>(static_cast<long long>(v)));
    return d > margin && d < 1 - margin;
}

}  // namespace

namespace {

// Marks the rows of the box of the value y of a step of group g, as draw_model paints them.
void mark_value(const curve_plan& plan, std::uint32_t g, double y, curve_mask& mask) {
    if (!std::isfinite(y)) return;  // draws nothing, as draw_model
    int y1, y2;
    if (!plot_detail::to_pixel(plan.sy * (y + -0.001) + plan.oy, y1) ||
        !plot_detail::to_pixel(plan.sy * (y + 0.001) + plan.oy - 1, y2))
        return;
    std::int64_t t = std::min(y1, y2);
    std::int64_t b = std::int64_t(std::max(y1, y2)) - 1;
    t = std::max<std::int64_t>(t, 0);
    b = std::min<std::int64_t>(b, plan.height - 1);
    if (t > b) return;
    std::uint8_t* row = mask.marked.data() + static_cast<std::size_t>(g) * plan.height;
    for (std::int64_t r = t; r <= b; ++r) row[r] = 1;
    mask.group_any[g] = 1;
    mask.any = true;
}

// A typed model's curve once the black rows are known: a group is left out when every row its
// steps can paint is black already, by bounds of f over all the visible times first, then over
// the group's own times; the steps of the other groups are evaluated one by one.
void mark_typed(const curve_plan& plan, double p1, double p2, curve_mask& mask) {
    const std::size_t stride = static_cast<std::size_t>(plan.height) + 1;
    const auto black = [&](std::uint32_t g, std::int64_t lo, std::int64_t hi) {
        if (lo > hi) return true;  // off the image: nothing to paint
        const std::uint32_t* above = plan.black_above.data() + g * stride;
        return above[hi + 1] - above[lo] == static_cast<std::uint32_t>(hi - lo + 1);
    };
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
        if (all && black(g, all_lo, all_hi)) continue;
        const std::uint32_t first = plan.group_first[g];
        const std::uint32_t last = plan.group_first[g + 1];
        if (last - first >= worth_bounding) {
            std::int64_t lo, hi;
            const interval t(plan.group_t_lo[g], plan.group_t_hi[g]);
            if (rows_of(expression::value_bounds(*plan.program, p1, p2, t), lo, hi) &&
                black(g, lo, hi))
                continue;
        }
        for (std::uint32_t k = first; k < last; ++k)
            mark_value(plan, g, plan.model->output(p1, p2, plan.visible_t[plan.group_steps[k]]),
                       mask);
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
    // The steps whose reach is below |p1| (all of them when |p1| is not a number).
    const double P = std::fabs(p1);
    const std::size_t n =
        P <= std::numeric_limits<double>::max()
            ? static_cast<std::size_t>(
                  std::lower_bound(plan.order_reach.begin(), plan.order_reach.end(), P) -
                  plan.order_reach.begin())
            : plan.order_reach.size();
    if (n == 0) return;
    // The close sines are taken a block of steps at a time, so that the scratch stays small
    // however many measurements there are.
    constexpr std::size_t block = 4096;
    mask.v1.resize(std::min(n, block));
    mask.v2.resize(std::min(n, block));
    double* v1 = mask.v1.data();
    double* v2 = mask.v2.data();
    const double* ts = plan.order_t.data();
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
    std::uint8_t* marked = mask.marked.data();
    for (std::size_t first = 0; first < n; first += block) {
        const std::size_t last = std::min(n, first + block);
        if (near) {
            for (std::size_t i = first; i < last; ++i) {
                const double y = p1 * near_sin(p2 * ts[i]);
                v1[i - first] = sy * (y + -0.001) + oy;
                v2[i - first] = sy * (y + 0.001) + oy - 1;
            }
        }
        for (std::size_t i = first; i < last; ++i) {
            const std::size_t j = i - first;
            int y1, y2;
            if (near && clear_of_boundaries(v1[j], margin) && clear_of_boundaries(v2[j], margin)) {
                y1 = static_cast<int>(v1[j]);
                y2 = static_cast<int>(v2[j]);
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
            const std::uint32_t g = plan.visible_group[plan.order[i]];
            std::uint8_t* row = marked + static_cast<std::size_t>(g) * plan.height;
            for (std::int64_t y = t; y <= b; ++y) row[y] = 1;
            mask.group_any[g] = 1;
            mask.any = true;
        }
    }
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
