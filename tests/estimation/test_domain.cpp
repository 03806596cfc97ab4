// The parameter box and the resolution that the window and the command line accept.
#include <gtest/gtest.h>

#include <limits>

#include "estimation/domain.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// NaN is unequal even to itself, so the cases that hold it compare the error text and not the
// domain.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(SearchDomain, DefaultsAreTheWindowsBoxAndResolution) {
    const search_domain d;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(d, (search_domain{-10, 10, -10, 10, 0.04}));
    EXPECT_EQ(domain_error(d), "");
}

TEST(SearchDomain, RefusalsNameTheProblem) {
    struct Case {
        search_domain d;
        std::string error;
    };
    // Both limits are inclusive: a side of exactly 1e6 passes, and so does epsilon 1e-6 on a side
    // of 1. With a larger side of 1000 the smallest epsilon is 1000 / 1e6 = 1e-3, so 1e-4 is
    // refused. The width of -1e308:1e308 overflows to infinity, but both ends are finite, so the
    // message must be about the width. The last row breaks three rules at once (p1 reversed, p2
    // empty, epsilon 0) and expects p1's message alone.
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

TEST(SearchDomain, RangeAndNumberTexts) {
    EXPECT_EQ(parse_range("-10:10"), std::make_pair(-10.0, 10.0));
    EXPECT_EQ(parse_range(" -1.5e-3 : +2 "), std::make_pair(-1.5e-3, 2.0));
    EXPECT_EQ(parse_range("inf:1"), std::make_pair(inf, 1.0));  // refused by range_error
    // A written inf parses, but 1e999, too large for a double, is refused here. So are a missing
    // end, a third number and a decimal comma.
    for (const char* bad : {"", ":", "1", "1:", ":1", "1:2:3", "1;2", "a:b", "1,5:2", "1e999:0"})
        EXPECT_FALSE(parse_range(bad)) << bad;
    EXPECT_EQ(parse_number("0.04"), 0.04);
    EXPECT_EQ(parse_number(" 1e-3"), 1e-3);
    // The whole text has to be one decimal number: a trailing letter, a second sign or a
    // hexadecimal prefix refuses it.
    for (const char* bad : {"", " ", "0,04", "0.04x", "--1", "+-1", "0x10"})
        EXPECT_FALSE(parse_number(bad)) << bad;
    // The texts the dialog proposes read back as the same values.
    for (const double v : {-10.0, 0.04, 1e-7, 123456.789})
        EXPECT_EQ(parse_number(number_text(v)), v);
    EXPECT_EQ(range_text(-10, 10), "-10:10");
}

}  // namespace
