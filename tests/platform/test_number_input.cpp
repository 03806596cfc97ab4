// Numbers and ranges as the command line and the dialogs read them.
#include "platform/number_input.h"

#include <gtest/gtest.h>

#include <limits>

#include "domain/domain.h"  // number_text

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(NumberInput, RangesAndNumbers) {
    EXPECT_EQ(platform::parse_range("-10:10"), std::make_pair(-10.0, 10.0));
    EXPECT_EQ(platform::parse_range(" -1.5e-3 : +2 "), std::make_pair(-1.5e-3, 2.0));
    EXPECT_EQ(platform::parse_range("inf:1"), std::make_pair(inf, 1.0));  // refused by range_error
    for (const char* bad : {"", ":", "1", "1:", ":1", "1:2:3", "1;2", "a:b", "1,5:2", "1e999:0"})
        EXPECT_FALSE(platform::parse_range(bad)) << bad;
    EXPECT_EQ(platform::parse_number("0.04"), 0.04);
    EXPECT_EQ(platform::parse_number(" 1e-3"), 1e-3);
    for (const char* bad : {"", " ", "0,04", "0.04x", "--1", "+-1", "0x10"})
        EXPECT_FALSE(platform::parse_number(bad)) << bad;
    // The texts the dialog proposes read back as the same values.
    for (const double v : {-10.0, 0.04, 1e-7, 123456.789})
        EXPECT_EQ(platform::parse_number(number_text(v)), v);
}

}  // namespace
