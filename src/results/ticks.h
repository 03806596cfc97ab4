// Tick marks for a plot axis: a step of 1, 2 or 5 times a power of ten.
#pragma once

#include <string>
#include <vector>

namespace results {

struct axis_ticks {
    double step = 0;
    int decimals = 0;            // digits after the point that the labels need
    std::vector<double> values;  // ascending, each the double nearest to k * step
};

// The smallest step of 1, 2 or 5 times a power of ten that gives at most max_count ticks on
// [lo, hi] (ends included, with a billionth of a step to spare), and those ticks. No ticks when lo
// >= hi, either is not finite or max_count < 1.
axis_ticks nice_ticks(double lo, double hi, int max_count = 10);

// v with the given digits after the point, C locale, no "-0": "2.5", "-10", "0.04".
std::string tick_label(double v, int decimals);

}  // namespace results
