// The cheap tests of model a made over a block of measurements at once must fire exactly where
// the one-at-a-time pass would empty the copy with them, and a pass without them on the others
// must give the plain pass's bits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "estimation/kernel.h"
#include "estimation/sample_test.h"
#include "estimation/screen.h"
#include "support/random_cases.h"
#include "support/same_bits.h"

using namespace estimation_detail;
using test_support::same_bits;

namespace {

double p1_max(const interval& p1) {
    return interval_detail::max2(std::fabs(p1.inf), std::fabs(p1.sup));
}

// p1 times the centre enclosure of the sine over z, as centre_misses takes it.
interval enclosure_product(const interval& z, const interval& p1) {
    const double c = 0.5 * (z.inf + z.sup);
    const double radius = interval_detail::max2(c - z.inf, z.sup - c) + 1e-9;
    const double s = near_sin(c);
    return p1 * interval(interval_detail::max2(-1.0, s - radius),
                         interval_detail::min2(1.0, s + radius));
}

// The two tests as the scalar pass makes them.
bool scalar_fires(double t, const interval& y, const interval& p1, const interval& p2) {
    if (!y.empty) {
        const double M = p1_max(p1);
        if (y.inf > M || y.sup < -M) return true;
    }
    return centre_misses(t * p2, p1, y);
}

struct block {
    std::vector<double> t, lo, hi;
    std::vector<interval> y;
    void add(double time, const interval& out) {
        t.push_back(time);
        y.push_back(out);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        lo.push_back(out.empty ? nan : out.inf);
        hi.push_back(out.empty ? nan : out.sup);
    }
};

using screen_form = void (*)(const interval&, const interval&, const double*, const double*,
                             const double*, std::size_t, unsigned char*);

std::vector<screen_form> forms() {
    std::vector<screen_form> f = {screen_sine, screen_sine_sse2};
    if (screen_has_avx2()) f.push_back(screen_sine_avx2);
    // The sampler's eight lanes.
    if (screen_has_avx512()) f.push_back(screen_sine_avx512);
    return f;
}

// Boxes in each sign case of p1 (bounds at 0 and -0 too) and measurements around the model's
// outputs, with empty outputs, times of both signs and arguments beyond the enclosure's range.
TEST(Screen, FiresExactlyWhereTheScalarTestsDo) {
    test_support::random_cases r(5);
    const std::vector<interval> p1s = {
        interval(1.5, 2.5), interval(-3, -0.5), interval(-1, 2),
        interval(0.0, 2),   interval(-2, -0.0), interval(-0.0, 0.0),
        interval(1.9, 1.9), interval(-10, 10),  interval(2.01, 2.02),
    };
    int fired = 0, total = 0;
    for (const interval& p1 : p1s) {
        for (int boxes = 0; boxes < 40; ++boxes) {
            const double a = r.uniform(-10, 10);
            const interval p2(a, a + std::pow(10.0, r.uniform(-6, 1)));
            block b;
            const int n = 63;  // not a multiple of the lanes: the last vector is part filled
            for (int i = 0; i < n; ++i) {
                const double t = i % 17 == 0 ? r.uniform(-2000, 2000) : r.uniform(-1, 10);
                if (i % 3 == 1) {
                    // An output just beyond or just within the enclosure's product, or on it.
                    const interval e = enclosure_product(t * p2, p1);
                    const double tol = p1_max(p1) * 1e-12;
                    const double off = i % 6 == 1 ? 0.0 : r.uniform(-3e-9, 3e-9) * p1_max(p1);
                    if (i % 2 == 0) {
                        b.add(t, interval(e.sup + tol + off, e.sup + 1));
                    } else {
                        b.add(t, interval(e.inf - 1, e.inf - tol + off));
                    }
                    continue;
                }
                const double c = r.uniform(-1.2, 1.2) * p1.sup;
                const double w = std::pow(10.0, r.uniform(-4, 0));
                b.add(t, i % 29 == 0 ? interval() : interval(c - w, c + w));
            }
            b.add(0, interval());  // the pad
            // Each instruction set's form, and the one chosen at run time.
            std::vector<std::vector<unsigned char>> outs;
            for (const auto form : forms()) {
                outs.emplace_back(b.t.size());
                form(p1, p2, b.t.data(), b.lo.data(), b.hi.data(), n, outs.back().data());
            }
            for (int i = 0; i < n; ++i) {
                const bool expected = scalar_fires(b.t[i], b.y[i], p1, p2);
                for (std::size_t f = 0; f < outs.size(); ++f)
                    ASSERT_EQ(outs[f][i] != 0, expected)
                        << "form " << f << " measurement " << i << " t " << b.t[i];
                interval q1 = p1, q2 = p2;
                const outcome dead = contract_measurement<model_kind::sine>(b.t[i], b.y[i], q1, q2);
                if (expected) {
                    EXPECT_TRUE(dead == outcome::dead && q1.empty && q2.empty);
                    ++fired;
                } else {
                    interval s1 = p1, s2 = p2;
                    const outcome s_dead =
                        contract_measurement<model_kind::sine, true>(b.t[i], b.y[i], s1, s2);
                    EXPECT_EQ(dead, s_dead);
                    EXPECT_TRUE(same_bits(q1, s1) && same_bits(q2, s2));
                }
                ++total;
            }
        }
    }
    // Both outcomes are well represented.
    EXPECT_GT(fired, total / 10);
    EXPECT_LT(fired, total - total / 10);
}

}  // namespace
