// Boxes proven inside the solution set: every parameter vector of the box satisfies at least
// m - q measurements. A measurement k is satisfied over the whole box when an enclosure of the
// model's output over the box at t = center(T[k]) lies inside Y[k]. The enclosure is computed
// with outward rounding (each bound moved away by std::nextafter after each operation), so that
// it holds in real arithmetic and the proof with it.
#pragma once

#include <cstddef>
#include <vector>

#include "box/box.h"
#include "estimation/contract_model.h"
#include "interval/interval.h"
#include "interval/outward.h"
#include "model/model.h"  // outward_output: the enclosure of the model's output over a box

// True when at least `need` of the measurements (t[k], y[k]) are satisfied over the box
// (dimension 2, not empty) by the enclosure `output(p1, p2, t)`; stops counting as soon as the
// answer is known. need <= 0 holds for every box.
template <class Output>
bool satisfies_enough(const std::vector<double>& t, const std::vector<interval>& y, int need,
                      const box& X, Output&& output) {
    if (need <= 0) return true;
    const std::size_t n = t.size();
    std::size_t satisfied = 0;
    const auto wanted = static_cast<std::size_t>(need);
    for (std::size_t k = 0; k < n; ++k) {
        if (satisfied + (n - k) < wanted) return false;
        const interval v = output(X[1], X[2], t[k]);
        if (!v.empty && !y[k].empty && y[k].inf <= v.inf && v.sup <= y[k].sup) {
            if (++satisfied >= wanted) return true;
        }
    }
    return satisfied >= wanted;
}

// The test for the model and data of c (need: c.k = m - q); a box of more than two parameters
// (a typed model's) with the enclosure over all of them.
bool proven_inside(const model_constants& c, const box& X);
