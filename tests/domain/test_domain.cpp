// The parameter box and the resolution that the window and the command line accept.
#include <gtest/gtest.h>

#include <limits>

#include "domain/domain.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(SearchDomain, DefaultsAreTheWindowsBoxAndResolution) {
    const search_domain d;
    EXPECT_EQ(d, (search_domain{-10, 10, -10, 10, 0.04}));
    EXPECT_EQ(domain_error(d), "");
}

TEST(SearchDomain, RefusalsNameTheProblem) {
    struct Case {
        search_domain d;
        std::string error;
    };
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

TEST(SearchDomain, NumberAndRangeTexts) {
    EXPECT_EQ(number_text(0.04), "0.04");
    EXPECT_EQ(number_text(-10), "-10");
    EXPECT_EQ(number_text(1e-7), "1e-07");
    EXPECT_EQ(range_text(-10, 10), "-10:10");
    EXPECT_EQ(default_epsilon, search_domain{}.epsilon);
}

}  // namespace
