// The report file of the estimators: opening "info.txt" on info_stream, its first lines, and
// closing it with the failure, if any, turned into a file_error.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "box/box.h"
#include "estimation/Main.h"
#include "experiment/experiment.h"

namespace estimation_detail {

struct report_file {
    std::string name;  // the path as given to the error
    int open_errno = 0;
    bool opened = false;
};

// Opens info_stream on dir/"info.txt" (truncated), C locale, and writes "Début" and an empty
// line. A file that cannot be opened leaves the stream failed: every write is then dropped.
report_file open_report(const std::filesystem::path& dir);
// Closes info_stream; throws platform::file_error when the file could not be opened or written.
void close_report(const report_file& f);

// The prior domain of the experiment as a box of dimension 2.
box domain_box(const Experiment& e);

// Calls options.progress at most four times a second.
class progress_pacer {
  public:
    explicit progress_pacer(const estimation_options& options)
        : options_(options), last_(std::chrono::steady_clock::now()) {}
    void tick(const estimation_stats& stats) {
        if (!options_.progress) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        options_.progress(stats);
    }
    bool stop_requested() const {
        return options_.stop != nullptr && options_.stop->load(std::memory_order_relaxed);
    }

  private:
    const estimation_options& options_;
    std::chrono::steady_clock::time_point last_;
};

// Closes info_stream when a run leaves by an exception, so that the next run can open it.
struct report_guard {
    ~report_guard() {
        if (info_stream.is_open()) info_stream.close();
    }
};

}  // namespace estimation_detail
