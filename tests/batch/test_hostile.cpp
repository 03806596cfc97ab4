// The tool and the headless window in hostile environments: folders that cannot be written or
// vanish, a full disk, names taken by read-only files or folders, a comma-decimal locale and an
// interrupt during a long run. In every case no file under a final name is half written, no
// temporary is left behind, and files that were complete stay complete.
//
// The tests may run as root, for whom permission bits do not count: the child process then
// drops to the user "nobody" where a case relies on them.
#include <locale.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_error.h"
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

const std::vector<std::string>& six_files = test_support::output_files;

bool is_root() {
    return ::geteuid() == 0;
}

// As root, the cases that rely on permission bits run the tool as "nobody".
#define SKIP_WITHOUT_NOBODY()                         \
    if (is_root() && ::getpwnam("nobody") == nullptr) \
    GTEST_SKIP() << "running as root without a user nobody to drop to"

bool waits_for(const fs::path& p, double timeout) {
    const auto start = std::chrono::steady_clock::now();
    while (!fs::exists(p)) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
            timeout)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Names beginning with a dot: the temporaries of the files being written.
std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const std::string& n : files_in(dir))
        if (!n.empty() && n[0] == '.') names.push_back(n);
    return names;
}

// A whole "info.txt" of a SIVIA run: "Début", the entries, the count of cuts at the end.
bool complete_report(const std::string& text) {
    const std::string head =
        "D\xE9"
        "but\n\n";
    const std::size_t last = text.rfind("N_bissect = ");
    return text.compare(0, head.size(), head) == 0 && last != std::string::npos &&
           text.back() == '\n' && text.find('\n', last) == text.size() - 1;
}

// The files of the tool's run in a fresh process with the same actions, as yardsticks.
std::vector<std::pair<std::string, std::string>> reference_files(
    const std::vector<std::string>& args) {
    temp_dir cwd;
    std::vector<std::string> all = {"--dir", "out"};
    all.insert(all.end(), args.begin(), args.end());
    const outcome o = run_tool({cwd.path(), all});
    EXPECT_EQ(o.status, 0) << o.err;
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& n : six_files)
        if (fs::exists(cwd.path() / "out" / n))
            files.emplace_back(n, read_file(cwd.path() / "out" / n));
    return files;
}

bool locale_available(const char* name) {
    locale_t l = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) return false;
    ::freelocale(l);
    return true;
}

void make_read_only(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace

// --dir naming a folder the user may not write: refused before anything is written.
TEST(BatchHostile, ReadOnlyOutputFolderIsRefused) {
    SKIP_WITHOUT_NOBODY();
    temp_dir cwd;
    fs::create_directory(cwd.path() / "ro");
    make_read_only(cwd.path() / "ro");
    const outcome o =
        run_tool({cwd.path(), {"--dir", "ro", "generate"}, {}, RLIM_INFINITY, is_root()});
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find("--dir: \"ro\" is not a writable folder"), std::string::npos) << o.err;
    EXPECT_TRUE(files_in(cwd.path() / "ro").empty());
}

// The current folder is read-only and no --dir is given: every file is reported with the
// system's reason, the actions still all run, and nothing is left in the folder.
TEST(BatchHostile, ReadOnlyCurrentFolderReportsEveryFile) {
    SKIP_WITHOUT_NOBODY();
    temp_dir cwd;
    make_read_only(cwd.path());
    const outcome o = run_tool(
        {cwd.path(), {"generate", "estimate-a", "estimate-b"}, {}, RLIM_INFINITY, is_root()});
    fs::permissions(cwd.path(), fs::perms::owner_all);
    EXPECT_EQ(o.status, 1) << o.err;
    for (const char* name : {"data.txt", "R_data_0.bmp", "info.txt", "Rsivia.bmp"}) {
        EXPECT_NE(o.err.find(std::string("cannot write \"") + name +
                             "\": " + platform::system_reason(EACCES)),
                  std::string::npos)
            << name << ": " << o.err;
    }
    EXPECT_NE(o.out.find("model a, sivia"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("model b, sivia"), std::string::npos) << o.out;
    EXPECT_TRUE(files_in(cwd.path()).empty());
}

// A full disk, here a file size limit of 64 KiB: "data.txt" (17 KB) is written whole, every
// larger file is reported, and the complete files of an earlier run are not touched.
TEST(BatchHostile, FullDiskKeepsTheEarlierCompleteFiles) {
    const std::vector<std::string> actions = {"--q", "90", "generate", "estimate-a"};
    const auto reference = reference_files(actions);

    temp_dir cwd;
    std::vector<std::string> args = {"--dir", "out"};
    args.insert(args.end(), actions.begin(), actions.end());
    ASSERT_EQ(run_tool({cwd.path(), {"--dir", "out", "estimate-b"}}).status, 0);
    std::vector<std::pair<std::string, std::string>> before;
    for (const std::string& n : files_in(cwd.path() / "out"))
        before.emplace_back(n, read_file(cwd.path() / "out" / n));

    const outcome o = run_tool({cwd.path(), args, {}, 64 * 1024});
    EXPECT_EQ(o.status, 1) << o.err;
    // Every file is tried and named; one whose older copy stays says so.
    for (const char* name : {"R_data_0.bmp", "info.txt", "Rsivia.bmp", "R_data_a.bmp"}) {
        const bool earlier = fs::exists(cwd.path() / "out" / name);
        EXPECT_NE(o.err.find(std::string("cannot write \"out/") + name +
                             "\": " + platform::system_reason(EFBIG) +
                             (earlier ? "; the file there is from an earlier run\n" : "\n")),
                  std::string::npos)
            << name << ": " << o.err;
    }
    EXPECT_EQ(o.err.find("data.txt"), std::string::npos) << o.err;
    EXPECT_EQ(read_file(cwd.path() / "out/data.txt"), reference.at(0).second);
    for (const auto& [name, bytes] : before) {
        if (name == "data.txt") continue;
        EXPECT_TRUE(read_file(cwd.path() / "out" / name) == bytes) << name << " changed";
    }
    EXPECT_FALSE(fs::exists(cwd.path() / "out/R_data_a.bmp"));  // tried, and too large
    EXPECT_TRUE(temporaries(cwd.path() / "out").empty());
}

// Names held by read-only files: refused as a plain write would refuse them, each named with
// the system's reason, the files left as they were; the other files are written.
TEST(BatchHostile, ReadOnlyEarlierFilesAreRefusedAsAPlainWriteWould) {
    SKIP_WITHOUT_NOBODY();
    const auto reference = reference_files({"generate", "estimate-a"});
    temp_dir cwd;
    fs::create_directory(cwd.path() / "out");
    for (const char* name : {"data.txt", "info.txt"}) {
        std::ofstream(cwd.path() / "out" / name) << "an older, read-only " << name << "\n";
        fs::permissions(cwd.path() / "out" / name,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    if (is_root()) {
        // As "nobody", who owns the folder but may not write the files themselves.
        const passwd* pw = ::getpwnam("nobody");
        ASSERT_NE(pw, nullptr);
        for (const auto& p :
             {cwd.path() / "out", cwd.path() / "out/data.txt", cwd.path() / "out/info.txt"})
            ASSERT_EQ(::chown(p.c_str(), pw->pw_uid, pw->pw_gid), 0);
    }
    const outcome o = run_tool(
        {cwd.path(), {"--dir", "out", "generate", "estimate-a"}, {}, RLIM_INFINITY, is_root()});
    EXPECT_EQ(o.status, 1) << o.err;
    for (const auto& [name, bytes] : reference) {
        if (name == "data.txt" || name == "info.txt") {
            EXPECT_NE(
                o.err.find("cannot write \"out/" + name + "\": " + platform::system_reason(EACCES) +
                           "; the file there is from an earlier run"),
                std::string::npos)
                << name << ": " << o.err;
            EXPECT_EQ(read_file(cwd.path() / "out" / name), "an older, read-only " + name + "\n");
        } else {
            EXPECT_TRUE(fs::is_regular_file(cwd.path() / "out" / name)) << name;
        }
    }
    EXPECT_TRUE(temporaries(cwd.path() / "out").empty());
}

// Names held by folders (which no user can replace by a file): each is reported, the folder
// and its content stay, the other files are written. Through the headless window.
TEST(BatchHostile, WindowReportsNamesHeldByFolders) {
    for (const char* blocked : {"data.txt", "info.txt", "Rsivia.bmp"}) {
        window_test::window_fixture window;
        fs::create_directories(window.dir.path() / blocked / "keep");
        std::string message;
        try {
            window.form->Button_Estim_aClick(nullptr);
        } catch (const platform::file_error& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(std::string(blocked) + "\": " + platform::system_reason(EISDIR)),
                  std::string::npos)
            << blocked << ": " << message;
        EXPECT_TRUE(fs::is_directory(window.dir.path() / blocked / "keep")) << blocked;
        for (const char* name : {"data.txt", "R_data_0.bmp", "info.txt", "Rsivia.bmp"}) {
            if (std::string(name) == blocked) continue;
            EXPECT_TRUE(fs::is_regular_file(window.dir.path() / name)) << name << " / " << blocked;
        }
        EXPECT_TRUE(temporaries(window.dir.path()).empty()) << blocked;
    }
}

// The output folder is removed between two clicks: the estimation reports its files, does not
// bring the folder back, and the window works again once the folder is there.
TEST(BatchHostile, WindowFolderVanishesBetweenClicks) {
    window_test::window_fixture window;
    const fs::path out = window.dir.path() / "out";
    fs::create_directory(out);
    window.form->estimation.dir = out;
    window.form->Button2Click(nullptr);
    ASSERT_TRUE(fs::exists(out / "data.txt"));
    fs::remove_all(out);

    std::string message;
    try {
        window.form->Button_Estim_aClick(nullptr);
    } catch (const platform::file_error& e) {
        message = e.what();
    }
    for (const char* name : {"info.txt", "Rsivia.bmp"})
        EXPECT_NE(message.find(std::string(name) + "\": " + platform::system_reason(ENOENT)),
                  std::string::npos)
            << name << ": " << message;
    EXPECT_FALSE(fs::exists(out));

    fs::create_directory(out);
    window.form->Button_Estim_aClick(nullptr);
    for (const char* name : {"info.txt", "Rsivia.bmp", "R_data_a.bmp"})
        EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
}

// The folder vanishes while the tool runs (the tool is held still after its data were written,
// the folder removed, the tool let go): the estimation's files are reported, nothing recreated.
TEST(BatchHostile, FolderVanishesDuringARun) {
    temp_dir cwd;
    child tool({cwd.path(), {"--q", "90", "--dir", "out", "generate", "estimate-a"}});
    ASSERT_TRUE(waits_for(cwd.path() / "out/R_data_0.bmp", 120));
    tool.send(SIGSTOP);
    fs::remove_all(cwd.path() / "out");
    tool.send(SIGCONT);
    const outcome o = tool.wait(600);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("cannot write \"out/Rsivia.bmp\": " + platform::system_reason(ENOENT)),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("cannot write \"out/info.txt\": "), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(cwd.path() / "out"));
}

// A comma-decimal locale: every file is byte for byte the C-locale run's, the summaries are
// the same, and only the report shows commas.
TEST(BatchHostile, CommaLocaleWritesTheSameBytes) {
    if (!locale_available("de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 not installed";
    const std::vector<std::string> actions = {"--json",     "--q",        "90",    "generate",
                                              "estimate-a", "estimate-b", "report"};
    std::vector<std::string> files[2];
    std::string out[2];
    const char* const locales[] = {"LC_ALL=C", "LC_ALL=de_DE.UTF-8"};
    for (int i = 0; i < 2; ++i) {
        temp_dir cwd;
        std::vector<std::string> args = {"--dir", "out"};
        args.insert(args.end(), actions.begin(), actions.end());
        const outcome o = run_tool({cwd.path(), args, {locales[i], "LANG=de_DE.UTF-8"}});
        ASSERT_EQ(o.status, 0) << o.err;
        for (const std::string& n : six_files)
            files[i].push_back(read_file(cwd.path() / "out" / n));
        // Seconds aside.
        for (std::size_t at = 0; at < o.out.size();) {
            const std::size_t s = o.out.find(",\"seconds\":", at);
            if (s == std::string::npos) {
                out[i] += o.out.substr(at);
                break;
            }
            out[i] += o.out.substr(at, s - at);
            at = o.out.find('}', s);
        }
    }
    for (std::size_t k = 0; k < six_files.size(); ++k) {
        if (six_files[k] == "R_data_b.bmp" || six_files[k] == "info.txt") {
            ASSERT_FALSE(files[0][k].empty()) << six_files[k];
        }
        EXPECT_TRUE(files[0][k] == files[1][k]) << six_files[k] << " differs in de_DE.UTF-8";
    }
    EXPECT_NE(out[0].find("prob_a = 0.2 \n"), std::string::npos) << out[0];
    EXPECT_NE(out[1].find("prob_a = 0,2 \n"), std::string::npos) << out[1];
    const std::string c_head = out[0].substr(0, out[0].find("m = 500"));
    EXPECT_EQ(c_head, out[1].substr(0, out[1].find("m = 500")));  // the JSON lines
}

// The same through the headless window in this process, with the C and C++ global locales and
// the environment all set to de_DE.UTF-8.
TEST(BatchHostile, WindowCommaLocaleWritesTheSameBytes) {
    if (!locale_available("de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 not installed";
    auto clicks = [](window_test::window_fixture& w) {
        w.form->Button_Estim_aClick(nullptr);
        w.form->RadioGroup1.SetItemIndex(1);
        w.form->Button_Estim_bClick(nullptr);
    };
    window_test::window_fixture plain;
    clicks(plain);

    const char* old_all = std::getenv("LC_ALL");
    const std::optional<std::string> saved_all =
        old_all ? std::optional<std::string>(old_all) : std::nullopt;
    const std::string old_c = std::setlocale(LC_ALL, nullptr);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const std::locale old_global = std::locale::global(std::locale("de_DE.UTF-8"));
    std::string memo;
    {
        window_test::window_fixture comma;
        clicks(comma);
        memo = comma.form->Memo1.Text();
        for (const std::string& n : six_files) {
            const std::string expected = read_file(plain.dir.path() / n);
            EXPECT_TRUE(read_file(comma.dir.path() / n) == expected) << n;
        }
    }
    std::locale::global(old_global);
    std::setlocale(LC_ALL, old_c.c_str());
    if (saved_all) {
        ::setenv("LC_ALL", saved_all->c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
    EXPECT_NE(memo.find("prob_a = 0,2"), std::string::npos) << memo;
    EXPECT_NE(plain.form->Memo1.Text().find("prob_a = 0.2"), std::string::npos);
}

// SIGINT during the longest run (q at 100): the tool stops promptly with status 130. The files
// of the earlier run stay as they were and the new data complete; the interrupted run puts none
// of its files in place, and no temporary is left.
TEST(BatchHostile, InterruptStopsALongRunAndKeepsCompleteFiles) {
    temp_dir cwd;
    ASSERT_EQ(run_tool({cwd.path(), {"--dir", "out", "estimate-a"}}).status, 0);
    const std::string earlier_report = read_file(cwd.path() / "out/info.txt");
    ASSERT_TRUE(complete_report(earlier_report));
    const std::string earlier_plot = read_file(cwd.path() / "out/Rsivia.bmp");
    const std::string earlier_data_plot = read_file(cwd.path() / "out/R_data_a.bmp");
    const auto reference = reference_files({"--q", "100", "generate"});

    // The generation's bitmap is saved just before the estimation starts.
    fs::remove(cwd.path() / "out/R_data_0.bmp");
    child tool({cwd.path(), {"--q", "100", "--dir", "out", "generate", "estimate-a"}});
    ASSERT_TRUE(waits_for(cwd.path() / "out/R_data_0.bmp", 120));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tool.send(SIGINT);
    const outcome o = tool.wait(60);
    EXPECT_EQ(o.status, 130) << o.err;
    EXPECT_NE(o.err.find("interrupted"), std::string::npos) << o.err;
    // A stop is taken at the next box or sample, not at the end of a run of about a minute.
    EXPECT_LT(o.seconds, 5.0);
    std::cout << "stopped " << o.seconds << " s after SIGINT\n";

    const fs::path out = cwd.path() / "out";
    EXPECT_EQ(read_file(out / "data.txt"), reference.at(0).second);
    EXPECT_TRUE(read_file(out / "R_data_0.bmp") == reference.at(1).second);
    // The stopped run replaced none of its files: the earlier run's stay together.
    EXPECT_TRUE(read_file(out / "Rsivia.bmp") == earlier_plot);
    EXPECT_TRUE(read_file(out / "R_data_a.bmp") == earlier_data_plot);
    EXPECT_TRUE(temporaries(out).empty()) << temporaries(out).front();
    EXPECT_EQ(read_file(out / "info.txt"), earlier_report);
}

// The worst case (q at 100: every box consistent, the whole domain paved) through the headless
// window: the parameter plot keeps being repainted, and a close request, which sets the stop
// flag at a repaint, ends the run soon after; no report of the stopped run is put in place.
TEST(BatchHostile, WindowWorstCaseRepaintsAndStopsOnACloseRequest) {
    window_test::window_fixture window;
    window.form->TrackBar_q.SetPosition(100);
    int repaints = 0;
    window.form->Image1.on_refresh = [&] {
        if (++repaints == 2000) window.form->stop_requested = true;
    };
    window.form->Button_Estim_aClick(nullptr);
    const estimation_stats& s = window.form->last_estimation;
    EXPECT_EQ(window.form->q, 500);
    EXPECT_TRUE(s.stopped);
    EXPECT_GE(repaints, 2000);
    // Stopped within a few batches of boxes, far from the run's 621547.
    EXPECT_LT(s.boxes, 100000) << s.boxes;
    std::cout << "stopped after " << s.boxes << " boxes and " << repaints << " repaints\n";
    EXPECT_FALSE(fs::exists(window.dir.path() / "info.txt"));
    EXPECT_TRUE(temporaries(window.dir.path()).empty());
}

// Found by fuzzing the parser: an argument holding a line end or a terminal escape was echoed
// as it was, breaking the one-line message (and reaching the terminal raw). It is shown escaped.
TEST(BatchHostile, ControlCharactersInArgumentsAreEscapedInTheMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {{"estimate\n-a"}, "unknown action \"estimate\\n-a\""},
        {{"--q", "7\r\n5"}, "--q: \"7\\r\\n5\" is not a whole number"},
        {{"--method", "\x1b[2Jsivia"}, "--method: \"\\x1b[2Jsivia\" is not a method"},
        {{"--bo\tgus=1"}, "unknown option \"--bo\\tgus\""},
    };
    for (const Case& c : cases) {
        temp_dir cwd;
        const outcome o = run_tool({cwd.path(), c.args});
        EXPECT_EQ(o.status, 2) << c.shown;
        EXPECT_NE(o.err.find(c.shown), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
        EXPECT_EQ(o.err.find('\x1b'), std::string::npos) << o.err;
        EXPECT_TRUE(files_in(cwd.path()).empty());
    }
}
