// The box the Monte-Carlo sampler contracts for a point of the search domain.
#pragma once

#include "box/box.h"

// The half-width by which a sample is widened along an axis whose side of the search domain is
// `side`: 1e-5 per 20 of the side, so that the widened sample covers the same share of every
// domain. On the default domain's side of 20 the factor is exactly 1, so the margin is exactly
// 1e-5.
inline double sample_margin(double side) {
    return 0.00001 * (side / 20);
}

// The point widened on each axis by the margin of the domain's side along it.
inline box sample_box(const box& point, const box& domain) {
    box r(point.dim());
    if (point.is_empty()) return r;
    for (int i = 1; i <= point.dim(); ++i)
        r[i] = inflate(point[i], sample_margin(domain[i].sup - domain[i].inf));
    return r;
}
