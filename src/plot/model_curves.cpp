#include "plot/model_curves.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "experiment/experiment.h"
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
    plan.usable = true;
    return plan;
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

void fill_mask(const curve_plan& plan, curve_mask& mask, std::int64_t l, std::int64_t t,
               std::int64_t r, std::int64_t b) {
    std::uint8_t* row = mask.marked.data() + t * plan.width + l;
    const std::size_t n = static_cast<std::size_t>(r - l + 1);
    for (std::int64_t y = t; y <= b; ++y, row += plan.width) std::memset(row, 1, n);
    mask.any = true;
}

}  // namespace

void mark_curve(const curve_plan& plan, double p1, double p2, curve_mask& mask) {
    const std::size_t pixels = static_cast<std::size_t>(plan.width * plan.height);
    if (mask.marked.size() != pixels) mask.marked.assign(pixels, 0);
    const std::size_t n = plan.visible_t.size();
    // The close sines are taken a block of steps at a time, so that the scratch stays small
    // however many measurements there are.
    constexpr std::size_t block = 4096;
    mask.v1.resize(std::min(n, block));
    mask.v2.resize(std::min(n, block));
    double* v1 = mask.v1.data();
    double* v2 = mask.v2.data();
    const double* ts = plan.visible_t.data();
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
    // The rectangle of the previous step, kept open while the next one continues it in the same
    // columns: their union is one rectangle.
    std::int64_t L = 0, R = -1, T = 0, B = -1;
    bool open = false;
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
            const std::int64_t l = plan.visible_left[i];
            const std::int64_t r = plan.visible_right[i];
            if (open && l == L && r == R && t <= B + 1 && b + 1 >= T) {
                T = std::min(T, t);
                B = std::max(B, b);
                continue;
            }
            if (open) fill_mask(plan, mask, L, T, R, B);
            L = l;
            R = r;
            T = t;
            B = b;
            open = true;
        }
    }
    if (open) fill_mask(plan, mask, L, T, R, B);
}

void apply_marks(const curve_plan& plan, Repere& frame, curve_mask& mask) {
    if (frame.image == nullptr) return;
    if (mask.any) {
        std::vector<platform::TColor>& raster = frame.image->raster();
        const std::size_t n = std::min(raster.size(), mask.marked.size());
        std::uint8_t* m = mask.marked.data();
        platform::TColor* px = raster.data();
        for (std::size_t i = 0; i < n; ++i) {
            if (m[i]) px[i] = platform::clBlack;
        }
        std::fill(mask.marked.begin(), mask.marked.end(), 0);
        mask.any = false;
    }
    if (plan.any_drawn) {
        platform::TCanvas& canvas = *frame.image->Canvas();
        canvas.Brush.Style = platform::bsSolid;
        canvas.Brush.Color = platform::clBlack;
        canvas.Pen.Color = platform::clBlack;
    }
}
