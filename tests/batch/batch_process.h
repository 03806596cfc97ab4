// Runs the morvelle-batch program as a child process, for tests of what a user sees: exit
// status, standard output and error, and the files left in a folder.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "window/window_fixture.h"

namespace batch_test {

struct outcome {
    int status = -1;  // exit status, or -1 when the child did not exit normally
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the program with args in folder cwd, with the given environment assignments in front.
inline outcome run_batch(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                         const std::string& env = "") {
    const std::filesystem::path out = cwd.parent_path() / (cwd.filename().string() + ".out");
    const std::filesystem::path err = cwd.parent_path() / (cwd.filename().string() + ".err");
    std::string command = "cd ";
    command.append(quoted(cwd.string())).append(" && ").append(env).append(" ");
    command.append(quoted(MORVELLE_BATCH_EXE));
    for (const auto& a : args) command.append(" ").append(quoted(a));
    command.append(" >").append(quoted(out.string()));
    command.append(" 2>").append(quoted(err.string())).append(" </dev/null");
    const int raw = std::system(command.c_str());
    outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = window_test::read_file(out);
    o.err = window_test::read_file(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return o;
}

}  // namespace batch_test
