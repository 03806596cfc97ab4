// The report file of the estimators: "info.txt" written under a temporary name in the same
// folder and put in place when the run completes (platform::file_replacement), its first lines, the
// "P = " entries formatted without the stream's locale machinery, and the failure, if any, turned
// into a file_error.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "box/box.h"
#include "estimation/Main.h"
#include "platform/file_error.h"
#include "platform/replace_file.h"

namespace estimation_detail {

struct report_file {
    std::string name;            // the final path, as named in errors
    std::filesystem::path path;  // dir/"info.txt"
    // The replacement of "info.txt" that info_stream writes into, or null when it could not be
    // started (open_error then says why). Held by pointer: a run keeps its report_file const;
    // close_report may hand it over.
    mutable std::unique_ptr<platform::file_replacement> replacement;
    std::optional<platform::file_error> open_error;
};

// Starts replacing dir/"info.txt" (platform::file_replacement), opens info_stream on the
// temporary, C locale, and writes "Début" and an empty line. A file that cannot be started
// leaves the stream failed: every write is then dropped.
report_file open_report(const std::filesystem::path& dir);
// Closes info_stream. A completed run's file takes the name "info.txt"; an abandoned one's
// (completed false) is removed, leaving any earlier "info.txt" as it was. Throws
// platform::file_error when the file could not be started, written or put in place. With
// handover set, a completed run's file is closed and moved there instead of put in place.
void close_report(const report_file& f, bool completed = true,
                  std::unique_ptr<platform::file_replacement>* handover = nullptr);

// The text that `os << v` writes for a double on a stream with default flags, width 0 and the
// given precision (0 < precision <= 40): std::to_chars in its general format, which follows
// the same rules.
void append_number(std::string& out, double v, int precision);
// The text form of a box, as `os << x` writes it; precision is the stream's precision before
// and is updated as the interval text form leaves it.
void append_box(std::string& out, const box& x, int& precision);

// Collects the text of a run's entries and writes it to info_stream in large chunks, each
// written on a thread of its own while the next is collected (the writes cost the paver's lead
// thread more than its boxes' other bookkeeping; nothing else writes info_stream while a run
// goes on). The precision that the entries leave is carried on info_stream, as if they had been
// written through it. When the stream has other than default formatting flags, everything is
// written through the stream itself.
class report_writer {
  public:
    report_writer();
    ~report_writer();
    report_writer(const report_writer&) = delete;
    report_writer& operator=(const report_writer&) = delete;
    // "P = ", the box's text form and a line end.
    void entry(const box& a);
    // The text of entry(a) in out, when it does not depend on the precision in force (the
    // first component is an interval that sets it), else false; any thread.
    static bool entry_text(const box& a, std::string& out);
    // entry(a), with text the one entry_text gave for it.
    void entry(const box& a, std::string_view text);
    void text(const std::string& s);
    // Writes what is collected and hands the precision back to info_stream.
    void flush();

  private:
    // Hands the collected text to the writing thread (after the chunk before it is written).
    void write_chunk();
    // Waits until the chunk in writing is written.
    void finish_writing();

    std::string buffer_;
    std::string writing_;  // the chunk the writing thread writes
    std::thread writer_;
    int precision_;
    bool direct_;
};

// The report's bytes synced to the disk on a thread of their own while a run's last work goes
// on (nothing more is written to it before its commit), so that its commit has nothing left to
// sync. A failure stays with the file, whose commit reports it. Without a thread to be had, or
// a file, nothing happens here and the commit syncs.
class report_sync {
  public:
    report_sync() = default;
    report_sync(const report_sync&) = delete;
    report_sync& operator=(const report_sync&) = delete;
    ~report_sync() { wait(); }
    // Flushes info_stream and starts the sync; first, on the same thread, when given, runs
    // before (which must not throw).
    void start(const report_file& file, void (*before)() = nullptr);
    void wait() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::thread thread_;
};

// Closes info_stream and removes the temporary file when a run leaves by an exception, so that
// no partial file is left behind.
struct report_guard {
    const report_file* file = nullptr;
    ~report_guard();
};

}  // namespace estimation_detail
