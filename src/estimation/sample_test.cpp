#include "estimation/sample_test.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "estimation/contract_serial.h"
#include "estimation/screen.h"
#include "expression/lanes.h"
#include "expression/steps.h"
#include "model/model.h"

namespace estimation_detail {

namespace {

// The first stage's output of a typed model, the same for every measurement: its root slot is
// computed there from no value that differs from one measurement to another.
bool same_first_stage(const expression::program& p) {
    const expression::detail::tape& t = p.tape();
    expression::workspace w;
    w.bind(p);
    return (w.block_varies()[t.root] & 1u) == 0;
}

bool is_trig(const expression::detail::step& s) {
    return s.kind == expression::detail::op::sin || s.kind == expression::detail::op::cos;
}

// That output over (p1, p2): the steps as the first stage takes them, the time values of any
// measurement (row 0) in their slots.
interval first_stage(const expression::program& p, const expression::time_table& table,
                     const interval& p1, const interval& p2, expression::workspace& ws) {
    const expression::detail::tape& t = p.tape();
    ws.bind(p);
    interval* w = ws.slot_data();
    const interval* row = table.row(0);
    std::copy(row, row + t.times, w + t.constants);
    w[t.p1] = p1;
    w[t.p2] = p2;
    for (const expression::detail::step& s : t.var_steps)
        w[s.out] = is_trig(s) ? expression::detail::unit_interval
                              : expression::detail::forward_value(s, w[s.a], w[s.b]);
    return w[t.root];
}

// The measurements in the order of the reaches max(y.inf, -y.sup) of their outputs, largest
// first; an empty output or one with a NaN bound last (no comparison with it holds, so it is
// always tested). Sets s.ordered and s.reach.
std::vector<std::size_t> reach_order(const std::vector<interval>& y, sample_screen& s) {
    std::vector<std::size_t> order(y.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto reach = [&](std::size_t i) { return std::max(y[i].inf, -y[i].sup); };
    const auto numbered = [&](std::size_t i) {
        return !y[i].empty && !std::isnan(y[i].inf) && !std::isnan(y[i].sup);
    };
    const auto first_nan = std::stable_partition(order.begin(), order.end(), numbered);
    std::stable_sort(order.begin(), first_nan,
                     [&](std::size_t a, std::size_t b) { return reach(a) > reach(b); });
    s.ordered = static_cast<std::size_t>(first_nan - order.begin());
    s.reach.resize(s.ordered);
    for (std::size_t k = 0; k < s.ordered; ++k) s.reach[k] = reach(order[k]);
    return order;
}

sample_screen prepare_typed_screen(const model_constants& c) {
    sample_screen s;
    const std::size_t n = c.t.size();
    if (c.program == nullptr || n == 0 || c.y.size() != n || c.table.size() != n ||
        !c.program->tape().bound_pass || c.program->parameters() != 2)
        return s;
    s.same_first = same_first_stage(*c.program);
    const std::vector<std::size_t> order = reach_order(c.y, s);
    s.y.resize(n);
    s.ylo.resize(n);
    s.yhi.resize(n);
    s.yempty.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        s.y[k] = c.y[order[k]];
        s.ylo[k] = s.y[k].inf;
        s.yhi[k] = s.y[k].sup;
        s.yempty[k] = s.y[k].empty ? 1 : 0;
    }
    // The time table in the same order, its rows made as the run's own from the same times.
    if (c.times.size() == n) {
        std::vector<interval> times(n);
        for (std::size_t k = 0; k < n; ++k) times[k] = c.times[order[k]];
        s.table.prepare(*c.program, times);
    } else {
        std::vector<double> times(n);
        for (std::size_t k = 0; k < n; ++k) times[k] = c.t[order[k]];
        s.table.prepare(*c.program, times);
    }
    s.typed = true;
    return s;
}

}  // namespace

sample_screen prepare_sample_screen(const model_constants& c) {
    if (c.model->kind == model_kind::expression) return prepare_typed_screen(c);
    sample_screen s;
    const std::size_t n = c.t.size();
    s.usable = c.model->kind == model_kind::sine && c.ylo.size() == n && c.yhi.size() == n;
    if (!s.usable) return s;
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto reach = [&](std::size_t i) { return std::max(c.ylo[i], -c.yhi[i]); };
    const auto numbered = [&](std::size_t i) {
        return !std::isnan(c.ylo[i]) && !std::isnan(c.yhi[i]);
    };
    // Outputs with a NaN bound last: no comparison with them holds, so they are always tested.
    const auto first_nan = std::stable_partition(order.begin(), order.end(), numbered);
    std::stable_sort(order.begin(), first_nan,
                     [&](std::size_t a, std::size_t b) { return reach(a) > reach(b); });
    s.ordered = static_cast<std::size_t>(first_nan - order.begin());
    s.t.resize(n + 7, 0.0);
    s.ylo.resize(n + 7, 0.0);
    s.yhi.resize(n + 7, 0.0);
    s.reach.resize(s.ordered);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = order[k];
        s.t[k] = c.t[i];
        s.ylo[k] = c.ylo[i];
        s.yhi[k] = c.yhi[i];
        if (k < s.ordered) s.reach[k] = reach(i);
    }
    return s;
}

bool survives(const model_constants& c, const sample_screen& s, model_workspace& w, const box& X) {
    const std::size_t n = c.t.size();
    const std::size_t need = components_needed(c);
    if (s.usable && X.dim() == 2 && !X[1].empty && !X[2].empty) {
        // The measurements beyond p1 * [-1, 1]: reach > M, a first run of the order (none
        // when M is not a number).
        const double M = interval_detail::max2(std::fabs(X[1].inf), std::fabs(X[1].sup));
        const auto beyond =
            std::partition_point(s.reach.begin(), s.reach.end(), [M](double r) { return r > M; });
        const auto first = static_cast<std::size_t>(beyond - s.reach.begin());
        const std::size_t tested = n - first;
        thread_local std::vector<unsigned char> fired;
        fired.resize(tested + 7);
        if (tested > 0 && screen_has_avx512()) {
            screen_sine_avx512(X[1], X[2], s.t.data() + first, s.ylo.data() + first,
                               s.yhi.data() + first, tested, fired.data());
        } else if (tested > 0) {
            screen_sine(X[1], X[2], s.t.data() + first, s.ylo.data() + first, s.yhi.data() + first,
                        tested, fired.data());
        }
        std::size_t open = 0;
        for (std::size_t k = 0; k < tested; ++k) open += fired[k] == 0 ? 1 : 0;
        if (open < need) return false;
    } else if (s.typed && X.dim() == 2 && !X[1].empty && !X[2].empty) {
        // The measurements whose output misses the first stage's R: reach > max(R.sup,
        // -R.inf), a first run of the order (none when R is empty or a bound is not a number).
        std::size_t from = 0;
        const interval R =
            s.same_first ? first_stage(*c.program, s.table, X[1], X[2], w.expression) : interval();
        if (s.same_first && !R.empty && !std::isnan(R.inf) && !std::isnan(R.sup)) {
            const double H = std::max(R.sup, -R.inf);
            from = static_cast<std::size_t>(std::partition_point(s.reach.begin(), s.reach.end(),
                                                                 [H](double r) { return r > H; }) -
                                            s.reach.begin());
        }
        if (n - from < need) return false;
        if (s.same_first) {
            // The others' first stages, only counted (the same open ones as below).
            if (expression::detail::count_open(*c.program, s.table, from, n - from, s.ylo.data(),
                                               s.yhi.data(), s.yempty.data(), X[1], X[2],
                                               w.expression, need) < need)
                return false;
        } else {
            // The others' first stages over blocks of measurements, as the contraction makes
            // them (without certificates, as there): a copy they do not leave open is empty.
            std::uint32_t rows[expression::block_size];
            expression::screened state[expression::block_size];
            std::size_t open = 0;
            for (std::size_t first = from; first < n; first += expression::block_size) {
                const std::size_t count = std::min(expression::block_size, n - first);
                for (std::size_t k = 0; k < count; ++k)
                    rows[k] = static_cast<std::uint32_t>(first + k);
                expression::screen_measurements(*c.program, s.table, rows, count, s.y.data(), X[1],
                                                X[2], w.expression, false, state);
                for (std::size_t k = 0; k < count; ++k)
                    open += state[k] == expression::screened::open ? 1 : 0;
                // Enough open already: the contraction decides.
                if (open >= need) break;
                // The rest all open would not be enough either.
                if (open + (n - first - count) < need) return false;
            }
            if (open < need) return false;
        }
    }
    box d = X;
    contract_model(c, w, d);
    return !d.is_empty();
}

}  // namespace estimation_detail
