// Runs morvelle-batch's actions on a headless main window, so that every file is the one the
// window writes after the same clicks.
#pragma once

#include <atomic>
#include <iosfwd>
#include <vector>

#include "batch/cli.h"

namespace batch {

// exit_interrupted is 128 + SIGINT; a SIGTERM ends with 128 + SIGTERM (143) instead.
enum exit_status { exit_ok = 0, exit_file_error = 1, exit_usage = 2, exit_interrupted = 130 };

// Set (for example by a SIGINT handler) to stop the running estimation at its next step; the
// remaining actions are then skipped.
extern std::atomic<bool> interrupt_requested;
// The running window's stop flag, for the same handler (null between runs).
extern std::atomic<std::atomic<bool>*> stop_target;

// What a SIGINT or SIGTERM handler does: only lock-free atomic stores. The signal sets the
// exit status of the interrupted run: 128 + signal.
void request_interrupt(int signal = 2);
// 128 + the signal of the first interrupt request (130 without one).
int interrupted_status();

// The whole tool: parses args, checks them, runs the actions. Summaries and reports go to out,
// errors and the progress line to err (progress only when err_is_terminal).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool err_is_terminal);

}  // namespace batch
