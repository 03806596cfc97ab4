/*
 * Keeps the results file of a study so that it can be resumed: line n, counted from 0, is the
 * result of job n. The constructor locks the file, compares its study record and cuts off an
 * unfinished last line. After that, add takes results in whatever order they finish, holds back
 * those that are early, and passes the unbroken sequence to flush, which writes and syncs it.
 * resumable_lines relies on that sequence and on the job number with which result_line begins each
 * line.
 */
#include "study/results.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "platform/file_error.h"
#include "platform/replace_file.h"
#include "results/json.h"

namespace study {

namespace {

// write may take fewer bytes than asked, or be interrupted by a signal before taking any, so the
// loop goes on from where the last call stopped until nothing is left.
void write_all(int fd, const char* data, std::size_t size, const std::filesystem::path& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw platform::file_error(path.string(), platform::system_reason(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

namespace {

// The same text is written for a new study and compared byte for byte on resume, so a change in
// the form of canonical_json or in the hash makes files already started refuse to resume.
std::string record_text(const definition& d) {
    return "{\"hash\":\"" + study_hash(d) + "\",\"study\":" + canonical_json(d) + "}\n";
}

// The job number a results line starts with, or -1.
// The job of a complete result line, or -1. The whole line must be one JSON object: a line
// that two writers ran into each other starts and ends like a result but is not one.
std::int64_t line_job(const std::string& line) {
    static constexpr std::string_view prefix = "{\"job\":";
    // The 2 stands for at least one character of the number and the closing brace. accept checks
    // the whole line without throwing and comes last, as the costliest test.
    if (line.size() < prefix.size() + 2 || line.compare(0, prefix.size(), prefix) != 0 ||
        line.back() != '}' || !nlohmann::json::accept(line)) {
        return -1;
    }
    std::uint64_t n = 0;
    const char* begin = line.data() + prefix.size();
    const char* end = line.data() + line.size();
    const auto r = std::from_chars(begin, end, n);
    // *r.ptr is within the line because its last character is a brace, where from_chars stops at
    // the latest. The comma rules out a number that goes on: {"job":12,"q":3} gives 12, but
    // {"job":1.5,"q":3} stops at the point and gives -1.
    if (r.ec != std::errc() || r.ptr == begin || *r.ptr != ',' || n > max_jobs) return -1;
    return static_cast<std::int64_t>(n);
}

}  // namespace

results::counts result::counts() const {
    results::counts c;
    c.cuts = static_cast<std::uint64_t>(cuts);
    c.boxes = static_cast<std::uint64_t>(boxes);
    c.retained = static_cast<std::uint64_t>(retained);
    c.area = area;
    c.accepted = static_cast<std::uint64_t>(accepted);
    return c;
}

std::string result_line(const job& j, const result& r) {
    results::json_line line;
    // "job" has to stay the first key, since line_job recognises a result by that prefix.
    line.add("job", std::uint64_t{j.index});
    if (j.replicate) {
        line.add("replicate", std::uint64_t{*j.replicate});
    } else {
        line.add("file", j.file);
    }
    line.add(j.q_count ? "outliers" : "q", j.q_position)
        .add("model", j.model)
        .add("method", j.method)
        .add("m", r.m)
        .add_counts(r.counts());
    // dump with -1 keeps the value on one line, which the format of one result per line needs. The
    // replace handler puts a replacement character for invalid UTF-8, where the default would
    // throw and lose the result.
    for (const auto& [key, value] : r.summary.items())
        line.add_json(key, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    line.add_seconds("seconds", r.seconds);
    return line.text();
}

// The suffix is added to the full name and does not replace the extension: a.jsonl has its record
// in a.jsonl.study.
std::filesystem::path record_path(const std::filesystem::path& results) {
    return results.string() + ".study";
}

std::uint64_t resumable_lines(std::istream& in, std::uint64_t job_count, const std::string& name,
                              std::uint64_t& keep_bytes) {
    keep_bytes = 0;
    std::string line;
    std::uint64_t lines = 0;
    while (std::getline(in, line)) {
        // getline also succeeds on a last line without its line end, but then sets eof. Such a
        // line adds nothing to keep_bytes, so the job it belonged to is run again.
        if (in.eof()) break;  // no line end: cut off while written
        // Line n must hold job n, so a gap, a repeat or a foreign line is refused, as are more
        // lines than the study has jobs. The -1 of line_job can never match.
        if (lines >= job_count || line_job(line) != static_cast<std::int64_t>(lines)) {
            throw resume_error("cannot resume \"" + name + "\": line " + std::to_string(lines + 1) +
                               " is not the result of job " + std::to_string(lines));
        }
        // The 1 is the line end getline removed. Two lines of 100 and 120 characters followed by a
        // cut-off piece give 222 bytes to keep and a return value of 2.
        keep_bytes += line.size() + 1;
        ++lines;
    }
    return lines;
}

results_file::results_file(const std::filesystem::path& path, const definition& d, bool resume)
    : path_(path), last_flush_(std::chrono::steady_clock::now()) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    const std::filesystem::path record = record_path(path);
    std::uint64_t keep_bytes = 0;
    // With resume set and no file there, the run simply starts a new one.
    if (exists && !resume) {
        throw resume_error("\"" + path.string() +
                           "\" exists: --resume continues it; remove it to start again");
    }
    // One run at a time writes a results file: the lock is held until the file is closed, so
    // a resume while an earlier run (a rank that outlived its launcher, say) still writes is
    // refused instead of interleaving lines.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) throw platform::file_error(path.string(), platform::system_reason(errno));
    // The destructor of results_file does not run when its constructor throws, so this guard
    // closes the descriptor, and with it gives up the lock, on each throw below.
    struct close_on_throw {
        int& fd;
        bool armed = true;
        ~close_on_throw() {
            if (armed && fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
    } guard{fd_};
    // LOCK_NB makes the call fail at once instead of waiting for the other run to end. errno is
    // saved first because building the message could change it.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        if (e == EWOULDBLOCK) {
            throw resume_error("\"" + path.string() + "\" is being written by another run");
        }
        throw platform::file_error(path.string(), platform::system_reason(e));
    }
    if (exists) {
        std::ifstream in_record(record, std::ios::binary);
        if (!in_record) {
            throw resume_error("cannot resume \"" + path.string() + "\": its study record \"" +
                               record.string() + "\" cannot be read");
        }
        std::ostringstream text;
        text << in_record.rdbuf();
        // The record is compared, and the lines checked, before the file is cut below, so a
        // refused resume leaves the results as they were.
        if (text.str() != record_text(d)) {
            throw resume_error("cannot resume \"" + path.string() +
                               "\": the study has changed since it was started (see \"" +
                               record.string() + "\")");
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            throw platform::file_error(path.string(), "cannot be read to resume");
        }
        // Both start at the number of complete lines, which is also the index of the first job
        // still to run: with lines for jobs 0 to 4, they are 5.
        first_ = next_ = resumable_lines(in, d.job_count(), path.string(), keep_bytes);
    }
    if (exists) {
        // Without this cut, the next result would be appended to the unfinished line and spoil
        // both. O_APPEND makes later writes land at the new end.
        if (::ftruncate(fd_, static_cast<off_t>(keep_bytes)) != 0) {
            throw platform::file_error(path.string(), platform::system_reason(errno));
        }
    } else {
        // If the record cannot be written, the new results file is removed again, because one
        // without a record could be neither resumed nor started afresh.
        try {
            platform::replace_file(record, record_text(d));
        } catch (...) {
            ::unlink(path.c_str());
            throw;
        }
    }
    // From here on close() and the destructor are responsible for the descriptor.
    guard.armed = false;
}

results_file::~results_file() {
    // An exception leaving a destructor would end the program, so errors are dropped here. A
    // caller that needs to know whether the last lines were written must call close() itself.
    try {
        close();
    } catch (...) {
    }
}

void results_file::add(std::uint64_t index, std::string line) {
    if (index != next_) {
        ahead_.emplace(index, std::move(line));
        return;
    }
    pending_ += line;
    pending_ += '\n';
    ++next_;
    for (auto it = ahead_.begin(); it != ahead_.end() && it->first == next_;
         it = ahead_.erase(it)) {
        pending_ += it->second;
        pending_ += '\n';
        ++next_;
    }
    // Reached only when a line was in order, so lines that merely wait never trigger a write. Size
    // bounds the memory held, and time bounds how much work a crash can lose.
    if (pending_.size() >= chunk_bytes ||
        std::chrono::steady_clock::now() - last_flush_ >= flush_interval) {
        flush();
    }
}

void results_file::flush() {
    last_flush_ = std::chrono::steady_clock::now();
    if (fd_ < 0) return;
    if (!pending_.empty()) {
        write_all(fd_, pending_.data(), pending_.size(), path_);
        pending_.clear();
        // fsync asks the system to put the lines on the disk, so that they can outlast a crash of
        // the machine and not just of the program.
        if (::fsync(fd_) != 0)
            throw platform::file_error(path_.string(), platform::system_reason(errno));
    }
    // A file removed (or its folder) while written keeps taking lines that nobody will read.
    struct stat st {};
    // A link count of 0 means that no name leads to the file any more, though the open descriptor
    // still works. This is tested even when nothing was pending.
    if (::fstat(fd_, &st) == 0 && st.st_nlink == 0) {
        throw results_removed("\"" + path_.string() +
                              "\" was removed during the run: the results written are lost");
    }
}

void results_file::close() {
    if (fd_ < 0) return;
    flush();
    const int fd = fd_;
    // Cleared before ::close so that a failure there is not followed by a second close of the same
    // number from the destructor. A repeated call to close() returns at once.
    fd_ = -1;
    if (::close(fd) != 0)
        throw platform::file_error(path_.string(), platform::system_reason(errno));
}

}  // namespace study
