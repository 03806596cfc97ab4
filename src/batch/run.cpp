#include "batch/run.h"

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "domain/domain.h"
#include "estimation/Main.h"
#include "estimation/engine.h"
#include "estimation/progress.h"
#include "measurements/measurements.h"
#include "model/model.h"
#include "platform/file_error.h"
#include "results/json.h"
#include "study/command.h"
#include "window/Unit1.h"

namespace batch {

std::atomic<bool> interrupt_requested{false};
std::atomic<std::atomic<bool>*> stop_target{nullptr};

namespace {
std::atomic<int> interrupt_signal{0};
}

void request_interrupt(int signal) {
    int none = 0;
    interrupt_signal.compare_exchange_strong(none, signal);
    interrupt_requested = true;
    if (std::atomic<bool>* stop = stop_target.load()) stop->store(true);
}

int interrupted_status() {
    const int signal = interrupt_signal.load();
    return signal > 0 && signal < 64 ? 128 + signal : exit_interrupted;
}

namespace {

// The report box's text with plain line ends.
std::string plain_report(const std::string& memo_text) {
    std::string text;
    for (std::size_t i = 0; i < memo_text.size(); ++i) {
        if (memo_text[i] == '\r' && i + 1 < memo_text.size() && memo_text[i + 1] == '\n') continue;
        text += memo_text[i];
    }
    return text + "\n";
}

struct progress_line {
    std::ostream& err;
    bool shown = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool monte_carlo = false;

    void update(const estimation_stats& s) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        err << "\r\x1b[K" << progress_text(s, monte_carlo, elapsed) << std::flush;
        shown = true;
    }
    void finish() {
        if (shown) err << "\r\x1b[K" << std::flush;
        shown = false;
    }
};

// One line per file that could not be written; control characters in names are escaped.
void print_file_errors(std::ostream& err, const platform::file_error& e) {
    for (const platform::file_error& one : e.each())
        err << "morvelle-batch: " << printable(platform::with_earlier_note(one).what()) << "\n";
}

// The hull's bounds as this line has always written them: a negative zero is number_text's
// "-0" here, where the JSON writer's rule (and so the exports) has "-0.0". Kept byte for byte;
// add_rect would make the two agree. A range more for each parameter beyond p2.
std::string hull_json(const results::rect& h, const results::parameter_box& b) {
    std::string text = "[[" + number_text(h.p1_lo) + "," + number_text(h.p1_hi) + "],[" +
                       number_text(h.p2_lo) + "," + number_text(h.p2_hi) + "]";
    for (std::size_t i = 2; i < static_cast<std::size_t>(b.dimension); ++i)
        text += ",[" + number_text(b.lo[i]) + "," + number_text(b.hi[i]) + "]";
    return text + "]";
}

// The estimation's line on standard output, read from the run's record (the settings, counts
// and summary that the window kept): JSON with --json, else a sentence.
void print_summary(std::ostream& out, const options& o, const TForm1& form, int threads,
                   double seconds) {
    const results::estimation_result& r = form.last_record.result;
    const results::settings& st = r.settings;
    const results::counts& c = r.counts;
    const bool mc = st.method == results::method::monte_carlo;
    const model_description& model = *form.last_result_model;
    if (o.json) {
        results::json_line line;
        line.add("model", model.name)
            .add("method", results::method_name(st.method))
            .add("m", st.m)
            .add("q", st.q)
            .add_counts(c)
            .add("threads", threads)
            .add_seconds("seconds", seconds)
            .add("data", st.data);
        if (model.program) line.add("expression", model.program->text());
        const results::summary& sum = form.last_record.summary;
        if (sum.pieces_computed) {
            line.add("pieces", std::uint64_t{sum.pieces.size()});
        } else {
            line.add_null("pieces");
        }
        if (sum.empty) {
            line.add_null("hull");
        } else {
            line.add_json("hull", hull_json(sum.hull, sum.bounds));
        }
        if (form.last_record.explained_known)
            line.add("explained", form.last_record.explained_count());
        out << line.text() << "\n";
        return;
    }
    out << "model " << model.name << ", " << results::method_name(st.method) << ", m = " << st.m
        << ", q = " << st.q << ": ";
    if (mc) {
        out << c.samples << " samples, " << c.accepted << " accepted";
    } else {
        out << c.cuts << " cuts, " << c.boxes << " boxes, " << c.retained << " retained, area "
            << number_text(c.area);
    }
    out << ", " << seconds_text(seconds) << " s\n";
}

// The exports asked for after an estimation; every one is tried, the failures raised together.
void export_result(const options& o, action a, TForm1& form) {
    platform::deferred_errors failures;
    auto attempt = [&failures](auto&& write) {
        try {
            write();
        } catch (const platform::file_error& e) {
            failures.add(e);
        }
    };
    if (!o.results_file.empty()) attempt([&] { form.save_results(o.results_file); });
    if (!o.results_dir.empty()) {
        attempt(
            [&] { form.save_results(o.results_dir / (std::string(action_name(a)) + ".json")); });
    }
    if (!o.measurements_file.empty())
        attempt([&] { form.save_measurement_status(o.measurements_file); });
    // The plots are named after the run's model: R_data_custom.* for a typed one.
    const model_description& model = *form.last_result_model;
    for (const bool svg : {false, true}) {
        if (!(svg ? o.svg : o.export_png)) continue;
        const char* ext = svg ? ".svg" : ".png";
        std::filesystem::path data = model.data_bitmap;
        data.replace_extension(ext);
        attempt(
            [&] { form.export_plots(o.dir / (std::string("Rsivia") + ext), o.dir / data, svg); });
    }
    for (const std::filesystem::path& file : o.figures)
        attempt([&] { form.save_parameter_figure(file, o.axes); });
    for (const std::filesystem::path& file : o.data_figures)
        attempt([&] { form.save_data_figure(file); });
    failures.raise();
}

// The --data file, read whole before anything is written. A file that cannot be read is a
// usage_error "FILE:LINE:COLUMN: what is wrong".
std::optional<measurements::data_set> read_data(const options& o) {
    if (o.data.empty()) return std::nullopt;
    measurements::read_options read;
    read.y_err = o.y_err;
    read.stop = &interrupt_requested;
    try {
        return measurements::read_file(o.data, read);
    } catch (const measurements::read_error& e) {
        if (e.kind() == measurements::problem::interrupted) throw;
        if (e.kind() == measurements::problem::half_width_needed)
            throw usage_error(std::string(e.what()) + "; give it with --y-err E");
        throw usage_error(e.what());
    }
}

// --outliers against the data sets the actions estimate on: the file's measurements until a
// generate action, 500 generated ones from it on (or without --data).
void check_outlier_count(const options& o, const std::optional<measurements::data_set>& data) {
    if (!o.outliers) return;
    const std::string n = std::to_string(*o.outliers);
    if (data && static_cast<std::size_t>(*o.outliers) > data->size()) {
        throw usage_error("--outliers: " + n + " is more than the " + std::to_string(data->size()) +
                          " measurements of " + o.data.string() + " (q is at most m)");
    }
    bool generated = !data;
    for (const action a : o.actions) generated = generated || a == action::generate;
    if (generated && *o.outliers > 500) {
        throw usage_error("--outliers: " + n +
                          " is more than the 500 measurements of a generated data set (q is at "
                          "most m)");
    }
}

// The task library set up on a thread of its own while the form is prepared: its limit of
// threads and, before an estimation on more than one, its worker threads, which are then up
// and waiting when the estimation hands out work instead of being started in the middle of it.
// The limit is set by whichever thread comes to it first (a new thread may take a while to
// start on a busy system); only a thread that came first calls in the helpers.
class task_library {
  public:
    task_library(int threads_option, bool estimates)
        : option_(threads_option), estimates_(estimates) {
        try {
            thread_ = std::thread([this] { call_in_helpers(); });
        } catch (const std::system_error&) {
            // no thread to be had: the limit is set when asked for, no helper called in early
        }
    }
    ~task_library() {
        if (thread_.joinable()) thread_.join();
    }
    task_library(const task_library&) = delete;
    task_library& operator=(const task_library&) = delete;

    // The run's number of threads, once the limit is in place (the helpers may still be
    // coming up).
    int threads() {
        std::call_once(limit_set_, [this] { set_limit(); });
        if (error_) std::rethrow_exception(error_);
        return threads_;
    }

  private:
    void set_limit() {
        try {
            threads_ = option_ > 0 ? option_ : tbb::info::default_concurrency();
            limit_.emplace(tbb::global_control::max_allowed_parallelism,
                           static_cast<std::size_t>(threads_));
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    void call_in_helpers() {
        bool first = false;
        std::call_once(limit_set_, [this, &first] {
            set_limit();
            first = true;
        });
        // Coming after the run asked for the limit, they would come late for its setup.
        if (!first || error_ || !estimates_) return;
        try {
            // A setup takes a few milliseconds (a large measurement file more).
            helpers_.emplace(threads_, std::chrono::milliseconds(20));
        } catch (...) {
            // none called in early: the estimations call them in as they always have
        }
    }

    int option_;
    bool estimates_;
    int threads_ = 1;
    std::optional<tbb::global_control> limit_;
    std::optional<estimation::early_helpers> helpers_;
    std::exception_ptr error_;
    std::once_flag limit_set_;
    std::thread thread_;
};

// The form as the user would leave it before the first click: the sliders, the method, the
// menu items, the domain, the custom model and the loaded data set.
void prepare_form(TForm1& form, const options& o, std::optional<measurements::data_set> data) {
    form.estimation.dir = o.dir;
    form.file_report = false;
    // The sliders as the user would leave them; the report follows at the first action.
    form.TrackBar_q.SetPosition(o.q_position);
    form.outlier_count = o.outliers;
    form.TrackBar_prob_a.SetPosition(o.a_position);
    form.TrackBar_prob_b.SetPosition(o.b_position);
    form.RadioGroup1.SetItemIndex(o.estimator == method::sivia ? 0 : 1);
    form.ProveInsideItem.SetChecked(o.inner);
    form.MarkOutliersItem.SetChecked(o.mark_outliers);
    form.domain = o.domain;
    form.estimation.max_boxes = o.max_boxes;
    if (o.custom_model) form.set_custom_model(o.model, o.custom_model);
    // A loaded data set replaces the one an estimation would generate; the report follows it.
    if (data) {
        form.load_data(std::move(*data));
        form.refresh_report();
    }
}

bool is_estimation(action a) {
    return a == action::estimate_a || a == action::estimate_b || a == action::estimate_custom;
}

// The click of one action.
void click(TForm1& form, action a, std::ostream& out) {
    using button = void (TForm1::*)(platform::TObject*);
    const std::pair<action, button> buttons[] = {
        {action::generate, &TForm1::Button2Click},
        {action::estimate_a, &TForm1::Button_Estim_aClick},
        {action::estimate_b, &TForm1::Button_Estim_bClick},
        {action::estimate_custom, &TForm1::EstimateCustomItemClick},
    };
    for (const auto& [which, pressed] : buttons)
        if (which == a) (form.*pressed)(nullptr);
    if (a == action::report) {
        form.refresh_report();
        out << plain_report(form.Memo1.Text()) << std::flush;
    }
    // study and study-report run alone, by run().
}

// What one run of the actions shares: the form, the streams, the progress line, the status.
struct action_run {
    const options& o;
    TForm1& form;
    std::ostream& out;
    std::ostream& err;
    progress_line& progress;
    int threads;
    int status = exit_ok;
};

// One action: its click, then for an estimation the exports and the summary. Returns false
// when an interrupt stopped the estimation: the run ends there.
bool run_action(action_run& r, action a) {
    TForm1& form = r.form;
    form.stop_requested = interrupt_requested.load();
    const auto start = std::chrono::steady_clock::now();
    r.progress.start = start;
    const bool estimation = is_estimation(a);
    // The line appears at once; the estimation refreshes it a few times per second.
    if (estimation && form.estimation.progress) r.progress.update(estimation_stats{});
    try {
        click(form, a, r.out);
    } catch (const platform::file_error& e) {
        r.progress.finish();
        print_file_errors(r.err, e);
        r.status = exit_file_error;
    } catch (const box_budget_exceeded& e) {
        // Nothing of this estimation is written or summed up; the next actions run.
        r.progress.finish();
        r.err << "morvelle-batch: " << printable(e.what()) << "\n";
        r.status = exit_file_error;
        return true;
    }
    r.progress.finish();
    if (!estimation) return true;
    if (form.last_estimation.stopped) return false;
    if (form.has_result) {
        try {
            if (!r.o.measurements_file.empty()) form.explained();
            export_result(r.o, a, form);
        } catch (const platform::file_error& e) {
            print_file_errors(r.err, e);
            r.status = exit_file_error;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (form.has_result) print_summary(r.out, r.o, form, r.threads, seconds);
    r.out << std::flush;
    return true;
}

int run_actions(const options& o, std::optional<measurements::data_set> data, std::ostream& out,
                std::ostream& err, bool err_is_terminal) {
    task_library tasks(o.threads, std::any_of(o.actions.begin(), o.actions.end(), is_estimation));

    TForm1 form;
    Form1 = &form;
    stop_target = &form.stop_requested;
    struct reset_globals {
        ~reset_globals() {
            stop_target = nullptr;
            Form1 = nullptr;
        }
    } reset;
    prepare_form(form, o, std::move(data));
    const int threads = tasks.threads();
    form.estimation.threads = threads;

    progress_line progress{err};
    progress.monte_carlo = o.estimator == method::monte_carlo;
    if (err_is_terminal && !o.quiet) {
        form.estimation.progress = [&progress](const estimation_stats& s) { progress.update(s); };
    }

    action_run r{o, form, out, err, progress, threads};
    // An action stopped, or not started, by an interrupt: the run ends as interrupted. An
    // interrupt after the last action's files are written is a normal end.
    bool cut_short = false;
    for (const action a : o.actions) {
        if (interrupt_requested || !run_action(r, a)) {
            cut_short = true;
            break;
        }
    }
    if (cut_short) {
        err << "morvelle-batch: interrupted\n";
        return interrupted_status();
    }
    return r.status;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool err_is_terminal) {
    options o;
    std::optional<measurements::data_set> data;
    try {
        o = parse_arguments(args);
        if (o.help) {
            out << usage_text(o);
            return exit_ok;
        }
        if (o.version) {
            out << "morvelle-batch " << MORVELLE_VERSION << "\n";
            return exit_ok;
        }
        check_output_dir(o.dir);
        try {
            data = read_data(o);
        } catch (const measurements::read_error& e) {
            err << "morvelle-batch: " << printable(e.what()) << "\n";
            return interrupted_status();
        }
        check_outlier_count(o, data);
        if (!o.dir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(o.dir, ec);
            if (ec) {
                throw usage_error("--dir: cannot create \"" + o.dir.string() +
                                  "\": " + ec.message());
            }
            check_output_dir(o.dir);
        }
        if (!o.results_dir.empty()) {
            check_output_dir(o.results_dir, "--results-dir");
            std::error_code ec;
            std::filesystem::create_directories(o.results_dir, ec);
            if (ec) {
                throw usage_error("--results-dir: cannot create \"" + o.results_dir.string() +
                                  "\": " + ec.message());
            }
            check_output_dir(o.results_dir, "--results-dir");
        }
    } catch (const usage_error& e) {
        err << "morvelle-batch: " << e.what() << "\n";
        return exit_usage;
    }
    if (o.actions.front() == action::study) {
        study::study_command c;
        c.file = o.study_file;
        c.out = o.out;
        c.resume = o.resume;
        c.dry_run = o.dry_run;
        c.quiet = o.quiet;
        c.threads = o.threads;
        // Ctrl-C: no job is started after it, and the running estimations stop at their next
        // step without being written, so the results end at a job boundary.
        const int status = study::run_study(c, out, err, err_is_terminal, &interrupt_requested);
        return status == study::exit_interrupted ? interrupted_status() : status;
    }
    if (o.actions.front() == action::study_report) {
        study::report_command c;
        c.results = o.study_file;
        c.plots = o.plots;
        c.csv = o.csv;
        c.stop = &interrupt_requested;
        const int status = study::study_report(c, out, err);
        return status == study::exit_interrupted ? interrupted_status() : status;
    }
    return run_actions(o, std::move(data), out, err, err_is_terminal);
}

}  // namespace batch
