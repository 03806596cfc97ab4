// The cairo functions that the figures draw with, looked up in the system's libcairo when the
// first figure is drawn: a run that draws none does not load cairo, nor the X11 and font
// libraries that it brings, when the program starts.
#pragma once

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

namespace figures {

#define MORVELLE_CAIRO_FUNCTIONS(X)  \
    X(arc)                           \
    X(clip)                          \
    X(close_path)                    \
    X(create)                        \
    X(destroy)                       \
    X(fill)                          \
    X(fill_preserve)                 \
    X(font_options_create)           \
    X(font_options_destroy)          \
    X(font_options_set_hint_metrics) \
    X(font_options_set_hint_style)   \
    X(image_surface_create)          \
    X(image_surface_get_data)        \
    X(image_surface_get_height)      \
    X(image_surface_get_stride)      \
    X(image_surface_get_width)       \
    X(line_to)                       \
    X(move_to)                       \
    X(new_path)                      \
    X(new_sub_path)                  \
    X(paint)                         \
    X(pdf_surface_create_for_stream) \
    X(pdf_surface_set_metadata)      \
    X(rectangle)                     \
    X(restore)                       \
    X(rotate)                        \
    X(save)                          \
    X(scale)                         \
    X(select_font_face)              \
    X(set_dash)                      \
    X(set_font_options)              \
    X(set_font_size)                 \
    X(set_line_width)                \
    X(set_source_rgb)                \
    X(set_source_rgba)               \
    X(show_text)                     \
    X(status)                        \
    X(status_to_string)              \
    X(stroke)                        \
    X(surface_destroy)               \
    X(surface_finish)                \
    X(surface_flush)                 \
    X(surface_status)                \
    X(svg_surface_create_for_stream) \
    X(svg_surface_set_document_unit) \
    X(text_extents)                  \
    X(translate)

// cairo_NAME as NAME, e.g. cairo().move_to(cr, x, y).
struct cairo_functions {
#define MORVELLE_CAIRO_MEMBER(name) decltype(&::cairo_##name) name = nullptr;
    MORVELLE_CAIRO_FUNCTIONS(MORVELLE_CAIRO_MEMBER)
#undef MORVELLE_CAIRO_MEMBER
};

// The functions, loaded at the first call. Throws std::runtime_error "cannot draw the figure:
// ..." when the library or one of its functions cannot be found (and tries again at the next
// call).
const cairo_functions& cairo();

}  // namespace figures
