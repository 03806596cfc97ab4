/*
 * Exercises box, a vector of intervals indexed from 1, together with the free functions that
 * split, sample, measure, inflate and print it. Expected values are literal boxes built by make
 * and compared through SameBox, which stops at the first differing component. One empty component
 * makes a whole box empty, and many cases probe how each operation treats such a mixed box. The
 * tests share no objects, but the random point test rewinds the platform's global generator and so
 * depends on the exact order of draws.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "box/box.h"
#include "interval/interval_test_util.h"
#include "platform/random.h"

namespace {

box make(std::initializer_list<interval> parts) {
    box b(static_cast<int>(parts.size()));
    int i = 1;
    for (const interval& p : parts) b[i++] = p;
    return b;
}

::testing::AssertionResult SameBox(const box& got, const box& want) {
    // The dimensions must agree before the loop, which indexes want up to got.dim() and would
    // otherwise read past a shorter box.
    if (got.dim() != want.dim())
        return ::testing::AssertionFailure() << "dim " << got.dim() << " vs " << want.dim();
    for (int i = 1; i <= got.dim(); ++i) {
        auto r = Same(got[i], want[i]);
        if (!r) return r << " (component " << i << ")";
    }
    return ::testing::AssertionSuccess();
}

TEST(Box, DefaultIsDimensionZeroAndEmpty) {
    const box b;
    EXPECT_EQ(b.dim(), 0);
    EXPECT_TRUE(b.is_empty());
    std::ostringstream os;
    os << b;
    EXPECT_EQ(os.str(), "box :\t dim=0\nEmptyBox");
}

TEST(Box, ComponentsStartEmptyAndAreOneBased) {
    for (int n : {1, 2, 3, 7}) {
        box b(n);
        EXPECT_EQ(b.dim(), n);
        for (int i = 1; i <= n; ++i) EXPECT_TRUE(IsPlaceholderEmpty(b[i]));
        EXPECT_TRUE(b.is_empty());
        // The box stays empty until its last component is set: with n = 3 it is still empty after
        // b[1] and b[2], and only b[3] changes that.
        for (int i = 1; i <= n; ++i) {
            EXPECT_TRUE(b.is_empty());
            b[i] = interval(i, i + 1);
        }
        EXPECT_FALSE(b.is_empty());
        EXPECT_TRUE(Same(b[1], {1, 2}));
        // Braces reject narrowing a non-constant int to double, so n is turned into a double
        // first.
        EXPECT_TRUE(Same(b[n], {n * 1.0, n + 1.0}));
    }
}

TEST(Box, NormalizeEmptiesMixedBoxes) {
    box mixed = make({{1, 2}, E});
    EXPECT_TRUE(mixed.is_empty());
    mixed.normalize();
    EXPECT_TRUE(IsPlaceholderEmpty(mixed[1]));
    EXPECT_TRUE(IsPlaceholderEmpty(mixed[2]));
    box full = make({{1, 2}, {3, 4}});
    full.normalize();
    EXPECT_TRUE(SameBox(full, make({{1, 2}, {3, 4}})));
    // The empty component sits third of four, so normalize has to clear components both before and
    // after it.
    box wide = make({{1, 2}, {3, 4}, E, {5, 6}});
    wide.normalize();
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(IsPlaceholderEmpty(wide[i]));
}

// Copies are deep and assignment takes the source's dimension, in and out of the inline
// storage.
TEST(Box, ValueSemantics) {
    // Dimensions 0, 1, 2, 3 and 5 are paired in every order, so assignment grows, shrinks and
    // keeps the target's dimension.
    const std::vector<box> sources = {box(), make({{1, 2}}), make({{1, 2}, {3, 4}}),
                                      make({{1, 2}, {3, 4}, {5, 6}}),
                                      make({{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}})};
    for (const box& src : sources) {
        for (const box& start : sources) {
            box target = start;
            target = src;
            EXPECT_TRUE(SameBox(target, src));
            if (target.dim() > 0) {
                target[1] = interval(-5, 5);
                EXPECT_TRUE(Same(src[1], {1, 2}));  // deep copy
            }
            box copy(src);
            EXPECT_TRUE(SameBox(copy, src));
            // copy and moved are each checked before they are moved from and not read afterwards.
            box moved(std::move(copy));
            EXPECT_TRUE(SameBox(moved, src));
            box move_assigned = start;
            move_assigned = std::move(moved);
            EXPECT_TRUE(SameBox(move_assigned, src));
        }
    }
    box self = make({{1, 2}, {3, 4}, {5, 6}});
    // The source is the target itself here, so an assignment that dropped its old contents before
    // copying would lose all three components.
    const box& alias = self;
    self = alias;
    EXPECT_TRUE(SameBox(self, make({{1, 2}, {3, 4}, {5, 6}})));
    box zero;
    zero = make({{1, 2}, {3, 4}});
    EXPECT_EQ(zero.dim(), 2);
}

TEST(Box, EmptyBox) {
    const box b = empty_box(2);
    EXPECT_EQ(b.dim(), 2);
    EXPECT_TRUE(b.is_empty());
    EXPECT_TRUE(IsPlaceholderEmpty(b[1]));
    EXPECT_TRUE(IsPlaceholderEmpty(b[2]));
}

TEST(Box, WidestAndWidth) {
    struct Case {
        box b;
        int want;
        double width;
    };
    // Ties go to the lowest index: [0, 2] and [1, 3] are both 2 wide and give 1, and the
    // four-component case gives 2 rather than 3.
    const std::vector<Case> cases = {
        {make({{0, 1}, {5, 5.5}}), 1, 1},
        {make({{0, 1}, {0, 1}}), 1, 1},
        {make({{0, 1}, {0, 3}}), 2, 3},
        {make({{0, 2}, {1, 3}}), 1, 2},
        {make({E, {0, 0}}), 2, 0},  // an empty component never wins
        {make({{0, 1}, {0, 2}, {0, 2}, {0, 1.5}}), 2, 2},
        {make({{3, 3}}), 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(widest(c.b), c.want);
        EXPECT_EQ(width(c.b), c.width);
    }
}

TEST(Box, Bisect) {
    box lower, upper;
    // The cut is at (inf + 1.01 * sup) / 2.01, slightly above the middle: for [0, 2.01] that is
    // 1.01. Only the widest component is cut; the other goes unchanged into both halves.
    bisect(make({{0, 2.01}, {0, 1}}), lower, upper);
    EXPECT_TRUE(SameBox(lower, make({{0, 1.01}, {0, 1}})));
    EXPECT_TRUE(SameBox(upper, make({{1.01, 2.01}, {0, 1}})));

    bisect(make({{0, 1}, {-10, 10}}), lower, upper);
    const double c = (-10 + 1.01 * 10) / 2.01;
    // A decimal worked out apart from the code guards the formula: 0.1 / 2.01 is about 0.04975.
    EXPECT_NEAR(c, 0.0497512, 1e-7);
    EXPECT_TRUE(SameBox(lower, make({{0, 1}, {-10, c}})));
    EXPECT_TRUE(SameBox(upper, make({{0, 1}, {c, 10}})));

    // Results of another dimension are replaced whole.
    box l3 = make({{9, 9}, {9, 9}, {9, 9}}), u0;
    bisect(make({{0, 4}}), l3, u0);
    EXPECT_TRUE(SameBox(l3, make({{0, (0 + 1.01 * 4) / 2.01}})));
    EXPECT_TRUE(SameBox(u0, make({{(0 + 1.01 * 4) / 2.01, 4}})));
}

TEST(Box, RandomPoint) {
    // Reads the first two draws, then rewinds, so that random_point below meets the same r1 and
    // r2.
    platform::reset_rand();
    const int r1 = platform::rand();
    const int r2 = platform::rand();
    platform::reset_rand();
    // This call comes between the rewind and the real sample, so a draw taken here would shift the
    // sequence and break the final comparison.
    const box empty = make({{0, 1}, E});
    const box none = random_point(empty);  // draws nothing
    EXPECT_EQ(none.dim(), 2);
    EXPECT_TRUE(IsPlaceholderEmpty(none[1]));
    EXPECT_TRUE(IsPlaceholderEmpty(none[2]));
    const box p = random_point(make({{-10, 10}, {0, 5}}));
    // A draw of 0 gives the lower end -10 and a draw of 32767 gives about 10. Regrouping the
    // product could round differently from the expected value.
    const double x1 = -10 + (r1 * 20.0) * (1.0 / 32767);  // component 1 draws first
    const double x2 = 0 + (r2 * 5.0) * (1.0 / 32767);
    EXPECT_TRUE(SameBox(p, make({interval(x1), interval(x2)})));
}

TEST(Box, Distance) {
    const box a = make({{0, 1}, {0, 1}});
    EXPECT_EQ(distance(a, a), 0);
    // The result is the largest gap between matching ends over all components: the lower ends of
    // component 1 differ by 0.25, the upper ends of component 2 by 0.5.
    EXPECT_EQ(distance(a, make({{0.25, 1}, {0, 0.5}})), 0.5);
    EXPECT_EQ(distance(make({{0, 1}, {0, 1}}), make({{0, 3}, {-1, 1}})), 2);
    EXPECT_EQ(distance(a, make({{0, 1}, E})), -1);
    EXPECT_EQ(distance(make({E, {0, 1}}), a), -1);
    // Dimension 0 counts as empty for is_empty, yet distance gives 0 here, since -1 needs an empty
    // component.
    EXPECT_EQ(distance(box(), box()), 0);
}

TEST(Box, Inflate) {
    box a = make({{1, 2}, {3, 3}});
    EXPECT_TRUE(SameBox(inflate(a, 0.5), make({{0.5, 2.5}, {2.5, 3.5}})));
    box mixed = make({{1, 2}, E});
    const box r = inflate(mixed, 0.5);
    // Only the flag is checked on the result, so the ends of an inflated empty interval are left
    // open.
    EXPECT_TRUE(r[1].empty);
    EXPECT_TRUE(r[2].empty);
    EXPECT_TRUE(IsPlaceholderEmpty(mixed[1]));  // the argument is normalized in place
}

TEST(Box, TextForm) {
    struct Case {
        box b;
        std::string want;
    };
    // EmptyBox has no newline of its own, so the first component follows on the same line. A
    // single value prints without brackets or trailing space.
    const std::vector<Case> cases = {
        {box(2), "box :\t dim=2\nEmptyBox  1: EmptyInterval\n  2: EmptyInterval\n"},
        {make({{0.5, 2}, {1.0 / 3, 1}}),
         "box :\t dim=2\n  1: [0.5, 2] \n  2: [0.33333333333333, 1] \n"},
        {make({{1, 2}, E}), "box :\t dim=2\nEmptyBox  1: [1, 2] \n  2: EmptyInterval\n"},
        {make({{2, 2}}), "box :\t dim=1\n  1: 2\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream os;
        os << c.b;
        EXPECT_EQ(os.str(), c.want);
    }
    std::ostringstream chained;
    chained << "P = " << make({{0, 1}}) << "end";
    EXPECT_EQ(chained.str(), "P = box :\t dim=1\n  1: [0, 1] \nend");
}

}  // namespace
