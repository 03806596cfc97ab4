// morvelle-batch --data: the actions run on the measurements of a file; a file that cannot be
// read stops the tool before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"
#include "window/window_fixture.h"

using test_support::files_in;
using test_support::read_file;
using test_support::run_tool;
using test_support::temp_dir;
using test_support::write_file;

namespace {

const std::string lab_csv =
    "time,level,error\n"
    "# bench 2\n"
    "3.5,1.2,0.3\n"
    "0.25,0.9,0.2\n"
    "\n"
    "7,-1.5,0.4\n"
    "1.75,1.6,0.3\n";

// Refusals: status 2, one line "morvelle-batch: FILE:LINE:COLUMN: what is wrong", no file
// written and no output folder made.
TEST(BatchData, RefusalsWriteNothing) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> extra;
        std::string message;  // after "morvelle-batch: "
    } cases[] = {
        {"columns.csv", "1,2,3\n1,2\n", {}, "columns.csv:2:4: "},
        {"word.csv", "1,2,3\n4,five,6\n", {}, "word.csv:2:3: "},
        {"nan.csv", "1,nan,3\n", {}, "nan.csv:1:3: "},
        {"reversed.txt", "0 1 3 2\n", {}, "reversed.txt:1:5: "},
        {"negative.csv", "1,2,-3\n", {}, "negative.csv:1:5: "},
        {"empty.csv", "t,y,e\n", {}, "empty.csv: "},
        {"nul.csv", std::string("1,2,3\n\0", 7), {}, "nul.csv:2:1: "},
        {"two.csv", "1,2\n", {}, "two.csv:1:1: "},
        {"absent.csv", "", {}, "absent.csv: "},
    };
    for (const auto& c : cases) {
        temp_dir cwd;
        if (std::string(c.name) != "absent.csv") write_file(cwd.path() / c.name, c.text);
        std::vector<std::string> args = {"--data", c.name,     "--dir",
                                         "out",    "generate", "estimate-a"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = run_tool({cwd.path(), args});
        EXPECT_EQ(result.status, 2) << c.name;
        EXPECT_EQ(result.err.rfind("morvelle-batch: " + c.message, 0), 0u) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_FALSE(std::filesystem::exists(cwd.path() / "out")) << c.name;
        EXPECT_LE(files_in(cwd.path()).size(), 1u) << c.name;
        if (std::string(c.name) == "two.csv") {
            EXPECT_NE(result.err.find("--y-err"), std::string::npos) << result.err;
        }
    }
}

// The estimations work on the loaded measurements (m as loaded, "data" naming the file) and
// write what the window writes after opening the same file; `generate` replaces them.
TEST(BatchData, EstimatesOnTheFileAsTheWindowDoes) {
    window_test::window_fixture window;
    temp_dir in;
    write_file(in.path() / "lab.csv", lab_csv);
    window.form->TrackBar_q.SetPosition(25);
    ASSERT_TRUE(window.form->open_measurements(in.path() / "lab.csv"));
    window.form->Button_Estim_a.Click();

    temp_dir cwd;
    write_file(cwd.path() / "lab.csv", lab_csv);
    const auto result = run_tool({cwd.path(),
                                  {"--data", "lab.csv", "--q", "25", "--json", "--dir", "out",
                                   "estimate-a", "report", "generate", "estimate-b"}});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string& out = result.out;
    EXPECT_NE(out.find("{\"model\":\"a\",\"method\":\"sivia\",\"m\":4,\"q\":1,"), std::string::npos)
        << out;
    EXPECT_NE(out.find(",\"data\":\"lab.csv\""), std::string::npos) << out;
    EXPECT_NE(out.find("m = 4 \n q = 1 \n"), std::string::npos) << out;
    EXPECT_NE(out.find("{\"model\":\"b\",\"method\":\"sivia\",\"m\":500,\"q\":125,"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(",\"data\":\"generated\""), std::string::npos) << out;

    temp_dir alone;
    write_file(alone.path() / "lab.csv", lab_csv);
    ASSERT_EQ(run_tool({alone.path(), {"--data", "lab.csv", "--q", "25", "estimate-a"}}).status, 0);
    for (const char* name : {"info.txt", "Rsivia.bmp", "R_data_a.bmp"})
        EXPECT_TRUE(read_file(alone.path() / name) == read_file(window.dir.path() / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(alone.path() / "data.txt"));  // nothing generated
}

TEST(BatchData, TwoColumnsTakeTheHalfWidth) {
    temp_dir cwd;
    write_file(cwd.path() / "points.tsv", "t\ty\n1\t2\n2\t2.5\n");
    const auto result =
        run_tool({cwd.path(),
                  {"--data", "points.tsv", "--y-err", "0.5", "--q", "0", "--json", "estimate-b"}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("{\"model\":\"b\",\"method\":\"sivia\",\"m\":2,\"q\":0,", 0), 0u)
        << result.out;
}

}  // namespace
