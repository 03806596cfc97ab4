/*
 * Writes the two plots as SVG text, piece by piece into a chunked_text, so that a large picture
 * need not be held whole when it goes to a file. Both writers follow one path: check the axes,
 * derive a frame from them, open the document, draw the boxes, samples or bitmap, then draw the
 * axes on top. The frame holds the map from axis values to pixels that both writers and draw_axes
 * share. The public functions wrap a writer in text_of or replace_with_text, so the string and the
 * file hold the same text.
 */
#include "results/svg.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "platform/png.h"
#include "results/text.h"
#include "results/ticks.h"

namespace results {

namespace {

// In pixels. The left and bottom margins must hold the tick labels and the axis names, which
// draw_axes places up to 50 left of the plot and 40 below it.
constexpr int margin_left = 70, margin_top = 20, margin_bottom = 50, legend_width = 160;

// The picture's frame: the plot area and the map from axis coordinates onto it.
struct frame {
    // The plot area in pixels of the picture, with left and top its upper left corner.
    double left, top, width, height;
    plot_axes axes;
    // Pixels per axis unit. sy is negative because SVG's y grows downwards. With the default axes
    // and a 640 x 480 plot at (70, 20), sx is 32, sy -24, ox 390 and oy 260, so y(10) = 260 - 240
    // = 20, the top edge. The ranges must have passed check, or these divide by zero.
    double sx() const { return width / (axes.x_hi - axes.x_lo); }
    double sy() const { return -height / (axes.y_hi - axes.y_lo); }
    double ox() const { return left - axes.x_lo * sx(); }
    double oy() const { return top - axes.y_hi * sy(); }
    double x(double v) const { return ox() + v * sx(); }
    double y(double v) const { return oy() + v * sy(); }
};

void open_svg(chunked_text& out, double width, double height, bool xlink) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    // Needed by the xlink:href of the embedded bitmap: with the prefix undeclared the XML would be
    // malformed.
    if (xlink) out << " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
    out << " width=\"" << width << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << " "
        << height << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height
        << "\" fill=\"white\"/>\n";
}

// The frame, the ticks with their labels and the axis names.
void draw_axes(chunked_text& out, const frame& f) {
    out << "<g stroke=\"black\" stroke-width=\"1\" fill=\"none\">\n"
        << "<rect x=\"" << f.left << "\" y=\"" << f.top << "\" width=\"" << f.width
        << "\" height=\"" << f.height << "\"/>\n";
    // Eleven lets an axis from -10 to 10 have a tick every 2, both ends included; ten would force
    // a step of 5.
    const axis_ticks xt = nice_ticks(f.axes.x_lo, f.axes.x_hi, 11);
    const axis_ticks yt = nice_ticks(f.axes.y_lo, f.axes.y_hi, 11);
    const double bottom = f.top + f.height;
    for (const double v : xt.values) {
        out << "<line x1=\"" << f.x(v) << "\" y1=\"" << bottom << "\" x2=\"" << f.x(v) << "\" y2=\""
            << bottom + 5 << "\"/>\n";
    }
    for (const double v : yt.values) {
        out << "<line x1=\"" << f.left - 5 << "\" y1=\"" << f.y(v) << "\" x2=\"" << f.left
            << "\" y2=\"" << f.y(v) << "\"/>\n";
    }
    out << "</g>\n<g fill=\"black\">\n";
    for (const double v : xt.values) {
        out << "<text x=\"" << f.x(v) << "\" y=\"" << bottom + 18 << "\" text-anchor=\"middle\">"
            << tick_label(v, xt.decimals) << "</text>\n";
    }
    // SVG places text by its baseline, so 4 pixels down roughly centres the 12-pixel label on its
    // tick.
    for (const double v : yt.values) {
        out << "<text x=\"" << f.left - 8 << "\" y=\"" << f.y(v) + 4 << "\" text-anchor=\"end\">"
            << tick_label(v, yt.decimals) << "</text>\n";
    }
    // The y name is rotated about its own anchor point, so it reads upwards and stays centred on
    // the axis. Both names come from the caller and are escaped.
    out << "<text x=\"" << f.left + f.width / 2 << "\" y=\"" << bottom + 40
        << "\" text-anchor=\"middle\">" << xml_escaped(f.axes.x_name) << "</text>\n"
        << "<text x=\"" << f.left - 50 << "\" y=\"" << f.top + f.height / 2
        << "\" text-anchor=\"middle\" transform=\"rotate(-90 " << f.left - 50 << " "
        << f.top + f.height / 2 << ")\">" << xml_escaped(f.axes.y_name) << "</text>\n</g>\n";
}

constexpr const char* boundary_colour = "#000000";
constexpr const char* inside_colour = "#006400";

// Rows count from 0 and lie 20 pixels apart. The label is written unescaped, so it must already be
// valid XML text.
void legend_entry(chunked_text& out, const frame& f, int row, const char* colour,
                  const char* label) {
    const double x = f.left + f.width + 20, y = f.top + 10 + 20 * row;
    out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"12\" height=\"12\" fill=\"" << colour
        << "\"/>\n<text x=\"" << x + 18 << "\" y=\"" << y + 10 << "\">" << label << "</text>\n";
}

void check(const plot_axes& a) {
    // The negated comparisons also reject NaN. Testing the difference catches infinite ends as
    // well as finite ones too far apart: -1e308 to 1e308 overflows to infinity.
    if (!(a.x_lo < a.x_hi) || !(a.y_lo < a.y_hi) || !std::isfinite(a.x_hi - a.x_lo) ||
        !std::isfinite(a.y_hi - a.y_lo)) {
        throw std::invalid_argument("plot ranges must be finite and not empty");
    }
}

void write_parameter_svg(chunked_text& out, const estimation_result& r, const plot_axes& axes) {
    check(axes);
    // The plot area has a fixed size, which makes the whole picture 870 x 550.
    const frame f{margin_left, margin_top, 640, 480, axes};
    const double width = margin_left + f.width + legend_width;
    const double height = margin_top + f.height + margin_bottom;
    open_svg(out, width, height, false);
    // The clip sits on the outer group, where its rectangle is read in pixels; on the inner one
    // the matrix would apply to it too. Inside the matrix, shapes are written in parameter
    // coordinates.
    out << "<defs><clipPath id=\"plot\"><rect x=\"" << f.left << "\" y=\"" << f.top << "\" width=\""
        << f.width << "\" height=\"" << f.height
        << "\"/></clipPath></defs>\n<g clip-path=\"url(#plot)\">\n<g transform=\"matrix(" << f.sx()
        << " 0 0 " << f.sy() << " " << f.ox() << " " << f.oy()
        << ")\" shape-rendering=\"crispEdges\">\n";
    bool any_inside = false;
    if (r.settings.method == method::monte_carlo) {
        // 2-pixel squares around the samples.
        const double hw = 1 / f.sx(), hh = -1 / f.sy();
        out << "<g id=\"samples\" fill=\"" << boundary_colour << "\">\n";
        for (std::size_t i = 0; i < r.samples.size(); ++i) {
            out << "<rect x=\"" << r.samples.p1[i] - hw << "\" y=\"" << r.samples.p2[i] - hh
                << "\" width=\"" << 2 * hw << "\" height=\"" << 2 * hh << "\"/>\n";
        }
        out << "</g>\n";
    } else {
        const paving rows = merge_rows(r.boxes);
        // Inside boxes come second and so are painted over boundary boxes where they overlap. A
        // group is opened at its first box, so a status without boxes writes no empty group.
        for (const box_status st : {box_status::boundary, box_status::inside}) {
            bool open = false;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows.status[i] != st) continue;
                if (!open) {
                    out << "<g id=\"" << status_name(st) << "\" fill=\""
                        << (st == box_status::inside ? inside_colour : boundary_colour) << "\">\n";
                    open = true;
                }
                out << "<rect x=\"" << rows.p1_lo[i] << "\" y=\"" << rows.p2_lo[i] << "\" width=\""
                    << rows.p1_hi[i] - rows.p1_lo[i] << "\" height=\""
                    << rows.p2_hi[i] - rows.p2_lo[i] << "\"/>\n";
            }
            if (open) out << "</g>\n";
            if (open && st == box_status::inside) any_inside = true;
        }
    }
    // Leaves the clip and the matrix, since the axes and the legend are placed in pixels, partly
    // outside the plot area.
    out << "</g>\n</g>\n";
    draw_axes(out, f);
    if (r.settings.method == method::monte_carlo) {
        legend_entry(out, f, 0, boundary_colour, "accepted samples");
    } else if (any_inside) {
        legend_entry(out, f, 0, inside_colour, "inside");
        legend_entry(out, f, 1, boundary_colour, "boundary");
    } else {
        legend_entry(out, f, 0, boundary_colour, "retained boxes");
    }
    out << "</svg>\n";
}

// Packs three bytes into 24 bits and writes them as four digits of 6 bits. A missing second or
// third byte counts as zero and its digit becomes '=': the single byte 77 gives TQ==.
void base64(chunked_text& out, const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string chunk;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? std::uint32_t{bytes[i + 2]} : 0);
        chunk += digits[(n >> 18) & 63];
        chunk += digits[(n >> 12) & 63];
        chunk += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        chunk += i + 2 < bytes.size() ? digits[n & 63] : '=';
        if (chunk.size() >= 4096) {
            out << chunk;
            chunk.clear();
        }
    }
    out << chunk;
}

void write_data_svg(chunked_text& out, const platform::TImage& image, const plot_axes& axes) {
    check(axes);
    // An image with no width or height counts as one pixel, which keeps the division below and the
    // frame's size valid.
    const int w = std::max(1, image.ClientWidth()), h = std::max(1, image.ClientHeight());
    // The largest whole factor that keeps the width within 640, and at least 1: 200 pixels are
    // tripled to 600, while 1000 stay as they are.
    const int scale = std::max(1, 640 / w);
    const frame f{margin_left, margin_top, static_cast<double>(w * scale),
                  static_cast<double>(h * scale), axes};
    const double width = margin_left + f.width + 30;
    const double height = margin_top + f.height + margin_bottom;
    open_svg(out, width, height, true);
    out << "<image x=\"" << f.left << "\" y=\"" << f.top << "\" width=\"" << f.width
        << "\" height=\"" << f.height
        << "\" preserveAspectRatio=\"none\" image-rendering=\"pixelated\" "
           "style=\"image-rendering:pixelated\" xlink:href=\"data:image/png;base64,";
    // The digits continue the href value left open above, so nothing else may be written before
    // the closing quote.
    base64(out, platform::encode_png(image));
    out << "\"/>\n";
    draw_axes(out, f);
    out << "</svg>\n";
}

}  // namespace

paving merge_rows(const paving& b) {
    std::vector<std::size_t> order(b.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Brings the boxes of one row together, from left to right, so that one pass can merge them.
    // The index breaks ties, which fixes the order although std::sort is not stable. A NaN bound
    // would make the comparison inconsistent.
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        if (b.status[x] != b.status[y]) return b.status[x] < b.status[y];
        if (b.p2_lo[x] != b.p2_lo[y]) return b.p2_lo[x] < b.p2_lo[y];
        if (b.p2_hi[x] != b.p2_hi[y]) return b.p2_hi[x] < b.p2_hi[y];
        if (b.p1_lo[x] != b.p1_lo[y]) return b.p1_lo[x] < b.p1_lo[y];
        return x < y;
    });
    paving rows;
    for (const std::size_t i : order) {
        // Wraps around while rows is empty; the empty() test must stay first in the condition so
        // that it is not used then.
        const std::size_t last = rows.size() - 1;
        // Bounds are compared exactly, with no tolerance: [0, 1], [1, 2] and [3, 4] in one row
        // become [0, 2] and [3, 4].
        if (!rows.empty() && rows.status[last] == b.status[i] && rows.p2_lo[last] == b.p2_lo[i] &&
            rows.p2_hi[last] == b.p2_hi[i] && b.p1_lo[i] <= rows.p1_hi[last]) {
            // The maximum matters when a box lies within the merged one: [0, 5] followed by [1, 2]
            // must still end at 5.
            rows.p1_hi[last] = std::max(rows.p1_hi[last], b.p1_hi[i]);
        } else {
            rows.add(b.p1_lo[i], b.p1_hi[i], b.p2_lo[i], b.p2_hi[i], b.status[i]);
        }
    }
    return rows;
}

std::string parameter_svg(const estimation_result& r, const plot_axes& axes) {
    return text_of([&](chunked_text& out) { write_parameter_svg(out, r, axes); });
}

void save_parameter_svg(const std::filesystem::path& file, const estimation_result& r,
                        const plot_axes& axes) {
    // The axes are checked inside the writer, before the commit, so refused ranges leave the old
    // file in place.
    replace_with_text(file, [&](chunked_text& out) { write_parameter_svg(out, r, axes); });
}

std::string data_svg(const platform::TImage& image, const plot_axes& axes) {
    return text_of([&](chunked_text& out) { write_data_svg(out, image, axes); });
}

void save_data_svg(const std::filesystem::path& file, const platform::TImage& image,
                   const plot_axes& axes) {
    replace_with_text(file, [&](chunked_text& out) { write_data_svg(out, image, axes); });
}

// One pass over the bytes, so the ampersands it adds are not escaped again, and UTF-8 sequences
// pass unchanged. Apostrophes are kept: an attribute holding the result needs double quotes.
std::string xml_escaped(const std::string& s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace results
