// The result exports of morvelle-batch, through the real tool: results files, measurements with
// their status, PNG and SVG plots, proven-inside boxes, marked outliers, and their errors.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/figure_contents.h"
#include "support/files.h"
#include "support/png_pixels.h"
#include "support/same_bits.h"

using nlohmann::json;
using test_support::files_in;
using test_support::read_file;
using test_support::run_tool;
using test_support::temp_dir;

namespace {

// The sliders of a data set with few outliers: every measurement follows model a, q = 50.
const std::vector<std::string> few_outliers = {"--quiet", "--prob-a", "100", "--prob-b",
                                               "0",       "--q",      "10"};

// The base comes by value, so the shared const lists stay as they are. The additions go to the
// end, which lets them hold options that need the base's sliders before them, and the action
// itself.
std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Splits at every comma and knows no quoting, which is enough for numbers and status words. Row 0
// is the header. A final line end adds no row, because getline fails once nothing is left; a blank
// line in the middle would give a row with one empty cell.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = line.find(',', start);
            // In the last cell comma is npos, so the count npos - start is huge and substr stops
            // at the end of the line. For "a,b" the first pass takes "a" (0 to 1) and the second
            // "b" (from 2 on); "a," ends with an empty cell.
            cells.push_back(line.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        rows.push_back(cells);
    }
    return rows;
}

// from_chars ignores the locale and gives the double nearest to the text, which the bit
// comparisons below depend on. Its error code is not looked at: text that is no number comes back
// as 0.
double number(const std::string& s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// The pixels of a 24-bit bottom-up Windows bitmap as 0x00BBGGRR, top row first.
std::vector<std::uint32_t> bitmap_pixels(const std::string& b, unsigned& width, unsigned& height) {
    // Builds a little-endian number from its highest byte down: the bytes 36 00 00 00 leave v at 0
    // for three rounds and then give 0x36 = 54. b.at throws when the file ends before the field,
    // so a cut-off header fails the test.
    auto le32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
        return v;
    };
    // In a Windows bitmap the start of the pixel data is stored at byte 10, the width at 18 and
    // the height at 22. The pixels are found through that offset and not through an assumed header
    // size.
    const std::uint32_t offset = le32(10);
    width = le32(18);
    height = le32(22);
    // Bitmap rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes and takes
    // (15 + 3) / 4 * 4 = 16; without the padding every row after the first would be read shifted.
    const std::size_t stride = (3 * width + 3) / 4 * 4;
    std::vector<std::uint32_t> out;
    for (unsigned y = 0; y < height; ++y) {
        // The file holds the bottom row first, so picture row y = 0 is the stored row height - 1.
        const std::size_t row = offset + (height - 1 - y) * stride;
        for (unsigned x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(b.data() + row + 3 * x);
            // The file stores blue, green, red. Red goes into the lowest byte, so pure red reads
            // 0x0000FF here and pure blue 0xFF0000; the colour constants in the tests are written
            // in this order.
            out.push_back(std::uint32_t{p[2]} | std::uint32_t{p[1]} << 8 |
                          std::uint32_t{p[0]} << 16);
        }
    }
    return out;
}

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& file) {
    const std::string s = read_file(file);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// Walks the siblings in the loop and the children by recursion, so a call on the root element
// counts the whole tree, the root included. A null node counts 0, which ends the recursion.
// libxml2 keeps the namespace apart from c->name, so SVG's default namespace does not disturb the
// comparison.
int count_elements(xmlNode* node, const char* name) {
    int n = 0;
    for (xmlNode* c = node; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST name) == 0) ++n;
        n += count_elements(c->children, name);
    }
    return n;
}

}  // namespace

// Model a with few outliers: two pieces, near (2, 2) and (-2, -2); the CSV and the JSON hold
// the same boxes bit for bit, the JSON line reports the pieces and the hull.
TEST(BatchResults, TwoPiecesOfModelAAndRoundTrips) {
    temp_dir cwd;
    // The action stands in the middle on purpose: the second --results comes after estimate-a and
    // must still count for it.
    const auto r =
        run_tool({cwd.path(), with(few_outliers, {"--json", "--results", "r.json", "--results-dir",
                                                  "each", "estimate-a", "--results", "r.csv"})});
    ASSERT_EQ(r.status, 0) << r.err;
    // The last --results wins: only r.csv is written.
    EXPECT_FALSE(std::filesystem::exists(cwd.path() / "r.json"));
    const json j = json::parse(read_file(cwd.path() / "each" / "estimate-a.json"));
    // One action gives one file in the results folder, named after the action.
    EXPECT_EQ(files_in(cwd.path() / "each"), std::vector<std::string>{"estimate-a.json"});
    const json& pieces = j["summary"]["pieces"];
    ASSERT_EQ(pieces.size(), 2u) << j["summary"].dump();
    for (const json& p : pieces) {
        // Each hull entry is a [low, high] pair, first p1 and then p2, so c1 and c2 are the centre
        // of the piece.
        const double c1 = (p["hull"][0][0].get<double>() + p["hull"][0][1].get<double>()) / 2;
        const double c2 = (p["hull"][1][0].get<double>() + p["hull"][1][1].get<double>()) / 2;
        EXPECT_NEAR(std::fabs(c1), 2, 0.1);
        EXPECT_NEAR(std::fabs(c2), 2, 0.1);
        // Model a has the form p1*sin(p2*t), which does not change when both signs flip:
        // -2*sin(-2t) = 2*sin(2t). The absolute values accept either solution, and the positive
        // product rules out (2, -2) and (-2, 2).
        EXPECT_GT(c1 * c2, 0);  // (2, 2) and (-2, -2)
    }
    EXPECT_EQ(j["settings"]["model"], "a");
    // The slider is a percentage of the 500 measurements: 10 % gives q = 50.
    EXPECT_EQ(j["settings"]["q"], 50);
    EXPECT_EQ(j["settings"]["data"], "generated");
    EXPECT_NE(r.out.find(",\"pieces\":2,\"hull\":[["), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("explained"), std::string::npos);  // not asked for

    const auto rows = csv_rows(read_file(cwd.path() / "r.csv"));
    ASSERT_EQ(rows.front(),
              (std::vector<std::string>{"p1_lo", "p1_hi", "p2_lo", "p2_hi", "status"}));
    const json& boxes = j["boxes"];
    // One row more than boxes, for the header. This has to be an ASSERT, since the loop below
    // reads rows[i + 1] for every box.
    ASSERT_EQ(rows.size(), boxes.size() + 1);
    EXPECT_EQ(j["counts"]["retained"], boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto& row = rows[i + 1];
        // Equal bits demand that the CSV and the JSON both print enough digits to give back the
        // same double; a tolerance would hide a shortened number.
        EXPECT_TRUE(test_support::same_bits(number(row[0]), boxes[i]["p1"][0].get<double>()));
        EXPECT_TRUE(test_support::same_bits(number(row[1]), boxes[i]["p1"][1].get<double>()));
        EXPECT_TRUE(test_support::same_bits(number(row[2]), boxes[i]["p2"][0].get<double>()));
        EXPECT_TRUE(test_support::same_bits(number(row[3]), boxes[i]["p2"][1].get<double>()));
        EXPECT_EQ(row[4], boxes[i]["status"]);
    }

    // Monte-Carlo: the samples, and no pieces.
    const auto mc =
        run_tool({cwd.path(), with(few_outliers, {"--method", "monte-carlo", "--json", "--results",
                                                  "mc.json", "estimate-a"})});
    ASSERT_EQ(mc.status, 0) << mc.err;
    const json m = json::parse(read_file(cwd.path() / "mc.json"));
    // The key is there with the value null, both in the file and in the printed line; it is not
    // left out.
    EXPECT_EQ(m["summary"]["pieces"], nullptr);
    EXPECT_EQ(m["samples"].size(), m["counts"]["accepted"].get<std::size_t>());
    EXPECT_NE(mc.out.find(",\"pieces\":null,"), std::string::npos) << mc.out;
}

// The exports and the outlier status change none of the files the tool writes anyway; marking
// outliers changes only silver pixels of the data plot, to red; the PNGs are the bitmaps pixel
// for pixel; the SVGs parse.
TEST(BatchResults, ExportsLeaveTheOtherFilesAndMatchTheBitmaps) {
    const std::vector<std::string> sliders = {"--quiet", "--prob-a", "90", "--prob-b",
                                              "5",       "--q",      "12"};
    // Each run is a new process with the same sliders, so the generated data agree and a
    // difference between the folders can come only from the added options.
    temp_dir plain, exported, marked;
    ASSERT_EQ(run_tool({plain.path(), with(sliders, {"estimate-a"})}).status, 0);
    const auto e = run_tool(
        {exported.path(), with(sliders, {"--json", "--results", "r.json", "--measurements", "m.csv",
                                         "--export-png", "--svg", "estimate-a"})});
    ASSERT_EQ(e.status, 0) << e.err;
    for (const char* f : {"data.txt", "info.txt", "R_data_0.bmp", "Rsivia.bmp", "R_data_a.bmp"})
        EXPECT_EQ(read_file(plain.path() / f), read_file(exported.path() / f)) << f;

    for (const auto& [png, bmp] :
         {std::pair{"Rsivia.png", "Rsivia.bmp"}, std::pair{"R_data_a.png", "R_data_a.bmp"}}) {
        unsigned w = 0, h = 0;
        const auto expected = bitmap_pixels(read_file(exported.path() / bmp), w, h);
        const auto decoded = test_support::decode_png(bytes_of(exported.path() / png));
        // The sizes are compared as well as the pixels, because the pixel lists are flat: a 2 x 3
        // and a 3 x 2 picture of one colour would have equal lists.
        EXPECT_EQ(decoded.width, w);
        EXPECT_EQ(decoded.height, h);
        EXPECT_EQ(decoded.pixels, expected) << png;
    }
    const json j = json::parse(read_file(exported.path() / "r.json"));
    for (const char* svg : {"Rsivia.svg", "R_data_a.svg"}) {
        const std::string text = read_file(exported.path() / svg);
        // xmlReadMemory gives null for text that is not well-formed XML, and XML_PARSE_NONET keeps
        // the parser from fetching anything over the network.
        xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), svg, nullptr,
                                    XML_PARSE_NONET);
        ASSERT_NE(doc, nullptr) << svg;
        EXPECT_GT(count_elements(xmlDocGetRootElement(doc), "text"), 10) << svg;  // tick labels
        // The document belongs to the caller, and its nodes go with it, so the count above has to
        // be done first.
        xmlFreeDoc(doc);
    }

    // The status: outliers are the lines marked so, their number in the JSON line.
    const auto rows = csv_rows(read_file(exported.path() / "m.csv"));
    // The header and one row for each of the 500 measurements.
    ASSERT_EQ(rows.size(), 501u);
    int explained = 0;
    // Column 4 is the status. The comparison adds 1 or 0, and the loop starts at 1 to pass over
    // the header.
    for (std::size_t i = 1; i < rows.size(); ++i) explained += rows[i][4] == "explained";
    EXPECT_LT(explained, 500);
    // The closing brace makes this the last key of the line and also ends the number: without it a
    // count of 48 would be found in 481.
    EXPECT_NE(e.out.find(",\"explained\":" + std::to_string(explained) + "}"), std::string::npos)
        << e.out;

    ASSERT_EQ(run_tool({marked.path(), with(sliders, {"--mark-outliers", "estimate-a"})}).status,
              0);
    // R_data_a.bmp is missing from this list because marking changes it; it is compared pixel by
    // pixel below.
    for (const char* f : {"data.txt", "info.txt", "R_data_0.bmp", "Rsivia.bmp"})
        EXPECT_EQ(read_file(plain.path() / f), read_file(marked.path() / f)) << f;
    unsigned w = 0, h = 0;
    const auto before = bitmap_pixels(read_file(plain.path() / "R_data_a.bmp"), w, h);
    const auto after = bitmap_pixels(read_file(marked.path() / "R_data_a.bmp"), w, h);
    // The loop reads both lists with one index, so their lengths must agree first.
    ASSERT_EQ(before.size(), after.size());
    int red = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        EXPECT_EQ(before[i], 0xC0C0C0u);
        EXPECT_EQ(after[i], 0x0000FFu);
        ++red;
    }
    // Without this the loop would also pass if --mark-outliers had drawn nothing.
    EXPECT_GT(red, 0);
}

// --figure and --data-figure: the figures in the format of each name, beside files that stay
// as they are without them; the outliers named once --mark-outliers makes their status known.
TEST(BatchResults, FiguresForPapers) {
    const std::vector<std::string> sliders = {"--quiet", "--prob-a", "90", "--prob-b",
                                              "5",       "--q",      "12"};
    temp_dir plain, figures;
    ASSERT_EQ(run_tool({plain.path(), with(sliders, {"estimate-a"})}).status, 0);
    const auto r = run_tool(
        {figures.path(), with(sliders, {"--mark-outliers", "--figure", "set.pdf", "--figure",
                                        "set.svg", "--figure", "set.png", "--data-figure",
                                        "data.pdf", "--data-figure", "data.svg", "estimate-a"})});
    ASSERT_EQ(r.status, 0) << r.err;
    // The data plot is left out here, since this run also has --mark-outliers, which recolours it.
    for (const char* f : {"data.txt", "info.txt", "R_data_0.bmp", "Rsivia.bmp"})
        EXPECT_EQ(read_file(plain.path() / f), read_file(figures.path() / f)) << f;
    // The title gives q as a count: 12 % of 500 is 60.
    const std::string title = "model a, SIVIA, m = 500, q = 60, generated data";
    const std::string set = test_support::pdf_text_of_file(figures.path() / "set.pdf");
    const auto set_svg = test_support::svg_of(read_file(figures.path() / "set.svg"));
    for (const std::string& part : {title, std::string("p1"), std::string("p2"), std::string("-10"),
                                    std::string("boundary boxes")}) {
        // The PDF's text is one string and is searched for the part. The SVG gives a list of
        // texts, and one of them must equal the part as a whole, so the title may not be split
        // over several elements.
        EXPECT_NE(set.find(part), std::string::npos) << part << " not in\n" << set;
        EXPECT_NE(std::find(set_svg.texts.begin(), set_svg.texts.end(), part), set_svg.texts.end())
            << part;
    }
    const auto png = test_support::png_header_of(read_file(figures.path() / "set.png"));
    EXPECT_EQ(png.width, 1200u);
    EXPECT_GE(png.dpi(), 300);
    const std::string data = test_support::pdf_text_of_file(figures.path() / "data.pdf");
    for (const std::string& part : {title, std::string("outliers"), std::string("explained"),
                                    std::string("outputs of the set")})
        EXPECT_NE(data.find(part), std::string::npos) << part << " not in\n" << data;
    EXPECT_TRUE(test_support::svg_of(read_file(figures.path() / "data.svg")).parsed);

    // A refused name: status 2 and the formats, nothing run.
    temp_dir refused;
    // No action is named, and a command line without one runs an estimation by default. The empty
    // folder below therefore shows that the name is checked before any work starts.
    const auto bad = run_tool({refused.path(), with(sliders, {"--data-figure", "d.tiff"})});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err,
              "morvelle-batch: --data-figure: \"d.tiff\": a figure is written as .pdf, .svg or "
              ".png\n");
    EXPECT_TRUE(files_in(refused.path()).empty());

    // Outputs too far apart for a figure's range: that figure is named as not written (status
    // 1), the others are written.
    temp_dir far;
    // Both ends are valid doubles, but their distance is not: 1e308 - (-1e308) = 2e308 is above
    // the largest double, about 1.8e308, and becomes infinite.
    test_support::write_file(far.path() / "far.csv", "0,1,-1e308,1e308\n1,2,0,1\n");
    const auto wide = run_tool({far.path(),
                                {"--quiet", "--data", "far.csv", "--q", "50", "--figure", "set.svg",
                                 "--data-figure", "data.svg", "estimate-a"}});
    // Status 1 means that the run took place and a file could not be written; status 2 is kept for
    // command lines refused before the run.
    EXPECT_EQ(wide.status, 1);
    EXPECT_NE(wide.err.find("cannot write \"data.svg\": figure ranges must be finite"),
              std::string::npos)
        << wide.err;
    EXPECT_TRUE(test_support::svg_of(read_file(far.path() / "set.svg")).parsed);
    EXPECT_FALSE(std::filesystem::exists(far.path() / "data.svg"));
}

// --axes: the parameter figure of a three-parameter set on p1 and p3, named on its axes, over
// p3's range; the plot files keep p1 and p2; a parameter the model does not have is refused
// with status 2, nothing written.
TEST(BatchResults, FigureOnTheAxesChosen) {
    temp_dir cwd;
    std::string text;
    // Forty exact points of 2*exp(-0.5*t) + 0.3 at t = 0 to 5.85, with 0.1 in the third column.
    // The parameters (2, 0.5, 0.3) lie inside the three domains given below, so the set has
    // something to show.
    for (int k = 0; k < 40; ++k) {
        const double t = 0.15 * k;
        text += std::to_string(t) + " " + std::to_string(2 * std::exp(-0.5 * t) + 0.3) + " 0.1\n";
    }
    test_support::write_file(cwd.path() / "three.txt", text);
    // Holds no action: each use adds its own options and then estimate-custom.
    const std::vector<std::string> run = {
        "--quiet", "--data", "three.txt", "--q", "0",    "--model", "p1*exp(-p2*t) + p3",
        "--p1",    "0:5",    "--p2",      "0:2", "--p3", "-1:1",    "--epsilon",
        "0.05"};
    const auto r = run_tool({cwd.path(), with(run, {"--figure", "set.svg", "--axes", "p1,p3",
                                                    "--svg", "estimate-custom"})});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto figure = test_support::svg_of(read_file(cwd.path() / "set.svg"));
    ASSERT_TRUE(figure.parsed);
    // Compares whole texts, so a label "p2" is found only as a text of its own and not inside a
    // longer one such as the model's expression.
    const auto has = [](const std::vector<std::string>& texts, const char* t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    };
    EXPECT_TRUE(has(figure.texts, "p3"));
    EXPECT_FALSE(has(figure.texts, "p2"));
    EXPECT_TRUE(has(figure.texts, "0.5"));  // a tick of p3's -1..1
    // The plot's SVG comes from the same run, so this shows that --axes acts on the figure and
    // leaves the plot alone.
    const auto plot = test_support::svg_of(read_file(cwd.path() / "Rsivia.svg"));
    EXPECT_TRUE(has(plot.texts, "p2"));
    EXPECT_FALSE(has(plot.texts, "p3"));

    temp_dir refused;
    test_support::write_file(refused.path() / "three.txt", text);
    const auto bad = run_tool(
        {refused.path(), with(run, {"--figure", "set.svg", "--axes", "p1,p4", "estimate-custom"})});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err,
              "morvelle-batch: --axes: estimate-custom's model has no p4; its parameters are p1 "
              ".. p3\n");
    // Only the input file that the test put there is left.
    EXPECT_EQ(files_in(refused.path()), std::vector<std::string>{"three.txt"});
}

// --inner: boxes proven inside are marked "inside" in the export and filled dark green; the
// inside area is part of the area.
TEST(BatchResults, ProvenInsideBoxes) {
    temp_dir cwd;
    // A high q, 96 % of 500 = 480, with all data from model a.
    const auto r = run_tool({cwd.path(),
                             {"--quiet", "--prob-a", "100", "--prob-b", "0", "--q", "96", "--inner",
                              "--results", "r.json", "--export-png", "estimate-a"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(read_file(cwd.path() / "r.json"));
    std::size_t inside = 0;
    for (const json& b : j["boxes"]) inside += b["status"] == "inside";
    EXPECT_GT(inside, 0u);
    EXPECT_GT(j["summary"]["inside_area"].get<double>(), 0);
    // Strictly less: some area must remain in boxes that are not proven inside, so the tool may
    // not simply mark every box.
    EXPECT_LT(j["summary"]["inside_area"].get<double>(), j["summary"]["area"].get<double>());
    const auto png = test_support::decode_png(bytes_of(cwd.path() / "Rsivia.png"));
    // Dark green has the green byte 0x64 = 100 and no red or blue, so it reads the same in either
    // byte order.
    EXPECT_NE(std::find(png.pixels.begin(), png.pixels.end(), 0x006400u), png.pixels.end());
}

// A typed model with every result feature: boxes proven inside, the status of the measurements
// with SIVIA and with Monte-Carlo, the outliers marked red on its data plot.
TEST(BatchResults, CustomModelInsideAndOutliers) {
    // Every measurement from model a (q = 480), near the true parameters; and one with outliers.
    const std::vector<std::string> all_a = {
        "--quiet", "--prob-a", "100",  "--prob-b", "0",       "--q",         "96",
        "--p1",    "1:3",      "--p2", "1:3",      "--model", "p1*sin(p2*t)"};
    const std::vector<std::string> mixed = {"--prob-a", "90", "--prob-b", "5",
                                            "--q",      "12", "--model",  "p1*sin(p2*t)"};
    // Returns the number of rows, header included, and sets explained anew on each call, so one
    // variable serves all three runs. The status check is an EXPECT because a gtest ASSERT returns
    // without a value and would not compile in a lambda that returns one.
    auto statuses = [](const std::filesystem::path& csv, int& explained) {
        const auto rows = csv_rows(read_file(csv));
        explained = 0;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            EXPECT_TRUE(rows[i][4] == "explained" || rows[i][4] == "outlier") << rows[i][4];
            explained += rows[i][4] == "explained";
        }
        return rows.size();
    };
    int explained = 0;

    temp_dir inner;
    const auto r =
        run_tool({inner.path(), with(all_a, {"--inner", "--results", "r.json", "--measurements",
                                             "m.csv", "estimate-custom"})});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f : {"data.txt", "info.txt", "Rsivia.bmp", "R_data_custom.bmp"})
        EXPECT_TRUE(std::filesystem::exists(inner.path() / f)) << f;
    const json j = json::parse(read_file(inner.path() / "r.json"));
    std::size_t inside = 0;
    for (const json& b : j["boxes"]) inside += b["status"] == "inside";
    EXPECT_GT(inside, 0u);
    EXPECT_GT(j["summary"]["inside_area"].get<double>(), 0);
    EXPECT_EQ(statuses(inner.path() / "m.csv", explained), 501u);
    // The data hold no outliers, so the set found for q = 480 must explain all 500 measurements,
    // not just 480.
    EXPECT_EQ(explained, 500);

    temp_dir marked;
    const auto o =
        run_tool({marked.path(), with(mixed, {"--json", "--inner", "--mark-outliers",
                                              "--measurements", "m.csv", "estimate-custom"})});
    ASSERT_EQ(o.status, 0) << o.err;
    // This call also sets explained, which the next two checks read; it has to stay before them.
    EXPECT_EQ(statuses(marked.path() / "m.csv", explained), 501u);
    EXPECT_LT(explained, 500);
    EXPECT_NE(o.out.find(",\"explained\":" + std::to_string(explained) + "}"), std::string::npos)
        << o.out;
    unsigned w = 0, h = 0;
    const auto pixels = bitmap_pixels(read_file(marked.path() / "R_data_custom.bmp"), w, h);
    // There is no unmarked plot to compare with here, so the check is only that red occurs at all.
    EXPECT_NE(std::find(pixels.begin(), pixels.end(), 0x0000FFu), pixels.end());

    temp_dir sampled;
    const auto s = run_tool(
        {sampled.path(),
         with(all_a, {"--method", "monte-carlo", "--measurements", "m.csv", "estimate-custom"})});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(statuses(sampled.path() / "m.csv", explained), 501u);
    // With Monte-Carlo only some explained measurements are asked for, not all 500 as with SIVIA
    // above.
    EXPECT_GT(explained, 0);
}

// Refusals and write errors: a results file of another extension is refused before anything is
// written; an export that cannot be written is named on one line, with exit status 1, and the
// other files are all there.
TEST(BatchResults, RefusalsAndWriteErrors) {
    temp_dir cwd;
    // The refused runs share this folder with the run at the end of the test, so they must leave
    // it empty for that run's list of files to mean anything.
    const auto bad = run_tool({cwd.path(), {"--results", "r.txt", "estimate-a"}});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--results: results file \"r.txt\": unknown extension"),
              std::string::npos)
        << bad.err;
    EXPECT_TRUE(files_in(cwd.path()).empty());
    // An empty name is refused in both spellings: as a separate empty argument here, and after the
    // equals sign in the next line.
    EXPECT_EQ(run_tool({cwd.path(), {"--results", "", "estimate-a"}}).status, 2);
    EXPECT_EQ(run_tool({cwd.path(), {"--measurements=", "estimate-a"}}).status, 2);

    // The folder "missing" does not exist and is not created for a results file, so this one
    // export fails while the paths of the others are good.
    const auto r =
        run_tool({cwd.path(), with(few_outliers, {"--results", "missing/r.json", "--measurements",
                                                  "m.csv", "--export-png", "estimate-a"})});
    EXPECT_EQ(r.status, 1);
    // One line end in all of stderr: the failure is reported once, and the exports that succeed
    // add nothing.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("missing/r.json"), std::string::npos) << r.err;
    for (const char* f : {"data.txt", "info.txt", "Rsivia.bmp", "R_data_a.bmp", "Rsivia.png",
                          "R_data_a.png", "m.csv"})
        EXPECT_TRUE(std::filesystem::exists(cwd.path() / f)) << f;
}

// The plot exports are named after the run's model, a typed one included.
TEST(BatchResults, ExportsAreNamedAfterTheRunsModel) {
    // action holds whatever has to follow the common options; for the typed model that includes
    // --model and its expression.
    const struct {
        std::vector<std::string> action;
        const char* data_plot;
    } cases[] = {
        {{"estimate-a"}, "R_data_a"},
        {{"estimate-b"}, "R_data_b"},
        {{"--model", "p1*sin(p2*t)", "estimate-custom"}, "R_data_custom"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so the listing below holds the files of one run only.
        temp_dir dir;
        const auto r = run_tool(
            {dir.path(), with({"--quiet", "--epsilon", "0.2", "--export-png", "--svg"}, c.action)});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string name = c.data_plot;
        std::vector<std::string> expected = {"R_data_0.bmp", "Rsivia.bmp",  "Rsivia.png",
                                             "Rsivia.svg",   "data.txt",    "info.txt",
                                             name + ".bmp",  name + ".png", name + ".svg"};
        std::vector<std::string> written = files_in(dir.path());
        // Both lists are sorted because only the set of names matters. Comparing complete lists
        // makes an unexpected extra file fail the test as well as a missing one.
        std::sort(expected.begin(), expected.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, expected) << name;
    }
}
