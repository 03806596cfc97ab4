// The set of a result on the parameter plot, redrawn from the kept boxes or samples (a new pair
// of axes, say): what the estimation's own drawing leaves of them, without the outlines of the
// boxes it took on the way.
#pragma once

#include "platform/image.h"
#include "plot/Repere.h"
#include "results/result.h"

// The retained boxes in their order, filled black (boundary) or `inside` (proven inside), as
// the paver draws them when it retains them.
void draw_boxes(Repere& frame, const results::paving& boxes, platform::TColor inside);
// The accepted samples in their order, as the sampler marks them: a black square 0.02 wider on
// each side than the point.
void draw_samples(Repere& frame, const results::samples& points);
