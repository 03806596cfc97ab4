// The first stages of many passes at once: the four-lane steps give the bits of the scalar
// steps, lane for lane, on operands with every sign case, zeros, infinite bounds, single points
// and empty lanes; the block screen gives the same states with and without them, and never
// empties the copy of a box that holds a real solution.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "expression/expression.h"
#include "expression/lanes.h"
#include "support/long_value.h"

namespace {

using expression::detail::op;
using expression::detail::step;
constexpr std::size_t L = expression::detail::lanes_per_block;

bool same_bits(const interval& a, const interval& b) {
    if (a.empty || b.empty) return a.empty == b.empty;
    return std::bit_cast<std::uint64_t>(a.inf) == std::bit_cast<std::uint64_t>(b.inf) &&
           std::bit_cast<std::uint64_t>(a.sup) == std::bit_cast<std::uint64_t>(b.sup);
}

// An operand of any kind: ordinary, a single point, touching or holding zero (signed zeros
// too), an infinite bound, huge or tiny bounds, empty.
interval operand(std::mt19937_64& g) {
    std::uniform_real_distribution<double> u(-1, 1);
    const double inf = std::numeric_limits<double>::infinity();
    const double a = 10 * u(g), b = 10 * u(g);
    switch (g() % 12) {
        case 0:
            return interval(a);
        case 1:
            return interval(0.0, std::fabs(a));
        case 2:
            return interval(-std::fabs(a), -0.0);
        case 3:
            return interval(-inf, a);
        case 4:
            return interval(a, inf);
        case 5:
            return interval(-inf, inf);
        case 6:
            return interval(a * 1e300, b * 1e300);
        case 7:
            return interval(a * 1e-310, b * 1e-310);
        case 8:
            return interval();
        case 9:
            return interval(0.0);
        case 10:
            return interval(a * 1e4, a * 1e4 + std::fabs(b) * 1e-9);
        default:
            return interval(a, b);
    }
}

using expression::detail::lanes_form;

// The vector forms this processor has.
std::vector<lanes_form> vector_forms() {
    std::vector<lanes_form> forms;
    for (const lanes_form f : {lanes_form::avx2, lanes_form::avx512})
        if (expression::detail::lanes_have(f)) forms.push_back(f);
    return forms;
}

struct block {
    std::vector<double> lo = std::vector<double>(4 * L), hi = std::vector<double>(4 * L);
    std::vector<unsigned char> empty = std::vector<unsigned char>(4 * L, 1);
    expression::detail::block_slots slots() { return {lo.data(), hi.data(), empty.data()}; }
};

}  // namespace

// Each step with a vector form, over blocks of lanes whose operands mix every kind (so that
// some groups of four or eight go through the vector form and others lane by lane), and counts
// of lanes that leave a tail; in each vector form.
TEST(Lanes, StepsGiveTheScalarBits) {
    if (vector_forms().empty()) GTEST_SKIP() << "no AVX2";
    for (const lanes_form form : vector_forms()) {
        SCOPED_TRACE(static_cast<int>(form));
        std::mt19937_64 g(5);
        const struct {
            op kind;
            std::uint32_t b;  // operand b's slot (0: the same as a)
        } steps[] = {{op::mul, 1}, {op::scale, 1}, {op::add, 1}, {op::sub, 1},
                     {op::sub, 0}, {op::neg, 0},   {op::sqr, 0}, {op::exp, 0}};
        for (const auto& c : steps) {
            SCOPED_TRACE(static_cast<int>(c.kind));
            step s{};
            s.kind = c.kind;
            s.a = 0;
            s.b = c.b;
            s.out = 2;
            for (int round = 0; round < 400; ++round) {
                block v;
                const auto b = v.slots();
                const std::size_t n = round % 5 == 0 ? 1 + g() % L : L;
                // Whole groups of ordinary operands in some rounds, so the vector form runs.
                const bool plain = round % 2 == 0;
                for (std::size_t k = 0; k < n; ++k) {
                    std::uniform_real_distribution<double> u(-10, 10);
                    b.set(0, k, plain ? interval(u(g), u(g)) : operand(g));
                    // Whole groups of single points as b in some rounds (time values as factors).
                    b.set(1, k,
                          round % 6 == 2          ? interval(u(g))
                          : plain && g() % 3 != 0 ? interval(u(g), u(g))
                                                  : operand(g));
                }
                expression::detail::forward_lanes(s, b, n, form);
                for (std::size_t k = 0; k < n; ++k) {
                    const interval want =
                        expression::detail::forward_value(s, b.get(s.a, k), b.get(s.b, k));
                    ASSERT_TRUE(same_bits(b.get(2, k), want))
                        << "lane " << k << ": " << b.get(s.a, k) << " " << b.get(s.b, k)
                        << " gives " << b.get(2, k) << ", the scalar step " << want;
                }
            }
        }
    }
}

TEST(Lanes, CloseSinesAndTheOutputTestGiveTheScalarResults) {
    if (vector_forms().empty()) GTEST_SKIP() << "no AVX2";
    for (const lanes_form form : vector_forms()) {
        SCOPED_TRACE(static_cast<int>(form));
        std::mt19937_64 g(7);
        std::uniform_real_distribution<double> u(-1, 1);
        for (const op kind : {op::sin, op::cos}) {
            step s{};
            s.kind = kind;
            s.out = 2;
            for (int round = 0; round < 300; ++round) {
                block v;
                const auto b = v.slots();
                const std::size_t n = round % 3 == 0 ? 1 + g() % L : L;
                for (std::size_t k = 0; k < n; ++k) {
                    // Narrow and wide arguments, near and beyond the close sine's range.
                    const double c = std::pow(10.0, 5 * std::fabs(u(g))) * u(g);
                    const double r = std::pow(10.0, -12 + 13 * std::fabs(u(g)));
                    b.set(0, k,
                          g() % 9 == 0 ? operand(g) : interval(c - r, c + r * std::fabs(u(g))));
                }
                expression::detail::centre_lanes(s, b, n, form);
                for (std::size_t k = 0; k < n; ++k) {
                    const interval want = expression::detail::centre_value(kind, b.get(0, k));
                    ASSERT_TRUE(same_bits(b.get(2, k), want)) << b.get(0, k);
                }
                // The output test on the results, against intersect.
                double ylo[L], yhi[L];
                unsigned char yempty[L];
                std::vector<interval> y(n);
                for (std::size_t k = 0; k < n; ++k) {
                    // Outputs with a bound that is not a number too: intersect keeps them.
                    const double nan = std::numeric_limits<double>::quiet_NaN();
                    y[k] = g() % 7 == 0 ? interval() : interval(u(g), u(g));
                    if (g() % 11 == 0) (g() % 2 == 0 ? y[k].inf : y[k].sup) = nan;
                    ylo[k] = y[k].inf;
                    yhi[k] = y[k].sup;
                    yempty[k] = y[k].empty ? 1 : 0;
                }
                for (const lanes_form f : {lanes_form::scalar, form}) {
                    const std::uint64_t miss = expression::detail::miss_lanes(
                        ylo, yhi, yempty, b.lo + 2 * L, b.hi + 2 * L, b.empty + 2 * L, n, f);
                    for (std::size_t k = 0; k < n; ++k)
                        ASSERT_EQ((miss >> k) & 1u, intersect(y[k], b.get(2, k)).empty ? 1u : 0u)
                            << y[k] << " " << b.get(2, k);
                }
            }
        }
    }
}

// The screen over blocks of measurements, with and without the four-lane steps: the same
// states; the rest of the pass of an open lane gives the copy of the whole pass; a lane it
// empties has no real solution in the box (a point whose value in long double lies inside the
// output by a margin), and the one-at-a-time pass empties its copy too.
TEST(Lanes, ScreenKeepsEveryRealSolution) {
    const char* const models[] = {
        "p1*sin(p2*t)",
        "p1*exp(-0.3*t)*cos(p2*t)",
        "cos(p1 + p2*t) * p1 - sin(p1)",
        "sin(sin(p1*t) + p2)",
        "p1*sin(p2*t) + p2*t - 0.5",
        "-(p1*cos(p2*t)) - p2",
        "p1*sin(p2*t + 1) * t",
        "sin(p2*t)*p1",
        "p2*cos(p1*t)",
        "p1*sin(0.5*t*p2)",
        "p1*cos(3*p2)",
    };
    std::mt19937_64 g(11);
    std::uniform_real_distribution<double> u(0, 1);
    expression::workspace w;
    const std::size_t m = 200;
    for (const char* text : models) {
        SCOPED_TRACE(text);
        const expression::compiled r = expression::compile(text);
        ASSERT_TRUE(r);
        const expression::program& p = *r.program;
        long emptied = 0, solutions = 0;
        for (int round = 0; round < 150; ++round) {
            const double c1 = -10 + 20 * u(g), c2 = -10 + 20 * u(g);
            const double rad = std::pow(10.0, -6 + 6 * u(g));
            const interval x1(c1 - rad * u(g), c1 + rad * u(g));
            const interval x2(c2 - rad * u(g), c2 + rad * u(g));
            // Points of the box with their values as outputs, some of them just missed.
            std::vector<double> t(m), v1(m), v2(m);
            std::vector<interval> y(m);
            std::vector<bool> solved(m);
            for (std::size_t i = 0; i < m; ++i) {
                t[i] = 10 * u(g);
                v1[i] = std::fmin(x1.sup, x1.inf + u(g) * (x1.sup - x1.inf));
                v2[i] = std::fmin(x2.sup, x2.inf + u(g) * (x2.sup - x2.inf));
                const long double f = test_support::long_value(p, v1[i], v2[i], t[i]);
                const double half = std::pow(10.0, -9 + 8 * u(g)) * (1 + std::fabs(double(f)));
                const double shift = g() % 2 == 0 ? 0.0 : (g() % 2 == 0 ? 3 : -3) * half;
                y[i] = g() % 50 == 0 ? interval()
                                     : interval(double(f) + shift - half, double(f) + shift + half);
                const long double margin = 1e-12L * (1 + std::fabs(f));
                solved[i] = !y[i].empty && y[i].inf + margin <= f && f <= y[i].sup - margin;
            }
            const expression::time_table table(p, std::span<const double>(t));
            std::uint32_t rows[L];
            std::size_t n = 0;
            // Rows that follow one another and rows with gaps.
            const std::size_t start = g() % 100;
            for (std::size_t i = start; i < m && n < L; i += (round % 2 == 0 ? 1 : 1 + g() % 3))
                rows[n++] = static_cast<std::uint32_t>(i);
            const bool certify = g() % 2 == 0;
            expression::screened plain[L], fast[L];
            expression::screen_measurements(p, table, rows, n, y.data(), x1, x2, w, certify, plain,
                                            false);
            expression::screen_measurements(p, table, rows, n, y.data(), x1, x2, w, certify, fast,
                                            expression::screen_has_vector_lanes());
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t i = rows[k];
                ASSERT_EQ(plain[k], fast[k]) << "row " << i;
                solutions += solved[i];
                if (plain[k] == expression::screened::open) {
                    // The rest of the pass reads the lane's values: the bits of the whole pass.
                    interval a = x1, b = x2, a1 = x1, b1 = x2;
                    const bool dead =
                        expression::contract_screened(p, table, i, y[i], a, b, w, certify, k);
                    const bool whole =
                        expression::contract_measurement(p, table, i, y[i], a1, b1, w, certify);
                    ASSERT_EQ(dead, whole) << "row " << i;
                    ASSERT_TRUE(same_bits(a, a1) && same_bits(b, b1)) << "row " << i;
                    continue;
                }
                ++emptied;
                ASSERT_FALSE(solved[i]) << "(" << v1[i] << ", " << v2[i] << ") at t = " << t[i]
                                        << " solves y = " << y[i] << " in " << x1 << x2;
                interval a = x1, b = x2;
                const bool dead = expression::contract_measurement(p, table, i, y[i], a, b, w);
                ASSERT_TRUE(a.empty && b.empty) << "row " << i;
                if (certify) {
                    ASSERT_EQ(dead, plain[k] == expression::screened::dead) << "row " << i;
                }
            }
        }
        EXPECT_GT(emptied, 1000);
        EXPECT_GT(solutions, 1000);
    }
}

// Outputs just beside the close-sine stage's enclosure of each lane (a relative 2^-46 to 2^-34
// away, about where the widening of the certificates lies): the screen's dead and empty lanes
// are those of the one-at-a-time pass, whose certificates go over the tape.
TEST(Lanes, ScreenCertificatesAtTheirMargin) {
    const char* const models[] = {"p1*sin(p2*t)", "sin(p2*t)*p1", "p2*cos(p1*t)", "p1*cos(3*p2)",
                                  "p1*sin(p2*t) + 0.25"};
    std::mt19937_64 g(17);
    std::uniform_real_distribution<double> u(0, 1);
    expression::workspace w;
    const double inf = std::numeric_limits<double>::infinity();
    for (const char* text : models) {
        SCOPED_TRACE(text);
        const expression::compiled r = expression::compile(text);
        ASSERT_TRUE(r);
        const expression::program& p = *r.program;
        const std::size_t root = p.tape().root * L;
        long dead = 0, empty = 0;
        for (int round = 0; round < 300; ++round) {
            const double c1 = -10 + 20 * u(g), c2 = -10 + 20 * u(g);
            const double rad = std::pow(10.0, -8 + 7 * u(g));
            const interval x1(c1 - rad * u(g), c1 + rad * u(g));
            const interval x2(c2 - rad * u(g), c2 + rad * u(g));
            std::vector<double> t(L);
            for (double& v : t) v = 10 * u(g);
            const expression::time_table table(p, std::span<const double>(t));
            std::uint32_t rows[L];
            for (std::size_t k = 0; k < L; ++k) rows[k] = static_cast<std::uint32_t>(k);
            // Every lane open: its root slot then holds the close-sine stage's enclosure.
            std::vector<interval> y(L, interval(-inf, inf));
            expression::screened state[L];
            expression::screen_measurements(p, table, rows, L, y.data(), x1, x2, w, true, state);
            for (std::size_t k = 0; k < L; ++k) {
                ASSERT_EQ(state[k], expression::screened::open);
                const double lo = w.block_lo()[root + k], hi = w.block_hi()[root + k];
                const bool above = g() % 2 == 0;
                const double end = above ? hi : lo;
                const double d = (std::fabs(end) + 1e-300) * std::pow(2.0, -34 - 12 * u(g));
                y[k] = above ? interval(end + d, end + 2 * d) : interval(end - 2 * d, end - d);
            }
            expression::screen_measurements(p, table, rows, L, y.data(), x1, x2, w, true, state);
            for (std::size_t k = 0; k < L; ++k) {
                if (state[k] == expression::screened::open) continue;
                interval a = x1, b = x2;
                const bool whole = expression::contract_measurement(p, table, k, y[k], a, b, w);
                ASSERT_TRUE(a.empty && b.empty) << "lane " << k << " y = " << y[k];
                ASSERT_EQ(whole, state[k] == expression::screened::dead)
                    << "lane " << k << " y = " << y[k] << " in " << x1 << x2;
                dead += whole;
                empty += !whole;
            }
        }
        EXPECT_GT(dead, 500);
        EXPECT_GT(empty, 500);
    }
}

// The programs whose passes take the three-step form of a scaled wave, and near misses that
// must not (the screen test above compares that form with the whole pass).
TEST(Lanes, ScaledWaveShapes) {
    const struct {
        const char* text;
        bool wave;
    } cases[] = {
        {"p1*sin(p2*t)", true},     {"sin(p2*t)*p1", true},      {"p2*cos(p1*t)", true},
        {"p1*sin(0.5*t*p2)", true}, {"p1*cos(3*p2)", true},      {"p1*sin(t*p2)", true},
        {"p1*sin(p1*t)", false},    {"p1*sin(p2*t) + 1", false}, {"p1*sin(p2*t + 1)", false},
        {"p1*exp(p2*t)", false},    {"p1*sin(p2*t)*p3", false},  {"p1*sin(p2*p1)", false},
        {"sin(p2*t)", false},       {"p1*p2*sin(t)", false},     {"p1*sin(p2*t)*t", false},
    };
    for (const auto& c : cases) {
        const expression::compiled r = expression::compile(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(r.program->tape().scaled_wave, c.wave) << c.text;
    }
}

// The count of open measurements against screen_measurements' states over the same rows, in
// every form: on the same side of `enough` as the states' count, for `enough` around it and at
// the ends. Outputs empty, with NaN bounds or missing the first stage's R too;
// row counts that leave a tail; a program whose first stage differs between rows counts all.
TEST(Lanes, CountOpenIsTheScreensCount) {
    const struct {
        const char* text;
        bool same_first;
    } models[] = {
        {"p1*sin(p2*t)", true},           {"p1*sin(p2*t) + 0.75", true},
        {"p1*exp(-0.3)*cos(p2*t)", true}, {"sin(sin(p1*t) + p2)", true},
        {"-(p1*cos(p2*t)) - p2", true},   {"p1*sin(p2*t + 1) * 2", true},
        {"p1*cos(p2*t) - t", false},
    };
    std::vector<lanes_form> forms = vector_forms();
    forms.push_back(lanes_form::scalar);
    std::mt19937_64 g(13);
    std::uniform_real_distribution<double> u(0, 1);
    expression::workspace w;
    for (const auto& model : models) {
        SCOPED_TRACE(model.text);
        const expression::compiled r = expression::compile(model.text);
        ASSERT_TRUE(r);
        const expression::program& p = *r.program;
        long open_seen = 0, shut_seen = 0;
        for (int round = 0; round < 200; ++round) {
            const std::size_t m = 1 + g() % 300;
            const double c1 = -10 + 20 * u(g), c2 = -10 + 20 * u(g);
            const double rad = std::pow(10.0, -6 + 6 * u(g));
            const interval x1(c1 - rad, c1 + rad), x2(c2 - rad * u(g), c2 + rad);
            std::vector<double> t(m), ylo(m), yhi(m);
            std::vector<unsigned char> yempty(m);
            std::vector<interval> y(m);
            for (std::size_t i = 0; i < m; ++i) {
                t[i] = 10 * u(g);
                // Outputs near the value at the box's centre, so that some rows stay open.
                const double f = p.value(c1, c2, t[i]);
                const double half = std::pow(10.0, -4 + 4 * u(g)) * (1 + std::fabs(f));
                y[i] = interval(f - half + half * (u(g) - 0.5), f + half);
                if (g() % 40 == 0) y[i] = interval();
                if (g() % 60 == 0) y[i] = interval(12, 13);  // beyond R
                if (g() % 70 == 0) (g() % 2 == 0 ? y[i].inf : y[i].sup) = std::nan("");
                ylo[i] = y[i].inf;
                yhi[i] = y[i].sup;
                yempty[i] = y[i].empty ? 1 : 0;
            }
            const expression::time_table table(p, std::span<const double>(t));
            const std::size_t first = g() % m, n = m - first;
            std::size_t want = 0;
            for (std::size_t at = first; at < m; at += L) {
                std::uint32_t rows[L];
                expression::screened state[L];
                const std::size_t count = std::min(L, m - at);
                for (std::size_t k = 0; k < count; ++k)
                    rows[k] = static_cast<std::uint32_t>(at + k);
                expression::screen_measurements(p, table, rows, count, y.data(), x1, x2, w, false,
                                                state, false);
                for (std::size_t k = 0; k < count; ++k)
                    want += state[k] == expression::screened::open ? 1 : 0;
            }
            if (!model.same_first) want = n;
            open_seen += static_cast<long>(want);
            shut_seen += static_cast<long>(n - want);
            // Around the count, at the ends and anywhere: the result on the count's side.
            const std::size_t enoughs[] = {
                0, 1, want - (want > 0 ? 1 : 0), want, want + 1, n, n + 1, g() % (n + 2)};
            for (const lanes_form f : forms) {
                for (const std::size_t enough : enoughs) {
                    const std::size_t got =
                        expression::detail::count_open(p, table, first, n, ylo.data(), yhi.data(),
                                                       yempty.data(), x1, x2, w, enough, f);
                    ASSERT_EQ(got >= enough, want >= enough)
                        << "form " << static_cast<int>(f) << " rows " << first << ".." << m << ": "
                        << got << " for " << want << " open, enough " << enough;
                }
            }
        }
        EXPECT_GT(open_seen, 100);
        if (model.same_first) {
            EXPECT_GT(shut_seen, 100);
        }
    }
}

// Enclosures of the value in doubles, in every form: the value lies within them wherever it is
// a number, and they are narrow where the steps are ordinary (so they decide pixel rows);
// arguments of the sine beyond the close sine's range, overflowing products, infinite and
// not-a-number times; programs with other steps or parameters have none.
TEST(Lanes, ValueEnclosuresHoldTheValueInDoubles) {
    const struct {
        const char* text;
        bool enclosed, narrow;  // narrow: most enclosures are
    } models[] = {
        {"p1*sin(p2*t)", true, true},
        {"p1*cos(p2*t) - t", true, true},
        {"-(p1*sin(p2*t + 0.1)) + p2*t*t - pi", true, true},
        {"sin(sin(p1*t) + p2)*1e300*p1", true, true},
        {"p1*sin(p2*t*1e5)", true, false},  // beyond the close sine's range
        {"p1 + p2", true, true},
        {"p1*exp(-p2*t)", false, false},
        {"p1/(t - 5)", false, false},
        {"p1*sin(p2*t) + p3", false, false},
    };
    std::vector<lanes_form> forms = vector_forms();
    forms.push_back(lanes_form::scalar);
    std::mt19937_64 g(17);
    std::uniform_real_distribution<double> u(-1, 1);
    expression::workspace w;
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& model : models) {
        SCOPED_TRACE(model.text);
        const expression::compiled r = expression::compile(model.text);
        ASSERT_TRUE(r);
        const expression::program& p = *r.program;
        long narrow = 0, lanes = 0;
        for (int round = 0; round < 100; ++round) {
            const std::size_t n = round % 4 == 0 ? 1 + g() % L : L;
            const double scale = round % 5 == 4 ? 1e300 : 10;
            const double p1 = scale * u(g), p2 = 10 * u(g);
            std::vector<double> t(n);
            for (std::size_t k = 0; k < n; ++k) {
                t[k] = 10 * std::fabs(u(g));
                if (g() % 50 == 0) t[k] = g() % 2 == 0 ? inf : std::nan("");
                if (g() % 50 == 0) t[k] = 1e6 * u(g);
            }
            for (const lanes_form f : forms) {
                double lo[L], hi[L];
                ASSERT_EQ(
                    expression::detail::value_enclosures(p, p1, p2, t.data(), n, lo, hi, w, f),
                    model.enclosed);
                if (!model.enclosed) continue;
                for (std::size_t k = 0; k < n; ++k) {
                    const double v = p.value(p1, p2, t[k]);
                    if (std::isfinite(v)) {
                        ASSERT_TRUE(lo[k] <= v && v <= hi[k])
                            << "form " << static_cast<int>(f) << " at (" << p1 << ", " << p2 << ", "
                            << t[k] << "): " << v << " outside [" << lo[k] << ", " << hi[k] << "]";
                    } else {
                        ASSERT_TRUE(lo[k] == -inf && hi[k] == inf) << v;
                    }
                    lanes += 1;
                    narrow += hi[k] - lo[k] <= 1e-6 * (1 + std::fabs(v)) ? 1 : 0;
                }
            }
        }
        if (model.narrow) {
            EXPECT_GT(narrow, lanes / 3);
        }
    }
    // The screen's slots keep the constants' enclosures (not the doubles): the screen gives the
    // same states after.
    const expression::compiled r = expression::compile("p1*sin(0.1*p2*t) + 0.3");
    const expression::program& p = *r.program;
    const std::vector<double> t = {0.5, 1.5, 2.5};
    const expression::time_table table(p, std::span<const double>(t));
    const std::vector<interval> y(3, interval(0.29, 0.31));
    std::uint32_t rows[3] = {0, 1, 2};
    expression::screened before[3], after[3];
    expression::workspace fresh;
    expression::screen_measurements(p, table, rows, 3, y.data(), interval(-0.1, 0.1),
                                    interval(1, 2), fresh, true, before, false);
    double lo[3], hi[3];
    ASSERT_TRUE(expression::detail::value_enclosures(p, 1, 1, t.data(), 3, lo, hi, w));
    expression::screen_measurements(p, table, rows, 3, y.data(), interval(-0.1, 0.1),
                                    interval(1, 2), w, true, after, false);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(before[k], after[k]);
    for (std::size_t i = 0; i < p.tape().constants * L; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(w.block_lo()[i]),
                  std::bit_cast<std::uint64_t>(fresh.block_lo()[i]));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(w.block_hi()[i]),
                  std::bit_cast<std::uint64_t>(fresh.block_hi()[i]));
    }
}
