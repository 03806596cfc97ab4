// The window's result commands, headless: File's exports with scripted dialogs, View's options,
// the status bar after an estimation.
#include <gtest/gtest.h>

#include "platform/dialog_script.h"
#include "platform/png.h"
#include "results/export.h"
#include "support/figure_contents.h"
#include "window/Unit1.h"
#include "window/window_fixture.h"

using namespace window_test;

namespace {

class WindowResults : public testing::Test, public window_fixture {
  protected:
    // Few outliers: every measurement follows model a, q = 50.
    void few_outliers() {
        form->TrackBar_prob_b.SetPosition(0);
        form->TrackBar_prob_a.SetPosition(100);
        // The slider is a percentage of the measurements: 10 of 100 with m = 500 gives q = 50.
        form->TrackBar_q.SetPosition(10);
    }
    // One script serves the whole test and its calls pile up, so the tests look at calls.back()
    // for the latest dialog. An answer has to be queued before the click that asks for it.
    platform_test::dialog_script script;
};

TEST_F(WindowResults, NothingToSaveBeforeAnEstimation) {
    for (platform::TMenuItem* item : {&form->SaveResultsItem, &form->SaveStatusItem,
                                      &form->ExportPlotsItem, &form->ExportFigureItem}) {
        // No file name is queued: the refusal has to come as a message, not after a file dialog.
        item->Click();
        ASSERT_FALSE(script.calls.empty());
        EXPECT_EQ(script.calls.back().kind, "message");
        EXPECT_NE(script.calls.back().text.find("no result"), std::string::npos);
    }
    // Both options start off; the tests below count on the first click switching them on.
    EXPECT_FALSE(form->ProveInsideItem.Checked());
    EXPECT_FALSE(form->MarkOutliersItem.Checked());
    EXPECT_TRUE(files_in(dir.path()).empty());
}

// File > Export figure...: both figures in the chosen format, the data figure with "-data";
// another extension is refused in a message and writes nothing.
TEST_F(WindowResults, ExportsBothFigures) {
    few_outliers();
    // Switched on before the run, so that the estimation applies it; the data figure is searched
    // for "explained" below.
    form->MarkOutliersItem.Click();
    form->Button_Estim_a.Click();
    script.choose_file(dir.path() / "fig.pdf");
    form->ExportFigureItem.Click();
    const std::string set = test_support::pdf_text_of_file(dir.path() / "fig.pdf");
    EXPECT_NE(set.find("model a, SIVIA, m = 500, q = 50, generated data"), std::string::npos)
        << set;
    const std::string data = test_support::pdf_text_of_file(dir.path() / "fig-data.pdf");
    EXPECT_NE(data.find("outputs of the set"), std::string::npos) << data;
    EXPECT_NE(data.find("explained"), std::string::npos) << data;
    script.choose_file(dir.path() / "fig.svg");
    form->ExportFigureItem.Click();
    EXPECT_TRUE(test_support::svg_of(read_file(dir.path() / "fig-data.svg")).parsed);

    script.choose_file(dir.path() / "fig.tiff");
    form->ExportFigureItem.Click();
    EXPECT_EQ(script.calls.back().kind, "message");
    EXPECT_NE(script.calls.back().text.find(".pdf, .svg or .png"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "fig.tiff"));
    // Both names are checked because an accepted export writes two files.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "fig-data.tiff"));
}

TEST_F(WindowResults, SavesResultsStatusAndPlots) {
    few_outliers();
    form->Button_Estim_a.Click();
    // Two pieces, since p1*sin(p2*t) keeps its value when both parameters change sign: (2, 2) and
    // (-2, -2) fit equally well. The prefix stops at "p1" because the ranges after it come from
    // the run.
    EXPECT_EQ(form->StatusBar.SimpleText().rfind("500 generated measurements \u00b7 model a by "
                                                 "SIVIA, m = 500, q = 50 \u00b7 2 pieces: p1 ",
                                                 0),
              0u)
        << form->StatusBar.SimpleText();

    script.choose_file(dir.path() / "r.csv");
    form->SaveResultsItem.Click();
    // The expected text comes from the same results_csv, so this shows that the command saves the
    // last result, not that the CSV format is right.
    EXPECT_EQ(read_file(dir.path() / "r.csv"), results::results_csv(form->last_record.result));

    script.choose_file(dir.path() / "status.csv");
    form->SaveStatusItem.Click();
    EXPECT_EQ(read_file(dir.path() / "status.csv").rfind("t_lo,t_hi,y_lo,y_hi,status\n", 0), 0u);

    script.choose_file(dir.path() / "fig.png");
    form->ExportPlotsItem.Click();
    // The chosen name receives Image1, byte for byte; the data plot goes beside it with "-data"
    // before the extension.
    const auto png = platform::encode_png(form->Image1);
    EXPECT_EQ(read_file(dir.path() / "fig.png"), std::string(png.begin(), png.end()));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "fig-data.png"));
    script.choose_file(dir.path() / "fig.svg");
    form->ExportPlotsItem.Click();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "fig-data.svg"));

    // A name of another kind, and a folder that is missing: a message each, nothing written.
    script.choose_file(dir.path() / "r.txt");
    form->SaveResultsItem.Click();
    EXPECT_EQ(script.calls.back().kind, "message");
    // .json is an accepted kind, so here only the absent folder can make the save fail.
    script.choose_file(dir.path() / "missing" / "r.json");
    form->SaveResultsItem.Click();
    EXPECT_EQ(script.calls.back().kind, "message");
    EXPECT_NE(script.calls.back().text.find("missing"), std::string::npos);
    script.choose_file(std::nullopt);  // cancelled
    form->SaveResultsItem.Click();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "r.txt"));
}

TEST_F(WindowResults, MarkOutliersAndProveInside) {
    form->TrackBar_prob_b.SetPosition(5);
    form->TrackBar_prob_a.SetPosition(90);
    // q = 60 of 500 leaves room for the measurements that do not follow model a, now that prob_a
    // is below 100.
    form->TrackBar_q.SetPosition(12);
    form->Button_Estim_a.Click();
    // A copy of the unmarked plot: switching the marks off again must bring back exactly these
    // pixels.
    const std::vector<platform::TColor> plain = form->Image2.raster();
    form->MarkOutliersItem.Click();  // at once on the last result
    EXPECT_TRUE(form->MarkOutliersItem.Checked());
    EXPECT_GT(count_pixels(form->Image2, 0x0000FF), 0);
    form->MarkOutliersItem.Click();
    EXPECT_EQ(form->Image2.raster(), plain);

    few_outliers();
    // Must come after few_outliers, which sets this slider to 10. At 96, q = 480, so a parameter
    // vector needs to explain only 20 of the 500 measurements; the set grows wide enough for an
    // inside area to be proved.
    form->TrackBar_q.SetPosition(96);
    form->ProveInsideItem.Click();
    EXPECT_TRUE(form->ProveInsideItem.Checked());
    // Prove inside takes effect only with the next estimation, unlike Mark outliers, which redraws
    // the last result.
    form->Button_Estim_a.Click();
    EXPECT_GT(form->last_record.summary.inside_area, 0);
    EXPECT_GT(count_pixels(form->Image1, 0x006400), 0);
}

// The same with the custom model p1*sin(p2*t), over a box near the true parameters.
TEST_F(WindowResults, MarkOutliersAndProveInsideWithTheCustomModel) {
    // The box holds (2, 2) but not its mirror image (-2, -2). Setting the custom model afterwards
    // leaves this domain as it is.
    form->domain = {1, 3, 1, 3, 0.04};
    // Stops here on a refusal: without a custom model the estimate command would open the dialog
    // first.
    ASSERT_EQ(form->set_custom_model("p1*sin(p2*t)"), "");
    form->TrackBar_prob_b.SetPosition(5);
    form->TrackBar_prob_a.SetPosition(90);
    form->TrackBar_q.SetPosition(12);
    form->EstimateCustomItem.Click();
    form->MarkOutliersItem.Click();
    EXPECT_GT(count_pixels(form->Image2, 0x0000FF), 0);

    few_outliers();
    form->TrackBar_q.SetPosition(96);
    form->ProveInsideItem.Click();
    // Mark outliers is still on from above; this second run is needed for Prove inside to apply.
    form->EstimateCustomItem.Click();
    EXPECT_GT(form->last_record.summary.inside_area, 0);
    EXPECT_GT(count_pixels(form->Image1, 0x006400), 0);
}

}  // namespace
