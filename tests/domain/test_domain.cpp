// The parameter box and the resolution that the window and the command line accept.
#include <gtest/gtest.h>

#include <limits>

#include "domain/domain.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// NaN compares unequal even to itself, so the cases holding it are judged by their message text,
// not by comparing domains.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(SearchDomain, DefaultsAreTheWindowsBoxAndResolution) {
    const search_domain d;
    // The values run p1 low, p1 high, p2 low, p2 high, epsilon.
    EXPECT_EQ(d, (search_domain{-10, 10, -10, 10, 0.04}));
    EXPECT_EQ(domain_error(d), "");
}

TEST(SearchDomain, RefusalsNameTheProblem) {
    struct Case {
        search_domain d;
        std::string error;
    };
    // An empty text means the domain is accepted. The width of -1e308:1e308 overflows a double
    // although both ends are finite, and it must be reported as too wide, not as not finite. For a
    // side of 1000 the smallest epsilon is 1000 / 1e6 = 1e-3, so 1e-4 is refused. The last case
    // has three faults, and only the p1 one may be named.
    const std::vector<Case> cases = {
        {{-1e6 / 2, 1e6 / 2, 0, 1, 1}, ""},  // exactly 1e6 wide, epsilon a millionth of it
        {{0, 1, 0, 1, 1e-6}, ""},
        {{3, 2, 0, 1, 0.1}, "p1 range 3:2 is reversed (low end above high end)"},
        {{0, 1, 2, 2, 0.1}, "p2 range 2:2 is empty"},
        {{-inf, 1, 0, 1, 0.1}, "p1 range -inf:1 is not finite"},
        {{0, 1, 0, nan, 0.1}, "p2 range 0:nan is not finite"},
        {{0, 1e6 + 1, 0, 1, 1}, "p1 range 0:1000001 is wider than 1e6"},
        {{-1e308, 1e308, 0, 1, 1}, "p1 range -1e+308:1e+308 is wider than 1e6"},
        {{0, 1, 0, 1, 0}, "epsilon 0 is not a positive number"},
        {{0, 1, 0, 1, -0.5}, "epsilon -0.5 is not a positive number"},
        {{0, 1, 0, 1, nan}, "epsilon nan is not a positive number"},
        {{0, 1, 0, 1, inf}, "epsilon inf is not a positive number"},
        {{0, 1, 0, 1000, 1e-4},
         "epsilon 1e-04 is below a millionth of the box's larger side (1000)"},
        {{3, 2, 1, 1, 0}, "p1 range 3:2 is reversed (low end above high end)"},  // the first
    };
    for (const Case& c : cases)
        EXPECT_EQ(domain_error(c.d), c.error) << c.d.p1_lo << ":" << c.d.p1_hi << " " << c.d.p2_lo
                                              << ":" << c.d.p2_hi << " " << c.d.epsilon;
}

// A domain of n parameters: p1 and p2, then the ranges set for p3 .. pn.
search_domain of(int n, std::vector<parameter_range> more, double epsilon = 0.04) {
    search_domain d{0, 1, 0, 1, epsilon};
    for (int i = 3; i <= n; ++i) {
        // p3 sits at index 0. at() throws when fewer than n - 2 ranges are given, and with n = 2
        // the loop does not run, so the list may be empty.
        const parameter_range r = more.at(static_cast<std::size_t>(i - 3));
        // Setting range i also raises the dimension to i, so the loop leaves it at n.
        d.set_range(i, r.lo, r.hi);
    }
    return d;
}

TEST(SearchDomain, MoreParametersAreCheckedInTheirOrder) {
    struct Case {
        search_domain d;
        std::string error;
    };
    search_domain seven = of(2, {});
    // Written directly, with valid ranges and epsilon, so that the count is the only thing to
    // refuse.
    seven.dimension = 7;
    search_domain one = of(2, {});
    one.dimension = 1;
    // With epsilon 1e-4, p1 and p2 of width 1 would pass (limit 1e-6); the p3 side of 1000 lifts
    // the limit to 1e-3.
    const std::vector<Case> cases = {
        {of(3, {{-10, 10}}), ""},
        {of(6, {{0, 1}, {0, 1}, {0, 1}, {-5, 5}}), ""},
        {of(3, {{2, 1}}), "p3 range 2:1 is reversed (low end above high end)"},
        {of(6, {{0, 1}, {0, 1}, {0, 1}, {4, 4}}), "p6 range 4:4 is empty"},
        {of(4, {{0, 1}, {0, inf}}), "p4 range 0:inf is not finite"},
        {of(5, {{0, 2}, {0, 1}, {3, 2}}), "p5 range 3:2 is reversed (low end above high end)"},
        // epsilon against the larger side over every parameter
        {of(3, {{0, 1000}}, 1e-4),
         "epsilon 1e-04 is below a millionth of the box's larger side (1000)"},
        {seven, "the parameters searched are 7: from 2 to 6 expected"},
        {one, "the parameters searched are 1: from 2 to 6 expected"},
    };
    for (const Case& c : cases) EXPECT_EQ(domain_error(c.d), c.error) << c.d.dimension;
}

TEST(SearchDomain, RangesAreReadAndSetByNumber) {
    search_domain d;
    // Jumps from the default dimension straight to 5, leaving p3 and p4 unset.
    d.set_range(5, -1, 2);
    EXPECT_EQ(d.dimension, 5);
    EXPECT_EQ(d.range(5), (parameter_range{-1, 2}));
    EXPECT_EQ(d.range(3), (parameter_range{-10, 10}));  // the default of the ones between
    d.set_range(2, 3, 4);
    EXPECT_EQ(d.dimension, 5);  // setting a lower one keeps the dimension
    EXPECT_EQ(d.p2_lo, 3);
    EXPECT_EQ(d.hi(2), 4);
    // The sides are now 20, 1, 20, 20 and 3.
    EXPECT_EQ(d.larger_side(), 20);
    EXPECT_EQ(parameter_name(6), "p6");
    EXPECT_FALSE(d == search_domain{});
}

TEST(SearchDomain, NumberAndRangeTexts) {
    EXPECT_EQ(number_text(0.04), "0.04");
    EXPECT_EQ(number_text(-10), "-10");
    EXPECT_EQ(number_text(1e-7), "1e-07");
    EXPECT_EQ(range_text(-10, 10), "-10:10");
    // Exact equality ties the constant to the member's default: changing one alone fails here.
    EXPECT_EQ(default_epsilon, search_domain{}.epsilon);
}

}  // namespace
