// The window's result commands: the exports of the last result (File menu) and the
// explained status of the measurements.
#include <cmath>
#include <stdexcept>

#include "estimation/outliers.h"
#include "platform/dialogs.h"
#include "platform/file_error.h"
#include "platform/png.h"
#include "plot/mark_outliers.h"
#include "results/export.h"
#include "results/svg.h"
#include "window/Unit1.h"

namespace {

// These filters go to the save dialog and nowhere else. results::save_results receives the path
// without a format, so a choice between the two can only come from the file name.
const std::vector<platform::file_filter> results_filters = {{"JSON", {"*.json"}},
                                                            {"CSV", {"*.csv"}}};

// True when there is a result to save; otherwise says so.
bool result_ready(const TForm1& form, const char* title) {
    if (form.has_result) return true;
    // The false returned after this message stops the caller before a file dialog opens, so
    // last_record is not read for an export while has_result is false.
    platform::show_message(platform::message_kind::information, title,
                           "There is no result yet: run an estimation first.");
    return false;
}

void report_failure(const char* title, const std::exception& e) {
    platform::show_message(platform::message_kind::error, title, e.what());
}

// Only the ASCII letters A to Z are mapped, so the outcome does not depend on the locale: ".PNG"
// gives ".png", and a name without an extension gives an empty string.
std::string lower_extension(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// The result saved under a name the user chooses; a failure is shown in a message box.
template <class Save>
void save_with_dialog(TForm1& form, const char* title,
                      const std::vector<platform::file_filter>& filters, const char* proposed,
                      Save&& save) {
    if (!result_ready(form, title)) return;
    const auto file = platform::ask_save_file(title, filters, form.estimation.dir / proposed);
    // A cancelled dialog ends the command silently: no message, and the status bar keeps its text.
    if (!file) return;
    try {
        // The status line comes after the save inside the same try block, so a save that throws
        // reports its error and does not claim to have written the file.
        save(*file);
        form.show_status(std::string(title) + ": wrote " + file->string());
    } catch (const std::exception& e) {
        report_failure(title, e);
    }
}

}  // namespace

const std::vector<bool>& TForm1::explained() {
    // The classification is computed on first demand and kept in last_record for the marks and the
    // status export. The flag is set last, so a computation that throws is tried again on the next
    // call. Code that changes the result must clear the flag, or the old classification is
    // returned.
    if (!last_record.explained_known) {
        const model_constants c = prepare_model(*this);
        last_record.explained = explained_measurements(c, last_record.result, estimation.threads);
        last_record.explained_known = true;
    }
    return last_record.explained;
}

void TForm1::save_results(const std::filesystem::path& file) {
    results::save_results(file, last_record.result, last_record.summary);
}

void TForm1::save_measurement_status(const std::filesystem::path& file) {
    const std::vector<bool>& status = explained();
    // The status vector sets the number of rows. T and Y must hold at least n values; values
    // beyond that are left out, so row i of all three belongs to the same measurement.
    const std::size_t n = status.size();
    const std::vector<interval> t(T.begin(), T.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<interval> y(Y.begin(), Y.begin() + static_cast<std::ptrdiff_t>(n));
    results::save_measurement_status(file, t, y, status);
}

void TForm1::export_plots(const std::filesystem::path& parameter_file,
                          const std::filesystem::path& data_file, bool svg) {
    // The two plots are attempted independently: a file_error from the first is held here while
    // the second is written. Other exceptions are not held and leave at once.
    platform::deferred_errors failures;
    results::plot_axes parameters;
    parameters.x_lo = prior_domain.p1_lo;
    parameters.x_hi = prior_domain.p1_hi;
    parameters.y_lo = prior_domain.p2_lo;
    parameters.y_hi = prior_domain.p2_hi;
    results::plot_axes data{t_min, t_max, y_min, y_max, "t", "y"};
    try {
        if (svg && plot_projected() && has_result) {
            // The set on the parameters the plot shows, as the PNG has it.
            const results::rect r = results::searched_ranges(last_record.result, shown_axes);
            const results::plot_axes shown{r.p1_lo,
                                           r.p1_hi,
                                           r.p2_lo,
                                           r.p2_hi,
                                           parameter_name(shown_axes.across),
                                           parameter_name(shown_axes.up)};
            results::save_parameter_svg(parameter_file,
                                        results::project(last_record.result, shown_axes), shown);
        } else if (svg) {
            results::save_parameter_svg(parameter_file, last_record.result, parameters);
        } else {
            platform::save_png(parameter_file, Image1);
        }
    } catch (const platform::file_error& e) {
        failures.add(e);
    }
    try {
        if (svg) {
            // Two finite ends can still have a difference that overflows: -1e308 to 1e308 spans
            // 2e308, which is infinity as a double. Throwing file_error sends this case through
            // the catch below, like a failed write.
            if (!std::isfinite(data.x_hi - data.x_lo) || !std::isfinite(data.y_hi - data.y_lo)) {
                throw platform::file_error(
                    data_file.string(),
                    "the data span more than the doubles reach; its axes cannot be drawn");
            }
            results::save_data_svg(data_file, Image2, data);
        } else {
            platform::save_png(data_file, Image2);
        }
    } catch (const platform::file_error& e) {
        failures.add(e);
    }
    failures.raise();
}

void TForm1::MarkOutliersItemClick(platform::TObject*) {
    // Without a result there is nothing to classify, so only the status text changes; calling
    // explained() here would work on a record that holds no estimation.
    if (!has_result) {
        show_status(std::string("Mark outliers ") + (MarkOutliersItem.Checked() ? "on" : "off") +
                    ": applies to the next estimation");
        return;
    }
    if (MarkOutliersItem.Checked()) {
        // The first marking after an estimation may compute the classification; switching the
        // marks off and on again reuses it.
        mark_outliers(data_frame, T, Y, explained());
    } else {
        unmark_outliers(data_frame);
    }
    Image2.Refresh();
}

void TForm1::SaveResultsItemClick(platform::TObject*) {
    save_with_dialog(*this, "Save results", results_filters, "results.json",
                     [this](const std::filesystem::path& f) { save_results(f); });
}

void TForm1::SaveStatusItemClick(platform::TObject*) {
    save_with_dialog(*this, "Save measurements with status", {{"CSV", {"*.csv"}}},
                     "measurements-status.csv",
                     [this](const std::filesystem::path& f) { save_measurement_status(f); });
}

void TForm1::ExportPlotsItemClick(platform::TObject*) {
    const char* title = "Export plots";
    if (!result_ready(*this, title)) return;
    const auto file = platform::ask_save_file(title, {{"PNG", {"*.png"}}, {"SVG", {"*.svg"}}},
                                              estimation.dir / "Rsivia.png");
    if (!file) return;
    // The typed extension, not the filter picked in the dialog, decides the format. "plot.SVG" is
    // exported as SVG, and a name arriving without an extension is refused below.
    const std::string ext = lower_extension(*file);
    if (ext != ".png" && ext != ".svg") {
        platform::show_message(
            platform::message_kind::error, title,
            "\"" + file->string() + "\": the plots are exported as .png or .svg");
        return;
    }
    std::filesystem::path data_file = *file;
    // The second name is derived from the first, keeping its folder and the extension as typed:
    // "Rsivia.png" gives "Rsivia-data.png".
    data_file.replace_filename(file->stem().string() + "-data" + file->extension().string());
    try {
        export_plots(*file, data_file, ext == ".svg");
        // Reached when export_plots returned without throwing, which is why the line can name both
        // files.
        show_status("Export plots: wrote " + file->string() + " and " + data_file.string());
    } catch (const std::exception& e) {
        report_failure(title, e);
    }
}
