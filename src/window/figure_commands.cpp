// The window's figures for papers: File > Export figure... and the two figures it writes.
#include <algorithm>
#include <stdexcept>

#include "figures/figures.h"
#include "platform/dialogs.h"
#include "platform/file_error.h"
#include "window/Unit1.h"

void TForm1::save_parameter_figure(const std::filesystem::path& file) const {
    save_parameter_figure(file, plot_axes);
}

void TForm1::save_parameter_figure(const std::filesystem::path& file,
                                   results::parameter_axes axes) const {
    // The plain view of a two-parameter result takes its ranges from prior_domain, as set_up_run
    // left them for the run; any other pair of axes, or a larger set, goes through searched_ranges
    // below.
    if (axes == results::parameter_axes{} && results::parameter_count(last_record.result) == 2) {
        figures::save_parameter_figure(
            file, last_record.result,
            {prior_domain.p1_lo, prior_domain.p1_hi, prior_domain.p2_lo, prior_domain.p2_hi});
        return;
    }
    // The ranges of the two parameters as the last run searched them.
    figures::view v;
    try {
        const results::rect shown = results::searched_ranges(last_record.result, axes);
        v = {shown.p1_lo, shown.p1_hi, shown.p2_lo, shown.p2_hi};
    } catch (const std::invalid_argument& e) {
        // Called only for its refusal: an unusable file format is reported ahead of the problem
        // with the axes. The latter is then rethrown as a file_error, the type
        // ExportFigureItemClick collects.
        figures::figure_format(file);
        throw platform::file_error(file.string(), e.what());
    }
    figures::save_parameter_figure(file, last_record.result, v, axes);
}

void TForm1::save_data_figure(const std::filesystem::path& file) const {
    // The model that gave the last result, even if another has been chosen since, so that the band
    // belongs to the result drawn with it.
    const model_description& model = last_result_model ? *last_result_model : model_of(*this);
    // The smallest of the three counts keeps both spans inside their vectors: 10 times, 10 values
    // and m = 8 give 8. A negative m becomes 0 before the cast, which would otherwise turn it into
    // a huge size.
    const std::size_t n = std::min({T.size(), Y.size(), static_cast<std::size_t>(std::max(m, 0))});
    figures::data_figure_input in;
    in.T = std::span<const interval>(T.data(), n);
    in.Y = std::span<const interval>(Y.data(), n);
    // The explained flags are passed on only when there is exactly one for each datum drawn.
    if (last_record.explained_known && last_record.explained.size() == n)
        in.explained = last_record.explained;
    // Checked before the band is computed, which may take a while for a large set.
    figures::figure_format(file);
    try {
        in.band = figures::model_band(model, last_record.result, t_min, t_max);
    } catch (const std::invalid_argument& e) {
        throw platform::file_error(file.string(), e.what());
    }
    // A pointer to the form's own record, not a copy; it has to stay unchanged until
    // save_data_figure returns.
    in.result = &last_record.result;
    in.view = {t_min, t_max, y_min, y_max};
    figures::save_data_figure(file, in);
}

void TForm1::ExportFigureItemClick(platform::TObject*) {
    const char* title = "Export figure";
    if (!has_result) {
        platform::show_message(platform::message_kind::information, title,
                               "There is no result yet: run an estimation first.");
        return;
    }
    const auto file =
        platform::ask_save_file(title, {{"PDF", {"*.pdf"}}, {"SVG", {"*.svg"}}, {"PNG", {"*.png"}}},
                                estimation.dir / "figure.pdf");
    if (!file) return;
    if (!figures::format_of(*file)) {
        platform::show_message(
            platform::message_kind::error, title,
            "\"" + file->string() + "\": a figure is written as " + figures::formats_accepted);
        return;
    }
    std::filesystem::path data_file = *file;
    // The second figure goes beside the first in the same format: "figure.pdf" gives
    // "figure-data.pdf".
    data_file.replace_filename(file->stem().string() + "-data" + file->extension().string());
    platform::deferred_errors failures;
    try {
        // A file_error from one figure is set aside so that the other is still tried. raise() then
        // throws if either failed, which skips the success line and brings up the message box; any
        // other exception goes straight there.
        try {
            save_parameter_figure(*file);
        } catch (const platform::file_error& e) {
            failures.add(e);
        }
        try {
            save_data_figure(data_file);
        } catch (const platform::file_error& e) {
            failures.add(e);
        }
        failures.raise();
        show_status("Export figure: wrote " + file->string() + " and " + data_file.string());
    } catch (const std::exception& e) {
        platform::show_message(platform::message_kind::error, title, e.what());
    }
}
