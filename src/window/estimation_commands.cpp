// The two estimation buttons, the custom model's estimation, and the no-argument estimation
// forms that work on Form1.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "estimation/Main.h"
#include "model/model.h"
#include "platform/file_error.h"
#include "plot/mark_outliers.h"
#include "results/status_text.h"
#include "window/Unit1.h"

namespace {

// The completed run's result becomes the window's last result, shown in the status bar.
void keep_result(TForm1& form, const model_description& model, bool sivia,
                 results::estimation_result r) {
    const estimation_stats& s = form.last_estimation;
    // A typed model is named by its expression, so that the export says which model it was.
    r.settings.model = form.custom_model ? form.custom_text : model.name;
    r.settings.method = sivia ? results::method::sivia : results::method::monte_carlo;
    r.settings.m = form.m;
    r.settings.q = form.q;
    r.settings.domain = {form.p1_min, form.p1_max, form.p2_min, form.p2_max};
    r.settings.epsilon = form.estimation.epsilon;
    r.settings.data = form.data_loaded ? form.data_source : "generated";
    r.counts.cuts = sivia ? static_cast<std::uint64_t>(s.cuts) : 0;
    r.counts.boxes = sivia ? static_cast<std::uint64_t>(s.boxes) : 0;
    r.counts.retained = static_cast<std::uint64_t>(s.retained);
    r.counts.area = sivia ? s.area : 0.0;
    r.counts.accepted = sivia ? 0 : static_cast<std::uint64_t>(s.retained);
    form.last_result = std::move(r);
    form.has_result = true;
    form.explained_known = false;
    form.last_explained.clear();
    try {
        form.last_summary = results::summarize(form.last_result);
        form.StatusBar.SetSimpleText(data_set_status(form) + " \u00b7 " +
                                     results::status_text(form.last_result, form.last_summary));
    } catch (const std::invalid_argument& e) {
        // A box with bounds that are not numbers: the set cannot be summed up.
        form.last_summary = results::summary{};
        form.StatusBar.SetSimpleText(data_set_status(form) + " \u00b7 " + e.what());
    }
}

// custom: the model when it is a typed one (then model is *custom), null for a built-in model.
void run_estimation(TForm1& form, const model_description& model,
                    std::shared_ptr<const model_description> custom = nullptr) {
    platform::deferred_errors failures;
    if (form.data_generated == 0) {
        // Generates, writes "data.txt", draws the data and saves "R_data_0.bmp"; a file it
        // could not write is reported at the end, after the estimation.
        try {
            form.Button2Click(nullptr);
        } catch (const platform::file_error& e) {
            failures.add(e);
        }
    } else {
        // The data plot again without earlier curves, so that the saved bitmap shows only
        // this estimation's.
        form.draw_data_plot();
        form.Image2.Refresh();
    }
    form.model = model.number;
    form.custom_model = std::move(custom);
    form.p1_min = form.domain.p1_lo;
    form.p1_max = form.domain.p1_hi;
    form.p2_min = form.domain.p2_lo;
    form.p2_max = form.domain.p2_hi;
    form.estimation.epsilon = form.domain.epsilon;
    form.parameter_frame = Repere(&form.Image1, form.p1_min, form.p1_max, form.p2_min, form.p2_max);
    clear(form.parameter_frame);

    form.last_estimation = estimation_stats{};
    const bool sivia = form.RadioGroup1.ItemIndex() == 0;
    results::estimation_result collected;
    form.estimation.collect = &collected;
    form.estimation.prove_inside = form.ProveInsideItem.Checked();
    try {
        if (sivia) {
            estim_sivia(form, form.parameter_frame, form.data_frame, form.estimation);
        } else {
            estim_montecarlo(form, form.parameter_frame, form.data_frame, form.estimation);
        }
    } catch (const platform::file_error& e) {
        failures.add(e);  // "info.txt": shown once both bitmaps are saved
    }
    form.estimation.collect = nullptr;
    if (!form.last_estimation.stopped) {
        keep_result(form, model, sivia, std::move(collected));
        if (form.MarkOutliersItem.Checked())
            mark_outliers(form.data_frame, form.T, form.Y, form.explained());
    }
    // A stopped run (the window closed, or an interrupt) saves no plot either, so that the
    // earlier complete files, which describe one run, stay together.
    if (!form.last_estimation.stopped) {
        // A bitmap that cannot be written ends the handler there, reported with the earlier
        // ones.
        try {
            form.Image1.SaveToFile(form.estimation.dir / "Rsivia.bmp");
            form.Image2.SaveToFile(form.estimation.dir / model.data_bitmap);
        } catch (const platform::file_error& e) {
            failures.add(e);
        }
    }
    failures.raise();
}

}  // namespace

void TForm1::Button_Estim_aClick(platform::TObject*) {
    run_estimation(*this, model_a());
}

void TForm1::Button_Estim_bClick(platform::TObject*) {
    run_estimation(*this, model_b());
}

void TForm1::EstimateCustomItemClick(platform::TObject*) {
    if (!custom) {
        CustomModelItemClick(nullptr);
        if (!custom) return;  // cancelled
    }
    run_estimation(*this, *custom, custom);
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
