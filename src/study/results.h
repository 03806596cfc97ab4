// The results of a study: one JSON line per job, in job order, appended in chunks to a file
// that is valid after every chunk, so that an interrupted run can be resumed.
//
// A line: {"job":0,"replicate":0,"q":60,"model":"a","method":"sivia","m":500,"cuts":33,
//          "boxes":67,"retained":0,"area":0,"accepted":0,"seconds":0.089}
// ("file":"a.csv" instead of "replicate" for measurement files; any summary members come
// before "seconds", which is always last). Two runs of one study give the same lines apart
// from "seconds".
//
// Beside the results, "<results>.study" records the study that produced them
// ({"hash":"<16 hex digits>","study":<canonical JSON>}); --resume refuses to continue a file
// whose record differs from the study given.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "results/result.h"
#include "study/study.h"

namespace study {

struct result {
    std::int64_t m = 0;
    std::int64_t cuts = 0;
    std::int64_t boxes = 0;
    std::int64_t retained = 0;
    double area = 0;
    std::int64_t accepted = 0;
    // Further members of the line (an object; written in its order after "accepted").
    nlohmann::ordered_json summary = nlohmann::ordered_json::object();
    double seconds = 0;  // wall time of the job

    // The counts as a run record holds them (never negative).
    results::counts counts() const;
};

// Runs one job; single-threaded, and its result depends on the job's settings only. Throws
// to end the study (the message is shown with the job's number).
using job_runner = std::function<result(const job&)>;

// The job's line, without the line end.
std::string result_line(const job& j, const result& r);

// The path of the study record beside a results file.
std::filesystem::path record_path(const std::filesystem::path& results);

// Thrown when a run cannot start: results exist without --resume, a record that does not
// match, a results file that is not this study's.
class resume_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The results file was removed while the run wrote it (its link count was 0 at a sync): the
// jobs written are lost.
class results_removed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The complete result lines at the start of a results file that --resume keeps: lines 1..n
// must be the results of jobs 0..n-1 (n <= job_count); a last line without its line end (cut
// off while written) is not counted. keep_bytes receives their length. Throws resume_error
// ("cannot resume <name>: line 4 is not the result of job 3").
std::uint64_t resumable_lines(std::istream& in, std::uint64_t job_count, const std::string& name,
                              std::uint64_t& keep_bytes);

class results_file {
  public:
    // Opens the results for a run of d. Without resume the file must not exist (nothing
    // already computed is overwritten); the record is written. With resume an existing file is
    // checked against its record and d, its complete lines kept and a cut-off last line
    // removed; a missing file starts afresh. Throws resume_error or platform::file_error.
    results_file(const std::filesystem::path& path, const definition& d, bool resume);
    results_file(const results_file&) = delete;
    results_file& operator=(const results_file&) = delete;
    // Writes what is in order; errors are lost here, so call close() first.
    ~results_file();

    // Jobs in the file when it was opened: the run continues with this job.
    std::uint64_t first_job() const { return first_; }
    // The next job to be written (everything before it is written or buffered in order).
    std::uint64_t next_job() const { return next_; }
    // Lines received ahead of next_job(), waiting for the ones before them.
    std::size_t waiting() const { return ahead_.size(); }

    // Takes job `index`'s line (any order; each job once, index >= next_job()). In-order
    // lines are written in chunks of about chunk_bytes or every flush_interval, each chunk
    // followed by fsync. Throws platform::file_error, or results_removed when the file is
    // found removed at a sync.
    void add(std::uint64_t index, std::string line);
    // Writes and syncs everything in order now.
    void flush();
    // flush(), then closes the file. Throws platform::file_error.
    void close();

    std::size_t chunk_bytes = 256 * 1024;
    std::chrono::milliseconds flush_interval{1000};

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t first_ = 0;
    std::uint64_t next_ = 0;
    std::string pending_;  // in-order lines not yet written
    std::map<std::uint64_t, std::string> ahead_;
    std::chrono::steady_clock::time_point last_flush_;
};

}  // namespace study
