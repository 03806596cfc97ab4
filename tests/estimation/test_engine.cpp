// The estimation engine against the literal forms and against itself on other thread counts:
// same boxes, same files, same pictures, same generator position.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "estimation/Main.h"
#include "estimation/core.h"
#include "estimation/engine.h"
#include "estimation/inside.h"
#include "fixtures.h"
#include "platform/image.h"
#include "platform/random.h"
#include "plot/model_curves.h"
#include "support/reference_model.h"

using fixtures::generated;
using fixtures::make_box;
using fixtures::plots;
using fixtures::read_file;

namespace {

estimation_options with_threads(const std::filesystem::path& dir, int threads) {
    estimation_options o = fixtures::in(dir);
    o.threads = threads;
    return o;
}

}  // namespace

// The paver writes the same "info.txt", counts and both pictures on every number of threads,
// and the literal paver's.
TEST(Engine, PaverFilesAndPicturesDoNotDependOnTheThreads) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    struct Case {
        int q_position;
        int n, q;
        double model;
        double domain[4];
    };
    const Case cases[] = {
        {95, 500, 475, 1.0, {1.5, 2.5, 1.5, 2.5}},
        {80, 120, 100, 2.0, {-10, 10, -10, 10}},
        {100, 60, 60, 1.0, {-2, 2, -2, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.n << " " << k.q << " " << k.model);
        Experiment e = generated(k.q_position, 20, 20, k.model);
        e.T.resize(k.n);
        e.Y.resize(k.n);
        e.m = k.n;
        e.q = k.q;
        e.prior_domain.p1_lo = k.domain[0];
        e.prior_domain.p1_hi = k.domain[1];
        e.prior_domain.p2_lo = k.domain[2];
        e.prior_domain.p2_hi = k.domain[3];

        plots literal(e);
        std::ostringstream expected;
        expected.precision(14);
        const reference::sivia_counts n =
            reference::sivia(e, literal.parameter_frame, literal.data_frame, expected);
        ASSERT_GT(n.retained, 10);
        for (int threads : {1, 2, 5, 16}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            plots p(e);
            info_stream.precision(14);
            const estimation_stats s =
                estim_sivia(e, p.parameter_frame, p.data_frame, with_threads(dir, threads));
            EXPECT_EQ(read_file(dir / "info.txt"), expected.str());
            EXPECT_EQ(s.boxes, n.boxes);
            EXPECT_EQ(s.cuts, n.cuts);
            EXPECT_EQ(s.retained, n.retained);
            EXPECT_EQ(s.contractions, n.contractions);
            EXPECT_TRUE(p.image1.raster() == literal.image1.raster());
            EXPECT_TRUE(p.image2.raster() == literal.image2.raster());
            EXPECT_EQ(p.parameter_refreshes, literal.parameter_refreshes);
            EXPECT_EQ(p.data_refreshes, literal.data_refreshes);
        }
    }
}

// Worker threads called in early, and waiting in their arena, take the work of the runs made
// meanwhile: of their number of threads (which share the arena, also once they stopped
// waiting) or of another. The files and pictures are the literal forms'.
TEST(Engine, RunsBesideEarlyHelpersMatchTheLiteralForms) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    Experiment e = generated(95, 20, 20, 1.0);
    e.T.resize(120);
    e.Y.resize(120);
    e.m = 120;
    e.q = 114;
    plots paved(e);
    std::ostringstream expected;
    expected.precision(14);
    const reference::sivia_counts n =
        reference::sivia(e, paved.parameter_frame, paved.data_frame, expected);
    platform::reset_rand();
    plots sampled(e);
    const int accepted = reference::montecarlo(e, sampled.parameter_frame, sampled.data_frame);
    ASSERT_GT(n.retained, 10);
    ASSERT_GT(accepted, 5);
    // The first run shares their arena, or not; patience beyond the test's length, so that
    // only the runs' work lets them go.
    for (const std::vector<int>& runs : {std::vector<int>{4, 3, 4, 1}, std::vector<int>{3, 4}}) {
        const estimation::early_helpers helpers(4, std::chrono::minutes(1));
        for (const int threads : runs) {
            SCOPED_TRACE(testing::Message() << "helpers of 4, runs from " << runs.front() << ", "
                                            << threads << " threads");
            plots p(e);
            info_stream.precision(14);
            const estimation_stats s =
                estim_sivia(e, p.parameter_frame, p.data_frame, with_threads(dir, threads));
            EXPECT_EQ(read_file(dir / "info.txt"), expected.str());
            EXPECT_EQ(s.boxes, n.boxes);
            EXPECT_EQ(s.retained, n.retained);
            EXPECT_TRUE(p.image1.raster() == paved.image1.raster());
            EXPECT_TRUE(p.image2.raster() == paved.image2.raster());
            platform::reset_rand();
            plots m(e);
            const estimation_stats t =
                estim_montecarlo(e, m.parameter_frame, m.data_frame, with_threads(dir, threads));
            EXPECT_EQ(t.retained, accepted);
            EXPECT_TRUE(m.image1.raster() == sampled.image1.raster());
            EXPECT_TRUE(m.image2.raster() == sampled.image2.raster());
        }
    }
}

// The paver's events, in order, are those of one thread on any number, also when the lead
// takes every box over that a helper has not finished yet, with the levels always overlapped,
// never, or every other batch, and with a proof of inside boxes.
TEST(Engine, PaverEventsDoNotDependOnTheThreadsOrWhoContracts) {
    struct recorder : estimation::null_sink {
        std::ostringstream events;
        void taken(const box& b) { events << "t " << b << "\n"; }
        void cut(const box& b) { events << "c " << b << "\n"; }
        void retained(const box& b) { events << "r " << b << "\n"; }
        void inside(const box& b) { events << "i " << b << "\n"; }
    };
    for (const bool inner : {false, true}) {
        const Experiment e = generated(inner ? 80 : 95, 20, 20, 1.0);
        const model_constants c = prepare_model(e);
        std::string one;
        struct run {
            int threads, take_over;
            std::int64_t overlap_from;  // nanoseconds
        };
        constexpr std::int64_t never = std::int64_t{86400} * 1000000000;
        for (const auto& [threads, take_over, overlap_from] :
             {run{1, 300, 3000}, run{6, 0, 0}, run{15, 300, 0}, run{15, 300, never}, run{6, 0, -1},
              run{15, 300, 3000}}) {
            SCOPED_TRACE(testing::Message()
                         << threads << " threads, take over " << take_over << ", overlapped from "
                         << overlap_from << ", inside " << inner);
            estimation::paver_inputs in{&c, domain_box(e)};
            in.threads = threads;
            in.take_over = std::chrono::microseconds(take_over);
            in.overlap_from = std::chrono::nanoseconds(overlap_from);
            if (inner) in.inside = [&c](const box& X) { return proven_inside(c, X); };
            recorder sink;
            const estimation_stats s = estimation::run_paver(in, sink);
            EXPECT_FALSE(s.stopped);
            if (one.empty()) {
                one = sink.events.str();
                ASSERT_GT(one.size(), 1000u);
            } else {
                EXPECT_TRUE(sink.events.str() == one);
            }
        }
    }
}

// With observers on both canvases they see the literal paver's calls, in its order.
TEST(Engine, ObservedCanvasesSeeTheLiteralCalls) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    Experiment e = generated(70, 20, 20, 1.0);
    e.T.resize(40);
    e.Y.resize(40);
    e.m = 40;
    e.q = 30;
    e.prior_domain.p1_lo = e.prior_domain.p2_lo = 0;
    e.prior_domain.p1_hi = e.prior_domain.p2_hi = 4;
    auto watch = [](plots& p, std::vector<platform::CanvasCall>& one,
                    std::vector<platform::CanvasCall>& two) {
        p.image1.Canvas()->observer = [&one](const platform::CanvasCall& c) { one.push_back(c); };
        p.image2.Canvas()->observer = [&two](const platform::CanvasCall& c) { two.push_back(c); };
    };
    plots literal(e), engine(e);
    std::vector<platform::CanvasCall> l1, l2, e1, e2;
    watch(literal, l1, l2);
    watch(engine, e1, e2);
    std::ostringstream ignored;
    reference::sivia(e, literal.parameter_frame, literal.data_frame, ignored);
    estim_sivia(e, engine.parameter_frame, engine.data_frame, with_threads(dir, 4));
    EXPECT_GT(l2.size(), 1000u);
    EXPECT_TRUE(l1 == e1);
    EXPECT_TRUE(l2 == e2);
    EXPECT_TRUE(engine.image2.raster() == literal.image2.raster());
}

// The sampler draws the literal sampler's points, accepts the same ones and paints the same
// pictures on every number of threads, and leaves the generator where the literal one does.
TEST(Engine, SamplerDoesNotDependOnTheThreads) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    for (double model : {1.0, 2.0}) {
        Experiment e = generated(97, 20, 20, model);
        e.T.resize(100);
        e.Y.resize(100);
        e.m = 100;
        e.q = 96;
        platform::reset_rand();
        plots literal(e);
        const int accepted = reference::montecarlo(e, literal.parameter_frame, literal.data_frame);
        const int after = platform::rand();
        ASSERT_GT(accepted, 20);
        for (int threads : {1, 3, 16}) {
            SCOPED_TRACE(testing::Message() << "model " << model << ", " << threads << " threads");
            platform::reset_rand();
            plots p(e);
            const estimation_stats s =
                estim_montecarlo(e, p.parameter_frame, p.data_frame, with_threads(dir, threads));
            EXPECT_EQ(platform::rand(), after);
            EXPECT_EQ(s.retained, accepted);
            EXPECT_TRUE(p.image1.raster() == literal.image1.raster());
            EXPECT_TRUE(p.image2.raster() == literal.image2.raster());
            EXPECT_EQ(p.parameter_refreshes, literal.parameter_refreshes);
            EXPECT_EQ(p.data_refreshes, literal.data_refreshes);
        }
    }
}

// A run stopped part-way leaves the earlier "info.txt" as it was and no partial file; the
// sampler has taken from the generator exactly the points it tested.
TEST(Engine, StoppedRunsKeepTheEarlierReport) {
    const test_support::temp_dir folder;
    const std::filesystem::path& dir = folder.path();
    for (int threads : {1, 6}) {
        for (bool sivia : {true, false}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, sivia " << sivia);
            { std::ofstream(dir / "info.txt") << "earlier run\n"; }
            Experiment e = generated(95, 20, 20, 1.0);
            plots p(e);
            std::atomic<bool> stop{false};
            p.image1.on_refresh = [&] {
                if (++p.parameter_refreshes == 300) stop = true;
            };
            estimation_options o = with_threads(dir, threads);
            o.stop = &stop;
            platform::reset_rand();
            const estimation_stats s =
                sivia ? estim_sivia(e, p.parameter_frame, p.data_frame, o)
                      : estim_montecarlo(e, p.parameter_frame, p.data_frame, o);
            EXPECT_TRUE(s.stopped);
            EXPECT_EQ(read_file(dir / "info.txt"), "earlier run\n");
            for (const auto& entry : std::filesystem::directory_iterator(dir))
                EXPECT_NE(entry.path().filename().string().rfind(".info.txt", 0), 0u)
                    << entry.path();
            if (sivia) {
                EXPECT_GE(s.boxes, 299);
                EXPECT_LT(s.boxes, 38027);
            } else {
                EXPECT_GE(s.samples, 300);
                EXPECT_LT(s.samples, 10000);
                // Two draws per tested sample, none for the samples left out.
                const int next = platform::rand();
                platform::reset_rand();
                for (std::int64_t i = 0; i < 2 * s.samples; ++i) platform::rand();
                EXPECT_EQ(platform::rand(), next);
            }
        }
    }
}

// The batched curves paint draw_model's pixels: near and far from the plot, both models, for a
// generated and a loaded data set, on frames of several scales (one where y = 0 is off the
// plot), with the reaches read from the image after each application, and on a canvas whose
// pen would draw more than fills the plan is declined.
TEST(Engine, BatchedCurvesPaintDrawModelsPixels) {
    std::mt19937 g(5);
    std::uniform_real_distribution<double> u(-10, 10);
    struct Frame {
        int w, h;
        double x0, x1, y0, y1;
    };
    const Frame frames[] = {{361, 281, 0, 10, -10, 10},
                            {100, 80, 2, 5, -1, 3},
                            {500, 400, -1, 11, -50, 50},
                            {120, 90, 0, 10, 2, 6}};
    // A data set read from a file: unsorted, unequally spaced, some times points, some wide.
    measurements::data_set loaded;
    std::uniform_real_distribution<double> time(0, 12), wide(0, 0.4);
    for (int k = 0; k < 300; ++k) {
        const double t = time(g);
        loaded.T.push_back(k % 3 == 0 ? interval(t) : interval(t, t + wide(g)));
        loaded.Y.push_back(interval(-1, 1));
    }
    for (double model : {1.0, 2.0, -1.0, -2.0}) {
        Experiment e = generated(70, 20, 20, std::fabs(model));
        if (model < 0) {
            e.load_data(loaded);
            e.refresh_settings(70, 20, 20);
        }
        for (const Frame& f : frames) {
            platform::TImage one(f.w, f.h), many(f.w, f.h);
            Repere a(&one, f.x0, f.x1, f.y0, f.y1), b(&many, f.x0, f.x1, f.y0, f.y1);
            clear(a);
            clear(b);
            curve_plan plan = plan_curves(e, b);
            ASSERT_TRUE(plan.usable);
            curve_mask mask;
            for (int i = 0; i < 300; ++i) {
                const double p1 = i % 7 == 0 ? 0.0 : u(g);
                const double p2 = i % 11 == 0 ? u(g) * 100 : u(g);
                draw_model(e, a, p1, p2);
                mark_curve(plan, p1, p2, mask);
                if (i % 50 == 49) {
                    apply_marks(plan, b, mask);
                    ASSERT_TRUE(one.raster() == many.raster()) << "after curve " << i;
                    update_reaches(plan, b);
                }
            }
        }
        platform::TImage image(361, 281);
        Repere frame(&image, 0, 10, -10, 10);
        image.Canvas()->Pen.Width = 3;
        EXPECT_FALSE(plan_curves(e, frame).usable);
        image.Canvas()->Pen.Width = 1;
        image.Canvas()->observer = [](const platform::CanvasCall&) {};
        EXPECT_FALSE(plan_curves(e, frame).usable);
    }
}

// The paver's queue in blocks against a deque, through runs of pushes and pops that cross
// blocks, empty the queue, and reuse emptied blocks: the same front, size and elements by index.
TEST(Engine, BlockQueueIsFirstInFirstOut) {
    estimation::block_fifo<std::string> q;
    std::deque<std::string> d;
    const struct {
        int push, pop;
    } runs[] = {{1, 1}, {255, 0}, {2, 200}, {600, 57}, {0, 600}, {513, 0}, {1, 513}, {300, 299}};
    int next = 0;
    for (const auto& r : runs) {
        for (int i = 0; i < r.push; ++i, ++next) {
            q.push_back(std::to_string(next));
            d.push_back(std::to_string(next));
        }
        for (int i = 0; i < r.pop; ++i) {
            ASSERT_EQ(q.front(), d.front());
            q.pop_front();
            d.pop_front();
        }
        ASSERT_EQ(q.size(), d.size());
        ASSERT_EQ(q.empty(), d.empty());
        for (std::size_t i = 0; i < d.size(); ++i) ASSERT_EQ(q[i], d[i]) << i;
    }
}
