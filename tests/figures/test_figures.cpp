#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "expression/expression.h"
#include "figures/figures.h"
#include "figures/page.h"
#include "figures/plot_area.h"
#include "model/model.h"
#include "platform/file_error.h"
#include "support/figure_contents.h"
#include "support/files.h"
#include "support/png_pixels.h"

namespace {

using figures::format;
using test_support::pdf_text;
using test_support::svg_of;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A small paving of model a around (2, 2): two boundary boxes and one proven inside.
results::estimation_result paving_of_model_a() {
    results::estimation_result r;
    r.settings.model = "a";
    r.settings.m = 500;
    r.settings.q = 350;
    r.settings.data = "generated";
    r.boxes.add(1.9, 2.0, 1.98, 2.02);
    r.boxes.add(2.0, 2.1, 1.98, 2.02, results::box_status::inside);
    r.boxes.add(1.8, 1.9, 2.00, 2.04);
    return r;
}

TEST(Figures, FormatByExtension) {
    const std::pair<const char*, std::optional<format>> cases[] = {
        {"a.pdf", format::pdf},  {"dir.x/b.SVG", format::svg}, {"c.Png", format::png},
        {"d.jpg", std::nullopt}, {"pdf", std::nullopt},        {"e.pdf.txt", std::nullopt},
    };
    for (const auto& [name, f] : cases) EXPECT_EQ(figures::format_of(name), f) << name;
    try {
        figures::figure_format("plot.eps");
        ADD_FAILURE() << "accepted .eps";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "\"plot.eps\": a figure is written as .pdf, .svg or .png");
    }
}

// The parameter figure says what it shows, alike in the PDF's text and the SVG's text
// elements: the axis names, the tick labels, the title with the model, method, m, q and data,
// the legend.
TEST(Figures, ParameterFigureSaysWhatItShows) {
    const results::estimation_result r = paving_of_model_a();
    const std::string pdf = pdf_text(figures::parameter_figure(format::pdf, r, {}));
    const auto svg = svg_of(figures::parameter_figure(format::svg, r, {}));
    ASSERT_TRUE(svg.parsed);
    EXPECT_EQ(svg.width, "252pt");
    EXPECT_EQ(svg.height, "187.2pt");
    const std::string title = "model a, SIVIA, m = 500, q = 350, generated data";
    for (const std::string& text :
         {title, std::string("p1"), std::string("p2"), std::string("-10"), std::string("-5"),
          std::string("0"), std::string("5"), std::string("10"), std::string("boundary boxes"),
          std::string("proven inside")}) {
        EXPECT_TRUE(has(pdf, text)) << text << " not in\n" << pdf;
        EXPECT_TRUE(has(svg.texts, text)) << text;
    }
    EXPECT_FALSE(has(pdf, "empty"));

    // Zoomed in: ticks of the zoom; a loaded data set named by its file.
    results::estimation_result loaded = r;
    loaded.settings.data = "/home/lab/run 3/lab.csv";
    loaded.settings.method = results::method::monte_carlo;
    loaded.samples.add(2, 2);
    const auto zoomed =
        svg_of(figures::parameter_figure(format::svg, loaded, {1.5, 2.5, 1.9, 2.1}));
    for (const char* text : {"1.6", "2.4", "1.90", "2.10", "accepted samples",
                             "model a, Monte-Carlo, m = 500, q = 350, data lab.csv"})
        EXPECT_TRUE(has(zoomed.texts, text)) << text;
}

// On other axes the figure shows the set projected onto them, named on the axes: the same
// picture as the figure of a set whose sides were exchanged by hand, but for the names; axes
// the set does not have are refused, by the save as a file that cannot be written.
TEST(Figures, ParameterFigureOnOtherAxes) {
    const results::estimation_result r = paving_of_model_a();
    results::estimation_result swapped = r;
    swapped.boxes = {};
    for (std::size_t i = 0; i < r.boxes.size(); ++i)
        swapped.boxes.add(r.boxes.p2_lo[i], r.boxes.p2_hi[i], r.boxes.p1_lo[i], r.boxes.p1_hi[i],
                          r.boxes.status[i]);
    const figures::view v{1.9, 2.1, 1.7, 2.2};
    const std::string on_p2_p1 = figures::parameter_figure(format::svg, r, v, {2, 1});
    std::string expected = figures::parameter_figure(format::svg, swapped, v);
    EXPECT_NE(on_p2_p1, figures::parameter_figure(format::svg, r, v));
    const auto texts = svg_of(on_p2_p1).texts;
    const auto plain = svg_of(expected).texts;
    ASSERT_EQ(texts.size(), plain.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string name = plain[i] == "p1" ? "p2" : plain[i] == "p2" ? "p1" : plain[i];
        EXPECT_EQ(texts[i], name) << i;
    }
    // The default axes are the figure as it was.
    EXPECT_EQ(figures::parameter_figure(format::svg, r, v, {1, 2}),
              figures::parameter_figure(format::svg, r, v));

    EXPECT_THROW(figures::parameter_figure(format::svg, r, v, {1, 3}), std::invalid_argument);
    const test_support::temp_dir dir;
    try {
        figures::save_parameter_figure(dir.path() / "p.svg", r, v, {3, 1});
        ADD_FAILURE() << "drew p3 of a set of two parameters";
    } catch (const platform::file_error& e) {
        EXPECT_EQ(e.file(), (dir.path() / "p.svg").string());
        EXPECT_TRUE(has(e.what(), "the set has no parameter p3")) << e.what();
    }
    EXPECT_TRUE(test_support::files_in(dir.path()).empty());
}

TEST(Figures, EmptySetSaysSo) {
    results::estimation_result r = paving_of_model_a();
    r.boxes = {};
    EXPECT_TRUE(
        has(pdf_text(figures::parameter_figure(format::pdf, r, {})), "empty set: no box retained"));
    r.settings.method = results::method::monte_carlo;
    EXPECT_TRUE(has(svg_of(figures::parameter_figure(format::svg, r, {})).texts,
                    "empty set: no sample accepted"));
    figures::data_figure_input in;
    in.result = &r;
    in.band = figures::model_band(model_a(), r, 0, 10);
    EXPECT_TRUE(in.band.empty());
    EXPECT_TRUE(
        has(pdf_text(figures::data_figure(format::pdf, in)), "empty set: no model output to show"));
}

// A long expression is shortened in the title so that the line fits; text that is not UTF-8
// or holds markup still makes a valid file.
TEST(Figures, TitleFitsAndOddTextIsKept) {
    results::estimation_result r = paving_of_model_a();
    r.settings.model = "p1*exp(-p2*t) + 0.5*sin(p2*t) + 0.25*cos(3*p2*t) + sqr(p1)/(1+sqr(t))";
    r.settings.data = "caf\xe9<&>.csv";
    const auto svg = svg_of(figures::parameter_figure(format::svg, r, {}));
    ASSERT_TRUE(svg.parsed);
    ASSERT_FALSE(svg.texts.empty());
    bool found = false;
    for (const std::string& t : svg.texts) {
        if (t.rfind("model p1*exp", 0) != 0) continue;
        found = true;
        EXPECT_TRUE(has(t, "...")) << t;
        EXPECT_TRUE(has(t, "SIVIA, m = 500")) << t;
        EXPECT_TRUE(has(t, "q = 350")) << t;
        EXPECT_TRUE(has(t, "data caf?<&>.csv")) << t;
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(has(pdf_text(figures::parameter_figure(format::pdf, r, {})), "caf?<&>.csv"));
}

// PNG: a journal column at 300 dpi or more, at least 1200 pixels wide, the resolution in the
// file so that it prints at 3.5 in.
TEST(Figures, PngSizeAndResolution) {
    const results::estimation_result r = paving_of_model_a();
    const std::string png = figures::parameter_figure(format::png, r, {});
    const auto h = test_support::png_header_of(png);
    EXPECT_EQ(h.width, 1200u);
    EXPECT_EQ(h.height, 891u);
    EXPECT_GE(h.dpi(), 300);
    EXPECT_NEAR(h.width / h.dpi(), 3.5, 0.01);
    const auto pixels = test_support::decode_png(std::vector<std::uint8_t>(png.begin(), png.end()));
    EXPECT_EQ(pixels.width, 1200u);  // libpng reads it, the inserted chunk included
    const auto study = test_support::png_header_of(figures::study_figure(format::png, {}));
    EXPECT_EQ(study.width, 1200u);
    EXPECT_GT(study.height, h.height);
}

// The same figure twice is the same bytes (no clock, no addresses), the PDF too once
// SOURCE_DATE_EPOCH fixes its date.
TEST(Figures, SameInputSameBytes) {
    const results::estimation_result r = paving_of_model_a();
    for (const format f : {format::svg, format::png})
        EXPECT_EQ(figures::parameter_figure(f, r, {}), figures::parameter_figure(f, r, {}));
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    EXPECT_EQ(figures::parameter_figure(format::pdf, r, {}),
              figures::parameter_figure(format::pdf, r, {}));
    ::unsetenv("SOURCE_DATE_EPOCH");
}

TEST(Figures, RefusalsWriteNothing) {
    const test_support::temp_dir dir;
    const results::estimation_result r = paving_of_model_a();
    EXPECT_THROW(figures::save_parameter_figure(dir.path() / "p.jpg", r, {}),
                 std::invalid_argument);
    EXPECT_THROW(figures::save_study_figure(dir.path() / "s.gif", {}), std::invalid_argument);
    EXPECT_THROW(figures::parameter_figure(format::pdf, r, {1, 1, 0, 1}), std::invalid_argument);
    // Ranges a figure cannot show: the file is named, as one that cannot be written.
    try {
        figures::save_parameter_figure(dir.path() / "p.pdf", r, {0, INFINITY, 0, 1});
        ADD_FAILURE() << "drew an infinite range";
    } catch (const platform::file_error& e) {
        EXPECT_EQ(e.file(), (dir.path() / "p.pdf").string());
        EXPECT_TRUE(has(e.what(), "figure ranges must be finite and not empty")) << e.what();
    }
    EXPECT_TRUE(test_support::files_in(dir.path()).empty());
    figures::save_parameter_figure(dir.path() / "p.PDF", r, {});
    EXPECT_EQ(test_support::read_file(dir.path() / "p.PDF").substr(0, 5), "%PDF-");
}

// The band holds the outputs of every point of every box: the centres and the corners, for the
// built-in models and a typed one.
TEST(Figures, BandHoldsTheOutputsOfTheBoxes) {
    const auto typed = expression::compile("p1*exp(-p2*t) + log(p1)");
    ASSERT_TRUE(typed);
    const model_description custom = typed_model(typed.program);
    const model_description* models[] = {&model_a(), &model_b(), &custom};
    const results::estimation_result r = paving_of_model_a();
    for (const model_description* m : models) {
        const figures::output_band b = figures::model_band(*m, r, 0, 10, 200);
        ASSERT_EQ(b.t.size(), 201u);
        EXPECT_EQ(b.t.front(), 0);
        EXPECT_EQ(b.t.back(), 10);
        for (std::size_t i = 0; i < b.t.size(); ++i) {
            for (std::size_t k = 0; k < r.boxes.size(); ++k) {
                const results::rect x = r.boxes.box(k);
                for (const double p1 : {x.p1_lo, (x.p1_lo + x.p1_hi) / 2, x.p1_hi}) {
                    for (const double p2 : {x.p2_lo, (x.p2_lo + x.p2_hi) / 2, x.p2_hi}) {
                        const double y = m->output(p1, p2, b.t[i]);
                        EXPECT_LE(b.lo[i], y) << m->name << " t " << b.t[i];
                        EXPECT_GE(b.hi[i], y) << m->name << " t " << b.t[i];
                    }
                }
            }
        }
    }
    // log(p1) is not defined over a box reaching p1 <= 0: no enclosure there, nowhere drawn.
    results::estimation_result negative = r;
    negative.boxes.add(-1, 1, 0, 1);
    const figures::output_band none = figures::model_band(custom, negative, 0, 10, 10);
    for (std::size_t i = 0; i < none.t.size(); ++i) EXPECT_GT(none.lo[i], none.hi[i]);
    EXPECT_TRUE(has(pdf_text(figures::data_figure(format::pdf, {{}, {}, {}, none, &negative})),
                    "no enclosure of the outputs over the set"));
}

// A set of three parameters: the band holds the outputs at the corners and the centre of every
// box over all three (p3 read, not left at whatever the two-parameter evaluation holds), and at
// every sample.
TEST(Figures, BandOfThreeParametersHoldsEveryParameter) {
    const auto typed = expression::compile("p1*exp(-p2*t) + p3");
    ASSERT_TRUE(typed);
    const model_description model = typed_model(typed.program);
    results::estimation_result r;
    r.boxes.dimension = 3;
    results::parameter_box b;
    b.dimension = 3;
    b.lo = {1.9, 0.4, 0.25};
    b.hi = {2.0, 0.5, 0.35};
    r.boxes.add(b);
    b.lo = {2.0, 0.45, 2.0};  // p3 far from the other box's: a band of p1, p2 alone misses it
    b.hi = {2.1, 0.5, 2.5};
    r.boxes.add(b);
    results::estimation_result mc;
    mc.settings.method = results::method::monte_carlo;
    mc.samples.dimension = 3;
    const double point[] = {2, 0.5, -3};
    mc.samples.add(point);
    for (const results::estimation_result* set : {&r, &mc}) {
        const figures::output_band band = figures::model_band(model, *set, 0, 6, 60);
        ASSERT_EQ(band.t.size(), 61u);
        for (std::size_t i = 0; i < band.t.size(); ++i) {
            const auto check = [&](double p1, double p2, double p3) {
                const double y = p1 * std::exp(-p2 * band.t[i]) + p3;
                EXPECT_LE(band.lo[i], y) << band.t[i];
                EXPECT_GE(band.hi[i], y) << band.t[i];
            };
            if (set == &mc) {
                check(2, 0.5, -3);
                continue;
            }
            for (std::size_t k = 0; k < r.boxes.size(); ++k) {
                const results::parameter_box x = r.boxes.bounds(k);
                for (const double u : {0.0, 0.5, 1.0})
                    check(x.lo[0] + u * (x.hi[0] - x.lo[0]), x.lo[1] + u * (x.hi[1] - x.lo[1]),
                          x.lo[2] + u * (x.hi[2] - x.lo[2]));
                check(x.lo[0], x.hi[1], x.hi[2]);
                check(x.hi[0], x.lo[1], x.lo[2]);
            }
        }
    }
}

// On the PNG, every pixel on the curve of a retained box's centre lies in the band, and the
// band is not the whole plot.
TEST(Figures, BandCoversTheCurvesOfTheCentres) {
    const results::estimation_result r = paving_of_model_a();
    figures::data_figure_input in;
    in.result = &r;
    in.band = figures::model_band(model_a(), r, 0, 10);
    const std::string png = figures::data_figure(format::png, in);
    const auto image = test_support::decode_png(std::vector<std::uint8_t>(png.begin(), png.end()));
    ASSERT_EQ(image.width, 1200u);
    const figures::detail::plot_area a = figures::detail::column_plot(in.view);
    const double s = figures::detail::png_scale(figures::detail::column_width);
    const auto pixel = [&](double x_pt, double y_pt) {
        const auto px = static_cast<std::size_t>(x_pt * s), py = static_cast<std::size_t>(y_pt * s);
        return image.pixels[py * image.width + px];
    };
    std::size_t checked = 0;
    for (std::size_t k = 0; k < r.boxes.size(); ++k) {
        const results::rect x = r.boxes.box(k);
        const double p1 = (x.p1_lo + x.p1_hi) / 2, p2 = (x.p2_lo + x.p2_hi) / 2;
        for (double col = a.left + 1; col < a.right() - 1; col += 1 / s) {
            const double t =
                in.view.x_lo + (col - a.left) / a.width * (in.view.x_hi - in.view.x_lo);
            EXPECT_NE(pixel(col, a.y(model_a().output(p1, p2, t))), 0xFFFFFFu) << "t " << t;
            EXPECT_EQ(pixel(col, a.y(5.0)), 0xFFFFFFu) << "t " << t;
            ++checked;
        }
    }
    EXPECT_GT(checked, 2000u);
}

// Outliers red and explained measurements grey, named in the legend only when known.
TEST(Figures, DataFigureMeasurementsAndLegend) {
    const results::estimation_result r = paving_of_model_a();
    const std::vector<interval> T = {{0.1, 0.12}, {0.2, 0.22}}, Y = {{0, 0.5}, {5, 5.2}};
    figures::data_figure_input in{T, Y, {}, figures::model_band(model_a(), r, 0, 10), &r};
    const auto unknown = svg_of(figures::data_figure(format::svg, in));
    for (const char* text : {"t", "y", "measurements", "outputs of the set",
                             "model a, SIVIA, m = 500, q = 350, generated data"})
        EXPECT_TRUE(has(unknown.texts, text)) << text;
    EXPECT_FALSE(has(unknown.texts, "outliers"));
    in.explained = {true, false};
    const auto known = svg_of(figures::data_figure(format::svg, in));
    EXPECT_TRUE(has(known.texts, "explained"));
    EXPECT_TRUE(has(known.texts, "outliers"));
    in.explained = {true, false, true};
    EXPECT_THROW(figures::data_figure(format::svg, in), std::invalid_argument);
}

TEST(Figures, WilsonInterval) {
    struct Case {
        std::uint64_t k, n;
        double lo, hi;
    };
    const Case cases[] = {{0, 20, 0, 0.16113},
                          {10, 20, 0.29930, 0.70070},
                          {20, 20, 0.83887, 1},
                          {1, 1, 0.20654, 1},
                          {0, 0, 0, 1}};
    for (const Case& c : cases) {
        const interval w = figures::wilson_interval(c.k, c.n);
        EXPECT_NEAR(w.inf, c.lo, 1e-5) << c.k << "/" << c.n;
        EXPECT_NEAR(w.sup, c.hi, 1e-5) << c.k << "/" << c.n;
    }
}

// The study figure names its series and the number of data sets, and its axes.
TEST(Figures, StudyFigureSaysWhatItShows) {
    const std::vector<figures::study_series> series = {
        {"a, sivia", {{60, 20, 5, 0.5}, {70, 20, 20, 1.5}}},
        {"b, monte-carlo", {{60, 20, 0, 0}, {70, 20, 2, 0}}},
        {"p1*exp(-p2*t) <x>, sivia", {{60, 20, 5, 0.5}, {70, 20, 20, 1.5}}},
    };
    const std::string pdf = pdf_text(figures::study_figure(format::pdf, series));
    const auto svg = svg_of(figures::study_figure(format::svg, series));
    for (const char* text : {"Non-empty set against q, 20 data sets", "a, sivia", "b, monte-carlo",
                             "p1*exp(-p2*t) <x>, sivia", "fraction not empty", "median area",
                             "q (slider position)", "60", "70", "0.0", "1.0"}) {
        EXPECT_TRUE(has(pdf, text)) << text << " not in\n" << pdf;
        EXPECT_TRUE(has(svg.texts, text)) << text;
    }
    std::vector<figures::study_series> uneven = series;
    uneven[1].points[0].data_sets = 10;
    EXPECT_TRUE(has(svg_of(figures::study_figure(format::svg, uneven)).texts,
                    "Non-empty set against q, 10 to 20 data sets"));
    const auto none = svg_of(figures::study_figure(format::svg, {}));
    EXPECT_TRUE(has(none.texts, "Non-empty set against q, 0 data sets"));
    EXPECT_TRUE(has(none.texts, "no results to plot"));
}

}  // namespace
