// morvelle-batch: the window's actions from a command line, without a display.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "batch/run.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVELLE_BATCH_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MORVELLE_BATCH_ASAN 1
#endif

namespace {

// Ctrl-C (or SIGTERM) stops the running estimation at its next step; only lock-free atomics
// are touched. No SA_RESTART: a read that waits on a silent pipe returns, and stops.
void on_interrupt(int signal) {
    batch::request_interrupt(signal);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Whatever escapes the run still ends with one line and a status.
    int status = batch::exit_file_error;
    try {
        status = batch::run(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
    } catch (const std::bad_alloc&) {
        std::cerr << "morvelle-batch: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "morvelle-batch: " << batch::printable(e.what()) << "\n";
    }
    // Every file is complete, synced and in place by now, and every thread of the run joined:
    // once the two streams are flushed, nothing is left that the destructors of the libraries'
    // globals (the task library's threads, the streams, the allocators) would add.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#ifdef MORVELLE_BATCH_ASAN
    // Sanitizer builds end as usual, so that the leak check at exit still runs.
    return status;
#else
    std::_Exit(status);
#endif
}
