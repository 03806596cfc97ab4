// The two estimation buttons, the custom model's estimation, and the no-argument estimation
// forms that work on Form1.
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "estimation/Main.h"
#include "estimation/progress.h"
#include "model/model.h"
#include "platform/file_error.h"
#include "platform/forms.h"
#include "platform/image.h"
#include "platform/replace_file.h"
#include "plot/mark_outliers.h"
#include "results/projection.h"
#include "results/status_text.h"
#include "window/Unit1.h"

namespace {

// "model a by SIVIA, m = 500, q = 350" for the result line.
std::string run_text(const TForm1& form, const TForm1::estimation_run& run) {
    return "model " + run.name + " by " + (run.sivia ? "SIVIA" : "Monte-Carlo") +
           ", m = " + std::to_string(form.m) + ", q = " + std::to_string(form.q);
}

// A SIVIA run's summary (its pieces: the longest part of the work after a large paving) made on
// a thread of its own from the moment its boxes are final, while the last model curves are
// drawn and the report is closed.
struct early_summary {
    std::optional<results::summary_outcome> made;
    std::exception_ptr failure;  // other than a bound's, raised by take()
    std::thread thread;
    void start(const results::paving& boxes) {
        const auto sum_up = [this, &boxes] {
            try {
                made = results::summary_of(boxes);
            } catch (...) {
                failure = std::current_exception();
            }
        };
        try {
            thread = std::thread(sum_up);
        } catch (const std::system_error&) {
            // no thread to be had: keep_result sums it up
        }
    }
    void wait() {
        if (thread.joinable()) thread.join();
    }
    // The summary made, if any.
    std::optional<results::summary_outcome> take() {
        wait();
        if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
        return std::exchange(made, std::nullopt);
    }
    ~early_summary() { wait(); }
};

// The completed run's result becomes the window's last result, shown in the status bar with
// the run, its pieces and hull, the explained count when known and the time taken.
void keep_result(TForm1& form, const TForm1::estimation_run& run, results::estimation_result r,
                 std::optional<results::summary_outcome> made, double seconds) {
    const estimation_stats& s = form.last_estimation;
    const bool sivia = run.sivia;
    r.settings.model = run.name;
    r.settings.method = sivia ? results::method::sivia : results::method::monte_carlo;
    r.settings.m = form.m;
    r.settings.q = form.q;
    r.settings.domain = form.prior_domain;
    r.settings.domain.epsilon = form.estimation.epsilon;
    r.settings.data = form.data_loaded ? form.data_source : "generated";
    r.counts.cuts = sivia ? static_cast<std::uint64_t>(s.cuts) : 0;
    r.counts.boxes = sivia ? static_cast<std::uint64_t>(s.boxes) : 0;
    r.counts.retained = static_cast<std::uint64_t>(s.retained);
    r.counts.area = sivia ? s.area : 0.0;
    r.counts.accepted = sivia ? 0 : static_cast<std::uint64_t>(s.retained);
    r.counts.samples = sivia ? 0 : static_cast<std::uint64_t>(s.samples);
    form.last_record = made ? results::record_of(std::move(r), seconds, std::move(*made))
                            : results::record_of(std::move(r), seconds);
    form.last_result_model = run.model;
    form.has_result = true;
    const results::run_record& record = form.last_record;
    form.show_status(data_set_status(form) + " \u00b7 " + run_text(form, run) + " \u00b7 " +
                     (record.summary_error.empty()
                          ? results::status_text(record.result, record.summary)
                          : record.summary_error));
}

// The result line again, with the explained count once it is known, and the time.
void show_result_line(TForm1& form, const std::string& line) {
    std::string text = line;
    if (form.last_record.explained_known) {
        text += " \u00b7 " + std::to_string(form.last_record.explained_count()) + " of " +
                std::to_string(form.last_record.explained.size()) + " explained";
    }
    form.show_status(text + " \u00b7 " + seconds_text(form.last_record.seconds) + " s");
}

// A built-in model's run ("a" or "b") with the radio group's method.
TForm1::estimation_run built_in_run(const TForm1& form, const char* name) {
    return {model_named(name).model, name, false, form.RadioGroup1.ItemIndex() == 0};
}

// The files of a data set generated for a run ("data.txt" and "R_data_0.bmp"), written on a
// thread of their own while the estimation runs; they are in place before the run's own files
// take their names, and their failures are reported before the run's.
struct generation_files {
    TForm1::generated_files files;
    platform::deferred_errors failures;
    std::exception_ptr failure;  // other than a file's, raised by wait()
    std::thread writing;
    void join() {
        if (writing.joinable()) writing.join();
    }
    void wait() {
        join();
        if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    }
    ~generation_files() { join(); }
};

// The data before a run: generated at the first (its files written meanwhile, see
// generation_files), or the data plot again without earlier curves, so that the saved bitmap
// shows only this estimation's.
void prepare_data(TForm1& form, generation_files& generation) {
    if (form.data_generated == 0) {
        generation.files = form.generate_without_files();
        // The text and the bitmap are made there too, from the copies.
        const auto write = [&generation] {
            try {
                TForm1::generated_files& f = generation.files;
                f.render();
                platform::replace_files(
                    {{f.data_path, f.data}, {f.plot_path, platform::bytes_of(f.plot)}},
                    generation.failures);
            } catch (...) {
                generation.failure = std::current_exception();
            }
        };
        // Without a thread (the system has none to give) they are written here.
        try {
            generation.writing = std::thread(write);
        } catch (const std::system_error&) {
            write();
        }
    } else {
        form.draw_data_plot();
        form.Image2.Refresh();
    }
}

// "Rsivia.bmp" encoded, written and synced on a thread of its own once the estimation says
// the parameter plot is final (Monte-Carlo), while the last model curves are drawn; save_files
// then only puts it in place. Its failure keeps its place among the run's.
struct early_parameter_plot {
    std::vector<std::uint8_t> bitmap;
    std::optional<platform::file_replacement> file;
    std::optional<platform::file_error> error;
    std::exception_ptr failure;  // anything else, raised by save_files
    std::thread thread;
    bool started = false;
    void start(const TForm1& form) {
        // Only a plot that nothing draws again after the run: p1 and p2 of a set of two.
        if (form.prior_domain.dimension != 2 || !(form.plot_axes == results::parameter_axes{}))
            return;
        const auto write = [this, &form] {
            try {
                bitmap = platform::encode_bitmap(form.Image1);
                file.emplace(form.estimation.dir / "Rsivia.bmp");
                file->write(platform::bytes_of(bitmap));
                file->sync();
            } catch (const platform::file_error& e) {
                error = e;
            } catch (...) {
                failure = std::current_exception();
            }
        };
        try {
            thread = std::thread(write);
            started = true;
        } catch (const std::system_error&) {
            // no thread to be had: save_files writes it
        }
    }
    void wait() {
        if (thread.joinable()) thread.join();
    }
    ~early_parameter_plot() { wait(); }
};

// The run's model and domain on the form, the parameter plot cleared for it.
void set_up_run(TForm1& form, const TForm1::estimation_run& run) {
    form.model = run.model->number;
    form.custom_model = run.custom ? run.model : nullptr;
    form.prior_domain = form.domain;
    // The parameters of the model run: a typed model's p1 .. pn, the built-in models' two.
    const expression::program* program = run.model->program.get();
    form.prior_domain.dimension = program != nullptr ? program->parameters() : 2;
    form.estimation.epsilon = form.domain.epsilon;
    form.parameter_frame = Repere(&form.Image1, form.domain.p1_lo, form.domain.p1_hi,
                                  form.domain.p2_lo, form.domain.p2_hi);
    clear(form.parameter_frame);
    form.shown_axes = {};  // the estimation draws on p1 and p2

    form.refresh_ranges();
}

// The estimation itself, its result collected; meanwhile the progress in the status bar a few
// times a second, and the window's own events seen at each refresh. elapsed: seconds since the
// run started. A completed run's "info.txt" is handed over to `report`, to be put in place
// with the plots.
template <class Clock>
void estimate(TForm1& form, const TForm1::estimation_run& run,
              results::estimation_result& collected, platform::deferred_errors& failures,
              std::unique_ptr<platform::file_replacement>& report,
              early_parameter_plot& parameter_plot, early_summary& summary, const Clock& elapsed) {
    const bool sivia = run.sivia;
    form.last_estimation = estimation_stats{};
    form.estimation.collect = &collected;
    form.estimation.report = &report;
    form.estimation.parameter_plot_done = [&form, &parameter_plot] { parameter_plot.start(form); };
    form.estimation.result_done = [&collected, &summary] { summary.start(collected.boxes); };
    form.estimation.prove_inside = form.ProveInsideItem.Checked();
    const std::string running_text =
        "Estimating " + run_text(form, run) + " (Escape or Stop stops it): ";
    const std::function<void(const estimation_stats&)> outer = form.estimation.progress;
    form.estimation.progress = [&](const estimation_stats& s) {
        if (outer) outer(s);
        form.show_status(running_text + progress_text(s, !sivia, elapsed()));
        platform::Application->ProcessMessages();
    };
    struct restore_progress {
        TForm1& form;
        std::function<void(const estimation_stats&)> outer;
        ~restore_progress() { form.estimation.progress = outer; }
    } restore{form, outer};
    form.show_status(running_text + progress_text(estimation_stats{}, !sivia, 0));
    platform::Application->ProcessMessages();
    try {
        if (sivia) {
            estim_sivia(form, form.parameter_frame, form.data_frame, form.estimation);
        } else {
            estim_montecarlo(form, form.parameter_frame, form.data_frame, form.estimation);
        }
    } catch (const platform::file_error& e) {
        failures.add(e);  // "info.txt": shown once both bitmaps are saved
    } catch (const box_budget_exceeded& e) {
        // Nothing of the run is kept or written; the message box says why.
        form.estimation.collect = nullptr;
        form.estimation.report = nullptr;
        form.estimation.parameter_plot_done = nullptr;
        form.estimation.result_done = nullptr;
        form.show_status(std::string(e.what()) +
                         "; its info.txt and plots were not written, the earlier ones are kept");
        throw;
    }
    form.estimation.collect = nullptr;
    form.estimation.report = nullptr;
    form.estimation.parameter_plot_done = nullptr;
    form.estimation.result_done = nullptr;
}

// "info.txt" (when handed over) and each bitmap are tried, in that order; the ones that cannot
// be written are added to failures. Their bytes are synced to the disk at the same time.
void save_files(TForm1& form, const model_description& model, platform::file_replacement* report,
                early_parameter_plot& parameter_plot, platform::deferred_errors& failures) {
    std::vector<std::uint8_t> bitmaps[2];
    std::optional<platform::file_replacement> plots[2];
    std::vector<platform::file_replacement*> files{report};
    std::vector<std::optional<platform::file_error>> errors{std::nullopt};
    for (const auto& [image, name, i] :
         {std::tuple{&form.Image1, std::filesystem::path("Rsivia.bmp"), 0},
          std::tuple{&form.Image2, std::filesystem::path(model.data_bitmap), 1}}) {
        files.push_back(nullptr);
        errors.emplace_back();
        if (i == 0 && parameter_plot.started) {
            parameter_plot.wait();
            if (parameter_plot.failure) std::rethrow_exception(parameter_plot.failure);
            if (parameter_plot.file) files.back() = &*parameter_plot.file;
            errors.back() = parameter_plot.error;
            continue;
        }
        try {
            bitmaps[i] = platform::encode_bitmap(*image);
            plots[i].emplace(form.estimation.dir / name);
            files.back() = &*plots[i];
            plots[i]->write(platform::bytes_of(bitmaps[i]));
        } catch (const platform::file_error& e) {
            errors.back() = e;
        }
    }
    platform::commit_each(files, errors);
    for (const std::optional<platform::file_error>& e : errors)
        if (e) failures.add(*e);
}

// run by value: it may be form.last_run, which it replaces.
void run_estimation(TForm1& form, TForm1::estimation_run run) {
    // From here on a busy cursor and the Stop button (with the binding).
    const platform::running_scope running(form);
    form.last_run = run;
    generation_files generation;
    prepare_data(form, generation);
    platform::deferred_errors failures;
    set_up_run(form, run);

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    results::estimation_result collected;
    std::unique_ptr<platform::file_replacement> report;
    early_parameter_plot parameter_plot;
    early_summary summary;
    estimate(form, run, collected, failures, report, parameter_plot, summary, elapsed);
    if (!form.last_estimation.stopped) {
        // (The summary's thread reads the boxes: it ends before they are moved.)
        std::optional<results::summary_outcome> made = summary.take();
        keep_result(form, run, std::move(collected), std::move(made), elapsed());
        // Axes the new set does not have go back to p1 and p2; others show its projection,
        // which the saved bitmap shows too.
        const int n = results::parameter_count(form.last_record.result);
        if (form.plot_axes.across > n || form.plot_axes.up > n) form.plot_axes = {};
        if (form.plot_projected()) form.draw_parameter_plot();
        if (form.MarkOutliersItem.Checked())
            mark_outliers(form.data_frame, form.T, form.Y, form.explained());
        show_result_line(form, form.status_line());
    } else {
        form.show_status("Stopped after " + seconds_text(elapsed()) + " s: " + run_text(form, run) +
                         "; its info.txt and plots were not written, the earlier ones are kept");
    }
    // A stopped run (the window closed, or an interrupt) saves no plot either, so that the
    // earlier complete files, which describe one run, stay together.
    // The data set's files take their names first.
    generation.wait();
    if (!form.last_estimation.stopped)
        save_files(form, *run.model, report.get(), parameter_plot, failures);
    for (const platform::file_error& e : failures.all()) generation.failures.add(e);
    generation.failures.raise();
}

}  // namespace

bool TForm1::run_last_estimation() {
    if (!last_run) return false;
    run_estimation(*this, *last_run);
    return true;
}

void TForm1::Button_Estim_aClick(platform::TObject*) {
    run_estimation(*this, built_in_run(*this, "a"));
}

void TForm1::Button_Estim_bClick(platform::TObject*) {
    run_estimation(*this, built_in_run(*this, "b"));
}

void TForm1::EstimateCustomItemClick(platform::TObject*) {
    if (!custom) {
        CustomModelItemClick(nullptr);
        if (!custom) return;  // cancelled
    }
    // A typed model is named by its expression, so that the export says which model it was.
    run_estimation(*this, {custom, custom_text, true, RadioGroup1.ItemIndex() == 0});
}

void contract_model(box& X) {
    contract_model(*Form1, X);
}

void estim_sivia() {
    estim_sivia(*Form1, Form1->parameter_frame, Form1->data_frame);
}

void estim_montecarlo() {
    estim_montecarlo(*Form1, Form1->parameter_frame, Form1->data_frame);
}

void draw_model(Repere& frame, double p1, double p2) {
    draw_model(*Form1, frame, p1, p2);
}
