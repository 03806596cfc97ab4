// The JSON writer: one rule for numbers in every file and line, strings escaped, members in
// the order added.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "results/json.h"

namespace {

// The number rule: shortest round trip, null where JSON has no number, -0 keeping its sign.
TEST(JsonWriter, OneRuleForNumbers) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0.04, "0.04"},
        {-10, "-10"},
        {0, "0"},
        {-0.0, "-0.0"},
        {1e-5, "1e-05"},
        {1.0 / 3, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases) {
        std::string s;
        results::append_json_number(s, c.v);
        EXPECT_EQ(s, c.text) << c.v;
        if (!std::isfinite(c.v)) continue;
        const double back = nlohmann::json::parse(s).get<double>();
        EXPECT_EQ(back, c.v);
        EXPECT_EQ(std::signbit(back), std::signbit(c.v)) << s;
    }
}

// A line: members in order, no blanks, strings escaped (bytes that are not UTF-8 replaced),
// times with three decimals, a rectangle as two ranges.
TEST(JsonWriter, LineKeepsTheOrderAndEscapes) {
    results::json_line line;
    line.add("model", "a")
        .add("m", 500)
        .add("boxes", std::uint64_t{18446744073709551615u})
        .add("area", 0.25)
        .add_null("pieces")
        .add_rect("hull", results::rect{-1, 2.5, 0, -0.0})
        .add("data", std::string("C:\\d\"\n\xff.csv"))
        .add_json("extra", "[1,2]")
        .add_seconds("seconds", 1.23456)
        .add_seconds("never", std::nan(""));
    EXPECT_EQ(line.text(),
              R"({"model":"a","m":500,"boxes":18446744073709551615,"area":0.25,"pieces":null,)"
              R"("hull":[[-1,2.5],[0,-0.0]],"data":"C:\\d\"\n)"
              "\xef\xbf\xbd"  // U+FFFD
              R"(.csv","extra":[1,2],)"
              R"("seconds":1.235,"never":0.000})");
    EXPECT_EQ(results::json_line().text(), "{}");
}

}  // namespace
