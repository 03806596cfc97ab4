// The plot frame on arbitrary model ranges, coordinates, pen widths and image sizes (at most
// 512 x 512): building frames, clearing, boxes, outlines, lines and model curves of the built-in
// models and typed ones (also batched, which must paint draw_model's pixels), then the bitmap
// encoding. Crashes and undefined
// behaviour count, and a pen width left other than 1 after a line; drawing far outside the
// image must clip.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "experiment/experiment.h"
#include "expression/expression.h"
#include "fuzz_input.h"
#include "model/model.h"
#include "platform/image.h"
#include "plot/Repere.h"
#include "plot/model_curves.h"

namespace {

using platform::TColor;

box any_box(fuzz::input& in, int dim) {
    box b(dim);
    for (int i = 1; i <= dim; ++i) b[i] = in.any_interval();
    return b;
}

int pen_width(fuzz::input& in) {
    const std::uint8_t s = in.byte();
    return s % 4 == 0 ? in.integer() : s % 16 - 2;
}

// Mostly small images, so that many inputs run; now and then up to 512 x 512.
int side(fuzz::input& in) {
    return in.byte() % 32 == 0 ? in.in_range(-2, 512) : in.in_range(-2, 48);
}

TColor colour(fuzz::input& in) {
    return in.raw<std::uint32_t>() & 0xFFFFFFu;
}

// Curves drawn by draw_model on the frame and batched on a copy of its image (marks applied
// now and then, the reaches read from the copy after each application) paint the same pixels.
void batched_curves(fuzz::input& in, const Experiment& e, Repere& frame) {
    platform::TImage& image = *frame.image;
    platform::TImage copy(image.ClientWidth(), image.ClientHeight());
    copy.raster() = image.raster();
    copy.Canvas()->Pen = image.Canvas()->Pen;
    copy.Canvas()->Brush = image.Canvas()->Brush;
    Repere other;
    other.xrange = frame.xrange;
    other.yrange = frame.yrange;
    other.image = &copy;
    curve_plan plan = plan_curves(e, other);
    if (!plan.usable) return;
    curve_mask mask;
    for (int i = in.byte() % 16; i >= 0 && !in.done(); --i) {
        const double p1 = in.real(), p2 = in.real();
        draw_model(e, frame, p1, p2);
        mark_curve(plan, p1, p2, mask);
        if (in.byte() % 3 == 0) {
            apply_marks(plan, other, mask);
            update_reaches(plan, other);
        }
    }
    apply_marks(plan, other, mask);
    if (copy.raster() != image.raster()) fuzz::fail("batched curves differ from draw_model");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::input in(data, size);
    const int width = side(in);
    platform::TImage image(width, side(in));
    Repere frame(&image, in.real(), in.real(), in.real(), in.real());

    // Typed models too: their curves go through enclosures of their values where they can.
    static const std::shared_ptr<const model_description> typed[] = {
        std::make_shared<const model_description>(
            typed_model(expression::compile("p1*sin(p2*t)").program)),
        std::make_shared<const model_description>(
            typed_model(expression::compile("-(p1*cos(p2*t + 0.1)) + p2*t*t - pi").program)),
        std::make_shared<const model_description>(
            typed_model(expression::compile("p1*exp(-p2*t) + 0.5").program)),
    };
    Experiment e;
    const std::uint8_t kind = in.byte();
    e.model = kind % 2 == 0 ? 1.0 : 2.0;
    if (kind % 5 >= 3) e.custom_model = typed[kind % 3];
    e.dt = in.real();
    e.m = in.in_range(-2, 64);
    for (int i = in.byte() % 64; i > 0; --i) {
        e.T.push_back(in.any_interval());
        e.Y.push_back(in.any_interval());
    }

    int steps = 0;
    while (!in.done() && ++steps < 64) {
        const auto pen_style = static_cast<platform::TPenStyle>(in.byte() % 6);
        const auto brush_style = static_cast<platform::TBrushStyle>(in.byte() % 2);
        switch (in.byte() % 10) {
            case 0:
                clear(frame);
                break;
            case 1:
                draw_box(frame, any_box(in, 2), colour(in), colour(in), brush_style);
                break;
            case 2: {
                const int dim = 1 + in.byte() % 4;
                const box b = any_box(in, dim);
                draw_box(frame, b, colour(in), colour(in), brush_style, in.in_range(1, dim),
                         in.in_range(1, dim));
                break;
            }
            case 3: {
                const double x1 = in.real(), y1 = in.real(), x2 = in.real(), y2 = in.real();
                draw_line(frame, x1, y1, x2, y2, colour(in), pen_style, pen_width(in));
                if (image.Canvas()->Pen.Width != 1) fuzz::fail("pen width not reset to 1");
                break;
            }
            case 4:
                draw_outline(frame, any_box(in, 2), colour(in), pen_style, pen_width(in));
                break;
            case 5: {
                const int dim = 1 + in.byte() % 4;
                const box b = any_box(in, dim);
                draw_outline(frame, b, colour(in), pen_style, in.in_range(1, dim),
                             in.in_range(1, dim), pen_width(in));
                break;
            }
            case 6:
                draw_model(e, frame, in.real(), in.real());
                break;
            case 7:
                frame = Repere(&image, in.real(), in.real(), in.real(), in.real());
                break;
            case 8:
                batched_curves(in, e, frame);
                break;
            default:
                image.SetBounds(0, 0, side(in), side(in));
                break;
        }
    }
    const std::vector<std::uint8_t> bytes = platform::encode_bitmap(image);
    if (bytes.size() < 54) fuzz::fail("bitmap shorter than its headers");
    return 0;
}
