/*
 * Recolours measurements in the image's pixels after the plot is drawn, using a scratch image to
 * find which pixels each outlier covers.
 */
#include "plot/mark_outliers.h"

#include <cstddef>

void mark_outliers(Repere& frame, const std::vector<interval>& T, const std::vector<interval>& Y,
                   const std::vector<bool>& explained) {
    if (frame.image == nullptr) return;
    platform::TImage& image = *frame.image;
    // The outliers' boxes on a blank picture of the same size, then its red pixels carried over
    // where the plot is silver.
    platform::TImage scratch(image.ClientWidth(), image.ClientHeight());
    // The same ranges and client size give the same mapping, so both rasters correspond index by
    // index.
    Repere marks = frame;
    marks.image = &scratch;
    bool any = false;
    // The shortest of the three vectors ends the loop.
    for (std::size_t k = 0; k < T.size() && k < Y.size() && k < explained.size(); ++k) {
        if (explained[k]) continue;
        box b(2);
        b[1] = T[k];
        b[2] = Y[k];
        draw_box(marks, b, platform::clRed, platform::clRed, platform::bsSolid);
        any = true;
    }
    if (!any) return;
    std::vector<platform::TColor>& to = image.raster();
    const std::vector<platform::TColor>& from = scratch.raster();
    for (std::size_t i = 0; i < to.size() && i < from.size(); ++i)
        if (from[i] == platform::clRed && to[i] == platform::clSilver) to[i] = platform::clRed;
}

void unmark_outliers(Repere& frame) {
    if (frame.image == nullptr) return;
    // No record is kept of what was marked, so red from any other drawing turns silver as well.
    for (platform::TColor& c : frame.image->raster())
        if (c == platform::clRed) c = platform::clSilver;
}
