// The tool against hostile input and unlucky machines, as a child process: inputs that used to
// abort it, runs that never ended, failed writes that hid others, and the smaller refusals.
// Every case ends with one clear line per failure and an exit status; none is killed by a
// signal (an abort is SIGABRT, exit status 134 in a shell).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "batch/run.h"
#include "estimation/Main.h"
#include "platform/settings.h"
#include "support/child_process.h"
#include "support/files.h"
#include "window/window_fixture.h"

namespace fs = std::filesystem;
using test_support::child;
using test_support::files_in;
using test_support::outcome;
using test_support::read_file;
using test_support::run_tool;
using test_support::temp_dir;

namespace {

void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

const std::string generated =
    R"("data": {"generated": {"prob_a": 20, "prob_b": 20, "replicates": 1}})";

// A file the case writes in the folder before the tool runs.
struct input_file {
    std::string name, text;
};

struct tool_case {
    std::string what;
    std::vector<input_file> files;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> messages;  // each on a line of its own on stderr
    std::vector<std::string> absent;    // files the run must not leave
};

void check(const tool_case& c, const outcome& o, const fs::path& dir) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(o.signal, 0) << "killed by a signal: " << o.err;
    EXPECT_EQ(o.status, c.status) << o.err;
    for (const std::string& m : c.messages)
        EXPECT_NE(("\n" + o.err).find("\nmorvelle-batch: " + m + "\n"), std::string::npos)
            << "expected \"" << m << "\" in:\n"
            << o.err;
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const std::string& name : files_in(dir))
        EXPECT_NE(name.front(), '.') << "temporary left: " << name;
}

void run_cases(const std::vector<tool_case>& cases, double timeout = 120) {
    for (const tool_case& c : cases) {
        temp_dir dir;
        for (const input_file& f : c.files) write(dir.path() / f.name, f.text);
        check(c, run_tool({dir.path(), c.args}, timeout), dir.path());
    }
}

}  // namespace

// Inputs that aborted the tool: data plots whose ranges are degenerate or beyond the doubles,
// numbers beyond the doubles in a study, and a paving larger than the memory.
TEST(HostileInput, AbortsBecomeOneLineAndAStatus) {
    run_cases({
        {"a zero width far from 0 is widened",
         {{"f.csv", "1e17,1e17,0,1\n"}},
         {"--data", "f.csv", "--svg", "estimate-a", "report"},
         0,
         {},
         {}},
        {"a single measurement", {{"f.csv", "0,1,0,1\n"}}, {"--data", "f.csv", "--svg"}, 0, {}, {}},
        {"outputs spanning the doubles: the data plot's SVG is refused, the rest written",
         {{"f.csv", "1,2,-1e308,1e308\n"}},
         {"--data", "f.csv", "--svg", "estimate-a", "report"},
         1,
         {"cannot write \"R_data_a.svg\": the data span more than the doubles reach; its axes "
          "cannot be drawn"},
         {"R_data_a.svg"}},
        {"epsilon beyond the doubles in a study",
         {{"s.json", "{" + generated + R"(, "models": ["a"], "q": [70], "epsilon": 1e400})"}},
         {"study", "s.json", "--out", "r.jsonl"},
         2,
         {"s.json: epsilon: \"1e400\" is beyond the range of double precision numbers"},
         {"r.jsonl"}},
        {"q beyond the doubles in a study",
         {{"s.json", "{" + generated + R"(, "models": ["a"], "q": [1e400]})"}},
         {"study", "s.json", "--out", "r.jsonl"},
         2,
         {"s.json: q[0]: \"1e400\" is beyond the range of double precision numbers"},
         {"r.jsonl"}},
        {"a paving past the box budget: none of the estimation's files",
         {},
         {"--q", "100", "--max-boxes", "5000", "generate", "estimate-a", "estimate-b"},
         1,
         {"the paving needs more than 5000 boxes: raise epsilon or --max-boxes"},
         {"info.txt", "Rsivia.bmp", "R_data_a.bmp", "R_data_b.bmp"}},
        {"the budget in a study",
         {{"s.json", "{" + generated + R"(, "models": ["a"], "q": [100], "max_boxes": 5000})"}},
         {"study", "s.json", "--out", "r.jsonl"},
         1,
         {"job 0: the paving needs more than 5000 boxes: raise epsilon or --max-boxes; the jobs "
          "written so far are kept (--resume)"},
         {}},
    });
}

// The budget is every box held, and a run within it is untouched by it: the same summary with
// a budget just large enough as without one.
TEST(HostileInput, BudgetCountsQueuedAndRetainedBoxes) {
    temp_dir dir;
    const outcome free = run_tool({dir.path(), {"--q", "90", "--json", "estimate-a"}});
    ASSERT_EQ(free.status, 0) << free.err;
    // Every box held was taken from the queue or is still in it: the boxes created at most.
    const std::string boxes =
        std::to_string(nlohmann::json::parse(free.out)["boxes"].get<std::int64_t>());
    const outcome tight =
        run_tool({dir.path(), {"--q", "90", "--json", "--max-boxes", boxes, "estimate-a"}});
    ASSERT_EQ(tight.status, 0) << tight.err;
    const auto timeless = [](std::string s) { return s.erase(s.find("\"seconds\"")); };
    EXPECT_EQ(timeless(tight.out), timeless(free.out));
    const outcome over =
        run_tool({dir.path(), {"--q", "90", "--json", "--max-boxes", "20", "estimate-a"}});
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.out, "");
}

// Runs that never ended: boxes a few ulps wide whose cut reproduced them, studies outside the
// command line's domain rules. Each ends (the timeout kills a hang, seen as a signal).
TEST(HostileInput, RunsEnd) {
    run_cases(
        {
            {"a domain one ulp wide at 1e15",
             {},
             {"--q", "100", "--p1", "1e15:1.000000000000002e15", "--p2",
              "1e15:1.000000000000002e15", "--epsilon", "2e-6", "estimate-a"},
             0,
             {},
             {}},
            {"a domain of denormals",
             {},
             {"--q", "100", "--p1", "-1e-320:1e-320", "--p2", "-1e-320:1e-320", "--epsilon",
              "5e-324", "estimate-a"},
             0,
             {},
             {}},
            {"a study's domain wider than the command line takes",
             {{"s.json", "{" + generated +
                             R"(, "models": ["a"], "q": [100],
                                "domain": {"p1": [-1.7e308, 1.7e308], "p2": [0, 1]}})"}},
             {"study", "s.json", "--out", "r.jsonl"},
             2,
             {"s.json: domain.p1: p1 range -1.7e+308:1.7e+308 is wider than 1e6"},
             {"r.jsonl"}},
            {"the same rule on the command line, in the same words",
             {},
             {"--p1", "-1.7e308:1.7e308"},
             2,
             {"--p1 range -1.7e+308:1.7e+308 is wider than 1e6"},
             {}},
            {"a study's epsilon finer than the command line takes",
             {{"s.json", "{" + generated + R"(, "models": ["a"], "q": [100], "epsilon": 1e-300})"}},
             {"study", "s.json", "--out", "r.jsonl"},
             2,
             {"s.json: epsilon: epsilon 1e-300 is below a millionth of the box's larger side "
              "(20)"},
             {"r.jsonl"}},
            {"the same rule on the command line",
             {},
             {"--epsilon", "1e-300"},
             2,
             {"--epsilon: epsilon 1e-300 is below a millionth of the box's larger side (20)"},
             {}},
        },
        60);
}

// True once the process sleeps in a pipe or FIFO (opening it, or reading it), as the kernel
// names the place (/proc/PID/wchan); after a second where the kernel does not name it.
bool waits_in_pipe(pid_t pid) {
    const auto start = std::chrono::steady_clock::now();
    const fs::path wchan = "/proc/" + std::to_string(pid) + "/wchan";
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        const std::string where = read_file(wchan);
        if (where.find("pipe") != std::string::npos || where.find("fifo") != std::string::npos ||
            where.find("partner") != std::string::npos)
            return true;
        if ((where.empty() || where == "0") &&
            std::chrono::steady_clock::now() - start > std::chrono::seconds(1))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A FIFO whose writer stays silent, or that no writer opens, given as --data, as the study
// or as study-report's results: SIGINT and SIGTERM end the wait within seconds, with 130 and
// 143, and nothing is written.
TEST(HostileInput, SilentPipeAnswersSignals) {
    const std::vector<std::vector<std::string>> readers = {
        {"--data", "fifo", "estimate-a"},
        {"study", "fifo", "--out", "r.jsonl"},
        {"study-report", "fifo"},
    };
    for (const std::vector<std::string>& args : readers) {
        for (const bool writer : {true, false}) {
            for (const int sig : {SIGINT, SIGTERM}) {
                SCOPED_TRACE(args.front() + (writer ? ", silent writer, " : ", no writer, ") +
                             (sig == SIGINT ? "SIGINT" : "SIGTERM"));
                temp_dir dir;
                const fs::path fifo = dir.path() / "fifo";
                ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                child tool({dir.path(), args});
                int held = -1;
                // Opening for writing without blocking succeeds once the tool reads.
                for (int i = 0; writer && held < 0 && i < 5000; ++i) {
                    held = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                    if (held < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                if (writer) {
                    ASSERT_GE(held, 0);
                }
                // The signal is sent once the tool waits in the pipe, its handlers in place.
                ASSERT_TRUE(waits_in_pipe(tool.pid()));
                tool.send(sig);
                const outcome o = tool.wait(30);
                if (held >= 0) ::close(held);
                EXPECT_EQ(o.signal, 0);
                EXPECT_EQ(o.status, 128 + sig) << o.err;
                const std::string end = ": reading interrupted\n";
                EXPECT_TRUE(o.err.size() >= end.size() &&
                            o.err.compare(o.err.size() - end.size(), end.size(), end) == 0 &&
                            o.err.find("fifo") != std::string::npos &&
                            std::count(o.err.begin(), o.err.end(), '\n') == 1)
                    << o.err;
                EXPECT_LT(o.seconds, 5.0);
                EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"fifo"});
            }
        }
    }
}

// SIGTERM during an estimation stops it as Ctrl-C does, with 143.
TEST(HostileInput, TerminateStopsARunWith143) {
    temp_dir dir;
    child tool({dir.path(), {"--q", "100", "--epsilon", "0.005", "estimate-a"}});
    // The estimation has started once its report's temporary is there.
    const auto started = [&] {
        for (const std::string& name : files_in(dir.path()))
            if (name.rfind(".info.txt.", 0) == 0) return true;
        return false;
    };
    for (int i = 0; i < 60000 && !started(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(started());
    tool.send(SIGTERM);
    const outcome o = tool.wait(60);
    EXPECT_EQ(o.status, 143) << o.err;
    EXPECT_NE(o.err.find("morvelle-batch: interrupted\n"), std::string::npos) << o.err;
    EXPECT_LT(o.seconds, 5.0);
    EXPECT_FALSE(fs::exists(dir.path() / "info.txt"));
}

// A failed write hid the next: each of an estimation's files is tried and each failure named,
// in the files' order, by either method (Monte-Carlo writes its parameter plot while its last
// curves are drawn); an older file that stays is said to be from an earlier run.
TEST(HostileInput, EveryFailedWriteIsNamed) {
    struct blocked_case {
        const char* what;
        void (*block)(const fs::path& dir);
        std::vector<std::string> messages;
        std::vector<std::string> written;
    };
    const blocked_case cases[] = {
        {"a folder in Rsivia.bmp's place",
         [](const fs::path& d) { fs::create_directory(d / "Rsivia.bmp"); },
         {"cannot write \"out/Rsivia.bmp\": Is a directory"},
         {"info.txt", "R_data_a.bmp"}},
        {"folders in both bitmaps' places",
         [](const fs::path& d) {
             fs::create_directory(d / "Rsivia.bmp");
             fs::create_directory(d / "R_data_a.bmp");
         },
         {"cannot write \"out/Rsivia.bmp\": Is a directory",
          "cannot write \"out/R_data_a.bmp\": Is a directory"},
         {"info.txt"}},
        {"a dangling link in R_data_a.bmp's place",
         [](const fs::path& d) { fs::create_symlink("missing/R_data_a.bmp", d / "R_data_a.bmp"); },
         {"cannot write \"out/R_data_a.bmp\": No such file or directory"},
         {"info.txt", "Rsivia.bmp"}},
        {"a folder in info.txt's place, an older bitmap beside it",
         [](const fs::path& d) {
             fs::create_directory(d / "info.txt");
             write(d / "Rsivia.bmp", "older");
         },
         {"cannot write \"out/info.txt\": Is a directory"},
         {"Rsivia.bmp", "R_data_a.bmp"}},
    };
    for (const char* method : {"sivia", "monte-carlo"}) {
        SCOPED_TRACE(method);
        for (const blocked_case& c : cases) {
            SCOPED_TRACE(c.what);
            temp_dir dir;
            fs::create_directory(dir.path() / "out");
            c.block(dir.path() / "out");
            const outcome o = run_tool(
                {dir.path(), {"--dir", "out", "--quiet", "--method", method, "estimate-a"}});
            EXPECT_EQ(o.status, 1) << o.err;
            std::size_t at = 0;
            for (const std::string& m : c.messages) {
                const std::size_t found = o.err.find("morvelle-batch: " + m + "\n", at);
                EXPECT_NE(found, std::string::npos) << o.err;
                at = found == std::string::npos ? at : found;
            }
            EXPECT_EQ(static_cast<std::size_t>(std::count(o.err.begin(), o.err.end(), '\n')),
                      c.messages.size())
                << o.err;
            for (const std::string& name : c.written)
                EXPECT_TRUE(fs::is_regular_file(dir.path() / "out" / name)) << name;
            for (const std::string& name : files_in(dir.path() / "out"))
                EXPECT_NE(name.front(), '.') << "a temporary left: " << name;
        }
        // A failure that leaves an older file says that it is from an earlier run.
        temp_dir dir;
        fs::create_directory(dir.path() / "out");
        const std::vector<std::string> args{"--dir", "out", "--method", method, "estimate-a"};
        ASSERT_EQ(run_tool({dir.path(), args}).status, 0);
        const outcome o = run_tool({dir.path(), args, {}, 64 * 1024});
        EXPECT_EQ(o.status, 1);
        std::size_t at = 0;
        for (const char* name : {"Rsivia.bmp", "R_data_a.bmp"}) {
            const std::size_t found =
                o.err.find(std::string("cannot write \"out/") + name +
                               "\": File too large; the file there is from an earlier run\n",
                           at);
            EXPECT_NE(found, std::string::npos) << o.err;
            at = found == std::string::npos ? at : found;
        }
    }
}

// The smaller refusals, each named as what it is.
TEST(HostileInput, SmallerRefusals) {
    const std::string study_with = "{" + generated + R"(, "q": [70], "models": )";
    run_cases({
        {"duplicate keys in a study",
         {{"s.json", study_with + R"(["a"], "models": ["b"]})"}},
         {"study", "s.json", "--out", "r.jsonl"},
         2,
         {"s.json: models: given twice; each key once expected"},
         {"r.jsonl"}},
        {"a study's data file missing: refused before anything is created",
         {{"s.json", R"({"data": {"files": ["missing.csv"]}, "models": ["a"], "q": [70]})"}},
         {"study", "s.json", "--out", "r.jsonl"},
         2,
         {"s.json: data.files[0]: missing.csv: cannot be opened: No such file or directory"},
         {"r.jsonl", "r.jsonl.study"}},
        {"--dry-run compiles the models as the run does",
         {{"s.json", study_with + R"(["p1*(("]})"}},
         {"study", "s.json", "--dry-run"},
         2,
         {"s.json: models[0]: \"p1*((\": column 6: a number, a name or '(' expected"},
         {}},
        {"a NUL in a model is shown, not cut",
         {{"s.json", study_with + R"(["p1*\u0000x"]})"}},
         {"study", "s.json", "--out", "r.jsonl"},
         2,
         {"s.json: models[0]: \"p1*\\x00x\": column 4: a number, a name or '(' expected"},
         {"r.jsonl"}},
        {"a folder given as the study file",
         {},
         {"study", ".", "--out", "r.jsonl"},
         2,
         {"\".\" is a folder, not a study file"},
         {"r.jsonl"}},
        {"an endless device given as the study file",
         {},
         {"study", "/dev/zero", "--out", "r.jsonl"},
         2,
         {"\"/dev/zero\" is larger than 64 MB; not a study file"},
         {"r.jsonl"}},
        {"an endless device given as study-report's results",
         {},
         {"study-report", "/dev/zero"},
         2,
         {"\"/dev/zero\" line 1: longer than 1 MB; not a results line"},
         {}},
        {"a folder given as the results of study-report",
         {},
         {"study-report", "."},
         2,
         {"\".\" is a folder, not a results file"},
         {}},
        {"a folder given as --data", {}, {"--data", "."}, 2, {".: is a folder, not a file"}, {}},
        {"CR-only line ends",
         {{"f.csv", "1,2\r3,4\r"}},
         {"--data", "f.csv", "--y-err", "1"},
         2,
         {"f.csv:1:4: lines end with CR alone (old Mac text); convert them to LF or CR LF"},
         {}},
        {"a number too close to 0",
         {{"f.csv", "1,1e-400\n"}},
         {"--data", "f.csv", "--y-err", "1"},
         2,
         {"f.csv:1:3: \"1e-400\" in column 2 \"y\" is closer to 0 than double precision "
          "numbers reach; write 0"},
         {}},
        {"study-report: a number beyond the doubles, in this tool's words",
         {{"r.jsonl", R"({"model":"a","method":"sivia","q":1,"retained":0,"area":1e400})"
                      "\n"}},
         {"study-report", "r.jsonl"},
         2,
         {"\"r.jsonl\" line 1: a number beyond the range of double precision numbers"},
         {}},
        {"study-report: a cut-off last line is ignored with a warning, as --resume does",
         {{"r.jsonl", R"({"model":"a","method":"sivia","q":1,"retained":0,"area":0})"
                      "\n"
                      R"({"model":"a","meth)"}},
         {"study-report", "r.jsonl"},
         0,
         {"\"r.jsonl\" line 2: cut off (no line end); ignored, as --resume does"},
         {}},
        {"--max-boxes takes a whole number",
         {},
         {"--max-boxes", "0"},
         2,
         {"--max-boxes: 0 is outside 1..1000000000000000; --max-boxes takes a whole number "
          "from 1 to 1000000000000000"},
         {}},
    });
}

namespace {

// A stream that sends an interrupt the first time anything is written to it.
class interrupting_buffer : public std::stringbuf {
  protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        batch::request_interrupt(SIGINT);
        return std::stringbuf::xsputn(s, n);
    }
    int_type overflow(int_type c) override {
        batch::request_interrupt(SIGINT);
        return std::stringbuf::overflow(c);
    }
};

}  // namespace

// Ctrl-C once an estimation's files are written (here as its summary is printed): the last
// action's end is a normal end; with an action still to come, that one is skipped and the run
// is interrupted.
TEST(HostileInput, InterruptAfterTheFilesAreWrittenIsANormalEnd) {
    for (const bool more : {false, true}) {
        temp_dir dir;
        interrupting_buffer buffer;
        std::ostream out(&buffer);
        std::ostringstream err;
        std::vector<std::string> args = {"--dir", dir.path().string(), "estimate-a"};
        if (more) args.push_back("estimate-b");
        const int status = batch::run(args, out, err, false);
        batch::interrupt_requested = false;
        EXPECT_EQ(status, more ? 130 : 0) << err.str();
        EXPECT_EQ(err.str(), more ? "morvelle-batch: interrupted\n" : "");
        for (const char* name : {"info.txt", "Rsivia.bmp", "R_data_a.bmp"})
            EXPECT_TRUE(fs::is_regular_file(dir.path() / name)) << name;
        EXPECT_FALSE(fs::exists(dir.path() / "R_data_b.bmp"));
    }
}

// The window takes its budget from its settings; past it the estimation says so (the message
// box shows it) and replaces none of its files; every bitmap of the earlier run stays.
TEST(HostileInput, WindowBudgetFromItsSettings) {
    window_test::window_fixture window;
    window.form->Button_Estim_aClick(nullptr);
    const std::string plot = read_file(window.dir.path() / "Rsivia.bmp");
    const std::string report = read_file(window.dir.path() / "info.txt");
    platform::write_setting("estimation/max_boxes", "300");
    window.form->restore_custom_model();
    platform::clear_memory_settings();
    EXPECT_EQ(window.form->estimation.max_boxes, 300u);
    window.form->TrackBar_q.SetPosition(100);
    std::string message;
    try {
        window.form->Button_Estim_aClick(nullptr);
    } catch (const box_budget_exceeded& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "the paving needs more than 300 boxes: raise epsilon or --max-boxes");
    EXPECT_TRUE(read_file(window.dir.path() / "Rsivia.bmp") == plot);
    EXPECT_EQ(read_file(window.dir.path() / "info.txt"), report);
    for (const std::string& name : files_in(window.dir.path()))
        EXPECT_NE(name.front(), '.') << "temporary left: " << name;
}

// A real full disk: a small tmpfs (mounted only where the tests may mount one, as root; skipped
// elsewhere). The files that fit are written, each one that does not is named with the
// system's reason and kept whole from the earlier run, which the message says.
TEST(HostileInput, FullDiskNamesEveryFileAndKeepsTheEarlierOnes) {
    temp_dir dir;
    const fs::path disk = dir.path() / "disk";
    fs::create_directory(disk);
    const std::string mount = "mount -t tmpfs -o size=1000k tmpfs " + disk.string();
    if (::geteuid() != 0 || std::system((mount + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";
    struct unmount {
        std::string path;
        ~unmount() { (void)std::system(("umount " + path).c_str()); }
    } const unmount_at_exit{disk.string()};

    ASSERT_EQ(run_tool({disk, {"estimate-a"}}).status, 0);
    const std::vector<std::string> kept = {"R_data_0.bmp", "Rsivia.bmp", "R_data_a.bmp"};
    std::vector<std::string> before;
    for (const std::string& name : kept) before.push_back(read_file(disk / name));

    const outcome o = run_tool({disk, {"--q", "90", "--prob-a", "30", "generate", "estimate-a"}});
    EXPECT_EQ(o.status, 1) << o.err;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_NE(o.err.find("cannot write \"" + kept[i] +
                             "\": No space left on device; the file there is from an earlier "
                             "run\n"),
                  std::string::npos)
            << o.err;
        EXPECT_TRUE(read_file(disk / kept[i]) == before[i]) << kept[i];
    }
    EXPECT_EQ(o.err.find("info.txt"), std::string::npos) << o.err;
    EXPECT_NE(read_file(disk / "info.txt").find("N_bissect = "), std::string::npos);
    for (const std::string& name : files_in(disk))
        EXPECT_NE(name.front(), '.') << "temporary left: " << name;
}
