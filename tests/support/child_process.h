// The command-line tool as a child process, started with fork and exec: its exit status or
// signal, standard output and error, and the time it took. The child may get extra environment
// variables, a limit on the size of the files it writes, and (when the tests run as root) the
// user "nobody" so that permission bits count.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/files.h"

extern char** environ;

namespace test_support {

struct child_setup {
    child_setup(std::filesystem::path dir, std::vector<std::string> arguments,
                std::vector<std::string> environment = {}, rlim_t size_limit = RLIM_INFINITY,
                bool nobody = false)
        : cwd(std::move(dir)),
          args(std::move(arguments)),
          env(std::move(environment)),
          file_size_limit(size_limit),
          as_nobody(nobody) {}
    std::filesystem::path cwd;
    std::vector<std::string> args;
    std::vector<std::string> env;  // "NAME=value", replacing inherited ones
    rlim_t file_size_limit;        // RLIMIT_FSIZE, with SIGXFSZ ignored
    bool as_nobody;                // drop root's privileges first
#ifdef MORVELLE_BATCH_EXE
    std::string program = MORVELLE_BATCH_EXE;
#else
    std::string program;
#endif
};

struct outcome {
    int status = -1;  // exit status; -1 when killed by a signal
    int signal = 0;
    double seconds = 0;  // from the interrupt (when one was sent) or the start to the exit
    std::string out, err;
};

// A copy of the program that "nobody" can run: the build may lie where only root can reach it
// (a checkout under /root). It goes into the temporary folder and is removed at exit.
inline const std::string& copy_for_nobody(const std::string& program) {
    struct copy {
        std::string path;
        explicit copy(const std::string& from) {
            path = (std::filesystem::temp_directory_path() /
                    ("morvelle-tool-" + std::to_string(::getpid())))
                       .string();
            std::filesystem::copy_file(from, path,
                                       std::filesystem::copy_options::overwrite_existing);
            using std::filesystem::perms;
            std::filesystem::permissions(path, perms::owner_all | perms::group_read |
                                                   perms::group_exec | perms::others_read |
                                                   perms::others_exec);
        }
        ~copy() {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    };
    static const copy tool(program);
    return tool.path;
}

// Everything the child does before exec is prepared here, since only async-signal-safe calls
// may run after fork.
class child {
  public:
    explicit child(const child_setup& s) {
        static int serial = 0;
        const std::string stem =
            "morvelle-child-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        out_ = std::filesystem::temp_directory_path() / (stem + ".out");
        err_ = std::filesystem::temp_directory_path() / (stem + ".err");

        std::vector<std::string> argv_text = {s.as_nobody ? copy_for_nobody(s.program) : s.program};
        argv_text.insert(argv_text.end(), s.args.begin(), s.args.end());
        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& mine : s.env)
                replaced = replaced || entry.substr(0, entry.find('=') + 1) ==
                                           mine.substr(0, mine.find('=') + 1);
            if (!replaced) env_text.push_back(entry);
        }
        env_text.insert(env_text.end(), s.env.begin(), s.env.end());
        std::vector<char*> argv, envp;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);

        uid_t uid = 0;
        gid_t gid = 0;
        if (s.as_nobody) {
            const passwd* pw = ::getpwnam("nobody");
            if (pw != nullptr) {
                uid = pw->pw_uid;
                gid = pw->pw_gid;
            }
        }
        const int out_fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err_fd = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const std::string cwd = s.cwd.string();
        rlimit limit{s.file_size_limit, s.file_size_limit};

        start_ = std::chrono::steady_clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(cwd.c_str()) != 0) ::_exit(120);
            ::dup2(null_fd, 0);
            ::dup2(out_fd, 1);
            ::dup2(err_fd, 2);
            if (s.file_size_limit != RLIM_INFINITY) {
                ::signal(SIGXFSZ, SIG_IGN);
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (s.as_nobody) {
                if (uid == 0 || ::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 ||
                    ::setuid(uid) != 0)
                    ::_exit(121);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(122);
        }
        ::close(out_fd);
        ::close(err_fd);
        ::close(null_fd);
    }
    child(const child&) = delete;
    child& operator=(const child&) = delete;
    ~child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove(out_, ec);
        std::filesystem::remove(err_, ec);
    }

    pid_t pid() const { return pid_; }

    void send(int sig) {
        if (sig == SIGINT) start_ = std::chrono::steady_clock::now();
        ::kill(pid_, sig);
    }

    // Waits for the exit; a child still running after timeout seconds is killed.
    outcome wait(double timeout) {
        outcome o;
        int raw = 0;
        for (;;) {
            const pid_t r = ::waitpid(pid_, &raw, WNOHANG);
            if (r == pid_) break;
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() >
                timeout) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &raw, 0);
                ADD_FAILURE() << "the tool did not exit within " << timeout << " s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        reaped_ = true;
        o.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        if (WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
        if (WIFSIGNALED(raw)) o.signal = WTERMSIG(raw);
        o.out = read_file(out_);
        o.err = read_file(err_);
        return o;
    }

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::filesystem::path out_, err_;
    std::chrono::steady_clock::time_point start_;
};

// Starts the child and waits for it.
inline outcome run_tool(const child_setup& s, double timeout = 600) {
    child c(s);
    return c.wait(timeout);
}

// The argument in single quotes for a shell command line.
inline std::string shell_quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace test_support
