// The plot frame on arbitrary model ranges, coordinates, pen widths and image sizes (at most
// 512 x 512): building frames, clearing, boxes, outlines, lines and model curves, then the
// bitmap encoding. Crashes and undefined behaviour count, and a pen width left other than 1
// after a line; drawing far outside the image must clip.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "experiment/experiment.h"
#include "fuzz_input.h"
#include "platform/image.h"
#include "plot/Repere.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::input in(data, size);
    const int width = side(in);
    platform::TImage image(width, side(in));
    Repere frame(&image, in.real(), in.real(), in.real(), in.real());

    Experiment e;
    e.model = in.byte() % 2 == 0 ? 1.0 : 2.0;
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
        switch (in.byte() % 9) {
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
            default:
                image.SetBounds(0, 0, side(in), side(in));
                break;
        }
    }
    const std::vector<std::uint8_t> bytes = platform::encode_bitmap(image);
    if (bytes.size() < 54) fuzz::fail("bitmap shorter than its headers");
    return 0;
}
