#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_error.h"

namespace fs = std::filesystem;
using platform::file_error;
using platform::file_replacement;
using platform::replace_file;
using platform::system_reason;

namespace {

class ReplaceFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(MORVELLE_BINARY_DIR) / "test_output" /
               ("replace_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_ / "read-only", fs::perms::owner_all, ec);
        fs::remove_all(dir_);
    }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void put(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    // Names beginning with a dot anywhere below the folder: temporaries.
    std::vector<std::string> temporaries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            if (e.path().filename().string()[0] == '.') names.push_back(e.path().string());
        return names;
    }
    // The message of the file_error that f raises, or "" when it raises none.
    template <class F>
    static std::string error_of(F f, std::string* file = nullptr) {
        try {
            f();
        } catch (const file_error& e) {
            if (file != nullptr) *file = e.file();
            return e.what();
        }
        return "";
    }

    fs::path dir_;
};

std::string expected_error(const std::string& file, int reason) {
    return "cannot write \"" + file + "\": " + system_reason(reason);
}

}  // namespace

// Both forms replace a longer file whole with exactly the bytes given, whatever the sizes of
// the pieces (small ones are collected, large ones pass straight through), and leave only the
// final file.
TEST_F(ReplaceFile, WritesExactlyTheBytesGiven) {
    const fs::path file = dir_ / "out.txt";
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);

    for (const std::string& content : {std::string(), std::string("one line\n"), bytes}) {
        put(file, std::string(400000, 'x'));
        replace_file(file, content);
        EXPECT_TRUE(read(file) == content) << content.size() << " bytes";
    }

    put(file, std::string(400000, 'x'));
    file_replacement f(file);
    std::string expected;
    for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 1) {
        const std::string part = bytes.substr(at, piece);
        f.write(part);
        expected += part;
    }
    f.commit();
    EXPECT_TRUE(read(file) == expected);
    f.commit();  // a second commit does nothing
    EXPECT_TRUE(read(file) == expected);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
}

// While a file is being written the old one stays under the name; the temporary sits beside
// it. A replacement abandoned, explicitly or by going out of scope (an exception, a stopped
// run), leaves the old file and no temporary.
TEST_F(ReplaceFile, NothingReachesTheNameBeforeCommit) {
    const fs::path file = dir_ / "info.txt";
    put(file, "old\n");
    for (const bool explicitly : {true, false}) {
        fs::path temporary;
        {
            file_replacement f(file);
            temporary = f.writing_path();
            f.write(std::string(200000, 'n'));
            EXPECT_EQ(read(file), "old\n");
            EXPECT_EQ(temporary.parent_path(), dir_);
            EXPECT_EQ(temporary.filename().string().rfind(
                          ".info.txt." + std::to_string(::getpid()) + ".", 0),
                      0u)
                << temporary;
            EXPECT_TRUE(fs::exists(temporary));
            if (explicitly) f.abandon();
        }
        EXPECT_FALSE(fs::exists(temporary)) << explicitly;
        EXPECT_EQ(read(file), "old\n") << explicitly;
    }
    EXPECT_TRUE(temporaries().empty());
}

// A stream of the caller's own may write the temporary (as the estimations' report stream
// does), closed before commit.
TEST_F(ReplaceFile, AnotherStreamMayWriteTheTemporary) {
    const fs::path file = dir_ / "report.txt";
    put(file, "old\n");
    file_replacement f(file);
    {
        std::ofstream out(f.writing_path(), std::ios::out | std::ios::trunc);
        out << "new\n";
    }
    EXPECT_EQ(read(file), "old\n");
    f.commit();
    EXPECT_EQ(read(file), "new\n");
    EXPECT_TRUE(temporaries().empty());
}

// Threads replacing the same file at once: every call has a temporary of its own, so the file
// ends as one writer's complete content and no temporary is left.
TEST_F(ReplaceFile, ThreadsWritingTheSameFileNeverShareATemporary) {
    const fs::path file = dir_ / "shared.txt";
    std::vector<std::string> contents;
    for (int i = 0; i < 8; ++i)
        contents.push_back(std::string(1000 + 37 * i, static_cast<char>('a' + i)));

    // Open at the same time: distinct names.
    std::set<fs::path> names;
    {
        std::vector<std::unique_ptr<file_replacement>> open;
        for (int i = 0; i < 8; ++i) {
            open.push_back(std::make_unique<file_replacement>(file));
            names.insert(open.back()->writing_path());
        }
    }
    EXPECT_EQ(names.size(), 8u);

    std::vector<std::thread> threads;
    for (const std::string& content : contents) {
        threads.emplace_back([&file, &content] {
            for (int k = 0; k < 20; ++k) replace_file(file, content);
        });
    }
    for (std::thread& t : threads) t.join();
    const std::string last = read(file);
    EXPECT_NE(std::find(contents.begin(), contents.end(), last), contents.end()) << last.size();
    EXPECT_TRUE(temporaries().empty());
}

// Two processes writing the same file: the other process's temporary is its own, and each
// commit puts a complete file in place.
TEST_F(ReplaceFile, TwoProcessesWritingTheSameFileNeverShareATemporary) {
    const fs::path file = dir_ / "shared.txt";
    file_replacement mine(file);
    mine.write("parent\n");

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipe_fds[0]);
        int status = 0;
        try {
            file_replacement theirs(file);
            const std::string name = theirs.writing_path().string();
            if (::write(pipe_fds[1], name.data(), name.size()) != static_cast<ssize_t>(name.size()))
                status = 2;
            theirs.write("child\n");
            theirs.commit();
        } catch (...) {
            status = 1;
        }
        ::close(pipe_fds[1]);
        ::_exit(status);
    }
    ::close(pipe_fds[1]);
    std::string theirs;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) theirs.append(buffer, n);
    ::close(pipe_fds[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_NE(theirs, mine.writing_path().string());
    EXPECT_EQ(fs::path(theirs).parent_path(), dir_);
    EXPECT_EQ(read(file), "child\n");
    EXPECT_TRUE(fs::exists(mine.writing_path()));  // untouched by the other process
    mine.commit();
    EXPECT_EQ(read(file), "parent\n");
    EXPECT_TRUE(temporaries().empty());
}

// Every failure names the file as given and the system's reason, keeps the old file (or the
// folder holding the name) as it was, and leaves no temporary; the streaming form fails the
// same way, at its first write that reaches the disk or at the commit.
TEST_F(ReplaceFile, FailuresNameTheFileKeepTheOldOneAndLeaveNoTemporary) {
    struct failure_case {
        const char* what;
        fs::path path;
        int reason;
    };
    fs::create_directories(dir_ / "folder.txt" / "inside");
    fs::create_symlink("loop-b", dir_ / "loop-a");
    fs::create_symlink("loop-a", dir_ / "loop-b");
    std::vector<failure_case> cases = {
        {"missing folder", dir_ / "missing" / "data.txt", ENOENT},
        {"name held by a folder", dir_ / "folder.txt", EISDIR},
        {"name ending in a slash", dir_.string() + "/", EISDIR},
        {"empty name", "", ENOENT},
        {"links in a loop", dir_ / "loop-a", ELOOP},
    };
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", dir_ / "full.txt");
        cases.push_back({"device full", dir_ / "full.txt", ENOSPC});
    }
    if (::geteuid() != 0) {  // permission bits do not stop root
        fs::create_directories(dir_ / "read-only");
        put(dir_ / "read-only" / "data.txt", "old\n");
        fs::permissions(dir_ / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({"read-only folder", dir_ / "read-only" / "data.txt", EACCES});
    }

    for (const failure_case& c : cases) {
        const std::string name = c.path.string();
        std::error_code ec;
        const bool old_file = fs::is_regular_file(c.path, ec);
        std::string file;
        EXPECT_EQ(error_of([&] { replace_file(c.path, "new\n"); }, &file),
                  expected_error(name, c.reason))
            << c.what;
        EXPECT_EQ(file, name) << c.what;
        EXPECT_EQ(error_of([&] {
                      file_replacement f(c.path);
                      f.write("new\n");
                      f.commit();
                  }),
                  expected_error(name, c.reason))
            << c.what << ", streaming";
        if (old_file) {
            EXPECT_EQ(read(c.path), "old\n") << c.what;
        }
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.txt" / "inside"));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_TRUE(temporaries().empty()) << temporaries().front();
}

// A disk that fills up while the temporary is written (here a file size limit, in a child
// process so that the limit stays there): the old file is kept, the temporary removed, and
// the error is raised again by every later write and by the commit.
TEST_F(ReplaceFile, FullDiskDuringTheWriteKeepsTheOldFile) {
    const fs::path file = dir_ / "R_data_0.bmp";
    put(file, "old\n");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string expected = expected_error(file.string(), EFBIG);
        int status = 0;
        if (error_of([&] { replace_file(file, std::string(300000, 'n')); }) != expected)
            status |= 1;
        file_replacement f(file);
        if (error_of([&] { f.write(std::string(300000, 'n')); }) != expected) status |= 2;
        if (error_of([&] { f.write("more"); }) != expected) status |= 4;
        if (error_of([&] { f.commit(); }) != expected) status |= 8;
        ::_exit(status);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(file), "old\n");
    EXPECT_TRUE(temporaries().empty()) << temporaries().front();
}

// Writing or committing a replacement that was abandoned is a mistake of the caller.
TEST_F(ReplaceFile, AbandonedReplacementTakesNoMoreWrites) {
    file_replacement f(dir_ / "out.txt");
    f.abandon();
    EXPECT_THROW(f.write("late"), std::logic_error);
    EXPECT_THROW(f.commit(), std::logic_error);
    EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

// The rule for a symbolic link in the file's place, the same for every file: the link is
// followed (through a chain, relative or absolute) and stays a link; the file it points to is
// replaced whole through a temporary in that file's folder. A dangling link creates its
// target; a link to a device writes the device.
TEST_F(ReplaceFile, SymbolicLinksAreFollowedAndKept) {
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directories(dir_ / "out");
    put(dir_ / "elsewhere" / "real.txt", "old\n");
    struct link_case {
        const char* what;
        fs::path link;       // the name written
        fs::path link_text;  // what the link holds
        fs::path target;     // the file that must receive the bytes
    };
    const std::vector<link_case> cases = {
        {"relative link", dir_ / "out" / "a.txt", "../elsewhere/real.txt",
         dir_ / "elsewhere" / "real.txt"},
        {"absolute link", dir_ / "out" / "b.txt", dir_ / "elsewhere" / "real.txt",
         dir_ / "elsewhere" / "real.txt"},
        {"chain of links", dir_ / "out" / "c.txt", "a.txt", dir_ / "elsewhere" / "real.txt"},
        {"dangling link", dir_ / "out" / "d.txt", "../elsewhere/new.txt",
         dir_ / "elsewhere" / "new.txt"},
    };
    int round = 0;
    for (const link_case& c : cases) {
        fs::create_symlink(c.link_text, c.link);
        for (const bool streaming : {false, true}) {
            const std::string bytes = std::string(c.what) + " " + std::to_string(round++) + "\n";
            if (streaming) {
                file_replacement f(c.link);
                EXPECT_TRUE(fs::equivalent(f.writing_path().parent_path(), c.target.parent_path()))
                    << c.what << ": " << f.writing_path();
                f.write(bytes);
                f.commit();
            } else {
                replace_file(c.link, bytes);
            }
            EXPECT_TRUE(fs::is_symlink(c.link)) << c.what;
            EXPECT_EQ(fs::read_symlink(c.link), c.link_text) << c.what;
            EXPECT_EQ(read(c.target), bytes) << c.what << (streaming ? ", streaming" : "");
        }
    }
    if (fs::exists("/dev/null")) {
        fs::create_symlink("/dev/null", dir_ / "out" / "discarded.txt");
        EXPECT_NO_THROW(replace_file(dir_ / "out" / "discarded.txt", "gone\n"));
        EXPECT_TRUE(fs::is_symlink(dir_ / "out" / "discarded.txt"));
    }
    EXPECT_TRUE(temporaries().empty()) << temporaries().front();
}

// A final name near the system's limit of 255 bytes still gets a temporary.
TEST_F(ReplaceFile, LongNamesGetATemporaryWithinTheLimit) {
    const fs::path file = dir_ / (std::string(251, 'n') + ".txt");
    replace_file(file, "long\n");
    EXPECT_EQ(read(file), "long\n");
    EXPECT_TRUE(temporaries().empty());
}

// A replaced file keeps its mode (a private file stays private, an executable stays one), and
// its owner and group where the process may set them (as root: any).
TEST_F(ReplaceFile, KeepsModeOwnerAndGroup) {
    const fs::path file = dir_ / "kept.txt";
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}, mode_t{0604}}) {
        put(file, "old\n");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        const bool root = ::geteuid() == 0;
        const uid_t owner = root ? 65534 : ::geteuid();
        const gid_t group = root ? 65534 : ::getegid();
        ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
        replace_file(file, "new\n");
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_EQ(read(file), "new\n");
        fs::remove(file);
    }
    // A new file gets the usual mode of the umask.
    const mode_t mask = ::umask(022);
    replace_file(file, "new\n");
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t{0644});
}

// A file that a plain write could not open is refused as that write is, and left as it was;
// one that it could open is replaced. (Root may write a read-only file, and so does the
// replacement; the refusal itself is then checked as "nobody" by
// BatchHostile.ReadOnlyEarlierFilesAreRefusedAsAPlainWriteWould.)
TEST_F(ReplaceFile, RefusesWhatAPlainWriteRefuses) {
    for (const mode_t mode : {mode_t{0444}, mode_t{0400}, mode_t{0644}}) {
        const fs::path file = dir_ / ("f" + std::to_string(mode) + ".txt");
        put(file, "old\n");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        const int probe = ::open(file.c_str(), O_WRONLY);
        const int plain_error = probe < 0 ? errno : 0;
        if (probe >= 0) ::close(probe);
        const std::string error = error_of([&] { replace_file(file, "new\n"); });
        EXPECT_EQ(error, plain_error == 0 ? "" : expected_error(file.string(), plain_error))
            << std::oct << mode;
        EXPECT_EQ(read(file), plain_error == 0 ? "new\n" : "old\n") << std::oct << mode;
        if (mode != 0644 && ::geteuid() != 0) {
            EXPECT_EQ(plain_error, EACCES);
        }
    }
    EXPECT_TRUE(temporaries().empty());
}

// Files replaced together: each gets its bytes, or keeps its old ones and is named in the
// failures, which come in the files' order; the names are taken in the files' order (seen as
// the folder's events), over two folders; a device is written in place; no temporary stays.
TEST_F(ReplaceFile, FilesReplacedTogetherAsOneAfterTheOther) {
    struct file_case {
        const char* what;
        fs::path path;
        int reason;  // 0: written
    };
    fs::create_directories(dir_ / "other");
    fs::create_directories(dir_ / "folder.bmp");
    put(dir_ / "info.txt", "old\n");
    put(dir_ / "other" / "data.txt", "old\n");
    std::vector<file_case> cases = {
        {"replaced", dir_ / "info.txt", 0},
        {"new", dir_ / "Rsivia.bmp", 0},
        {"missing folder", dir_ / "missing" / "R_data_a.bmp", ENOENT},
        {"other folder", dir_ / "other" / "data.txt", 0},
        {"name held by a folder", dir_ / "folder.bmp", EISDIR},
        {"device written in place", "/dev/null", 0},
    };
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", dir_ / "full.bmp");
        cases.push_back({"device full", dir_ / "full.bmp", ENOSPC});
    }
    cases.push_back({"last", dir_ / "R_data_0.bmp", 0});

    // The folders' renames, in the order they are made.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_MOVED_TO), 0);
    ASSERT_GE(::inotify_add_watch(watch, (dir_ / "other").c_str(), IN_MOVED_TO), 0);

    for (const bool streaming : {false, true}) {
        const std::string how = streaming ? ", commit_together" : ", replace_files";
        std::vector<std::string> contents;
        for (std::size_t i = 0; i < cases.size(); ++i)
            contents.push_back("new " + std::to_string(i) + how + "\n");
        platform::deferred_errors failures;
        if (streaming) {
            // Written through the replacements: write(), or a stream of the caller's own (which
            // checks its own writes; here only on files that take them).
            std::vector<std::unique_ptr<file_replacement>> open;
            std::vector<file_replacement*> files;
            for (std::size_t i = 0; i < cases.size(); ++i) {
                try {
                    open.push_back(std::make_unique<file_replacement>(cases[i].path));
                    if (i % 2 == 0 && cases[i].reason == 0) {
                        std::ofstream(open.back()->writing_path(), std::ios::binary) << contents[i];
                    } else {
                        open.back()->write(contents[i]);
                    }
                    files.push_back(open.back().get());
                } catch (const file_error& e) {
                    failures.add(e);
                    files.push_back(nullptr);
                }
            }
            platform::commit_together(files, failures);
        } else {
            std::vector<platform::file_bytes> files;
            for (std::size_t i = 0; i < cases.size(); ++i)
                files.push_back({cases[i].path, contents[i]});
            platform::replace_files(files, failures);
        }
        std::vector<std::string> expected_failures, expected_names;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const file_case& c = cases[i];
            if (c.reason != 0) {
                expected_failures.push_back(expected_error(c.path.string(), c.reason));
            } else if (c.path != "/dev/null") {
                EXPECT_EQ(read(c.path), contents[i]) << c.what << how;
                expected_names.push_back(c.path.filename().string());
            }
        }
        std::vector<std::string> messages;
        for (const file_error& e : failures.all()) messages.push_back(e.what());
        EXPECT_EQ(messages, expected_failures) << how;

        std::vector<std::string> names;
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
            for (char* p = events; p < events + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0 && e->name[0] != '.') names.emplace_back(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        EXPECT_EQ(names, expected_names) << how;
    }
    ::close(watch);
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.bmp"));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_TRUE(temporaries().empty()) << temporaries().front();
}
