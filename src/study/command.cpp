/*
 * Carries out the two study commands and turns exceptions into messages on err and an exit status.
 * run_study loads the study, then either lists its jobs or builds a runner, opens the results file
 * and runs them. study_report reads the results once and draws the figures and the table from the
 * same rows.
 */
#include "study/command.h"

#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/file_error.h"
#include "platform/input_file.h"
#include "platform/replace_file.h"
#include "study/report.h"
#include "study/runner.h"
#include "study/schedule.h"

namespace study {

void dry_run(const definition& d, std::ostream& out, std::size_t first) {
    out << d.job_count() << " jobs: " << d.data_sets() << (d.generated ? " replicates" : " files")
        << " x " << d.q.size() << (d.q_counts ? " outliers x " : " q x ") << d.models.size()
        << " models x " << d.methods.size() << " methods\n";
    const std::uint64_t n = std::min<std::uint64_t>(first, d.job_count());
    for (std::uint64_t i = 0; i < n; ++i) {
        // The default result only fills the line's tail, which is cut off; the brace added below
        // closes the object again. The line must contain the "m" key, or erase throws
        // std::out_of_range.
        std::string line = result_line(job_at(d, i), result{});
        // Only the settings: the line up to the counts.
        line.erase(line.find(",\"m\":"));
        out << line << "}\n";
    }
}

int run_study(const study_command& c, std::ostream& out, std::ostream& err, bool err_is_terminal,
              const std::atomic<bool>* stop, job_runner runner, const char* program) {
    definition d;
    try {
        d = load_study(c.file, stop);
    } catch (const platform::read_interrupted& e) {
        err << program << ": " << platform::printable(e.what()) << "\n";
        return exit_interrupted;
    } catch (const study_error& e) {
        err << program << ": " << platform::printable(e.what()) << "\n";
        return exit_refused;
    }
    if (c.dry_run) {
        try {
            // A runner passed in by the caller takes the place of the estimation, so the models
            // are checked only without one.
            if (!runner) check_models(d);
        } catch (const study_error& e) {
            err << program << ": " << platform::printable(c.file.string()) << ": " << e.what()
                << "\n";
            return exit_refused;
        }
        dry_run(d, out);
        return exit_ok;
    }
    try {
        // Comes before the results file is opened, so a study refused here does not touch it.
        if (!runner) runner = estimation_runner(d, stop);
    } catch (const study_error& e) {
        err << program << ": " << platform::printable(c.file.string()) << ": " << e.what() << "\n";
        return exit_refused;
    }
    // Set once a progress line without a newline is on the terminal; a message must then start
    // with one. It lives outside the try so that the handlers can see it.
    bool progress_shown = false;
    try {
        results_file file(c.out, d, c.resume);
        run_options options;
        options.threads = c.threads;
        options.stop = stop;
        if (err_is_terminal && !c.quiet) {
            options.progress = [&](const progress_info& p) {
                // Returns to the start of the line and clears it, so a shorter text leaves nothing
                // of a longer one behind.
                err << "\r\x1b[K" << progress_text(p) << std::flush;
                progress_shown = true;
            };
        }
        const run_outcome outcome = run_jobs(d, runner, file, options);
        // Closed before any status is returned, so an exception here is reported as a failure.
        file.close();
        if (progress_shown) err << "\n";
        if (outcome.stopped) {
            err << program << ": interrupted after " << file.next_job() << " of " << d.job_count()
                << " jobs; --resume continues\n";
            return exit_interrupted;
        }
        return exit_ok;
    } catch (const resume_error& e) {
        err << program << ": " << platform::printable(e.what()) << "\n";
        return exit_refused;
    } catch (const results_removed& e) {
        if (progress_shown) err << "\n";
        err << program << ": " << platform::printable(e.what()) << "\n";
        return exit_failed;
    } catch (const std::exception& e) {
        if (progress_shown) err << "\n";
        err << program << ": " << platform::printable(e.what())
            << "; the jobs written so far are kept (--resume)\n";
        return exit_failed;
    }
}

int study_report(const report_command& c, std::ostream& out, std::ostream& err,
                 const char* program) {
    std::vector<report_row> rows;
    try {
        std::string warning;
        // A warning is printed but does not stop the report.
        rows = read_report(c.results, &warning, c.stop);
        if (!warning.empty()) err << program << ": " << platform::printable(warning) << "\n";
    } catch (const platform::read_interrupted& e) {
        err << program << ": " << platform::printable(e.what()) << "\n";
        return exit_interrupted;
    } catch (const std::exception& e) {
        err << program << ": " << platform::printable(e.what()) << "\n";
        return exit_refused;
    }
    // A file that cannot be written does not stop the others: if the second of three figures
    // fails, the third and the table are still written, and the status is exit_failed.
    platform::deferred_errors errors;
    for (const std::filesystem::path& plot : c.plots) {
        try {
            save_report_figure(plot, rows);
        } catch (const platform::file_error& e) {
            errors.add(e);
        } catch (const std::invalid_argument& e) {
            // Unlike a file error, this ends the command at once, without the table; figures
            // already saved stay.
            err << program << ": " << e.what() << "\n";
            return exit_refused;
        }
    }
    const std::string table = report_csv(rows);
    if (c.csv.empty()) {
        out << table;
    } else {
        try {
            platform::replace_file(c.csv, table);
        } catch (const platform::file_error& e) {
            errors.add(e);
        }
    }
    for (const auto& e : errors.all())
        err << program << ": " << platform::printable(e.what()) << "\n";
    return errors.empty() ? exit_ok : exit_failed;
}

}  // namespace study
