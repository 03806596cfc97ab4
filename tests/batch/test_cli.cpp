#include "batch/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using batch::action;
using batch::parse_arguments;
using batch::usage_error;

TEST(BatchCli, DefaultsAreTheWindowsInitialSliders) {
    const auto o = parse_arguments({});
    EXPECT_EQ(o.q_position, 70);
    EXPECT_EQ(o.a_position, 20);
    EXPECT_EQ(o.b_position, 20);
    EXPECT_EQ(o.estimator, batch::method::sivia);
    EXPECT_TRUE(o.dir.empty());
    EXPECT_EQ(o.threads, 0);
    ASSERT_EQ(o.actions.size(), 1u);
    EXPECT_EQ(o.actions[0], action::estimate_a);
}

TEST(BatchCli, ActionsKeepTheirOrderAndOptionsTakeBothSpellings) {
    const auto o = parse_arguments({"generate", "--q", "95", "estimate-b", "--prob-a=0", "report",
                                    "--method=monte-carlo", "--dir", "out", "--json", "--quiet",
                                    "--threads", "4", "estimate-a"});
    EXPECT_EQ(o.q_position, 95);
    EXPECT_EQ(o.a_position, 0);
    EXPECT_EQ(o.estimator, batch::method::monte_carlo);
    EXPECT_EQ(o.dir, "out");
    EXPECT_TRUE(o.json);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.threads, 4);
    const std::vector<action> expected{action::generate, action::estimate_b, action::report,
                                       action::estimate_a};
    EXPECT_EQ(o.actions, expected);
}

TEST(BatchCli, PositionsAcceptEveryWholeNumberOfTheRange) {
    struct Case {
        const char* text;
        int position;
    };
    for (const Case& c : {Case{"0", 0}, Case{"100", 100}, Case{"007", 7},
                          Case{"00000000000000000000000000100", 100}, Case{"-0", 0}}) {
        EXPECT_EQ(parse_arguments({"--q", c.text}).q_position, c.position) << c.text;
    }
}

TEST(BatchCli, BadInputNamesTheOptionAndWhatItAccepts) {
    struct Case {
        std::vector<std::string> args;
        const char* message_part;
    };
    const std::vector<Case> cases = {
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"estimate-c"}, "unknown action \"estimate-c\""},
        {{"--q"}, "--q: missing value"},
        {{"--q", ""}, "--q: empty value"},
        {{"--q="}, "--q: empty value"},
        {{"--q", "7.5"}, "--q: \"7.5\" is not a whole number"},
        {{"--prob-a", "seventy"}, "--prob-a: \"seventy\" is not a whole number"},
        {{"--prob-b", "101"}, "--prob-b: 101 is outside 0..100"},
        {{"--q", "-1"}, "--q: -1 is outside 0..100"},
        {{"--q", "99999999999999999999999999"}, "outside 0..100"},
        {{"--q", "-"}, "not a whole number"},
        {{"--prob-a", "60", "--prob-b", "41"}, "--prob-a plus --prob-b is 101"},
        {{"--method", "newton"}, "the methods are sivia and monte-carlo"},
        {{"--dir", ""}, "--dir: empty value"},
        {{"--threads", "0"}, "--threads: 0 is outside 1..1024"},
        {{"--json=yes"}, "--json takes no value"},
    };
    for (const Case& c : cases) {
        try {
            parse_arguments(c.args);
            ADD_FAILURE() << "accepted: " << c.args[0];
        } catch (const usage_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos)
                << "message: " << e.what();
        }
    }
}

TEST(BatchCli, TheProbabilitySlidersMaySumToExactlyOneHundred) {
    const auto o = parse_arguments({"--prob-a", "60", "--prob-b", "40"});
    EXPECT_EQ(o.a_position + o.b_position, 100);
}

TEST(BatchCli, OutputFolderMustBeAWritableFolderWhenItExists) {
    const auto base =
        std::filesystem::temp_directory_path() / ("morvelle-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base);
    EXPECT_NO_THROW(batch::check_output_dir(base));
    EXPECT_NO_THROW(batch::check_output_dir(base / "not-yet"));
    std::ofstream(base / "plain-file") << "x";
    EXPECT_THROW(batch::check_output_dir(base / "plain-file"), usage_error);
    std::filesystem::remove_all(base);
}

}  // namespace
