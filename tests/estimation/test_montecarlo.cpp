#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "estimation/Main.h"
#include "estimation/sample_box.h"
#include "fixtures.h"
#include "platform/file_error.h"
#include "platform/image.h"
#include "platform/random.h"
#include "support/reference_model.h"

using fixtures::make_experiment;
using fixtures::measurement;
using fixtures::plots;
using fixtures::read_file;

namespace {

using fixtures::in;
const std::string& header = fixtures::info_header;

// The shared generator's sequence after a reset, computed here on its own.
struct sequence {
    std::uint32_t state = 1;
    int next() {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state / 65536u) % 32768u);
    }
};

// Model b with one measurement at time 0 accepts a sample exactly when its test box meets the
// measurement's output interval in p1: r = exp([0, 0]) = [1, 1], so y = p1.
Experiment p1_gate(double lo, double hi) {
    return make_experiment({{interval(0.0), interval(lo, hi)}}, 0, 2.0);
}

}  // namespace

// Generator value 0 puts a sample on the domain's lower bound; the contractor sees the sample
// widened by 1e-5, so an output interval within 1e-5 of it accepts it too, one farther away
// does not. Only the samples whose p1 draw is 0 can be accepted; p1 is drawn before p2.
TEST(MonteCarlo, LowerBoundAndTheTestMargin) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    // Skip to the first 0 of the sequence, so that sample 1 draws it for p1.
    sequence s;
    int skip = 0;
    while (s.next() != 0) ++skip;
    int zero_p1 = 1;
    for (int i = 2; i <= 10000; ++i) {
        s.next();  // the p2 draw of sample i - 1
        if (s.next() == 0) ++zero_p1;
    }
    struct Case {
        double lo, hi;
        bool accepts;
    };
    const Case cases[] = {
        {-10.000001, -9.9999999, true},  // holds -10
        {-9.999992, -9.99999, true},     // 0.8e-5 above it
        {-9.99998, -9.99997, false},     // 2e-5 above it
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lo);
        platform::reset_rand();
        for (int i = 0; i < skip; ++i) platform::rand();
        Experiment e = p1_gate(k.lo, k.hi);
        plots p(e);
        const estimation_stats st = estim_montecarlo(e, p.parameter_frame, p.data_frame, in(dir));
        EXPECT_EQ(st.samples, 10000);
        EXPECT_EQ(st.retained, k.accepts ? zero_p1 : 0);
        EXPECT_EQ(read_file(dir / "info.txt"), header);
        if (k.accepts) {
            // The first sample's marker touches the left edge of the parameter plot.
            bool left_edge = false;
            for (int y = 0; y < 240; ++y) left_edge |= p.image1.pixel(0, y) == platform::clBlack;
            EXPECT_TRUE(left_edge);
        }
    }
}

// No sample fits: both plots stay as they were, the parameter image is still repainted after
// every sample, and the file holds its two lines.
TEST(MonteCarlo, InconsistentDataDrawNothing) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    const measurement outlier{interval(0.5), interval(50, 51)};
    Experiment e = make_experiment({outlier, outlier}, 1, 1.0);
    plots p(e);
    const std::vector<platform::TColor> before1 = p.image1.raster();
    const std::vector<platform::TColor> before2 = p.image2.raster();
    const estimation_stats st = estim_montecarlo(e, p.parameter_frame, p.data_frame, in(dir));
    EXPECT_EQ(st.retained, 0);
    EXPECT_EQ(p.parameter_refreshes, 10000);
    EXPECT_EQ(p.image1.raster(), before1);
    EXPECT_EQ(p.image2.raster(), before2);
    EXPECT_EQ(read_file(dir / "info.txt"), header);
}

// The batched estimator draws the samples of the literal one, in the same order, leaves the
// generator at the same place and paints the same pictures.
TEST(MonteCarlo, SameSamplesAndPicturesAsTheLiteralEstimator) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    Experiment e = p1_gate(-1, 1);  // accepts about a tenth of the samples
    platform::reset_rand();
    for (int i = 0; i < 7; ++i) platform::rand();
    plots engine(e), literal(e);
    const estimation_stats st =
        estim_montecarlo(e, engine.parameter_frame, engine.data_frame, in(dir));
    const int after_engine = platform::rand();
    platform::reset_rand();
    for (int i = 0; i < 7; ++i) platform::rand();
    const int accepted = reference::montecarlo(e, literal.parameter_frame, literal.data_frame);
    EXPECT_EQ(platform::rand(), after_engine);
    EXPECT_EQ(st.retained, accepted);
    EXPECT_GT(accepted, 500);
    EXPECT_TRUE(engine.image1.raster() == literal.image1.raster());
    EXPECT_TRUE(engine.image2.raster() == literal.image2.raster());
}

// "info.txt" that cannot be opened: all 10000 samples are still tested, then the file is named.
TEST(MonteCarlo, UnwritableReportIsReportedAfterTheRun) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    Experiment e = p1_gate(-1, 1);
    plots p(e);
    EXPECT_THROW(estim_montecarlo(e, p.parameter_frame, p.data_frame, in(dir / "missing")),
                 platform::file_error);
    EXPECT_EQ(p.parameter_refreshes, 10000);
}

// A sample is widened by 1e-5 per 20 of the domain's side along each axis: on the default
// domain exactly the literal 1e-5 (the same bits as inflate by 0.00001), on another domain the
// same share of each side.
TEST(MonteCarlo, SampleWidenedByTheSameShareOfEachSide) {
    struct test_case {
        double domain[4];
        double point[2];
        double margin[2];  // expected half-widths, exact where the side is 20
    };
    const test_case cases[] = {
        {{-10, 10, -10, 10}, {1.2345678901234567, -9.87654321}, {0.00001, 0.00001}},
        {{0, 20, 5, 25}, {3.3, 7.7}, {0.00001, 0.00001}},
        {{200, 300, 0, 0.001}, {250, 5.5e-4}, {5e-5, 5e-10}},
        {{-2, 3, 0, 4}, {1, 2}, {2.5e-6, 2e-6}},
    };
    for (const test_case& c : cases) {
        box domain(2), point(2);
        domain[1] = interval(c.domain[0], c.domain[1]);
        domain[2] = interval(c.domain[2], c.domain[3]);
        point[1] = interval(c.point[0]);
        point[2] = interval(c.point[1]);
        const box d = sample_box(point, domain);
        for (int i = 1; i <= 2; ++i) {
            const double side = c.domain[2 * i - 1] - c.domain[2 * i - 2];
            if (side == 20) {
                box literal = point;
                const box widened = inflate(literal, 0.00001);
                EXPECT_TRUE(fixtures::same_bits(d[i], widened[i])) << c.domain[0] << " " << i;
            } else {
                EXPECT_NEAR(d[i].sup - c.point[i - 1], c.margin[i - 1], 1e-6 * c.margin[i - 1]);
                EXPECT_NEAR(c.point[i - 1] - d[i].inf, c.margin[i - 1], 1e-6 * c.margin[i - 1]);
            }
        }
    }
}
