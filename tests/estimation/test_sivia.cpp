#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "estimation/Main.h"
#include "fixtures.h"
#include "platform/file_error.h"
#include "platform/image.h"
#include "platform/random.h"
#include "support/reference_model.h"

using fixtures::generated;
using fixtures::make_box;
using fixtures::make_experiment;
using fixtures::measurement;
using fixtures::plots;
using fixtures::read_file;

namespace {

void set_domain(Experiment& e, double a, double b, double c, double d) {
    e.prior_domain.p1_lo = a;
    e.prior_domain.p1_hi = b;
    e.prior_domain.p2_lo = c;
    e.prior_domain.p2_hi = d;
}

std::string entry(const box& b) {
    std::ostringstream s;
    s.precision(14);
    s << "P = " << b << "\n";
    return s.str();
}

using fixtures::in;
const std::string& header = fixtures::info_header;

// The first n measurements of it, with q outliers allowed.
Experiment first_measurements(Experiment e, int n, int q) {
    e.T.resize(n);
    e.Y.resize(n);
    e.m = n;
    e.q = q;
    return e;
}

}  // namespace

// A box exactly epsilon wide after contraction is cut; one just narrower is filled and gets a
// model curve. The neutral measurement leaves every box as it is.
TEST(Sivia, CutsFromExactlyEpsilonWide) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    struct Case {
        double width;
        int cuts;
        int retained;
    };
    // A square domain: the widest side is compared with epsilon as it is. The domain exactly
    // 0.04 wide is cut across p1, then each half (0.04 high) across p2.
    for (const Case& k : {Case{0.04, 3, 4}, Case{std::nextafter(0.04, 0.0), 0, 1}}) {
        SCOPED_TRACE(k.width);
        Experiment e = make_experiment({fixtures::neutral()}, 0, 1.0);
        set_domain(e, 0, k.width, 0, k.width);
        plots p(e, true);
        const std::vector<platform::TColor> white = p.image2.raster();
        const estimation_stats s = estim_sivia(e, p.parameter_frame, p.data_frame, in(dir));
        EXPECT_EQ(s.cuts, k.cuts);
        EXPECT_EQ(s.retained, k.retained);
        EXPECT_EQ(N_bissect, k.cuts);
        std::string entries;
        if (k.cuts != 0) {
            const box whole = make_box(0, k.width, 0, k.width);
            box lower, upper;
            bisect(whole, lower, upper);
            entries = entry(whole) + entry(lower) + entry(upper);
        }
        const std::string expected =
            header + entries + "N_bissect = " + std::to_string(k.cuts) + "\n";
        EXPECT_EQ(read_file(dir / "info.txt"), expected);
        EXPECT_NE(p.image2.raster(), white);  // model curves drawn
    }
    Experiment e = make_experiment({fixtures::neutral()}, 0, 1.0);
    set_domain(e, 0, 0.04, 0, 0.01);
    EXPECT_EQ(entry(make_box(0, 0.04, 0, 0.01)),
              "P = box :\t dim=2\n  1: [0, 0.04] \n  2: [0, 0.01] \n\n");
}

// Equal widths are cut across p1; the queue is first in, first out, so the lower-p1 half is
// outlined and cut before the upper one.
TEST(Sivia, CutsAcrossP1FirstAndHandlesTheLowerHalfFirst) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    Experiment e = make_experiment({fixtures::neutral()}, 0, 1.0);
    set_domain(e, 0, 0.1, 0, 0.1);
    plots p(e, true);
    p.parameter_calls.clear();
    const estimation_stats s = estim_sivia(e, p.parameter_frame, p.data_frame, in(dir));

    const box domain = make_box(0, 0.1, 0, 0.1);
    box lower, upper;
    bisect(domain, lower, upper);
    ASSERT_EQ(lower[1].sup, upper[1].inf);
    EXPECT_LT(lower[1].sup, 0.1);
    const std::string text = read_file(dir / "info.txt");
    EXPECT_EQ(text.substr(0, header.size() + entry(domain).size() + entry(lower).size() +
                                 entry(upper).size()),
              header + entry(domain) + entry(lower) + entry(upper));

    // Outlines: four segments each, left side first; the second outline's left side is the
    // domain's, the third one's is the cut.
    std::vector<int> left_columns;
    for (std::size_t i = 0; i < p.parameter_calls.size(); ++i) {
        const platform::CanvasCall& c = p.parameter_calls[i];
        if (c.kind == platform::CanvasCall::move_to && c.pen.Color == platform::clSilver &&
            left_columns.size() < 3) {
            left_columns.push_back(c.x2);
            i += 7;  // the rest of this outline: three more MoveTo/LineTo pairs
        }
    }
    ASSERT_EQ(left_columns.size(), 3u);
    EXPECT_EQ(left_columns[0], 0);
    EXPECT_EQ(left_columns[1], 0);
    EXPECT_EQ(left_columns[2], static_cast<int>(320 / 0.1f * lower[1].sup));
    // One repaint when the run starts, one per outline.
    EXPECT_EQ(p.parameter_refreshes, 1 + s.boxes);
}

// The entry after "P = " is the box as contracted, inside the outline drawn before.
TEST(Sivia, WritesTheContractedBox) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    Experiment e = make_experiment(fixtures::clean_model_a(30), 0, 1.0);
    set_domain(e, 1, 3, 1.5, 2.5);
    plots p(e, true);
    estim_sivia(e, p.parameter_frame, p.data_frame, in(dir));
    box contracted = make_box(1, 3, 1.5, 2.5);
    for (;;) {
        const box before = contracted;
        reference::contract_model(e, contracted);
        ASSERT_FALSE(contracted.is_empty());
        if (!(distance(before, contracted) >= 0.03)) break;
    }
    ASSERT_GE(width(contracted), epsilon);
    EXPECT_GT(contracted[1].inf, 1);
    EXPECT_LT(contracted[1].sup, 3);
    const std::string text = read_file(dir / "info.txt");
    EXPECT_EQ(text.substr(header.size(), entry(contracted).size()), entry(contracted));
}

// No parameter vector fits: nothing is cut or filled, no curve drawn, only silver outlines,
// and the file has its three lines.
TEST(Sivia, InconsistentDataFillNothing) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    const measurement outlier{interval(0.5), interval(50, 51)};
    Experiment e = make_experiment({outlier, outlier}, 1, 1.0);
    plots p(e, true);
    const std::vector<platform::TColor> data_before = p.image2.raster();
    const estimation_stats s = estim_sivia(e, p.parameter_frame, p.data_frame, in(dir));
    EXPECT_EQ(s.boxes, 1);
    EXPECT_EQ(s.retained, 0);
    EXPECT_EQ(read_file(dir / "info.txt"), header + "N_bissect = 0\n");
    EXPECT_EQ(p.image2.raster(), data_before);
    for (platform::TColor c : p.image1.raster())
        ASSERT_TRUE(c == platform::clWhite || c == platform::clSilver);
}

// Each run counts its own cuts; two runs on the same data write the same file.
TEST(Sivia, TwoRunsInARowEachCountTheirOwnCuts) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    Experiment e = first_measurements(generated(70, 20, 20), 40, 30);
    set_domain(e, 0, 4, 0, 4);
    std::string first;
    for (int run = 0; run < 2; ++run) {
        plots p(e, true);
        const estimation_stats s = estim_sivia(e, p.parameter_frame, p.data_frame, in(dir));
        const std::string text = read_file(dir / "info.txt");
        const int entries = fixtures::count_of(text, "P = ");
        EXPECT_GT(entries, 3);
        EXPECT_EQ(entries, s.cuts);
        EXPECT_EQ(N_bissect, entries);
        EXPECT_NE(text.find("N_bissect = " + std::to_string(entries) + "\n"), std::string::npos);
        if (run == 0)
            first = text;
        else
            EXPECT_EQ(text, first);
    }
}

// info_stream is one stream for the program: the precision 14 that an interval leaves on it
// is still there in the next run, where it formats a degenerate component.
TEST(Sivia, PrecisionCarriesOverToTheNextRun) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    Experiment e = make_experiment({fixtures::neutral()}, 0, 1.0);
    set_domain(e, 1.0 / 3, 1.0 / 3, 0, 0.05);
    info_stream.precision(6);  // as at program start
    for (const char* expected : {"  1: 0.333333\n", "  1: 0.33333333333333\n"}) {
        plots p(e, true);
        estim_sivia(e, p.parameter_frame, p.data_frame, in(dir));
        EXPECT_NE(read_file(dir / "info.txt").find(expected), std::string::npos) << expected;
    }
}

// The batched paver gives the files and both pictures of the literal one, box by box.
TEST(Sivia, SameFilesAndPicturesAsTheLiteralPaver) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    struct Case {
        int n, q;
        double model;
        double domain[4];
    };
    const Case cases[] = {
        {40, 32, 1.0, {0, 4, 0, 4}},         {40, 30, 1.0, {-10, 10, -10, 10}},
        {50, 40, 2.0, {-10, 10, -10, 10}},   {60, 48, 2.0, {0, 8, -2, 2}},
        {500, 350, 1.0, {-10, 10, -10, 10}}, {500, 350, 2.0, {-10, 10, -10, 10}},
    };
    const Experiment base = generated(70, 20, 20);
    int retained = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.n << " " << k.q << " " << k.model);
        Experiment e = first_measurements(base, k.n, k.q);
        e.model = k.model;
        set_domain(e, k.domain[0], k.domain[1], k.domain[2], k.domain[3]);
        plots engine(e, true), literal(e, true);
        info_stream.precision(14);
        const estimation_stats s =
            estim_sivia(e, engine.parameter_frame, engine.data_frame, in(dir));
        std::ostringstream expected;
        expected.precision(14);
        const reference::sivia_counts n =
            reference::sivia(e, literal.parameter_frame, literal.data_frame, expected);
        EXPECT_EQ(read_file(dir / "info.txt"), expected.str());
        EXPECT_EQ(s.boxes, n.boxes);
        EXPECT_EQ(s.retained, n.retained);
        EXPECT_EQ(s.contractions, n.contractions);
        retained += n.retained;
        EXPECT_TRUE(engine.image1.raster() == literal.image1.raster());
        EXPECT_TRUE(engine.image2.raster() == literal.image2.raster());
        EXPECT_EQ(engine.parameter_calls, literal.parameter_calls);
    }
    EXPECT_GT(retained, 100);
}

// A small run's whole "info.txt", pinned.
TEST(Sivia, SmallDataSetReportIsPinned) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    Experiment e = first_measurements(generated(70, 20, 20), 40, 30);
    set_domain(e, 0, 4, 0, 4);
    plots p(e, true);
    info_stream.precision(14);
    estim_sivia(e, p.parameter_frame, p.data_frame, in(dir));
    const std::filesystem::path fixture =
        std::filesystem::path(MORVELLE_SOURCE_DIR) / "tests/estimation/data/sivia_40_30_a.txt";
    EXPECT_EQ(read_file(dir / "info.txt"), read_file(fixture));
}

// "info.txt" that cannot be opened: the run paves and draws all the same, then reports the file.
TEST(Sivia, UnwritableReportIsReportedAfterTheRun) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    Experiment e = first_measurements(generated(70, 20, 20), 40, 30);
    set_domain(e, 0, 4, 0, 4);
    plots p(e, true);
    const std::vector<platform::TColor> white = p.image1.raster();
    try {
        estim_sivia(e, p.parameter_frame, p.data_frame, in(dir / "missing"));
        FAIL() << "no error";
    } catch (const platform::file_error& err) {
        EXPECT_NE(std::string(err.what()).find("info.txt"), std::string::npos) << err.what();
        EXPECT_NE(std::string(err.what()).find("cannot write"), std::string::npos);
    }
    EXPECT_GT(N_bissect, 3);
    EXPECT_NE(p.image1.raster(), white);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // The next run writes its file again.
    plots again(e, true);
    estim_sivia(e, again.parameter_frame, again.data_frame, in(dir));
    EXPECT_EQ(read_file(dir / "info.txt").substr(0, header.size()), header);
}

// A stop request ends the run early; "info.txt" is then not replaced.
TEST(Sivia, StopsOnRequest) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    Experiment e = first_measurements(generated(70, 20, 20), 40, 30);
    set_domain(e, 0, 4, 0, 4);
    std::atomic<bool> stop{true};
    estimation_options options;
    options.dir = dir;
    options.stop = &stop;
    plots p(e, true);
    const estimation_stats s = estim_sivia(e, p.parameter_frame, p.data_frame, options);
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.boxes, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "info.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}
