// Typed models of three to six parameters, end to end on data made from the model with
// outliers: every parameter vector that satisfies at least m - q measurements in real arithmetic
// (its long double value inside Y[k] by a margin, at some time of T[k]) lies in a retained box
// (the search domain and random boxes inside it), and so does every such vector within a few
// ulps of a box's face; the vector the data were made from lies in a tight hull; every such
// Monte-Carlo sample is accepted; points of boxes proven inside satisfy enough measurements;
// the outliers are the measurements the set does not explain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "estimation/collect.h"
#include "estimation/core.h"
#include "estimation/inside.h"
#include "estimation/outliers.h"
#include "results/summary.h"
#include "support/long_value.h"

using namespace estimation;

namespace {

struct problem {
    const char* text;
    std::vector<double> truth;
    std::vector<parameter_range> ranges;  // p1 .. pn
    int m;
    std::vector<int> outliers;  // measurements moved far from the model
    double half;                // half-width of Y[k]
    double time_half;           // half-width of T[k]
    double t_step;              // t_k = t_step * (k + 1)
    double epsilon;
};

const std::vector<problem>& problems() {
    static const std::vector<problem> all = {
        {"p1*exp(-p2*t) + p3",
         {2, 0.5, 1},
         {{0, 5}, {0, 2}, {-2, 3}},
         60,
         {4, 17, 31, 44, 58},
         0.1,
         0,
         0.1,
         0.05},
        {"p1*exp(-p2*t) + p3",
         {2, 0.5, 1},
         {{0, 5}, {0, 2}, {-2, 3}},
         30,
         {3, 20},
         0.1,
         0.02,
         0.2,
         0.05},
        {"p1/(1 + exp(-p2*(t - p3))) + p4",
         {4, 1.5, 3, 0.5},
         {{2, 6}, {0.5, 3}, {1, 5}, {-1, 2}},
         40,
         {7, 30},
         0.1,
         0,
         0.15,
         0.05},
        {"p1 + p2*t + p3*exp(-p4*t) + p5*sin(2*t)",
         {1, 0.5, 2, 0.7, 0.3},
         {{0, 2}, {0, 1}, {0, 4}, {0, 2}, {-1, 1}},
         40,
         {12},
         0.05,
         0,
         0.15,
         0.1},
        {"p1*exp(-p2*t) + p3 + p4*t + p5*sin(p6*t + 0.3)",
         {2, 0.5, 1, 0.2, 0.5, 1.5},
         {{0, 4}, {0, 1}, {0, 2}, {0, 1}, {0, 1}, {1, 2}},
         50,
         {25},
         0.05,
         0,
         0.16,
         0.12},
    };
    return all;
}

struct estimation_problem {
    std::shared_ptr<const expression::program> program;
    model_description model;
    model_constants c;
    std::vector<interval> T, Y;
    int n = 0;
};

// The data of p: y_k = f(truth, t_k) + noise within 0.6 half, outliers 8 half away.
void make(const problem& p, estimation_problem& out) {
    const expression::compiled r = expression::compile(p.text);
    ASSERT_TRUE(r) << r.error.message();
    out.program = r.program;
    out.n = r.program->parameters();
    ASSERT_EQ(static_cast<std::size_t>(out.n), p.truth.size());
    out.model = typed_model(r.program);
    std::mt19937_64 g(static_cast<std::uint64_t>(p.m) * 7 + p.truth.size());
    std::uniform_real_distribution<double> u(-1, 1);
    Experiment e;
    expression::workspace w;
    for (int k = 0; k < p.m; ++k) {
        const double t = p.t_step * (k + 1);
        double y = r.program->value(p.truth.data(), t, w) + 0.6 * p.half * u(g);
        if (std::find(p.outliers.begin(), p.outliers.end(), k) != p.outliers.end())
            y += (k % 2 == 0 ? 8 : -8) * p.half;
        e.T.push_back(interval(t - p.time_half, t + p.time_half));
        e.Y.push_back(interval(y - p.half, y + p.half));
    }
    e.m = p.m;
    e.q = static_cast<int>(p.outliers.size());
    out.T = e.T;
    out.Y = e.Y;
    prepare_model(e, out.model, out.c);
}

// Measurement k holds at v surely: at an end or the centre of T[k], the value in long double lies
// inside Y[k] by 1e-12 (relative). The value in doubles, within 1e-9 of it, settles most points
// first.
bool holds_surely(const estimation_problem& s, std::size_t k, const double* v) {
    thread_local expression::workspace w;
    long double lv[max_parameters];
    for (int i = 0; i < s.n; ++i) lv[i] = v[i];
    const interval T = s.T[k], Y = s.Y[k];
    for (const double t : {T.inf, center(T), T.sup}) {
        const double d = s.program->value(v, t, w);
        if (!(Y.inf - 1e-9 <= d && d <= Y.sup + 1e-9)) continue;
        const long double f = test_support::long_value(*s.program, lv, t);
        const long double margin = 1e-12L * (1 + std::fabs(f));
        if (Y.inf + margin <= f && f <= Y.sup - margin) return true;
    }
    return false;
}

bool feasible(const estimation_problem& s, const double* v) {
    const std::size_t m = s.T.size();
    std::size_t count = 0;
    for (std::size_t k = 0; k < m; ++k) {
        count += holds_surely(s, k, v);
        if (count + (m - k - 1) < static_cast<std::size_t>(s.c.k)) return false;
    }
    return count >= static_cast<std::size_t>(s.c.k);
}

bool holds(const box& b, const double* v) {
    for (int i = 1; i <= b.dim(); ++i)
        if (!(b[i].inf <= v[i - 1] && v[i - 1] <= b[i].sup)) return false;
    return true;
}

struct boxes_sink : null_sink {
    std::vector<box> kept, proven;
    void retained(const box& b) { kept.push_back(b); }
    void inside(const box& b) { proven.push_back(b); }
};

std::vector<box> pave(const estimation_problem& s, const box& domain, double epsilon,
                      std::vector<box>* proven = nullptr) {
    paver_inputs in{&s.c, domain};
    in.epsilon = epsilon;
    in.threads = 2;
    in.max_boxes = 2'000'000;
    if (proven != nullptr) in.inside = [&s](const box& X) { return proven_inside(s.c, X); };
    boxes_sink sink;
    const estimation_stats stats = run_paver(in, sink);
    EXPECT_FALSE(stats.stopped);
    if (proven != nullptr) *proven = sink.proven;
    sink.kept.insert(sink.kept.end(), sink.proven.begin(), sink.proven.end());
    return sink.kept;
}

struct point_check {
    int feasible = 0;
    int missed = 0;
    std::string first;
};

// Points uniform in the domain, in the retained boxes widened by half their width, within 3 ulps
// of a face of a retained box, and around `centre` at scales from 1e-4 to 0.1 of the domain: the
// feasible ones must lie in a retained box.
point_check check_points(const estimation_problem& s, const box& domain,
                         const std::vector<box>& kept, const std::vector<double>& centre, int count,
                         std::mt19937_64& g) {
    std::uniform_real_distribution<double> u(0, 1);
    point_check r;
    for (int j = 0; j < count; ++j) {
        double v[max_parameters];
        const int kind = kept.empty() ? 0 : j % 4;
        const box& b = kind == 0 || kind == 3 ? domain : kept[g() % kept.size()];
        const double scale = std::pow(10.0, -4 + 3 * u(g));
        for (int i = 1; i <= s.n; ++i) {
            const double w = b[i].sup - b[i].inf;
            v[i - 1] = kind == 1 ? b[i].inf - w / 2 + 2 * w * u(g)
                       : kind == 3
                           ? centre[static_cast<std::size_t>(i - 1)] + scale * w * (2 * u(g) - 1)
                           : b[i].inf + w * u(g);
            v[i - 1] = std::clamp(v[i - 1], domain[i].inf, domain[i].sup);
        }
        if (kind == 2) {
            // On a face, a few doubles in or out.
            const int i = static_cast<int>(g() % static_cast<unsigned>(s.n)) + 1;
            double x = g() % 2 == 0 ? b[i].inf : b[i].sup;
            const int steps = static_cast<int>(g() % 7) - 3;
            for (int k = 0; k < std::abs(steps); ++k)
                x = std::nextafter(x, steps > 0 ? INFINITY : -INFINITY);
            v[i - 1] = std::clamp(x, domain[i].inf, domain[i].sup);
        }
        if (!feasible(s, v)) continue;
        ++r.feasible;
        const bool in_box =
            std::any_of(kept.begin(), kept.end(), [&](const box& k) { return holds(k, v); });
        if (in_box) continue;
        if (r.missed++ == 0) {
            for (int i = 0; i < s.n; ++i) r.first += std::to_string(v[i]) + " ";
        }
    }
    return r;
}

box domain_of(const problem& p) {
    search_domain d;
    for (std::size_t i = 0; i < p.ranges.size(); ++i)
        d.set_range(static_cast<int>(i) + 1, p.ranges[i].lo, p.ranges[i].hi);
    return domain_box(d);
}

TEST(ParameterEstimation, NoFeasibleVectorIsLostAndTheTruthIsInATightHull) {
    std::mt19937_64 g(2026);
    for (const problem& p : problems()) {
        SCOPED_TRACE(p.text);
        estimation_problem s;
        make(p, s);
        const box domain = domain_of(p);
        const std::vector<box> kept = pave(s, domain, p.epsilon);
        ASSERT_FALSE(kept.empty());
        ASSERT_EQ(kept.front().dim(), s.n);
        EXPECT_TRUE(feasible(s, p.truth.data()));
        EXPECT_TRUE(std::any_of(kept.begin(), kept.end(),
                                [&](const box& b) { return holds(b, p.truth.data()); }));
        // The hull holds the truth; for the three-parameter model it is tight (within a fifth of
        // each range, 0.32 x 0.26 x 0.28 on the first data set; the models of more parameters
        // are less well determined by their data).
        for (int i = 1; i <= s.n; ++i) {
            double lo = INFINITY, hi = -INFINITY;
            for (const box& b : kept) {
                lo = std::min(lo, b[i].inf);
                hi = std::max(hi, b[i].sup);
            }
            const double side = domain[i].sup - domain[i].inf;
            EXPECT_LE(lo, p.truth[i - 1]);
            EXPECT_GE(hi, p.truth[i - 1]);
            if (s.n == 3) {
                EXPECT_LT(hi - lo, side / 5) << "p" << i;
            }
        }
        const point_check r = check_points(s, domain, kept, p.truth, 4000, g);
        EXPECT_EQ(r.missed, 0) << "of " << r.feasible << ", the first " << r.first;
        EXPECT_GT(r.feasible, 300);

        // Random boxes inside the domain, at other scales.
        std::uniform_real_distribution<double> u(0, 1);
        for (int b = 0; b < 3; ++b) {
            box sub(s.n);
            for (int i = 1; i <= s.n; ++i) {
                const double w = domain[i].sup - domain[i].inf;
                const double a = domain[i].inf + w * 0.6 * u(g);
                sub[i] = interval(a, a + w * (0.05 + 0.35 * u(g)));
                // Around the truth half of the time, so that the box holds part of the set.
                if (b % 2 == 0) {
                    const double r2 = w * (0.02 + 0.2 * u(g));
                    sub[i] = interval(std::max(domain[i].inf, p.truth[i - 1] - r2 * u(g)),
                                      std::min(domain[i].sup, p.truth[i - 1] + r2 * u(g)));
                }
            }
            // The same epsilon on a smaller box: a finer paving relative to it.
            const std::vector<box> part = pave(s, sub, p.epsilon);
            const point_check q = check_points(s, sub, part, p.truth, 1500, g);
            EXPECT_EQ(q.missed, 0)
                << "box " << sub << ": of " << q.feasible << ", the first " << q.first;
        }
    }
}

// The samples that Monte-Carlo tests: every one feasible in real arithmetic is accepted.
TEST(ParameterEstimation, MonteCarloAcceptsEveryFeasibleSample) {
    for (const problem& p : problems()) {
        SCOPED_TRACE(p.text);
        estimation_problem s;
        make(p, s);
        // A domain around the set, so that samples are often feasible.
        box domain(s.n);
        for (int i = 1; i <= s.n; ++i) {
            const double w = p.ranges[static_cast<std::size_t>(i - 1)].hi -
                             p.ranges[static_cast<std::size_t>(i - 1)].lo;
            domain[i] = interval(p.truth[static_cast<std::size_t>(i - 1)] - w / 40,
                                 p.truth[static_cast<std::size_t>(i - 1)] + w / 40);
        }
        struct sample_sink : null_sink {
            std::vector<box> points;
            std::vector<char> accepted;
            void sampled(const box& b, bool a) {
                points.push_back(b);
                accepted.push_back(a);
            }
        } sink;
        platform::rand_generator rng(5);
        sampler_inputs in{&s.c, domain};
        in.samples = 3000;
        in.threads = 2;
        in.generator = &rng;
        in.check = true;
        run_sampler(in, sink);
        ASSERT_EQ(sink.points.size(), 3000u);
        int feasible_samples = 0;
        for (std::size_t j = 0; j < sink.points.size(); ++j) {
            double v[max_parameters];
            for (int i = 1; i <= s.n; ++i) v[i - 1] = sink.points[j][i].inf;
            if (!feasible(s, v)) continue;
            ++feasible_samples;
            EXPECT_TRUE(sink.accepted[j]) << sink.points[j];
        }
        EXPECT_GT(feasible_samples, 0);
    }
}

// Boxes proven inside: their points satisfy enough measurements (the value within 1e-9 of
// Y[k] at T[k]'s centre, the time the proof takes), the result still holds every feasible
// point, and the checking mode finds the paver's passes the same as the plain ones.
TEST(ParameterEstimation, ProvenInsideBoxesAndTheCheckingMode) {
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> u(0, 1);
    const problem& p = problems()[0];
    estimation_problem s;
    make(p, s);
    // Two thirds of the measurements, so that boxes are proven inside.
    s.c.k = p.m * 2 / 3;
    const box domain = domain_of(p);
    std::vector<box> proven;
    const std::vector<box> kept = pave(s, domain, 0.1, &proven);
    ASSERT_FALSE(proven.empty());
    expression::workspace w;
    for (const box& b : proven) {
        for (int j = 0; j < 20; ++j) {
            double v[max_parameters];
            for (int i = 1; i <= s.n; ++i) v[i - 1] = b[i].inf + (b[i].sup - b[i].inf) * u(g);
            int satisfied = 0;
            for (std::size_t k = 0; k < s.T.size(); ++k) {
                const double f = s.program->value(v, center(s.T[k]), w);
                satisfied += s.Y[k].inf - 1e-9 <= f && f <= s.Y[k].sup + 1e-9;
            }
            ASSERT_GE(satisfied, s.c.k) << b;
        }
    }
    s.c.k = p.m - static_cast<int>(p.outliers.size());
    paver_inputs in{&s.c, domain};
    in.epsilon = p.epsilon;
    in.threads = 3;
    in.check_live = true;
    boxes_sink sink;
    EXPECT_NO_THROW(run_paver(in, sink));
}

// The same boxes in the same order for every thread count, in every dimension.
TEST(ParameterEstimation, SameBoxesForEveryThreadCount) {
    for (const std::size_t k : {std::size_t{0}, std::size_t{3}}) {
        const problem& p = problems()[k];
        estimation_problem s;
        make(p, s);
        std::vector<std::vector<box>> runs;
        for (const int threads : {1, 4}) {
            paver_inputs in{&s.c, domain_of(p)};
            in.epsilon = p.epsilon;
            in.threads = threads;
            in.inside = [&s](const box& X) { return proven_inside(s.c, X); };
            boxes_sink sink;
            run_paver(in, sink);
            sink.kept.insert(sink.kept.end(), sink.proven.begin(), sink.proven.end());
            runs.push_back(sink.kept);
        }
        ASSERT_EQ(runs[0].size(), runs[1].size()) << p.text;
        for (std::size_t i = 0; i < runs[0].size(); ++i)
            ASSERT_TRUE(same_bounds(runs[0][i], runs[1][i])) << p.text << " box " << i;
    }
}

// The outliers are the measurements no retained box explains; the others are explained. The
// result's paving keeps every parameter, and its summary the hull of each.
TEST(ParameterEstimation, OutliersAndTheResultOfEveryParameter) {
    const problem& p = problems()[0];
    estimation_problem s;
    make(p, s);
    struct paving_sink : null_sink {
        results::paving boxes;
        void retained(const box& a) { collect_box(boxes, a); }
    } sink;
    paver_inputs in{&s.c, domain_of(p)};
    in.epsilon = p.epsilon;
    run_paver(in, sink);
    ASSERT_EQ(sink.boxes.dimension, 3);
    const std::vector<bool> explained = explained_measurements(s.c, sink.boxes, 2);
    for (int k = 0; k < p.m; ++k) {
        const bool outlier = std::find(p.outliers.begin(), p.outliers.end(), k) != p.outliers.end();
        EXPECT_EQ(explained[static_cast<std::size_t>(k)], !outlier) << k;
    }
    const results::summary sum = results::summarize(sink.boxes);
    ASSERT_EQ(sum.bounds.dimension, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_LE(sum.bounds.lo[i], p.truth[i]);
        EXPECT_GE(sum.bounds.hi[i], p.truth[i]);
    }
    EXPECT_EQ(sum.bounds.lo[0], sum.hull.p1_lo);
    EXPECT_EQ(sum.bounds.hi[1], sum.hull.p2_hi);
}

}  // namespace
