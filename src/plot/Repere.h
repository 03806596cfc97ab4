// The plot frame: a horizontal and a vertical model range tied to an image, with the drawing of
// boxes and segments given in model coordinates.
#pragma once

#include <vector>

#include "box/box.h"
#include "interval/interval.h"
#include "platform/image.h"

struct Experiment;

struct Repere {
    interval yrange;                    // yrange.sup at the top row, yrange.inf at the bottom
    interval xrange;                    // xrange.inf at the left column, xrange.sup at the right
    platform::TImage* image = nullptr;  // not owned

    Repere() = default;
    Repere(platform::TImage* image, double x0, double x1, double y0, double y1);
};

void clear(Repere& frame);
void draw_box(Repere& frame, const box& b, platform::TColor brush_color, platform::TColor pen_color,
              platform::TBrushStyle brush_style);
void draw_box(Repere& frame, const box& b, platform::TColor brush_color, platform::TColor pen_color,
              platform::TBrushStyle brush_style, int i, int j);
void draw_line(Repere& frame, double x1, double y1, double x2, double y2,
               platform::TColor pen_color, platform::TPenStyle pen_style, int pen_width);
void draw_outline(Repere& frame, const box& b, platform::TColor pen_color,
                  platform::TPenStyle pen_style, int pen_width);
void draw_outline(Repere& frame, const box& b, platform::TColor pen_color,
                  platform::TPenStyle pen_style, int i, int j, int pen_width);

// The predictions of the experiment's selected model for (p1, p2), over the data plot.
void draw_model(const Experiment& e, Repere& frame, double p1, double p2);
// The times of draw_model's steps, in order (the steps it draws are those whose measurement
// has a time interval).
std::vector<double> curve_times(const Experiment& e);
// The curve with values[i] the output at step i of curve_times (a typed model of more
// parameters at one parameter vector), drawn as draw_model draws a typed model's.
void draw_curve(const Experiment& e, Repere& frame, const double* values);
