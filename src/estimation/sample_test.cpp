#include "estimation/sample_test.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "estimation/contract_serial.h"
#include "estimation/screen.h"
#include "model/model.h"

namespace estimation_detail {

sample_screen prepare_sample_screen(const model_constants& c) {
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
    s.t.resize(n + 3, 0.0);
    s.ylo.resize(n + 3, 0.0);
    s.yhi.resize(n + 3, 0.0);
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
        fired.resize(tested + 3);
        if (tested > 0)
            screen_sine(X[1], X[2], s.t.data() + first, s.ylo.data() + first, s.yhi.data() + first,
                        tested, fired.data());
        std::size_t open = 0;
        for (std::size_t k = 0; k < tested; ++k) open += fired[k] == 0 ? 1 : 0;
        if (open < need) return false;
    }
    box d = X;
    contract_model(c, w, d);
    return !d.is_empty();
}

}  // namespace estimation_detail
