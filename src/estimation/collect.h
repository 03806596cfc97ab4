// The boxes and points of a run as results: a paver's box or a sampler's point of any dimension
// added to a paving or to the samples, which take the run's dimension from the first one (set
// it beforehand, so that an empty result has it too).
#pragma once

#include "box/box.h"
#include "results/result.h"

namespace estimation {

inline void collect_box(results::paving& boxes, const box& a,
                        results::box_status s = results::box_status::boundary) {
    if (a.dim() <= 2) {
        boxes.add(a[1].inf, a[1].sup, a[2].inf, a[2].sup, s);
        return;
    }
    if (boxes.empty()) boxes.dimension = a.dim();
    results::parameter_box b;
    b.dimension = a.dim();
    for (int i = 1; i <= a.dim(); ++i) {
        b.lo[static_cast<std::size_t>(i - 1)] = a[i].inf;
        b.hi[static_cast<std::size_t>(i - 1)] = a[i].sup;
    }
    boxes.add(b, s);
}

// A point of the sampler (a box of single points): its lower ends.
inline void collect_point(results::samples& points, const box& point) {
    if (point.dim() <= 2) {
        points.add(point[1].inf, point[2].inf);
        return;
    }
    if (points.empty()) points.dimension = point.dim();
    double p[max_parameters];
    for (int i = 1; i <= point.dim(); ++i) p[i - 1] = point[i].inf;
    points.add(p);
}

}  // namespace estimation
