#include "study/mpi/distribute.h"

#include <mpi.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_error.h"
#include "study/command.h"
#include "study/runner.h"
#include "study/schedule.h"

namespace study::mpi {

namespace {

constexpr const char* program = "morvelle-study";

// Messages between rank 0 and the workers (all as bytes).
enum tag : int {
    tag_study = 1,   // 0 -> all: the canonical study text
    tag_work = 2,    // 0 -> worker: first job, count (two uint64)
    tag_stop = 3,    // 0 -> worker: no more work
    tag_result = 4,  // worker -> 0: first job, count, then the lines joined by '\n'
    tag_error = 5,   // worker -> 0: the job_error's message
};

std::atomic<bool> stop_requested{false};
std::atomic<int> stop_signal{0};

extern "C" void on_signal(int signal) {
    int none = 0;
    stop_signal.compare_exchange_strong(none, signal);
    stop_requested = true;
}

std::string receive_bytes(int source, int tag, MPI_Status& status) {
    MPI_Probe(source, tag, MPI_COMM_WORLD, &status);
    int size = 0;
    MPI_Get_count(&status, MPI_BYTE, &size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    MPI_Recv(bytes.data(), size, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
    return bytes;
}

void send_bytes(const std::string& bytes, int dest, int tag) {
    MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, dest, tag, MPI_COMM_WORLD);
}

std::string range_bytes(std::uint64_t first, std::uint64_t count) {
    std::string bytes(16, '\0');
    std::memcpy(bytes.data(), &first, 8);
    std::memcpy(bytes.data() + 8, &count, 8);
    return bytes;
}

void read_range(const std::string& bytes, std::uint64_t& first, std::uint64_t& count) {
    first = count = 0;
    if (bytes.size() < 16) return;
    std::memcpy(&first, bytes.data(), 8);
    std::memcpy(&count, bytes.data() + 8, 8);
}

// A batch's answer to rank 0: the tag and the bytes of tag_result or tag_error.
struct answer {
    int tag = tag_result;
    std::string bytes;
};

answer run_batch(const definition& d, const job_runner& runner, std::uint64_t first,
                 std::uint64_t count) {
    std::string lines;
    std::uint64_t done = 0;
    try {
        for (; done < count; ++done) {
            if (done > 0) lines += '\n';
            lines += run_job_line(d, runner, first + done);
        }
    } catch (const std::exception& e) {
        // The jobs done before the failing one, then the message; rank 0 ends the run.
        if (done > 0) lines.pop_back();
        return {tag_error, range_bytes(first, done) + lines + '\0' + e.what()};
    }
    return {tag_result, range_bytes(first, count) + lines};
}

void work(const definition& d, const job_runner& runner) {
    for (;;) {
        MPI_Status status;
        const std::string message = receive_bytes(0, MPI_ANY_TAG, status);
        if (status.MPI_TAG != tag_work) return;
        std::uint64_t first = 0, count = 0;
        read_range(message, first, count);
        const answer a = run_batch(d, runner, first, count);
        send_bytes(a.bytes, 0, a.tag);
    }
}

// Rank 0's own share of the jobs: a thread that runs the batches handed to "worker 0" while
// the main thread coordinates (only the main thread calls MPI).
class local_worker {
  public:
    local_worker(const definition& d, const job_runner& runner)
        : thread_([this, &d, &runner] { loop(d, runner); }) {}
    ~local_worker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void give(std::uint64_t first, std::uint64_t count) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work_ = {first, count};
        }
        wake_.notify_all();
    }
    // The answer of the batch given, once it is done.
    std::optional<answer> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::optional<answer> a = std::move(done_);
        done_.reset();
        return a;
    }

  private:
    void loop(const definition& d, const job_runner& runner) {
        for (;;) {
            std::pair<std::uint64_t, std::uint64_t> range;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return quit_ || work_.has_value(); });
                if (!work_) return;
                range = *work_;
                work_.reset();
            }
            answer a = run_batch(d, runner, range.first, range.second);
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = std::move(a);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> work_;
    std::optional<answer> done_;
    bool quit_ = false;
    std::thread thread_;  // last: started once the rest is ready
};

// An answer to rank 0: from rank 0's own thread (source 0) or from a worker.
struct incoming {
    int source = 0;
    int tag = 0;
    std::string message;
};

// Waits for the next answer. Polling, with a short sleep between looks, keeps the coordinator
// off the cores the jobs use.
incoming next_answer(local_worker& local) {
    incoming in;
    for (;;) {
        if (std::optional<answer> mine = local.take()) {
            in.tag = mine->tag;
            in.message = std::move(mine->bytes);
            return in;
        }
        int arrived = 0;
        MPI_Status st;
        MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &arrived, &st);
        if (arrived) {
            in.message = receive_bytes(st.MPI_SOURCE, st.MPI_TAG, st);
            in.source = st.MPI_SOURCE;
            in.tag = st.MPI_TAG;
            return in;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Writes the jobs of an answer. A result: first job, count, the lines joined by '\n'; an
// error: the same for the jobs done before the failing one, then '\0' and the message.
// Returns where the '\0' is (npos when missing) for an error, the message's size otherwise.
std::size_t write_jobs(const incoming& in, results_file& file, progress_pacer& pacer) {
    const std::string& message = in.message;
    const std::size_t nul = in.tag == tag_error ? message.find('\0', 16) : message.size();
    std::uint64_t first = 0, count = 0;
    read_range(message, first, count);
    std::size_t at = 16;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::size_t end = message.find('\n', at);
        if (end == std::string::npos || end > nul) end = nul;
        file.add(first + i, message.substr(at, end - at));
        at = end + 1;
        pacer.job_done();
    }
    return nul;
}

// The exit status once every answer is in, with its message.
int final_status(const results_file& file, std::uint64_t total, const std::string& failure) {
    if (!failure.empty()) {
        std::cerr << program << ": " << failure << "; the " << file.next_job()
                  << " jobs written so far are kept (--resume)\n";
        return exit_failed;
    }
    if (file.next_job() < total) {
        std::cerr << program << ": interrupted after " << file.next_job() << " of " << total
                  << " jobs; --resume continues\n";
        return exit_interrupted;
    }
    return exit_ok;
}

// Rank 0 with workers 1..size-1 and its own share (worker 0, a thread of rank 0). Returns the
// exit status.
int distribute(const definition& d, const job_runner& runner, results_file& file, int size,
               bool show_progress) {
    const std::uint64_t total = d.job_count();
    const std::uint64_t workers = static_cast<std::uint64_t>(size);
    // Small batches keep the balance when jobs differ a thousandfold in cost; the window
    // bounds what waits in memory for a slow job.
    const std::uint64_t window = std::max<std::uint64_t>(4096, workers * 64);
    std::uint64_t next = file.next_job();
    progress_pacer pacer(
        show_progress ? std::function<void(const progress_info&)>([](const progress_info& p) {
            std::cerr << "\r\x1b[K" << progress_text(p) << std::flush;
        })
                      : std::function<void(const progress_info&)>(),
        total, next, std::chrono::milliseconds(250));
    std::deque<int> idle;
    int busy = 0;
    local_worker local(d, runner);
    const auto hand_out = [&](int worker) {
        const std::uint64_t left = total - next;
        const std::uint64_t room = file.next_job() + window - next;
        if (left == 0 || stop_requested || room == 0) {
            idle.push_back(worker);
            return;
        }
        const std::uint64_t batch =
            std::min({std::clamp<std::uint64_t>(left / (workers * 8), 1, 16), left, room});
        if (worker == 0) {
            local.give(next, batch);
        } else {
            send_bytes(range_bytes(next, batch), worker, tag_work);
        }
        next += batch;
        ++busy;
    };
    for (int w = 0; w < size; ++w) hand_out(w);
    std::string failure;
    while (busy > 0) {
        // The next answer, from rank 0's own thread or from a worker. Polling, with a short
        // sleep between looks, keeps the coordinator off the cores the jobs use.
        const incoming in = next_answer(local);
        const int source = in.source;
        const std::string& message = in.message;
        --busy;
        const std::size_t nul = write_jobs(in, file, pacer);
        if (in.tag == tag_error) {
            // No more work is handed out; the batches under way are still written.
            if (failure.empty() && nul != std::string::npos) {
                failure = "rank " + std::to_string(source) + ", " + message.substr(nul + 1);
            }
            stop_requested = true;
            idle.push_back(source);
            continue;
        }
        hand_out(source);
        // The window may have moved: idle workers get work again.
        for (std::size_t n = idle.size(); n > 0 && next < total && !stop_requested; --n) {
            const int w = idle.front();
            idle.pop_front();
            hand_out(w);
        }
    }
    for (int w = 1; w < size; ++w) send_bytes("", w, tag_stop);
    file.close();
    if (show_progress) std::cerr << "\n";
    return final_status(file, total, failure);
}

// Parses the command line; a message and exit_refused when it is wrong.
int parse(int argc, char** argv, study_command& c, std::string& message) {
    CLI::App app{"Runs a study's jobs on MPI ranks; rank 0 writes the results in job order.",
                 program};
    app.add_option("FILE", c.file, "the study (JSON)")->required();
    app.add_option("--out", c.out, "the results, one JSON line per job");
    app.add_flag("--resume", c.resume, "continue a results file where it stopped");
    app.add_flag("--dry-run", c.dry_run, "print the job count and the first jobs");
    app.add_option("--threads", c.threads, "threads with one rank (default: all cores)")
        ->check(CLI::Range(1, max_threads));
    app.add_flag("--quiet", c.quiet, "no progress line");
    try {
        app.parse(argc, argv);
        if (!c.dry_run && c.out.empty()) throw CLI::RequiredError("--out");
    } catch (const CLI::CallForHelp&) {
        message = app.help();
        return -1;
    } catch (const CLI::ParseError& e) {
        message = std::string(program) + ": " + e.what() + "\n";
        return exit_refused;
    }
    return exit_ok;
}

// What rank 0 prepares before the run: the command, the study, the runner, the results file,
// and the canonical study text sent to every rank (empty: nothing to run).
struct prepared_run {
    study_command command;
    definition study;
    job_runner runner;
    std::unique_ptr<results_file> file;
    std::string text;
};

// Rank 0: reads the command line and the study; answers --help and --dry-run. Returns the exit
// status so far; p.text stays empty unless the jobs are to run.
int prepare(int argc, char** argv, const std::function<job_runner(const definition&)>& make_runner,
            prepared_run& p) {
    std::string message;
    int status = parse(argc, argv, p.command, message);
    if (status == -1) {
        std::cout << message;
        return exit_ok;
    }
    if (status == exit_ok) {
        try {
            p.study = load_study(p.command.file);
            if (p.command.dry_run) {
                check_models(p.study);  // as the run compiles them
                dry_run(p.study, std::cout);
            } else {
                // A study the runner refuses runs nothing and leaves no file.
                p.runner = make_runner(p.study);
                p.file = std::make_unique<results_file>(p.command.out, p.study, p.command.resume);
                p.text = canonical_json(p.study);
            }
        } catch (const platform::file_error& e) {
            message = std::string(program) + ": " + e.what() + "\n";
            status = exit_failed;
        } catch (const std::exception& e) {
            message = std::string(program) + ": " + e.what() + "\n";
            status = exit_refused;
        }
    }
    std::cerr << message;
    return status;
}

// Rank 0 runs the prepared study: alone on its threads, or handing jobs to the other ranks.
// Returns the exit status; a failure to write the results aborts every rank.
int run_on_rank0(prepared_run& p, int size) {
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    const bool show_progress = !p.command.quiet && ::isatty(2);
    try {
        if (size > 1) return distribute(p.study, p.runner, *p.file, size, show_progress);
        run_options options;
        options.threads = p.command.threads;
        options.stop = &stop_requested;
        if (show_progress) {
            options.progress = [](const progress_info& i) {
                std::cerr << "\r\x1b[K" << progress_text(i) << std::flush;
            };
        }
        const run_outcome outcome = run_jobs(p.study, p.runner, *p.file, options);
        p.file->close();
        if (show_progress) std::cerr << "\n";
        if (outcome.stopped) {
            std::cerr << program << ": interrupted after " << p.file->next_job() << " of "
                      << p.study.job_count() << " jobs; --resume continues\n";
            return exit_interrupted;
        }
        return exit_ok;
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << "; the jobs written so far are kept (--resume)"
                  << std::endl;
        p.file.reset();
        MPI_Abort(MPI_COMM_WORLD, exit_failed);
    }
    return exit_failed;
}

}  // namespace

int main(int argc, char** argv, const std::function<job_runner(const definition&)>& make_runner) {
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);

    // Rank 0 reads the command line and the study, and sends every rank the canonical study
    // (an empty text: nothing to run).
    int status = exit_ok;
    prepared_run p;
    if (rank == 0) status = prepare(argc, argv, make_runner, p);
    std::uint64_t length = p.text.size();
    MPI_Bcast(&length, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    p.text.resize(length);
    MPI_Bcast(p.text.data(), static_cast<int>(length), MPI_BYTE, 0, MPI_COMM_WORLD);
    if (length > 0) {
        if (rank == 0) {
            status = run_on_rank0(p, size);
        } else {
            p.study = parse_study(p.text);
            p.runner = make_runner(p.study);
            work(p.study, p.runner);
        }
    }
    p.file.reset();
    MPI_Finalize();
    // Stopped by SIGTERM: 128 + its number, as a shell reports a terminated program.
    if (status == exit_interrupted && stop_signal.load() == SIGTERM) return 128 + SIGTERM;
    return status;
}

}  // namespace study::mpi
