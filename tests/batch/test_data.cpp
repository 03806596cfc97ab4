// morvelle-batch --data: the actions run on the measurements of a file; a file that cannot be
// read stops the tool before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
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

// --outliers N: q = N whatever m is. Model a's six measurements of 2 sin(2 t), one of them an
// outlier: with --outliers 0 nothing is consistent, with --outliers 1 the set holds (2, 2) and
// the one outlier; the JSON line's "q" is the count. N above m is refused before anything is
// written, against the file and against the 500 measurements that `generate` makes.
TEST(BatchData, OutlierCountIsQ) {
    const std::string one_outlier =
        "0.5,1.683,0.05\n1.0,1.819,0.05\n1.5,0.282,0.05\n2.0,4.0,0.05\n2.5,-1.918,0.05\n"
        "3.0,-0.559,0.05\n";
    struct test_case {
        std::vector<std::string> args;
        int status;
        std::string out;  // the start of the JSON line, or of the message on stderr
    };
    const std::string settings = R"({"model":"a","method":"sivia","m":6,"q":)";
    const test_case cases[] = {
        {{"--data", "one.csv", "--outliers", "0", "estimate-a"}, 0, settings + R"(0,)"},
        {{"--data", "one.csv", "--outliers", "1", "estimate-a"}, 0, settings + R"(1,)"},
        {{"--data", "one.csv", "--outliers", "6", "estimate-a"}, 0, settings + R"(6,)"},
        {{"--data", "one.csv", "--outliers", "7", "estimate-a"},
         2,
         "morvelle-batch: --outliers: 7 is more than the 6 measurements of one.csv (q is at most "
         "m)\n"},
        {{"--data", "one.csv", "--outliers", "7", "generate"},
         2,
         "morvelle-batch: --outliers: 7 is more than the 6"},
        {{"--outliers", "501", "estimate-a"},
         2,
         "morvelle-batch: --outliers: 501 is more than the 500 measurements of a generated data "
         "set (q is at most m)\n"},
        {{"--data", "one.csv", "--outliers", "6", "generate", "report"}, 0, "m = 500 \n q = 6 \n"},
    };
    for (const test_case& c : cases) {
        temp_dir cwd;
        write_file(cwd.path() / "one.csv", one_outlier);
        std::vector<std::string> args = {"--dir", "out", "--json",    "--p1", "0:4",
                                         "--p2",  "0:4", "--epsilon", "0.01"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = run_tool({cwd.path(), args});
        const std::string count = *(std::find(c.args.begin(), c.args.end(), "--outliers") + 1);
        SCOPED_TRACE("--outliers " + count);
        ASSERT_EQ(result.status, c.status) << result.err;
        const std::string& text = c.status == 0 ? result.out : result.err;
        EXPECT_EQ(text.rfind(c.out, 0), 0u) << text;
        if (c.status != 0) {
            EXPECT_FALSE(std::filesystem::exists(cwd.path() / "out"));
            continue;
        }
        if (c.args.back() == "report") continue;
        const bool empty = result.out.find(R"("retained":0,)") != std::string::npos;
        EXPECT_EQ(empty, count == "0") << result.out;
        if (count == "1") {
            // The set is about (2, 2): its hull holds it and is small.
            EXPECT_NE(result.out.find(R"("pieces":1,"hull":[[1.9)"), std::string::npos)
                << result.out;
        }
    }
}

// A power law y = 2 t^1.5 with one outlier among eight measurements: with --outliers 1 the typed
// model p1*t^p2 finds it, with --outliers 0 nothing is consistent.
TEST(BatchData, OutlierCountFindsAPowerLaw) {
    temp_dir cwd;
    write_file(cwd.path() / "power.csv",
               "1,2.0000,0.05\n2,5.6569,0.05\n3,10.3923,0.05\n4,16.0000,0.05\n5,3.0000,0.05\n"
               "6,29.3939,0.05\n7,37.0405,0.05\n8,45.2548,0.05\n");
    for (const char* count : {"0", "1"}) {
        const auto result = run_tool(
            {cwd.path(),
             {"--data", "power.csv", "--outliers", count, "--model", "p1*t^p2", "--p1", "0:4",
              "--p2", "0:3", "--epsilon", "0.01", "--dir", "out", "--json", "estimate-custom"}});
        ASSERT_EQ(result.status, 0) << result.err;
        const nlohmann::json line = nlohmann::json::parse(result.out);
        EXPECT_EQ(line["q"].get<int>(), std::stoi(count));
        if (std::string(count) == "0") {
            EXPECT_TRUE(line["hull"].is_null()) << result.out;
            continue;
        }
        ASSERT_FALSE(line["hull"].is_null()) << result.out;
        const auto& hull = line["hull"];
        EXPECT_LE(hull[0][0].get<double>(), 2.0);
        EXPECT_GE(hull[0][1].get<double>(), 2.0);
        EXPECT_LE(hull[1][0].get<double>(), 1.5);
        EXPECT_GE(hull[1][1].get<double>(), 1.5);
        EXPECT_LT(hull[0][1].get<double>() - hull[0][0].get<double>(), 0.1);
        EXPECT_LT(hull[1][1].get<double>() - hull[1][0].get<double>(), 0.05);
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
