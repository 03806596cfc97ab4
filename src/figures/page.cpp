/*
 * Draws one page through cairo and hands back the finished file as a string. PDF and SVG surfaces
 * stream their output into bytes_ through append_bytes, while a PNG is encoded at the end from the
 * pixels of an image surface. Text passes through clean_text before it is measured or drawn; for
 * SVG it is queued in texts_ and spliced into cairo's document by finish. Drawing therefore comes
 * first and finish last, once, since it completes the surface and moves bytes_ out.
 */
#include "figures/page.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <stdexcept>

#include "platform/png_library.h"
#include "results/svg.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVELLE_FIGURES_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MORVELLE_FIGURES_ASAN 1
#endif

#ifdef MORVELLE_FIGURES_ASAN
// Sanitizer builds: fontconfig, which cairo loads for the text, loses a few hundred bytes of its
// own for the life of the process; not ours to fix, so not reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

namespace figures::detail {

namespace {

// Used both for cairo's measuring and in the SVG's font-family, so that recorded text is shown in
// the font it was measured with.
constexpr const char* font_family = "DejaVu Sans";

// The write callback of the stream surfaces. closure is the address of the page's bytes_, which
// must stay put while the surface lives; the page can be neither copied nor moved for that reason.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A number for the SVG, two decimals, C locale.
std::string svg_number(double v) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
    return std::string(buffer, r.ptr);
}

std::string hex_colour(colour c) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "#";
    for (const double v : {c.r, c.g, c.b}) {
        // Clamping keeps n within 0 to 255 and so both digit indexes within 0 to 15. A channel of
        // 100 / 255.0 gives n = 100, which is written "64".
        const int n = static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        out += digits[n >> 4];
        out += digits[n & 15];
    }
    return out;
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        // The cast keeps a byte above 0x7F from being sign-extended into the upper 24 bits.
        crc ^= static_cast<unsigned char>(ch);
        // The reflected CRC-32 that PNG chunks use, a bit at a time: 0 - (crc & 1) is all ones
        // when the low bit is set, so the polynomial is applied only then.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers with the high byte first: 9 becomes 00 00 00 09.
void put_be32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The image surface as PNG bytes, 8-bit RGB, with its resolution in a pHYs chunk (pixels per
// metre) so that it prints at the page's size.
std::string encode_png(cairo_surface_t* surface, double pixels_per_point) {
    // Pending drawing must reach the pixels before they are read directly.
    cairo().surface_flush(surface);
    const int w = cairo().image_surface_get_width(surface);
    const int h = cairo().image_surface_get_height(surface);
    const int stride = cairo().image_surface_get_stride(surface);
    const unsigned char* data = cairo().image_surface_get_data(surface);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by the stride in bytes, as cairo may pad a row beyond its w pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t{y} * stride);
        for (int x = 0; x < w; ++x) {
            // An RGB24 pixel is a 32-bit word in native byte order with red in bits 16 to 23, so
            // shifting gives the right channel on any machine.
            rgb.push_back(static_cast<std::uint8_t>((row[x] >> 16) & 0xFF));
            rgb.push_back(static_cast<std::uint8_t>((row[x] >> 8) & 0xFF));
            rgb.push_back(static_cast<std::uint8_t>(row[x] & 0xFF));
        }
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(w);
    png.height = static_cast<png_uint_32>(h);
    png.format = PNG_FORMAT_RGB;
    const platform::png_write_to_memory_function write_to_memory = platform::png_write_to_memory();
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size needed; the second call writes the file.
    // The row stride of 0 means rows packed without padding, as rgb is filled.
    if (!write_to_memory(&png, nullptr, &size, 0, rgb.data(), 0, nullptr))
        throw std::runtime_error(std::string("PNG encoding failed: ") + png.message);
    std::string bytes(size, '\0');
    if (!write_to_memory(&png, bytes.data(), &size, 0, rgb.data(), 0, nullptr))
        throw std::runtime_error(std::string("PNG encoding failed: ") + png.message);
    // The second call sets size to the bytes really written.
    bytes.resize(size);
    // After the signature (8 bytes) and IHDR (4 + 4 + 13 + 4 bytes).
    const auto per_metre = static_cast<std::uint32_t>(std::lround(pixels_per_point * 72 / 0.0254));
    // The type is part of this string because a chunk's CRC covers type and data but not the
    // length. For a page 252 pt wide the scale is 4.7619 pixels per point, so per_metre is 13498.
    std::string chunk = "pHYs";
    put_be32(chunk, per_metre);
    put_be32(chunk, per_metre);
    chunk += '\x01';  // unit: the metre
    std::string phys;
    // The data length: two 4-byte resolutions and one unit byte.
    put_be32(phys, 9);
    phys += chunk;
    put_be32(phys, crc32(chunk));
    // pHYs must come before the image data, which a place directly behind IHDR ensures.
    bytes.insert(33, phys);
    return bytes;
}

// The PDF's creation date: SOURCE_DATE_EPOCH when set (reproducible files), otherwise cairo's
// own, the current time.
void set_pdf_date(cairo_surface_t* surface) {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr || *epoch == '\0') return;
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    // A value with trailing text or below zero is ignored without an error, which leaves cairo's
    // own date.
    if (*end != '\0' || seconds < 0) return;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // gmtime_r gives null when the year does not fit in tm; the date is then left alone too. A
    // value of 0 gives 1970-01-01T00:00:00.
    if (gmtime_r(&t, &tm) == nullptr) return;
    char text[64];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm) == 0) return;
    cairo().pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, text);
}

// cairo names the SVG's groups "surface<N>" by a counter of the process: renumbered from 1 in
// the order they appear, so that the same figure is the same file.
void renumber_surfaces(std::string& svg) {
    // The place of a name in this list, plus one, is its new number: surface12, surface15,
    // surface12 become surface1, surface2, surface1, so a reference still matches its group.
    std::vector<std::string> seen;
    std::string out;
    out.reserve(svg.size());
    const std::string word = "surface";
    std::size_t i = 0;
    while (i < svg.size()) {
        const std::size_t at = svg.find(word, i);
        if (at == std::string::npos) break;
        std::size_t end = at + word.size();
        while (end < svg.size() && svg[end] >= '0' && svg[end] <= '9') ++end;
        out.append(svg, i, at - i);
        if (end == at + word.size()) {
            // The bare word without a number is copied as it stands.
            out += word;
        } else {
            const std::string id = svg.substr(at, end - at);
            auto found = std::find(seen.begin(), seen.end(), id);
            // insert returns an iterator to the new element, which stays usable when the vector
            // has reallocated.
            if (found == seen.end()) found = seen.insert(seen.end(), id);
            out += word + std::to_string(found - seen.begin() + 1);
        }
        i = end;
    }
    out.append(svg, i, std::string::npos);
    svg = std::move(out);
}

}  // namespace

double png_scale(double width_pt) {
    // The 1200-pixel minimum decides for pages narrower than 288 pt: 252 pt gives 4.7619, not
    // 4.1667, and a 187.2 pt height becomes 891 pixels.
    return std::max(300.0 / 72.0, 1200.0 / width_pt);
}

std::string clean_text(const std::string& s) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            // Newlines, tabs and NUL are replaced as well; without NULs, c_str() gives cairo the
            // whole text.
            out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
            ++i;
            continue;
        }
        // The length of a well-formed sequence starting here, 0 when it is not one.
        std::size_t len = c >= 0xC2 && c <= 0xDF   ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
        // The bound is tested before the continuation bytes are read, so a sequence cut off at the
        // end is never read past.
        if (len != 0 && i + len <= n) {
            for (std::size_t k = 1; k < len; ++k)
                if ((p[i + k] & 0xC0) != 0x80) len = 0;
        } else {
            len = 0;
        }
        if (len == 3) {
            // The first two bytes are enough to find overlong forms and surrogates, as those
            // limits fall on multiples of 64. ED A0 80 gives 0xD800 and is refused.
            const unsigned v = (c & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6;
            if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) len = 0;
        } else if (len == 4) {
            // Likewise for four bytes: F4 90 gives 0x110000, beyond the last code point.
            const unsigned v = (c & 0x07u) << 18 | (p[i + 1] & 0x3Fu) << 12;
            if (v < 0x10000 || v > 0x10FFFF) len = 0;
        }
        if (len == 0) {
            out += '?';
            ++i;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    return out;
}

page::page(format f, double width_pt, double height_pt, const std::string& title)
    : format_(f), width_(width_pt), height_(height_pt), title_(clean_text(title)) {
    switch (f) {
        case format::pdf:
            surface_ =
                cairo().pdf_surface_create_for_stream(append_bytes, &bytes_, width_, height_);
            cairo().pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title_.c_str());
            cairo().pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Morvelle");
            set_pdf_date(surface_);
            break;
        case format::svg:
            surface_ =
                cairo().svg_surface_create_for_stream(append_bytes, &bytes_, width_, height_);
            cairo().svg_surface_set_document_unit(surface_, CAIRO_SVG_UNIT_PT);
            break;
        case format::png: {
            // The pixel size is rounded to whole pixels, while the drawing scale set below stays
            // exact.
            const double s = png_scale(width_);
            surface_ = cairo().image_surface_create(CAIRO_FORMAT_RGB24,
                                                    static_cast<int>(std::lround(width_ * s)),
                                                    static_cast<int>(std::lround(height_ * s)));
            break;
        }
    }
    cr_ = cairo().create(surface_);
    // A context made on a failed surface carries the surface's error, so this one test covers
    // both.
    if (cairo().status(cr_) != CAIRO_STATUS_SUCCESS) {
        const std::string why = cairo().status_to_string(cairo().status(cr_));
        // A constructor that throws does not run the destructor, so both objects are released
        // here, after the message has been copied.
        cairo().destroy(cr_);
        cairo().surface_destroy(surface_);
        throw std::runtime_error("cannot draw the figure: " + why);
    }
    // From here on callers draw in points on a PNG too.
    if (f == format::png) cairo().scale(cr_, png_scale(width_), png_scale(width_));
    cairo_font_options_t* options = cairo().font_options_create();
    // The same text widths on every surface: the layout does not depend on the format.
    cairo().font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo().font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo().set_font_options(cr_, options);
    cairo().font_options_destroy(options);
    cairo().select_font_face(cr_, font_family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // An image surface starts out black, and PDF and SVG pages start without a background; the
    // white paint makes them alike. Black is then left as the current colour.
    cairo().set_source_rgb(cr_, 1, 1, 1);
    cairo().paint(cr_);
    cairo().set_source_rgb(cr_, 0, 0, 0);
}

// Runs before the members are destroyed, so a surface that was never finished can still write its
// remaining output into bytes_.
page::~page() {
    cairo().destroy(cr_);
    cairo().surface_destroy(surface_);
}

double page::text_width(const std::string& s, double size) const {
    const std::string clean = clean_text(s);
    // Saved and restored so that measuring leaves the font size of the drawing in progress alone.
    // The advance is in points whatever the PNG's scale.
    cairo().save(cr_);
    cairo().set_font_size(cr_, size);
    cairo_text_extents_t e{};
    cairo().text_extents(cr_, clean.c_str(), &e);
    cairo().restore(cr_);
    return e.x_advance;
}

void page::text(double x, double y, const std::string& s, double size, double anchor, bool vertical,
                colour c) {
    const std::string clean = clean_text(s);
    if (format_ == format::svg) {
        // Recorded text is added at the end of the document, so in an SVG it lies above all shapes
        // and ignores the clip, whatever the order of calls.
        texts_.push_back({x, y, size, anchor, vertical, c, clean});
        return;
    }
    const double w = text_width(clean, size);
    cairo().save(cr_);
    cairo().set_font_size(cr_, size);
    cairo().set_source_rgb(cr_, c.r, c.g, c.b);
    // Moving the origin first makes the rotation turn about (x, y) and lets the anchor shift run
    // along the baseline in both directions: anchor 0.5 and width 40 start 20 pt before the point.
    cairo().translate(cr_, x, y);
    if (vertical) cairo().rotate(cr_, -std::numbers::pi / 2);
    cairo().move_to(cr_, -anchor * w, 0);
    cairo().show_text(cr_, clean.c_str());
    // show_text leaves a current point, and save and restore do not cover the path; without this a
    // later arc would be joined to the text by a line.
    cairo().new_path(cr_);
    cairo().restore(cr_);
}

std::string page::fit(const std::string& s, double size, double max_width) const {
    std::string text = clean_text(s);
    if (text_width(text, size) <= max_width) return text;
    // Code points, so that a cut never splits one.
    std::vector<std::string> points;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80)
            ++len;
        points.push_back(text.substr(i, len));
        i += len;
    }
    // Tries one code point fewer each round, from size - 1 down to 1. An empty list skips the
    // loop.
    for (std::size_t keep = points.size(); keep-- > 1;) {
        std::string cut;
        // The head takes the odd one: "abcdefgh" with keep = 5 gives "abc...gh".
        const std::size_t head = (keep + 1) / 2, tail = keep - head;
        for (std::size_t i = 0; i < head; ++i) cut += points[i];
        cut += "...";
        for (std::size_t i = points.size() - tail; i < points.size(); ++i) cut += points[i];
        if (text_width(cut, size) <= max_width) return cut;
    }
    // The last resort, returned even when it is wider than max_width.
    return "...";
}

std::string page::finish() {
    if (format_ == format::png) {
        if (cairo().status(cr_) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error(std::string("cannot draw the figure: ") +
                                     cairo().status_to_string(cairo().status(cr_)));
        return encode_png(surface_, png_scale(width_));
    }
    // cairo writes the rest of the document only now, so bytes_ is incomplete before this call.
    cairo().surface_finish(surface_);
    if (cairo().surface_status(surface_) != CAIRO_STATUS_SUCCESS ||
        cairo().status(cr_) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("cannot draw the figure: ") +
                                 cairo().status_to_string(cairo().surface_status(surface_)));
    }
    if (format_ == format::svg) {
        std::string text = "<g font-family=\"" + std::string(font_family) + ", sans-serif\">\n";
        if (!title_.empty()) text = "<title>" + results::xml_escaped(title_) + "</title>\n" + text;
        for (const text_item& t : texts_) {
            // SVG knows three anchors, so a value from 0.25 to 0.75 becomes "middle".
            const char* anchor = t.anchor < 0.25 ? "start" : t.anchor > 0.75 ? "end" : "middle";
            text += "<text x=\"" + svg_number(t.x) + "\" y=\"" + svg_number(t.y) +
                    "\" font-size=\"" + svg_number(t.size) + "\" text-anchor=\"" + anchor + "\"";
            // Turning about the text's own point matches the translate and rotate used on the
            // other surfaces.
            if (t.vertical)
                text +=
                    " transform=\"rotate(-90 " + svg_number(t.x) + " " + svg_number(t.y) + ")\"";
            // Black is SVG's default fill and is left out.
            if (hex_colour(t.c) != "#000000") text += " fill=\"" + hex_colour(t.c) + "\"";
            text += ">" + results::xml_escaped(t.s) + "</text>\n";
        }
        text += "</g>\n";
        // Done before the text is inserted, so that a label containing "surface5" is not
        // renumbered.
        renumber_surfaces(bytes_);
        const std::size_t end = bytes_.rfind("</svg>");
        if (end == std::string::npos) throw std::runtime_error("cannot draw the figure: no SVG");
        bytes_.insert(end, text);
    }
    return std::move(bytes_);
}

}  // namespace figures::detail
