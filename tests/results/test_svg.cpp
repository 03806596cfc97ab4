/*
 * Checks the SVG plots by parsing them back with libxml2 instead of comparing text. The contents
 * helper parses a plot and walks its tree, collecting rectangle counts by group, text labels and
 * image links, which the tests then compare with what was put in. For the data plot, the embedded
 * PNG is also decoded and compared with the source bitmap.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/image.h"
#include "results/svg.h"
#include "support/png_pixels.h"

namespace {

using doc_ptr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// The result is null when the text is not well-formed. XML_PARSE_HUGE lifts the parser's size
// limits and XML_PARSE_NONET keeps it off the network.
doc_ptr parse(const std::string& text) {
    return doc_ptr(xmlReadMemory(text.data(), static_cast<int>(text.size()), "plot.svg", nullptr,
                                 XML_PARSE_NONET | XML_PARSE_HUGE),
                   &xmlFreeDoc);
}

// xmlGetProp returns a copy that the caller must free. A missing attribute and an empty one both
// come back as "".
std::string attribute(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

// Rectangles in each group with an id, and every text element's content.
struct svg_contents {
    std::map<std::string, std::size_t> rects;
    std::vector<std::string> texts;
    std::vector<std::string> image_links;
};

// Siblings are taken by the loop, children by recursion. The group name is copied for each node,
// so an id reaches the node's descendants but not its next sibling. A group without rectangles
// gets no key in the map.
void walk(xmlNode* n, const std::string& group, svg_contents& c) {
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const std::string name = reinterpret_cast<const char*>(n->name);
        std::string g = group;
        if (name == "g" && !attribute(n, "id").empty()) g = attribute(n, "id");
        if (name == "rect" && !g.empty()) ++c.rects[g];
        if (name == "text") {
            xmlChar* t = xmlNodeGetContent(n);
            c.texts.push_back(reinterpret_cast<const char*>(t));
            xmlFree(t);
        }
        if (name == "image") {
            xmlChar* v =
                xmlGetNsProp(n, reinterpret_cast<const xmlChar*>("href"),
                             reinterpret_cast<const xmlChar*>("http://www.w3.org/1999/xlink"));
            c.image_links.push_back(v ? reinterpret_cast<const char*>(v) : "");
            xmlFree(v);
        }
        walk(n->children, g, c);
    }
}

svg_contents contents(const std::string& text) {
    const doc_ptr doc = parse(text);
    EXPECT_TRUE(doc) << "not well-formed XML";
    svg_contents c;
    // EXPECT_TRUE does not end the function, so a null document must return here before its root
    // is used.
    if (!doc) return c;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(root->name)), "svg");
    walk(root, "", c);
    return c;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(ResultsSvg, ParameterPlotMergesTouchingBoxesOfARow) {
    // 400 x 250 touching boxes of 0.0390625 (100,000), the lowest row proven inside, plus
    // a lone box, and two boxes of one row with a gap.
    results::estimation_result r;
    // This is 5/128, exact in binary, so the right edge of one column and the left edge of the
    // next are the same double.
    const double w = 0.0390625;
    for (int row = 0; row < 250; ++row) {
        for (int col = 0; col < 400; ++col) {
            r.boxes.add(-8 + col * w, -8 + (col + 1) * w, 1 + row * w, 1 + (row + 1) * w,
                        row == 0 ? results::box_status::inside : results::box_status::boundary);
        }
    }
    r.boxes.add(9, 9 + w, -9, -9 + w);
    r.boxes.add(0, w, -5, -5 + w);
    r.boxes.add(2 * w, 3 * w, -5, -5 + w);
    // Each of the 250 full rows becomes one rectangle, though the rows touch each other too. The
    // lone box adds one, and the row at -5 adds two because of its gap from w to 2w.
    EXPECT_EQ(results::merge_rows(r.boxes).size(), 250u + 3u);

    const std::string svg = results::parameter_svg(r, {});
    // One element for each of the 100,003 boxes could not fit in this size, so the plot must draw
    // the merged rows.
    EXPECT_LT(svg.size(), 100'000u);
    const svg_contents c = contents(svg);
    EXPECT_EQ(c.rects.at("boundary"), 249u + 3u);
    EXPECT_EQ(c.rects.at("inside"), 1u);
    for (const char* label : {"-10", "-8", "0", "8", "10", "p1", "p2", "inside", "boundary"}) {
        EXPECT_TRUE(has(c.texts, label)) << label;
    }
}

TEST(ResultsSvg, ParameterPlotWithoutInsideBoxesAndOfSamples) {
    results::estimation_result r;
    r.boxes.add(1.96, 2.0, 1.97, 2.03);
    r.boxes.add(-2.04, -2.0, -2.03, -1.97);
    svg_contents c = contents(results::parameter_svg(r, {}));
    EXPECT_EQ(c.rects.at("boundary"), 2u);
    // Uses count, because at would throw for a group that is absent. Without inside boxes both the
    // group and its legend entry are left out.
    EXPECT_EQ(c.rects.count("inside"), 0u);
    EXPECT_TRUE(has(c.texts, "retained boxes"));
    EXPECT_FALSE(has(c.texts, "inside"));

    r.settings.method = results::method::monte_carlo;
    for (int i = 0; i < 7; ++i) r.samples.add(i, -i);
    // The samples have p2 from 0 down to -6, outside the axis range 2 to 3, and still get one
    // rectangle each.
    c = contents(results::parameter_svg(r, {0, 1, 2, 3, "p1", "p2"}));
    EXPECT_EQ(c.rects.at("samples"), 7u);
    EXPECT_TRUE(has(c.texts, "accepted samples"));
    EXPECT_TRUE(has(c.texts, "0.1"));
    EXPECT_TRUE(has(c.texts, "2.5"));

    // An axis of zero width, here 1 to 1, is refused.
    EXPECT_THROW(results::parameter_svg(r, {1, 1, 0, 1}), std::invalid_argument);
}

// Gathers 6 bits per character and emits a byte once 8 are held. "QUI=" gives 16, 20, 8: the first
// two make 1044, and 1044 >> 4 is 65; the third makes the next byte 66. Decoding stops at the
// first character outside the alphabet, such as the padding. At most 12 bits are pending, so the
// high bits shifted out of acc do not matter.
std::vector<std::uint8_t> from_base64(const std::string& s) {
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char ch : s) {
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+')
            v = 62;
        else if (ch == '/')
            v = 63;
        else
            break;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

TEST(ResultsSvg, DataPlotEmbedsTheBitmapPixelForPixel) {
    platform::TImage image(321, 241);
    image.Canvas()->Brush.Color = platform::clSilver;
    image.Canvas()->Rectangle(10, 20, 200, 100);
    // The last pixel of the last row gets a colour with three different bytes, so a lost edge or
    // swapped channels would show in the comparison.
    image.set_pixel(320, 240, 0x123456);
    const svg_contents c = contents(results::data_svg(image, {0, 10, -10, 10, "t", "y"}));
    for (const char* label : {"0", "2", "10", "-10", "t", "y"}) {
        EXPECT_TRUE(has(c.texts, label)) << label;
    }
    ASSERT_EQ(c.image_links.size(), 1u);
    const std::string prefix = "data:image/png;base64,";
    ASSERT_EQ(c.image_links[0].rfind(prefix, 0), 0u);
    const auto png = test_support::decode_png(from_base64(c.image_links[0].substr(prefix.size())));
    EXPECT_EQ(png.width, 321u);
    EXPECT_EQ(png.height, 241u);
    EXPECT_EQ(png.pixels, image.raster());
}

}  // namespace
