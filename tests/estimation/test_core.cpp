// The estimation cores on their own: explicit inputs, events in the one-at-a-time order on
// every number of threads, no files, no drawing and no shared generator.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "estimation/core.h"
#include "fixtures.h"
#include "platform/random.h"
#include "support/reference_model.h"

using fixtures::generated;

namespace {

// Every event as a line of text: the boxes in their text form with precision 14, as "info.txt"
// writes them.
struct recording_sink : estimation::null_sink {
    std::ostringstream taken_boxes, cuts, retained_boxes, samples;
    int batches = 0;
    std::int64_t last_progress = 0;
    recording_sink() {
        for (std::ostringstream* s : {&taken_boxes, &cuts, &retained_boxes, &samples})
            s->precision(14);
    }
    // finished() calls, and what came after the first: batch ends, other events.
    int finishes = 0, batches_after_finish = 0, events_after_finish = 0;
    void taken(const box& b) {
        taken_boxes << b;
        late();
    }
    void cut(const box& b) {
        cuts << "P = " << b << "\n";
        late();
    }
    void retained(const box& b) {
        retained_boxes << b;
        late();
    }
    void sampled(const box& b, bool accepted) {
        samples << accepted << " " << b;
        late();
    }
    void progress(const estimation_stats& s) {
        last_progress = s.boxes + s.samples;
        late();
    }
    void end_of_batch(estimation::workers&) {
        ++batches;
        if (finishes > 0) ++batches_after_finish;
    }
    void finished() { ++finishes; }
    void late() {
        if (finishes > 0) ++events_after_finish;
    }
};

Experiment small_data_set(double model) {
    Experiment e = generated(80, 20, 20, model);
    e.T.resize(120);
    e.Y.resize(120);
    e.m = 120;
    e.q = 100;
    return e;
}

// The paver's cut events are the literal paver's "P = " entries, its counts the literal ones,
// and the events do not depend on the threads; a sink that does nothing sees the same run.
TEST(Core, PaverEventsAreTheLiteralPaversSteps) {
    for (double model : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "model " << model);
        const Experiment e = small_data_set(model);
        fixtures::plots literal(e);
        std::ostringstream expected;
        expected.precision(14);
        const reference::sivia_counts n =
            reference::sivia(e, literal.parameter_frame, literal.data_frame, expected);
        ASSERT_GT(n.retained, 10);
        std::string entries = expected.str();
        entries = entries.substr(entries.find("P = "));
        entries = entries.substr(0, entries.find("N_bissect = "));

        const model_constants c = prepare_model(e);
        std::string first_taken, first_retained;
        for (int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            estimation::paver_inputs in;
            in.model = &c;
            in.domain = domain_box(e);
            in.threads = threads;
            recording_sink sink;
            const estimation_stats s = estimation::run_paver(in, sink);
            EXPECT_EQ(sink.cuts.str(), entries);
            EXPECT_EQ(s.boxes, n.boxes);
            EXPECT_EQ(s.cuts, n.cuts);
            EXPECT_EQ(s.retained, n.retained);
            EXPECT_EQ(s.contractions, n.contractions);
            EXPECT_EQ(s.queue, 0);
            EXPECT_FALSE(s.stopped);
            EXPECT_EQ(sink.last_progress, s.boxes);
            EXPECT_GT(sink.batches, 0);
            // Once, after the last box's events, before the last curves.
            EXPECT_EQ(sink.finishes, 1);
            EXPECT_EQ(sink.events_after_finish, 0);
            EXPECT_EQ(sink.batches_after_finish, 1);
            if (threads == 1) {
                first_taken = sink.taken_boxes.str();
                first_retained = sink.retained_boxes.str();
            } else {
                EXPECT_EQ(sink.taken_boxes.str(), first_taken);
                EXPECT_EQ(sink.retained_boxes.str(), first_retained);
            }
            estimation::null_sink nothing;
            const estimation_stats quiet = estimation::run_paver(in, nothing);
            EXPECT_EQ(quiet.boxes, s.boxes);
            EXPECT_EQ(quiet.area, s.area);
        }
    }
}

// The sampler draws from the generator it is given: the shared one stays where it is, and the
// points and acceptances are those of the literal sampler on the shared generator.
TEST(Core, SamplerDrawsFromItsOwnGenerator) {
    Experiment e = generated(97, 20, 20, 1.0);
    e.T.resize(100);
    e.Y.resize(100);
    e.m = 100;
    e.q = 96;
    fixtures::plots literal(e);
    platform::reset_rand();
    const int accepted = reference::montecarlo(e, literal.parameter_frame, literal.data_frame);
    ASSERT_GT(accepted, 5);
    const model_constants c = prepare_model(e);
    std::string first;
    for (int threads : {1, 3}) {
        platform::reset_rand();
        platform::rand_generator g;
        estimation::sampler_inputs in;
        in.model = &c;
        in.domain = domain_box(e);
        in.threads = threads;
        in.generator = &g;
        recording_sink sink;
        const estimation_stats s = estimation::run_sampler(in, sink);
        EXPECT_EQ(s.retained, accepted);
        EXPECT_EQ(s.samples, 10000);
        EXPECT_EQ(platform::rand(), platform::rand_generator().next());  // not moved
        // Two draws per sample.
        platform::rand_generator after;
        for (int i = 0; i < 2 * 10000; ++i) after.next();
        EXPECT_EQ(g.next(), after.next());
        if (threads == 1) {
            first = sink.samples.str();
        } else {
            EXPECT_EQ(sink.samples.str(), first);
        }
    }
}

// A domain with an empty side: every sample is the empty box, none is accepted, and the
// generator is not drawn from, on one worker and on several.
TEST(Core, SamplerOnADomainWithAnEmptySide) {
    const Experiment e = small_data_set(2.0);
    const model_constants c = prepare_model(e);
    for (const int side : {1, 2}) {
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "side " << side << ", threads " << threads);
            box domain = domain_box(e);
            domain[side] = interval();
            ASSERT_TRUE(domain.is_empty());
            platform::rand_generator g;
            estimation::sampler_inputs in;
            in.model = &c;
            in.domain = domain;
            in.samples = 100;
            in.threads = threads;
            in.generator = &g;
            recording_sink sink;
            const estimation_stats s = estimation::run_sampler(in, sink);
            EXPECT_EQ(s.samples, 100);
            EXPECT_EQ(s.retained, 0);
            std::ostringstream expected;
            expected.precision(14);
            for (int i = 0; i < 100; ++i) expected << false << " " << empty_box(domain.dim());
            EXPECT_EQ(sink.samples.str(), expected.str());
            EXPECT_EQ(g.next(), platform::rand_generator().next());
        }
    }
}

// A stop flag already set ends both cores before their first step: no event, no draw.
TEST(Core, StopFlagSetBeforeTheRun) {
    const Experiment e = small_data_set(2.0);
    const model_constants c = prepare_model(e);
    const std::atomic<bool> stop{true};
    platform::rand_generator g;
    recording_sink sink;
    estimation::paver_inputs paver;
    paver.model = &c;
    paver.domain = domain_box(e);
    paver.stop = &stop;
    const estimation_stats s = estimation::run_paver(paver, sink);
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.boxes, 0);
    EXPECT_EQ(s.queue, 1);
    estimation::sampler_inputs sampler;
    sampler.model = &c;
    sampler.domain = domain_box(e);
    sampler.stop = &stop;
    sampler.generator = &g;
    EXPECT_TRUE(estimation::run_sampler(sampler, sink).stopped);
    EXPECT_EQ(sink.taken_boxes.str() + sink.samples.str(), "");
    EXPECT_EQ(sink.finishes, 0);
    EXPECT_EQ(g.next(), platform::rand_generator().next());
}

// Boxes a few ulps wide, where a cut falls on an end of the box and would give it back
// unchanged: each is retained as a box narrower than epsilon is, so the run ends; every
// retained box lies in the domain.
TEST(Core, BoxesThatCannotBeCutAreRetained) {
    struct tiny_case {
        double lo, hi, epsilon;
    };
    const tiny_case cases[] = {
        {1e15, 1.000000000000002e15, 2e-6},     // 9 doubles wide
        {-1e-320, 1e-320, 5e-324},              // denormals
        {1, std::nextafter(1.0, 2.0), 1e-300},  // one ulp
    };
    for (const int threads : {1, 4}) {
        for (const tiny_case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.lo << ":" << c.hi << " threads " << threads);
            const Experiment e = small_data_set(1.0);
            const model_constants constants = prepare_model(e);
            struct inside_sink : estimation::null_sink {
                double lo, hi;
                bool outside = false;
                void retained(const box& b) {
                    for (int i = 1; i <= 2; ++i)
                        outside = outside || b[i].inf < lo || b[i].sup > hi || b[i].inf > b[i].sup;
                }
            } sink;
            sink.lo = c.lo;
            sink.hi = c.hi;
            estimation::paver_inputs in;
            in.model = &constants;
            in.domain = box(2);
            in.domain[1] = interval(c.lo, c.hi);
            in.domain[2] = interval(c.lo, c.hi);
            in.epsilon = c.epsilon;
            in.threads = threads;
            in.max_boxes = 10'000'000;  // a loop would end here, seen as over_budget
            const estimation_stats s = estimation::run_paver(in, sink);
            EXPECT_FALSE(s.over_budget);
            EXPECT_FALSE(s.stopped);
            EXPECT_GT(s.boxes, 0);
            EXPECT_EQ(s.queue, 0);
            EXPECT_FALSE(sink.outside);
        }
    }
}

// The box budget: a run that holds more queued and retained boxes than max_boxes ends there,
// marked over budget (and stopped); one that fits is the run without a budget, on any number
// of threads.
TEST(Core, BoxBudgetEndsTheRunPastIt) {
    Experiment e = small_data_set(2.0);
    e.q = e.m;  // the whole domain is consistent: held boxes grow with the paving
    const model_constants c = prepare_model(e);
    estimation::paver_inputs in;
    in.model = &c;
    in.domain = domain_box(e);
    in.epsilon = 0.5;
    estimation::null_sink none;
    const estimation_stats free = estimation::run_paver(in, none);
    ASSERT_FALSE(free.over_budget);
    const auto held = static_cast<std::uint64_t>(free.retained);  // all retained at the end
    for (const int threads : {1, 4}) {
        in.threads = threads;
        in.max_boxes = static_cast<std::uint64_t>(free.boxes);  // never more held than made
        const estimation_stats fits = estimation::run_paver(in, none);
        EXPECT_FALSE(fits.over_budget);
        EXPECT_EQ(fits.boxes, free.boxes);
        EXPECT_EQ(fits.retained, free.retained);
        for (const std::uint64_t budget : {std::uint64_t{1}, std::uint64_t{50}, held - 1}) {
            in.max_boxes = budget;
            recording_sink sink;
            const estimation_stats over = estimation::run_paver(in, sink);
            EXPECT_EQ(sink.finishes, 0) << budget;  // the run did not complete
            EXPECT_TRUE(over.over_budget) << budget;
            EXPECT_TRUE(over.stopped) << budget;
            EXPECT_EQ(static_cast<std::uint64_t>(over.queue + over.retained), budget + 1) << budget;
        }
    }
}

}  // namespace

// The cut: on a square domain the widest side in absolute terms while it is at least epsilon;
// on another domain the side widest relative to the domain's side, while some side is at least
// epsilon scaled to its axis (epsilon itself on the larger side).
TEST(Core, CutAcrossTheSideWidestRelativeToTheDomain) {
    struct test_case {
        const char* name;
        double domain[4];
        double a[4];  // the box
        int across;   // 0: retained
    };
    const double nan = std::nan("");
    const test_case cases[] = {
        {"square: equal sides, p1", {-10, 10, -10, 10}, {0, 1, 0, 1}, 1},
        {"square: p2 wider", {-10, 10, -10, 10}, {0, 1, 0, 2}, 2},
        {"square: exactly epsilon", {-10, 10, -10, 10}, {0, 0.04, 0, 0.01}, 1},
        {"square: below epsilon", {-10, 10, -10, 10}, {0, 0.039, 0, 0.039}, 0},
        {"square: not a number", {-10, 10, -10, 10}, {0, nan, 0, 0.01}, 0},
        {"Misra1a: p2 relatively wider", {200, 300, 0, 0.001}, {200, 201, 0, 0.0005}, 2},
        {"Misra1a: p1 relatively wider", {200, 300, 0, 0.001}, {200, 260, 0, 0.0005}, 1},
        {"Misra1a: p2 at its resolution", {200, 300, 0, 0.001}, {200, 200.01, 0, 4.1e-7}, 2},
        {"Misra1a: p1 at epsilon", {200, 300, 0, 0.001}, {0, 0.04, 0, 1e-9}, 1},
        {"Misra1a: both below", {200, 300, 0, 0.001}, {200, 200.039, 0, 3.9e-7}, 0},
        {"5 x 4: the same share, p1", {-2, 3, 0, 4}, {-2, 3, 0, 4}, 1},
        {"5 x 4: p2 relatively wider", {-2, 3, 0, 4}, {-2, 0.5, 0, 4}, 2},
        {"5 x 4: p2 below 0.04 x 4 / 5", {-2, 3, 0, 4}, {0, 0.03, 0, 0.031}, 0},
        {"a point along p1: absolute", {1, 1, 0, 0.05}, {1, 1, 0, 0.05}, 2},
    };
    for (const test_case& c : cases) {
        box domain(2), a(2);
        domain[1] = interval(c.domain[0], c.domain[1]);
        domain[2] = interval(c.domain[2], c.domain[3]);
        a[1].inf = c.a[0];
        a[1].sup = c.a[1];
        a[2].inf = c.a[2];
        a[2].sup = c.a[3];
        a[1].empty = a[2].empty = false;
        EXPECT_EQ(estimation::cut_rule(domain, 0.04).across(a), c.across) << c.name;
    }
}
