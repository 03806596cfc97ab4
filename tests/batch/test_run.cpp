#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"
#include "window/window_fixture.h"

using test_support::files_in;
using test_support::read_file;
using test_support::run_tool;
using test_support::shell_quoted;
using test_support::temp_dir;
using test_support::write_file;

namespace {

std::string sha256(const std::filesystem::path& file) {
    const std::string command = "sha256sum " + shell_quoted(file.string());
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    char digest[65] = {};
    const std::size_t n = std::fread(digest, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(digest, n);
}

// Output of a shell command run in cwd (stdout and stderr together).
std::string run_batch_command(const std::filesystem::path& cwd, const std::string& command) {
    const std::filesystem::path out = cwd / "command.out";
    std::string line = "cd ";
    line.append(shell_quoted(cwd.string())).append(" && ").append(command);
    line.append(" >").append(shell_quoted(out.string())).append(" 2>&1 </dev/null");
    std::system(line.c_str());
    std::string text = read_file(out);
    std::filesystem::remove(out);
    return text;
}

}  // namespace

// The tool runs the window's own handlers: after the same clicks from a fresh start, every file
// is the same byte for byte, whatever the thread count.
TEST(BatchRun, FilesAreTheHeadlessWindowsAfterTheSameClicks) {
    window_test::window_fixture window;  // generators at their start state, like a new process
    window.form->Button2.Click();
    window.form->Button_Estim_a.Click();
    window.form->Button_Estim_b.Click();

    for (const char* threads : {"1", "4"}) {
        temp_dir cwd;
        const auto result = run_tool(
            {cwd.path(),
             {"--dir", "out", "--threads", threads, "generate", "estimate-a", "estimate-b"}});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");  // no progress line when stderr is not a terminal
        for (const std::string& name : test_support::output_files) {
            const std::string expected = read_file(window.dir.path() / name);
            ASSERT_FALSE(expected.empty()) << name;
            EXPECT_TRUE(read_file(cwd.path() / "out" / name) == expected)
                << name << " differs with " << threads << " threads";
        }
    }
}

// A fresh process at the initial sliders, "Estimation model A" with SIVIA. The data file was
// checked line by line against an independent computation of the generators and formulas; the
// counts equal those of a plain implementation written separately (67 boxes, 33 cuts, none
// retained).
TEST(BatchRun, InitialSlidersModelARegression) {
    temp_dir cwd;
    const auto result = run_tool({cwd.path(), {}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(sha256(cwd.path() / "data.txt"),
              "8351759eb6d6cca086529864695105dfac65dc0cc7a828582911fabddca1ada6");
    EXPECT_EQ(sha256(cwd.path() / "info.txt"),
              "e381dcc083037a396bcd234a8c8a458b2f98d98eedc643beeb844bff0a6204f3");
    EXPECT_EQ(result.out.substr(0, result.out.rfind(", ")),
              "model a, sivia, m = 500, q = 350: 33 cuts, 67 boxes, 0 retained, area 0");
    const auto json = run_tool({cwd.path(), {"--json", "--threads", "2", "estimate-a"}});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.substr(0, json.out.find(",\"seconds\":")),
              "{\"model\":\"a\",\"method\":\"sivia\",\"m\":500,\"q\":350,\"cuts\":33,"
              "\"boxes\":67,\"retained\":0,\"area\":0,\"accepted\":0,\"threads\":2");
    EXPECT_EQ(json.out.back(), '\n');
}

TEST(BatchRun, ReportPrintsTheReportBoxWithPlainLineEnds) {
    temp_dir cwd;
    const auto result =
        run_tool({cwd.path(), {"--q", "80", "--prob-a", "90", "--prob-b", "10", "report"}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
    EXPECT_EQ(result.out.substr(0, 19), "m = 500 \n q = 400 \n");
    EXPECT_NE(result.out.find(" prob_a = 0.9 \n prob_b = 0.1 \n \n"), std::string::npos)
        << result.out;
    EXPECT_TRUE(files_in(cwd.path()).empty());  // a report writes no file
}

// Monte-Carlo: summary with the accepted samples; the parameter plot is still saved.
TEST(BatchRun, MonteCarloSummary) {
    temp_dir cwd;
    const auto result =
        run_tool({cwd.path(), {"--method", "monte-carlo", "--q", "100", "--json", "estimate-b"}});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string head =
        "{\"model\":\"b\",\"method\":\"monte-carlo\",\"m\":500,\"q\":500,"
        "\"cuts\":0,\"boxes\":0,\"retained\":";
    ASSERT_EQ(result.out.substr(0, head.size()), head) << result.out;
    // With q = m a sample is rejected only when every measurement rules it out.
    const long retained = std::stol(result.out.substr(head.size()));
    EXPECT_GT(retained, 0);
    EXPECT_LT(retained, 10000);
    EXPECT_NE(result.out.find(",\"area\":0,\"accepted\":" + std::to_string(retained) + ","),
              std::string::npos)
        << result.out;
    EXPECT_EQ(read_file(cwd.path() / "info.txt"),
              "D\xE9"
              "but\n\n");
    EXPECT_TRUE(std::filesystem::exists(cwd.path() / "Rsivia.bmp"));
    EXPECT_TRUE(std::filesystem::exists(cwd.path() / "R_data_b.bmp"));
}

// The number after "key": in a JSON line.
double json_number(const std::string& line, const std::string& key) {
    const std::size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::stod(line.substr(at + key.size() + 3));
}

// The custom model p1*sin(p2*t) runs on model a's data with model a's settings, on every thread
// count and with the domain and epsilon options: the same data file, an area within 1 % of
// model a's (the typed model is guaranteed in real arithmetic, model a rounds to nearest), the
// same files on one thread and on three; its JSON line is model a's form with
// "model":"custom" and the expression appended.
TEST(BatchRun, SineExpressionRunsOnModelAsData) {
    const std::vector<std::string> settings = {"--q",       "90",   "--p1",  "-10:10",
                                               "--epsilon", "0.04", "--json"};
    temp_dir builtin;
    std::vector<std::string> args = settings;
    args.push_back("estimate-a");
    const auto a = run_tool({builtin.path(), args});
    ASSERT_EQ(a.status, 0) << a.err;
    temp_dir first;
    for (const char* threads : {"1", "3"}) {
        temp_dir typed;
        args = settings;
        for (const char* w : {"--threads", threads, "--model", "p1*sin(p2*t)", "estimate-custom"})
            args.push_back(w);
        const auto c = run_tool({typed.path(), args});
        ASSERT_EQ(c.status, 0) << c.err;
        EXPECT_EQ(read_file(typed.path() / "data.txt"), read_file(builtin.path() / "data.txt"));
        EXPECT_FALSE(std::filesystem::exists(typed.path() / "R_data_a.bmp"));
        const double area = json_number(c.out, "area"), a_area = json_number(a.out, "area");
        EXPECT_NEAR(area, a_area, 0.01 * a_area) << c.out;
        EXPECT_EQ(json_number(c.out, "m"), json_number(a.out, "m"));
        EXPECT_EQ(json_number(c.out, "q"), json_number(a.out, "q"));
        if (std::string(threads) == "1") {
            for (const char* name : {"info.txt", "Rsivia.bmp", "R_data_custom.bmp"})
                std::filesystem::copy(typed.path() / name, first.path() / name);
        } else {
            for (const char* name : {"info.txt", "Rsivia.bmp", "R_data_custom.bmp"})
                EXPECT_EQ(read_file(typed.path() / name), read_file(first.path() / name)) << name;
        }
        EXPECT_EQ(c.out.rfind("{\"model\":\"custom\",", 0), 0u) << c.out;
        // The expression follows "data"; the result's keys follow it.
        EXPECT_NE(c.out.find(",\"data\":\"generated\",\"expression\":\"p1*sin(p2*t)\",\"pieces\":"),
                  std::string::npos)
            << c.out;
    }
}

// A narrower domain and a coarser epsilon apply to the built-in models too.
TEST(BatchRun, DomainAndEpsilonApplyToBuiltInModels) {
    temp_dir cwd;
    const auto wide = run_tool({cwd.path(), {"--q", "90", "estimate-a"}});
    const auto narrow =
        run_tool({cwd.path(),
                  {"--q", "90", "--p1", "0:10", "--p2", "0:10", "--epsilon", "0.5", "estimate-a"}});
    ASSERT_EQ(narrow.status, 0) << narrow.err;
    EXPECT_EQ(wide.out.substr(0, 56), "model a, sivia, m = 500, q = 450: 731 cuts, 1463 boxes, ");
    EXPECT_EQ(narrow.out.substr(0, 55), "model a, sivia, m = 500, q = 450: 174 cuts, 349 boxes, ")
        << narrow.out;
    // The first entry is the domain [0, 10] x [0, 10] contracted.
    EXPECT_NE(read_file(cwd.path() / "info.txt").find("  1: [0.14080860302626, 10] \n  2: [0.003"),
              std::string::npos);
}

// A model of three parameters: the same files for every thread count (the model curves of its
// boxes on the data plot are drawn at the centre over every parameter), the CSV columns of p3,
// info.txt's entries with three components.
TEST(BatchRun, ThreeParametersGiveTheSameFilesForEveryThreadCount) {
    std::string data;
    for (int k = 1; k <= 30; ++k) {
        const double t = 0.2 * k;
        const double y = 2 * std::exp(-0.5 * t) + 1 + 0.03 * std::sin(7.0 * k) + (k == 9 ? 1 : 0);
        data += std::to_string(t) + "," + std::to_string(y) + ",0.1\n";
    }
    std::vector<temp_dir> dirs(2);
    for (int i = 0; i < 2; ++i) {
        write_file(dirs[i].path() / "decay.csv", data);
        const std::vector<std::string> args = {"--threads",      i == 0 ? "1" : "4",
                                               "--data",         "decay.csv",
                                               "--model",        "p1*exp(-p2*t) + p3",
                                               "--p1",           "0:5",
                                               "--p2",           "0:2",
                                               "--p3",           "-2:3",
                                               "--outliers",     "1",
                                               "--epsilon",      "0.05",
                                               "--results",      "r.csv",
                                               "estimate-custom"};
        ASSERT_EQ(run_tool({dirs[i].path(), args}).status, 0);
    }
    for (const char* name : {"info.txt", "Rsivia.bmp", "R_data_custom.bmp", "r.csv"})
        EXPECT_TRUE(read_file(dirs[0].path() / name) == read_file(dirs[1].path() / name)) << name;
    EXPECT_EQ(read_file(dirs[0].path() / "r.csv")
                  .rfind("p1_lo,p1_hi,p2_lo,p2_hi,p3_lo,p3_hi,status\n", 0),
              0u);
    EXPECT_NE(read_file(dirs[0].path() / "info.txt").find("dim=3\n"), std::string::npos);
}

// Bad command lines: status 2, one line naming the problem, and nothing written anywhere.
TEST(BatchRun, BadInputWritesNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--dir", "new", "--bogus"}, "unknown option \"--bogus\""},
        {{"--dir", "new", "estimate"}, "unknown action \"estimate\""},
        {{"--dir", "new", "--q"}, "--q: missing value"},
        {{"--dir", "new", "--q", ""}, "--q: empty value"},
        {{"--dir", "new", "--q", "7.5"}, "--q: \"7.5\" is not a whole number"},
        {{"--dir", "new", "--prob-a", "seventy"}, "\"seventy\" is not a whole number"},
        {{"--dir", "new", "--q", "1000000000000000000000000"}, "outside 0..100"},
        {{"--dir", "new", "--prob-a", "70", "--prob-b", "31"}, "at most 100"},
        {{"--dir", "new", "--method", "simplex"}, "the methods are sivia and monte-carlo"},
        {{"--dir", "file"}, "exists but is not a folder"},
        {{"--dir", "new", "--model", "p1*exp(-p2*t)", "--p3", "0:1", "estimate-custom"},
         "--p3: the model does not use p3"},
        {{"--dir", "new", "--model", "p1*exp(-p2*t) + p7", "estimate-custom"}, "unknown name 'p7'"},
        {{"--dir", "new", "--p7", "0:1", "estimate-a"}, "unknown option \"--p7\""},
    };
    for (const Case& c : cases) {
        temp_dir cwd;
        write_file(cwd.path() / "file", "x");
        const auto result = run_tool({cwd.path(), c.args});
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        EXPECT_EQ(files_in(cwd.path()), std::vector<std::string>{"file"}) << c.message;
        EXPECT_EQ(read_file(cwd.path() / "file"), "x");
    }
}

TEST(BatchRun, MissingOutputFolderIsCreated) {
    temp_dir cwd;
    const auto result = run_tool({cwd.path(), {"--dir", "a/b/c", "generate"}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(cwd.path() / "a/b/c/data.txt"));
    EXPECT_TRUE(std::filesystem::exists(cwd.path() / "a/b/c/R_data_0.bmp"));
}

// A file that cannot be written (here: a folder stands in its place, which fails for every
// user) is reported with its name; the other steps and actions still write theirs; status 1.
TEST(BatchRun, UnwritableFileIsReportedAndTheRestIsWritten) {
    struct Case {
        const char* blocked;
        std::vector<std::string> written;
    };
    const std::vector<Case> cases = {
        {"data.txt", {"R_data_0.bmp", "info.txt", "Rsivia.bmp", "R_data_a.bmp", "R_data_b.bmp"}},
        {"info.txt", {"data.txt", "R_data_0.bmp", "Rsivia.bmp", "R_data_a.bmp", "R_data_b.bmp"}},
        {"R_data_0.bmp", {"data.txt", "info.txt", "Rsivia.bmp", "R_data_a.bmp", "R_data_b.bmp"}},
        {"R_data_a.bmp", {"data.txt", "R_data_0.bmp", "info.txt", "Rsivia.bmp", "R_data_b.bmp"}},
    };
    for (const Case& c : cases) {
        temp_dir cwd;
        std::filesystem::create_directories(cwd.path() / c.blocked / "inside");
        const auto result = run_tool({cwd.path(), {"estimate-a", "estimate-b"}});
        EXPECT_EQ(result.status, 1) << c.blocked;
        EXPECT_NE(result.err.find(std::string("cannot write \"") + c.blocked + "\": "),
                  std::string::npos)
            << result.err;
        for (const std::string& name : c.written) {
            EXPECT_TRUE(std::filesystem::is_regular_file(cwd.path() / name))
                << name << " not written when " << c.blocked << " is blocked";
        }
        // Both summaries are still printed.
        EXPECT_NE(result.out.find("model a, sivia"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("model b, sivia"), std::string::npos) << result.out;
    }
}

// One stderr line per file that could not be written, in the order of the steps, the names
// control characters escaped, even where a folder name looks like the start of another
// message.
TEST(BatchRun, OneLinePerUnwritableFile) {
    temp_dir cwd;
    const std::string dir = "out\ncannot write \"x";
    for (const char* name : {"data.txt", "R_data_0.bmp"})
        std::filesystem::create_directories(cwd.path() / dir / name);
    const auto result = run_tool({cwd.path(), {"--dir", dir, "generate"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "morvelle-batch: cannot write \"out\\ncannot write \"x/data.txt\": Is a directory\n"
              "morvelle-batch: cannot write \"out\\ncannot write \"x/R_data_0.bmp\": Is a "
              "directory\n");
}

TEST(BatchRun, HelpAndVersion) {
    temp_dir cwd;
    const auto help = run_tool({cwd.path(), {"--help"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: morvelle-batch [options] [ACTION...]"), std::string::npos);
    const auto version = run_tool({cwd.path(), {"--version"}});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("morvelle-batch ", 0), 0u);
    EXPECT_TRUE(files_in(cwd.path()).empty());
}

// cairo, with the X11 and font libraries it brings, is loaded only by a run that draws a
// figure, and libpng only by one that encodes a PNG (cairo brings it too): the others start
// without them (seen in the dynamic loader's list of the files it loads), and a figure is
// still drawn when asked for.
TEST(BatchRun, CairoIsLoadedOnlyForAFigure) {
    struct run_case {
        const char* args;
        bool figure;
        bool png;
    };
    const run_case cases[] = {
        {"--help", false, false},
        {"--method monte-carlo estimate-a", false, false},
        {"estimate-a", false, false},
        {"--export-png estimate-a", false, true},
        {"--svg estimate-a", false, true},  // the plots' own SVG writer; the data plot's bitmap
        {"--figure f.pdf estimate-a", true, true},
        {"--data-figure d.svg --method monte-carlo estimate-a", true, true},
    };
    for (const run_case& c : cases) {
        temp_dir cwd;
        const std::string out =
            run_batch_command(cwd.path(), "LD_DEBUG=files " + shell_quoted(MORVELLE_BATCH_EXE) +
                                              " --quiet " + c.args);
        if (out.find("file=libc.so.6") == std::string::npos)
            GTEST_SKIP() << "the dynamic loader lists no files";
        EXPECT_EQ(out.find("file=libcairo.so") != std::string::npos, c.figure) << c.args;
        EXPECT_EQ(out.find("file=libpng16.so") != std::string::npos, c.png) << c.args;
        if (c.figure) {
            EXPECT_TRUE(std::filesystem::exists(cwd.path() / "f.pdf") ||
                        std::filesystem::exists(cwd.path() / "d.svg"))
                << c.args;
        }
    }
}

// The progress line is for people: on a terminal (here a pseudo-terminal made by script(1))
// unless --quiet, and never on a pipe or file (the other tests check stderr stays empty).
TEST(BatchRun, ProgressLineOnlyOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
    temp_dir cwd;
    auto on_terminal = [&](const std::string& extra) {
        std::string inner = shell_quoted(MORVELLE_BATCH_EXE);
        inner.append(" --dir out ").append(extra).append(" estimate-a");
        return run_batch_command(cwd.path(), "script -qec " + shell_quoted(inner) + " /dev/null");
    };
    const std::string shown = on_terminal("");
    EXPECT_NE(shown.find("boxes 0, queue 0, retained 0, cuts 0"), std::string::npos) << shown;
    EXPECT_NE(shown.find("model a, sivia"), std::string::npos) << shown;
    const std::string quiet = on_terminal("--quiet");
    EXPECT_EQ(quiet.find("boxes 0"), std::string::npos) << quiet;
    EXPECT_NE(quiet.find("model a, sivia"), std::string::npos) << quiet;
}
