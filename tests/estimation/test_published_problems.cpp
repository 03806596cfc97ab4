// Typed models on published bounded-error problems, against brute-force grids: every grid
// vector that satisfies enough measurements in real arithmetic (its long double value inside
// the output interval by a margin, for some time of the measurement) lies in a retained box,
// and so does every such vector within a few ulps of a box's face (none in a seam between two
// boxes); the vector the data were made from stays inside its set, and boxes proven inside are
// inside. The data files are made by data/make_published.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "estimation/core.h"
#include "estimation/inside.h"
#include "measurements/measurements.h"
#include "model/model.h"

using namespace estimation;
using namespace estimation_detail;

namespace {

struct boxes_sink : null_sink {
    std::vector<box> kept;
    std::vector<box> proven;
    void retained(const box& b) { kept.push_back(b); }
    void inside(const box& b) { proven.push_back(b); }
};

Experiment from_file(const char* name, int q, double p_lo, double p_hi) {
    const measurements::data_set d = measurements::read_file(
        std::filesystem::path(MORVELLE_SOURCE_DIR) / "tests/estimation/data" / name);
    Experiment e;
    e.T = d.T;
    e.Y = d.Y;
    e.m = static_cast<int>(d.size());
    e.q = q;
    e.prior_domain.p1_lo = e.prior_domain.p2_lo = p_lo;
    e.prior_domain.p1_hi = e.prior_domain.p2_hi = p_hi;
    return e;
}

// The boxes of the result; with `proven`, the proof of boxes inside runs too and the boxes it
// proves (part of the result) are also listed there.
std::vector<box> pave(const Experiment& e, const char* text, double epsilon,
                      std::vector<box>* proven = nullptr) {
    const expression::compiled c = expression::compile(text);
    EXPECT_TRUE(c) << c.error.message();
    const model_description model = typed_model(c.program);
    model_constants k;
    prepare_model(e, model, k);
    paver_inputs in{&k, domain_box(e)};
    in.epsilon = epsilon;
    if (proven != nullptr) in.inside = [&k](const box& X) { return proven_inside(k, X); };
    boxes_sink sink;
    run_paver(in, sink);
    if (proven != nullptr) *proven = sink.proven;
    sink.kept.insert(sink.kept.end(), sink.proven.begin(), sink.proven.end());
    return sink.kept;
}

// Measurement k holds at (p1, p2) surely: at one of `times` points of T[k] (its ends and the
// points between, or its centre), the value in long double lies inside Y[k] by 1e-12. The
// value in doubles (f called with doubles), within 1e-9 of it, settles most points first.
template <class F>
bool holds_surely(const Experiment& e, std::size_t k, double p1, double p2, const F& f, int times) {
    const interval T = e.T[k], Y = e.Y[k];
    for (int i = 0; i < times; ++i) {
        const double t = times == 1 ? center(T) : T.inf + (T.sup - T.inf) * i / (times - 1);
        const double d = f(p1, p2, t);
        if (!(Y.inf - 1e-9 <= d && d <= Y.sup + 1e-9)) continue;
        const long double v = f(static_cast<long double>(p1), static_cast<long double>(p2),
                                static_cast<long double>(t));
        if (Y.inf + 1e-12L <= v && v <= Y.sup - 1e-12L) return true;
    }
    return false;
}

struct grid_check {
    int feasible = 0;
    int missed = 0;
    std::string first_missed;
};

// Every vector of an n x n grid over the domain that satisfies m - q measurements surely lies
// in a retained box (the boxes mark the grid points they hold).
template <class F>
grid_check check_grid(const Experiment& e, const std::vector<box>& boxes, const F& f, int n,
                      int times) {
    const double lo = e.prior_domain.p1_lo,
                 h = (e.prior_domain.p1_hi - e.prior_domain.p1_lo) / (n - 1);
    const auto at = [&](int i) { return lo + h * i; };
    std::vector<char> covered(static_cast<std::size_t>(n) * n, 0);
    for (const box& b : boxes) {
        const int i0 = std::max(0, static_cast<int>(std::floor((b[1].inf - lo) / h)) - 1);
        const int i1 = std::min(n - 1, static_cast<int>(std::ceil((b[1].sup - lo) / h)) + 1);
        const int j0 = std::max(0, static_cast<int>(std::floor((b[2].inf - lo) / h)) - 1);
        const int j1 = std::min(n - 1, static_cast<int>(std::ceil((b[2].sup - lo) / h)) + 1);
        for (int i = i0; i <= i1; ++i) {
            if (!(b[1].inf <= at(i) && at(i) <= b[1].sup)) continue;
            for (int j = j0; j <= j1; ++j)
                if (b[2].inf <= at(j) && at(j) <= b[2].sup) covered[i * n + j] = 1;
        }
    }
    grid_check r;
    const int need = e.m - e.q;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            int held = 0;
            for (std::size_t k = 0; k < e.T.size() && held < need; ++k) {
                if (holds_surely(e, k, at(i), at(j), f, times)) {
                    ++held;
                } else if (static_cast<int>(k) + 1 - held > e.q) {
                    break;
                }
            }
            if (held < need) continue;
            ++r.feasible;
            if (covered[i * n + j]) continue;
            if (r.missed++ == 0)
                r.first_missed = "(" + std::to_string(at(i)) + ", " + std::to_string(at(j)) + ")";
        }
    }
    return r;
}

bool covered(const std::vector<box>& boxes, double p1, double p2) {
    for (const box& b : boxes)
        if (b[1].inf <= p1 && p1 <= b[1].sup && b[2].inf <= p2 && p2 <= b[2].sup) return true;
    return false;
}

// The boxes binned by a coarse grid of cells over the domain, for the look-ups of many points.
class box_index {
  public:
    box_index(const Experiment& e, const std::vector<box>& boxes) : boxes_(boxes), e_(e) {
        cells_.resize(kCells * kCells);
        for (std::size_t n = 0; n < boxes.size(); ++n) {
            const box& b = boxes[n];
            for (int i = cell(b[1].inf, 1); i <= cell(b[1].sup, 1); ++i)
                for (int j = cell(b[2].inf, 2); j <= cell(b[2].sup, 2); ++j)
                    cells_[i * kCells + j].push_back(n);
        }
    }
    bool holds(double p1, double p2) const {
        for (const std::size_t n : cells_[cell(p1, 1) * kCells + cell(p2, 2)]) {
            const box& b = boxes_[n];
            if (b[1].inf <= p1 && p1 <= b[1].sup && b[2].inf <= p2 && p2 <= b[2].sup) return true;
        }
        return false;
    }

  private:
    static constexpr int kCells = 64;
    int cell(double v, int axis) const {
        const double lo = axis == 1 ? e_.prior_domain.p1_lo : e_.prior_domain.p2_lo;
        const double hi = axis == 1 ? e_.prior_domain.p1_hi : e_.prior_domain.p2_hi;
        const int c = static_cast<int>((v - lo) / (hi - lo) * kCells);
        return std::clamp(c, 0, kCells - 1);
    }
    const std::vector<box>& boxes_;
    const Experiment& e_;
    std::vector<std::vector<std::size_t>> cells_;
};

// The doubles within three ulps of each face of each box, at nine places along the face: the
// seams that a contraction rounded to nearest leaves between two boxes lie there. Every such
// vector of the search domain that satisfies m - q measurements surely lies in a retained box.
template <class F>
grid_check check_faces(const Experiment& e, const std::vector<box>& boxes, const F& f, int times) {
    const box_index index(e, boxes);
    grid_check r;
    const int need = e.m - e.q;
    const auto feasible = [&](double p1, double p2) {
        int held = 0;
        for (std::size_t k = 0; k < e.T.size() && held < need; ++k) {
            if (holds_surely(e, k, p1, p2, f, times)) {
                ++held;
            } else if (static_cast<int>(k) + 1 - held > e.q) {
                return false;
            }
        }
        return held >= need;
    };
    for (const box& b : boxes) {
        for (int axis = 1; axis <= 2; ++axis) {
            const interval along = b[3 - axis];
            for (const double face : {b[axis].inf, b[axis].sup}) {
                double c = face;
                for (int u = 0; u < 3; ++u) c = std::nextafter(c, -1e300);
                for (int u = 0; u < 7; ++u, c = std::nextafter(c, 1e300)) {
                    for (int k = 0; k <= 8; ++k) {
                        const double o = along.inf + (along.sup - along.inf) * k / 8;
                        const double p1 = axis == 1 ? c : o, p2 = axis == 1 ? o : c;
                        const bool searched =
                            e.prior_domain.p1_lo <= p1 && p1 <= e.prior_domain.p1_hi &&
                            e.prior_domain.p2_lo <= p2 && p2 <= e.prior_domain.p2_hi;
                        if (!searched || !feasible(p1, p2)) continue;
                        ++r.feasible;
                        if (index.holds(p1, p2)) continue;
                        if (r.missed++ == 0)
                            r.first_missed =
                                "(" + std::to_string(p1) + ", " + std::to_string(p2) + ")";
                    }
                }
            }
        }
    }
    return r;
}

const auto two_exponentials = [](auto p1, auto p2, auto t) {
    return 20 * std::exp(-p1 * t) - 8 * std::exp(-p2 * t);
};

// Jaulin and Walter's two-exponential problem: the set holds every feasible grid vector, at a
// coarse and a fine resolution, and the vector the data were made from.
TEST(PublishedProblems, TwoExponentials) {
    const Experiment e = from_file("jaulin_walter.txt", 0, 0, 0.8);
    std::size_t inside = 0;
    for (const double epsilon : {0.02, 0.004}) {
        std::vector<box> proven;
        const std::vector<box> boxes = pave(e, "20*exp(-p1*t) - 8*exp(-p2*t)", epsilon, &proven);
        // A box proven inside is inside: no point of a 5 x 5 grid over it misses a measurement
        // surely (by 1e-12 in long double).
        inside += proven.size();
        for (const box& b : proven) {
            for (int i = 0; i <= 4; ++i) {
                for (int j = 0; j <= 4; ++j) {
                    const long double p1 = b[1].inf + (b[1].sup - b[1].inf) * i / 4.0L;
                    const long double p2 = b[2].inf + (b[2].sup - b[2].inf) * j / 4.0L;
                    for (std::size_t k = 0; k < e.T.size(); ++k) {
                        const long double v = two_exponentials(p1, p2, center(e.T[k]));
                        EXPECT_TRUE(e.Y[k].inf - 1e-12L <= v && v <= e.Y[k].sup + 1e-12L)
                            << b << " measurement " << k;
                    }
                }
            }
        }
        ASSERT_FALSE(boxes.empty());
        EXPECT_TRUE(covered(boxes, 0.4, 0.1)) << epsilon;
        const grid_check g = check_grid(e, boxes, two_exponentials, 801, 1);
        EXPECT_GT(g.feasible, 100) << epsilon;
        EXPECT_EQ(g.missed, 0) << epsilon << ": first at " << g.first_missed;
        const grid_check s = check_faces(e, boxes, two_exponentials, 1);
        EXPECT_GT(s.feasible, 100) << epsilon;
        EXPECT_EQ(s.missed, 0) << epsilon << ": in a seam at " << s.first_missed;
    }
    EXPECT_GT(inside, 5u);
}

// The same measurements with T = t +- 1: the set holds every grid vector that some time of
// each interval explains, and is much larger than the set at the time centres.
TEST(PublishedProblems, UncertainTimes) {
    const Experiment e = from_file("jaulin_walter_times.txt", 0, 0, 0.8);
    const std::vector<box> boxes = pave(e, "20*exp(-p1*t) - 8*exp(-p2*t)", 0.01);
    const grid_check g = check_grid(e, boxes, two_exponentials, 301, 21);
    EXPECT_GT(g.feasible, 500);
    EXPECT_EQ(g.missed, 0) << "first at " << g.first_missed;
    const Experiment centres = from_file("jaulin_walter.txt", 0, 0, 0.8);
    EXPECT_GT(g.feasible, 2 * check_grid(centres, boxes, two_exponentials, 301, 1).feasible);
    EXPECT_EQ(check_faces(e, boxes, two_exponentials, 21).missed, 0);
}

// A power law with one outlier: with q = 1 the set holds the law the data were made from and
// every grid vector that explains nine of the ten measurements; with q = 0 it holds no vector
// near the law.
TEST(PublishedProblems, PowerLawWithAnOutlier) {
    const auto power = [](auto p1, auto p2, auto t) { return p1 * std::pow(t, p2); };
    const Experiment e = from_file("power_law.txt", 1, 0, 3);
    const std::vector<box> boxes = pave(e, "p1*t^p2", 0.01);
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(covered(boxes, 2, 0.7));
    for (const box& b : boxes) {
        EXPECT_GT(b[1].inf, 1.5) << b;
        EXPECT_LT(b[1].sup, 2.5) << b;
        EXPECT_GT(b[2].inf, 0.5) << b;
        EXPECT_LT(b[2].sup, 0.9) << b;
    }
    const grid_check g = check_grid(e, boxes, power, 301, 1);
    EXPECT_GT(g.feasible, 5);
    EXPECT_EQ(g.missed, 0) << "first at " << g.first_missed;
    EXPECT_EQ(check_faces(e, boxes, power, 1).missed, 0);
    const Experiment strict = from_file("power_law.txt", 0, 0, 3);
    EXPECT_FALSE(covered(pave(strict, "p1*t^p2", 0.01), 2, 0.7));
}

}  // namespace
