// The q-relaxed intersection: the part of a target where at least k of n items overlap.
#pragma once

#include <vector>

#include "box/box.h"
#include "interval/interval.h"

// One end-point of the sweep; ordered by value alone.
struct borne {
    double val;
    int sign;  // +1 lower end, -1 upper end
    borne(double v, int s) : val(v), sign(s) {}
};
inline bool operator<(const borne& a, const borne& b) { return a.val < b.val; }

void relaxed_intersection(interval& target, int k, const std::vector<interval>& items);
void relaxed_intersection(box& target, int k, const std::vector<box>& boxes);
