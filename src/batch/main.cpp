// morvelle-batch: the window's actions from a command line, without a display.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "batch/run.h"

namespace {

// Ctrl-C stops the running estimation at its next step; only lock-free atomics are touched.
void on_interrupt(int) {
    batch::request_interrupt();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return batch::run(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
