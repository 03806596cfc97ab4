#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/random.h"

namespace {

// The first values of this generator from its start state, as the C standard's sample
// implementation of rand lists them.
TEST(Rand, FirstValuesFromTheStartState) {
    platform::reset_rand();
    const std::vector<int> want = {16838, 5758,  10113, 17515, 31051,
                                   5627,  23010, 7419,  16212, 4086};
    for (int w : want) EXPECT_EQ(platform::rand(), w);
    platform::reset_rand();
    EXPECT_EQ(platform::rand(), 16838);
}

TEST(Rand, StaysInRangeAndReachesBothEnds) {
    platform::reset_rand();
    bool zero = false, top = false;
    for (int n = 0; n < 2000000; ++n) {
        const int r = platform::rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        zero = zero || r == 0;
        top = top || r == 32767;
    }
    EXPECT_TRUE(zero);
    EXPECT_TRUE(top);
}

// From the start state the engine's first two 32-bit values are 3499211612 and 581869302
// (std::mt19937 with its default seed 5489).
double normal_from(std::uint32_t a, std::uint32_t b, double mean, double sd) {
    const double u1 = (a + 1.0) / 4294967296.0;
    const double u2 = b / 4294967296.0;
    return mean + sd * std::sqrt(-2 * std::log(u1)) * std::cos(2 * 3.141592653589793 * u2);
}

TEST(RandG, FirstValueFromTheStartState) {
    platform::reset_RandG();
    const double v = platform::RandG(0, 1);
    EXPECT_EQ(v, normal_from(3499211612u, 581869302u, 0, 1));
    EXPECT_NEAR(v, 0.42190, 1e-4);
    platform::reset_RandG();
    EXPECT_EQ(platform::RandG(5, 2), normal_from(3499211612u, 581869302u, 5, 2));
}

TEST(RandG, SeparateFromRandAndReproducible) {
    platform::reset_RandG();
    std::vector<double> first;
    for (int n = 0; n < 100; ++n) first.push_back(platform::RandG(1, 0.5));
    platform::reset_RandG();
    for (int n = 0; n < 100; ++n) {
        platform::rand();  // draws of the other generator do not move this one
        EXPECT_EQ(platform::RandG(1, 0.5), first[n]);
    }
}

TEST(RandG, MeanAndSpread) {
    platform::reset_RandG();
    const int n = 200000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
        const double v = platform::RandG(3, 2);
        ASSERT_TRUE(std::isfinite(v));
        sum += v;
        sum2 += v * v;
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 3, 0.02);
    EXPECT_NEAR(std::sqrt(sum2 / n - mean * mean), 2, 0.02);
}

}  // namespace

namespace {

// A generator object draws the shared generator's sequence from the same start, a copy
// continues it, and none of them moves another.
TEST(Generators, ObjectsDrawTheSharedSequencesIndependently) {
    platform::reset_rand();
    platform::reset_RandG();
    std::vector<int> uniform_seq;
    std::vector<double> normal_seq;
    for (int n = 0; n < 20; ++n) {
        uniform_seq.push_back(platform::rand());
        normal_seq.push_back(platform::RandG(2, 3));
    }
    platform::reset_rand();
    platform::reset_RandG();
    platform::rand_generator uniform;
    platform::normal_generator normal;
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(uniform.next(), uniform_seq[n]);
        EXPECT_EQ(normal.next(2, 3), normal_seq[n]);
    }
    platform::rand_generator uniform_copy = uniform;
    platform::normal_generator normal_copy = normal;
    for (int n = 10; n < 20; ++n) {
        EXPECT_EQ(uniform_copy.next(), uniform_seq[n]);
        EXPECT_EQ(normal_copy.next(2, 3), normal_seq[n]);
    }
    EXPECT_EQ(uniform.next(), uniform_seq[10]);
    EXPECT_EQ(platform::rand(), uniform_seq[0]);  // the shared ones are still at their start
    EXPECT_EQ(platform::RandG(2, 3), normal_seq[0]);
}

}  // namespace
