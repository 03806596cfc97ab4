#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "results/summary.h"

namespace {

using results::box_status;
using results::paving;

paving table(const std::vector<results::rect>& boxes) {
    paving p;
    for (const auto& b : boxes) p.add(b.p1_lo, b.p1_hi, b.p2_lo, b.p2_hi);
    return p;
}

// The double n doubles above v (below for negative n).
double up(double v, int n = 1) {
    for (; n > 0; --n) v = std::nextafter(v, INFINITY);
    for (; n < 0; ++n) v = std::nextafter(v, -INFINITY);
    return v;
}

constexpr int seam = results::seam_ulps;

TEST(ResultsPieces, TouchingOrASeamApartIsOnePieceAndFartherIsTwo) {
    struct test_case {
        const char* name;
        std::vector<results::rect> boxes;
        std::size_t pieces;
    };
    const test_case cases[] = {
        {"edge along p1", {{0, 1, 0, 1}, {1, 2, 0, 1}}, 1},
        {"edge along p2", {{0, 1, 0, 1}, {0, 1, 1, 2}}, 1},
        {"corner", {{0, 1, 0, 1}, {1, 2, 1, 2}}, 1},
        {"corner, other diagonal", {{0, 1, 1, 2}, {1, 2, 0, 1}}, 1},
        {"overlap", {{0, 1, 0, 1}, {0.5, 1.5, 0.5, 1.5}}, 1},
        {"nested", {{0, 4, 0, 4}, {1, 2, 1, 2}}, 1},
        {"one ulp apart in p1", {{0, 1, 0, 1}, {up(1), 2, 0, 1}}, 1},
        {"a seam apart in p1", {{0, 1, 0, 1}, {up(1, seam), 2, 0, 1}}, 1},
        {"a seam and one ulp apart in p1", {{0, 1, 0, 1}, {up(1, seam + 1), 2, 0, 1}}, 2},
        {"a seam apart in p2", {{0, 1, 0, 1}, {0, 1, up(1, seam), 2}}, 1},
        {"a seam and one ulp apart in p2", {{0, 1, 0, 1}, {0, 1, up(1, seam + 1), 2}}, 2},
        {"a seam apart at a corner", {{0, 1, 0, 1}, {up(1, seam), 2, up(1, seam), 2}}, 1},
        {"a seam apart in p1, one ulp more at the corner",
         {{0, 1, 0, 1}, {up(1, seam), 2, up(1, seam + 1), 2}},
         2},
        // Counted in doubles, so the seam is relative to the coordinate: across a power of two,
        // far from the origin and across zero.
        {"a seam apart below a power of two",
         {{0, up(2, -seam / 2), 0, 1}, {up(2, seam / 2), 3, 0, 1}},
         1},
        {"a seam and one ulp apart at 1e12",
         {{1e12, 1e12 + 0.5, 0, 1}, {up(1e12 + 0.5, seam + 1), 1e12 + 1, 0, 1}},
         2},
        {"a seam apart across zero",
         {{-1, up(0.0, -seam / 2), 0, 1}, {up(0.0, seam / 2), 1, 0, 1}},
         1},
        {"1e-300 apart near 1", {{0, 1, 0, 1}, {up(1, seam + 1), 2, 0, 1}, {-1, -1e-300, 0, 1}}, 3},
        {"chain joins the ends", {{0, 1, 0, 1}, {5, 6, 0, 1}, {1, 5, 1, 2}}, 1},
        // A large box touched by small ones on every side, and small ones beside it only.
        {"mixed sizes",
         {{0, 8, 0, 8},
          {8, 8.01, 3, 3.01},
          {-0.01, 0, 8, 8.01},
          {4, 4.01, -0.01, 0},
          {8.02, 8.03, 3, 3.01},
          {20, 20.01, 20, 20.01}},
         3},
        {"points on a box edge", {{0, 1, 0, 1}, {1, 1, 0.5, 0.5}, {3, 3, 3, 3}}, 2},
        {"far from the origin", {{1e12, 1e12 + 0.5, 0, 1}, {1e12 + 0.5, 1e12 + 1, 1, 2}}, 1},
    };
    for (const auto& c : cases) {
        const auto s = results::summarize(table(c.boxes));
        EXPECT_EQ(s.pieces.size(), c.pieces) << c.name;
    }
}

TEST(ResultsPieces, SummaryHoldsHullAreasAndPiecesLargestFirst) {
    paving p;
    p.add(-2.0625, -2.0, -2.03125, -2.0);              // piece 2: one box
    p.add(1.96, 2.0, 1.97, 2.03, box_status::inside);  // piece 1
    p.add(2.0, 2.04, 1.97, 2.03);                      // piece 1
    p.add(5, 5.0625, 5, 5.03125);                      // piece 3: as large as piece 2
    const auto s = results::summarize(p);
    ASSERT_FALSE(s.empty);
    EXPECT_EQ(s.hull, (results::rect{-2.0625, 5.0625, -2.03125, 5.03125}));
    const double a0 = 0.0625 * 0.03125, a1 = (2.0 - 1.96) * (2.03 - 1.97),
                 a2 = (2.04 - 2.0) * (2.03 - 1.97);
    EXPECT_EQ(s.area, ((a0 + a1) + a2) + a0);
    EXPECT_EQ(s.inside_area, a1);
    ASSERT_EQ(s.pieces.size(), 3u);
    EXPECT_EQ(s.pieces[0].hull, (results::rect{1.96, 2.04, 1.97, 2.03}));
    EXPECT_EQ(s.pieces[0].boxes, 2u);
    EXPECT_EQ(s.pieces[0].area, a1 + a2);
    // Equal areas and counts: the piece with the lower first box comes first.
    EXPECT_EQ(s.pieces[1].hull.p1_lo, -2.0625);
    EXPECT_EQ(s.pieces[2].hull.p1_lo, 5);
    EXPECT_EQ(results::piece_labels(p), (std::vector<std::uint32_t>{1, 0, 0, 2}));
}

TEST(ResultsPieces, EmptyPavingSamplesAndBadBoxes) {
    const auto none = results::summarize(paving{});
    EXPECT_TRUE(none.empty);
    EXPECT_TRUE(none.pieces_computed);
    EXPECT_TRUE(none.pieces.empty());

    results::samples m;
    m.add(2, 1);
    m.add(-1, 3);
    const auto s = results::summarize(m);
    EXPECT_FALSE(s.empty);
    EXPECT_FALSE(s.pieces_computed);
    EXPECT_EQ(s.hull, (results::rect{-1, 2, 1, 3}));
    EXPECT_EQ(s.area, 0);

    for (const results::rect bad : {results::rect{1, 0, 0, 1}, results::rect{0, NAN, 0, 1},
                                    results::rect{0, 1, -INFINITY, 1}}) {
        paving p = table({{0, 1, 0, 1}, bad});
        EXPECT_THROW(results::summarize(p), std::invalid_argument);
    }
}

// Components by testing every pair, for comparison: two boxes join when each side of one,
// moved outward by the seam, reaches the facing side of the other.
std::vector<std::uint32_t> all_pairs_labels(const paving& p) {
    const auto reach = [](double lo, double hi) { return lo <= hi || up(lo, -seam) <= hi; };
    const std::size_t n = p.size();
    std::vector<std::uint32_t> comp(n);
    for (std::uint32_t i = 0; i < n; ++i) comp[i] = i;
    bool changed = true;
    while (changed) {
        changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                bool touch = true;
                for (int k = 1; k <= p.dimension; ++k)
                    touch = touch && reach(p.lo(k)[j], p.hi(k)[i]) && reach(p.lo(k)[i], p.hi(k)[j]);
                if (touch && comp[j] < comp[i]) {
                    comp[i] = comp[j];
                    changed = true;
                }
            }
        }
    }
    return comp;
}

// The pieces of p are those of all_pairs_labels, found on one thread or several.
void expect_all_pairs_agree(const paving& p, int trial) {
    const auto labels = results::piece_labels(p);
    for (const std::size_t parts : {1, 2, 3, 8})
        ASSERT_EQ(results::detail::piece_labels(p, parts), labels) << parts << " threads";
    const auto reference = all_pairs_labels(p);
    for (std::size_t i = 0; i < p.size(); ++i) {
        for (std::size_t j = i + 1; j < p.size(); ++j) {
            ASSERT_EQ(labels[i] == labels[j], reference[i] == reference[j])
                << "trial " << trial << " boxes " << i << ", " << j;
        }
    }
}

TEST(ResultsPieces, AgreeWithAllPairsOnRandomPavings) {
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 40; ++trial) {
        // Boxes on a coarse lattice of sizes 1/64 to 2, so that many share edges and corners;
        // some are nudged by one ulp, some by about a seam.
        paving p;
        std::uniform_int_distribution<int> pos(-40, 40), lvl(0, 7), coin(0, 9);
        const int n = 30 + trial * 5;
        for (int k = 0; k < n; ++k) {
            const double size = std::ldexp(1.0, lvl(rng) - 6);
            double x = pos(rng) / 16.0, y = pos(rng) / 16.0;
            const int nudges[] = {1, seam - 1, seam, seam + 1, 2 * seam};
            if (coin(rng) == 0) x = up(x, nudges[coin(rng) % 5]);
            if (coin(rng) == 0) y = up(y, -nudges[coin(rng) % 5]);
            p.add(x, x + size, y, y + size * (coin(rng) < 5 ? 1 : 0.5));
        }
        expect_all_pairs_agree(p, trial);
        if (HasFatalFailure()) return;
    }
}

// A large paving, whose pieces are found on several threads: lattice cells of 1/16 kept at
// random (one piece that spans the whole lattice, hundreds of small ones), in lattice order or
// shuffled, with or without a coarser box over a corner of it. The pieces are those of a flood
// fill over the lattice's eight neighbours (corners touch).
TEST(ResultsPieces, LargePavingsAgreeWithAFloodFill) {
    constexpr int columns = 480, rows = 320;
    for (const bool shuffled : {false, true}) {
        for (const bool coarse : {false, true}) {
            SCOPED_TRACE(testing::Message() << "shuffled " << shuffled << ", coarse " << coarse);
            std::mt19937_64 rng(11);
            std::bernoulli_distribution keep(0.45);
            std::vector<int> cell(columns * rows, -1);  // the box of each cell, or -1
            std::vector<int> order;
            for (int c = 0; c < columns * rows; ++c)
                if (keep(rng)) order.push_back(c);
            if (shuffled) std::shuffle(order.begin(), order.end(), rng);
            paving p;
            for (const int c : order) {
                cell[c] = static_cast<int>(p.size());
                const double x = (c / rows) / 16.0, y = (c % rows) / 16.0;
                p.add(x, x + 1 / 16.0, y, y + 1 / 16.0);
            }
            // A box of 1 x 1 over the cells [0, 16)^2 joins every kept cell there.
            if (coarse) p.add(0, 1, 0, 1);
            ASSERT_GE(p.size(), std::size_t{1} << 16);
            // Flood fill: the component of each box, numbered from 0.
            std::vector<int> component(p.size(), -1);
            int components = 0;
            for (int start = 0; start < columns * rows; ++start) {
                if (cell[start] < 0 || component[cell[start]] >= 0) continue;
                std::vector<int> stack{start};
                component[cell[start]] = components;
                while (!stack.empty()) {
                    const int c = stack.back();
                    stack.pop_back();
                    const int x = c / rows, y = c % rows;
                    for (int dx = -1; dx <= 1; ++dx) {
                        for (int dy = -1; dy <= 1; ++dy) {
                            const int nx = x + dx, ny = y + dy;
                            if (nx < 0 || ny < 0 || nx >= columns || ny >= rows) continue;
                            const int o = cell[nx * rows + ny];
                            if (o < 0 || component[o] >= 0) continue;
                            component[o] = components;
                            stack.push_back(nx * rows + ny);
                        }
                    }
                }
                ++components;
            }
            if (coarse) {
                // The coarse box and every component with a cell in [0, 16]^2 (touching it).
                std::vector<int> joined(components, -1);
                const int big = components;
                for (int x = 0; x <= 16; ++x) {
                    for (int y = 0; y <= 16; ++y) {
                        const int o = cell[x * rows + y];
                        if (o >= 0) joined[component[o]] = big;
                    }
                }
                for (std::size_t i = 0; i + 1 < p.size(); ++i)
                    if (joined[component[i]] >= 0) component[i] = big;
                component.back() = big;
            }
            const results::summary s = results::summarize(p);
            const std::vector<std::uint32_t> labels = results::piece_labels(p);
            ASSERT_EQ(labels.size(), p.size());
            EXPECT_EQ(results::detail::piece_labels(p, 1), labels);
            // One piece per component, one component per piece, with its box count.
            std::vector<int> piece_of(components + 1, -1);
            std::vector<std::size_t> boxes(s.pieces.size(), 0);
            for (std::size_t i = 0; i < p.size(); ++i) {
                ASSERT_LT(labels[i], s.pieces.size());
                int& k = piece_of[component[i]];
                if (k < 0) k = static_cast<int>(labels[i]);
                ASSERT_EQ(static_cast<int>(labels[i]), k) << "box " << i;
                ++boxes[labels[i]];
            }
            std::vector<int> used(s.pieces.size(), 0);
            for (const int k : piece_of) {
                if (k < 0) continue;
                EXPECT_EQ(++used[k], 1) << "piece " << k << " holds two components";
            }
            for (std::size_t k = 0; k < s.pieces.size(); ++k)
                EXPECT_EQ(s.pieces[k].boxes, boxes[k]);
            EXPECT_GT(s.pieces.size(), 100u);
            EXPECT_EQ(s.pieces.front().hull.p1_hi, columns / 16.0);  // the spanning piece first
        }
    }
}

// A box of n parameters from lo and hi.
results::parameter_box nbox(std::vector<double> lo, std::vector<double> hi) {
    results::parameter_box b;
    b.dimension = static_cast<int>(lo.size());
    for (std::size_t i = 0; i < lo.size(); ++i) {
        b.lo[i] = lo[i];
        b.hi[i] = hi[i];
    }
    return b;
}

// More parameters: boxes that overlap on p1 x p2 but not along p3 are two pieces; the hull
// and the volumes are taken over every parameter.
TEST(ResultsPieces, MoreParametersJoinOnlyWhereEveryCoordinateTouches) {
    paving p;
    p.dimension = 3;
    p.add(nbox({0, 0, 0}, {1, 1, 1}));
    p.add(nbox({0.5, 0.5, 2}, {1.5, 1.5, 3}));              // apart along p3
    p.add(nbox({0.5, 0.5, up(1, seam)}, {1.5, 1.5, 1.5}));  // a seam above the first
    p.add(nbox({5, 5, 5}, {6, 6, 7}), box_status::inside);
    const results::summary s = results::summarize(p);
    ASSERT_EQ(s.pieces.size(), 3u);
    EXPECT_EQ(s.pieces[0].boxes, 1u);  // the largest: volume 2
    EXPECT_EQ(s.pieces[0].bounds, nbox({5, 5, 5}, {6, 6, 7}));
    EXPECT_EQ(s.pieces[1].boxes, 2u);  // 1 + 0.5 (less the seam)
    EXPECT_EQ(s.pieces[1].bounds, nbox({0, 0, 0}, {1.5, 1.5, 1.5}));
    EXPECT_EQ(s.pieces[2].boxes, 1u);
    EXPECT_EQ(s.bounds, nbox({0, 0, 0}, {6, 6, 7}));
    EXPECT_EQ(s.hull, (results::rect{0, 6, 0, 6}));
    EXPECT_DOUBLE_EQ(s.area, 1 + 1 + (1.5 - up(1, seam)) + 2);
    EXPECT_EQ(s.inside_area, 2);

    paving bad = p;
    bad.more_hi[0][1] = NAN;
    EXPECT_THROW(results::summarize(bad), std::invalid_argument);
    bad = p;
    bad.more_lo[0].pop_back();
    EXPECT_THROW(results::summarize(bad), std::invalid_argument);
}

TEST(ResultsPieces, MoreParametersAgreeWithAllPairs) {
    std::mt19937_64 rng(26);
    for (int trial = 0; trial < 30; ++trial) {
        paving p;
        p.dimension = 3 + trial % 4;
        std::uniform_int_distribution<int> pos(-6, 6), lvl(0, 3), coin(0, 9);
        const int n = 20 + trial * 4;
        for (int k = 0; k < n; ++k) {
            results::parameter_box b;
            b.dimension = p.dimension;
            for (std::size_t i = 0; i < static_cast<std::size_t>(p.dimension); ++i) {
                const double size = std::ldexp(1.0, lvl(rng) - 2);
                double x = pos(rng) / 4.0;
                const int nudges[] = {1, seam - 1, seam, seam + 1, 2 * seam};
                if (coin(rng) == 0) x = up(x, nudges[coin(rng) % 5]);
                b.lo[i] = x;
                b.hi[i] = x + size;
            }
            p.add(b);
        }
        expect_all_pairs_agree(p, trial);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
