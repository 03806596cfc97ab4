// The outliers on the data plot: the measurements not explained by a result, drawn in red
// instead of silver. Only pixels still silver change, so model curves drawn over the
// measurements stay black.
#pragma once

#include <vector>

#include "interval/interval.h"
#include "plot/Repere.h"

namespace platform {
inline constexpr TColor clRed = 0x0000FF;
}

// Repaints in red the silver pixels of every measurement k (T[k] x Y[k], drawn as the data plot
// draws it) with explained[k] false. Measurements beyond explained are left as they are.
void mark_outliers(Repere& frame, const std::vector<interval>& T, const std::vector<interval>& Y,
                   const std::vector<bool>& explained);
// Undoes mark_outliers: every red pixel back to silver.
void unmark_outliers(Repere& frame);
