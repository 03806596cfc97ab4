/*
 * Builds the status line from the run's counters, choosing them by method and ending both forms
 * with the elapsed time.
 */
#include "estimation/progress.h"

#include <charconv>

std::string progress_text(const estimation_stats& s, bool monte_carlo, double seconds) {
    std::string line;
    if (monte_carlo) {
        // The total is fixed text, not a counter.
        line = "samples " + std::to_string(s.samples) + "/10000, accepted " +
               std::to_string(s.retained);
    } else {
        line = "boxes " + std::to_string(s.boxes) + ", queue " + std::to_string(s.queue) +
               ", retained " + std::to_string(s.retained) + ", cuts " + std::to_string(s.cuts);
    }
    return line + ", " + seconds_text(seconds) + " s";
}
