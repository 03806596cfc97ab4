/*
 * Turns each kept entry into a two-component box and passes it to draw_box in stored order, so
 * where two overlap the later one's colour stays.
 */
#include "plot/draw_set.h"

#include "box/box.h"

void draw_boxes(Repere& frame, const results::paving& boxes, platform::TColor inside) {
    box b(2);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        b[1] = interval(boxes.p1_lo[i], boxes.p1_hi[i]);
        b[2] = interval(boxes.p2_lo[i], boxes.p2_hi[i]);
        const platform::TColor c =
            boxes.status[i] == results::box_status::inside ? inside : platform::clBlack;
        draw_box(frame, b, c, c, platform::bsSolid);
    }
}

void draw_samples(Repere& frame, const results::samples& points) {
    box b(2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        b[1] = interval(points.p1[i]);
        b[2] = interval(points.p2[i]);
        // The margin is in model units, so the square's pixel size follows the frame's ranges.
        const box c = inflate(b, 0.02);
        draw_box(frame, c, platform::clBlack, platform::clBlack, platform::bsSolid);
    }
}
