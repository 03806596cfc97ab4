// What the window says around its plots and in its status bar: q with a file's measurements,
// the report box for a file, the range labels, the result line, the toggles' and the saves'
// messages, the dialog's ranges as the search domain, the output folder and the settings
// restored at start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog_script.h"
#include "platform/float_to_str.h"
#include "platform/settings.h"
#include "window/Unit1.h"
#include "window/window_fixture.h"
#include "window/zoom.h"

using namespace window_test;
using test_support::write_file;

namespace {

class WindowStatus : public testing::Test, public window_fixture {
  protected:
    WindowStatus() { platform::clear_memory_settings(); }
    ~WindowStatus() override { platform::clear_memory_settings(); }

    // A file of n measurements y = 1 at t = 1..n, half-width 0.1, outside the output folder.
    std::filesystem::path measurements(int n) {
        std::string text;
        for (int k = 1; k <= n; ++k) text += std::to_string(k) + ",1,0.1\n";
        const std::filesystem::path p = in.path() / "lab.csv";
        write_file(p, text);
        return p;
    }
    std::string status() const { return form->StatusBar.SimpleText(); }
    std::vector<std::string> ranges() const {
        const TForm1& f = *form;
        return {f.P1MinLabel.Caption, f.P1MaxLabel.Caption, f.P2MinLabel.Caption,
                f.P2MaxLabel.Caption, f.TMinLabel.Caption,  f.TMaxLabel.Caption,
                f.YMinLabel.Caption,  f.YMaxLabel.Caption};
    }

    temp_dir in;
};

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// With a file, the q slider's moves say how many of its measurements may be outliers, and the
// report box says where they come from instead of the generated data's prior probabilities;
// after "Generate Data" the report is the generated data's again, byte for byte.
TEST_F(WindowStatus, QAndTheReportWithAFileAndWithGeneratedData) {
    ASSERT_TRUE(form->open_measurements(measurements(200)));
    form->TrackBar_q.SetPosition(5);
    EXPECT_EQ(status(), "q = 10 of 200 measurements may be outliers");
    form->TrackBar_q.SetPosition(100);
    EXPECT_EQ(status(), "q = 200 of 200 measurements may be outliers");
    const std::vector<std::string> lines = report_lines(form->Memo1.Text());
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "m = 200");
    EXPECT_EQ(lines[1], "q = 200");
    EXPECT_EQ(lines[2], "Measurements from " + (in.path() / "lab.csv").string());
    EXPECT_EQ(lines[3], "Prior feasible probabilities: for generated data only");
    EXPECT_EQ(lines[4], "prob_a = 0.2");

    form->Button2Click(nullptr);
    form->TrackBar_q.SetPosition(10);
    EXPECT_EQ(form->Memo1.Text(), report_text(*form, platform::locale_decimal_separator()));
    EXPECT_EQ(status(), "500 generated measurements");  // no q line for generated data
}

// The range labels show what each plot shows: the search domain before an estimation, the
// frame after it, the data plot's window after a file is read.
TEST_F(WindowStatus, RangesFollowThePlots) {
    const std::string minus = "\u2212";
    EXPECT_EQ(ranges(), (std::vector<std::string>{minus + "10", "10", minus + "10", "10", "0", "10",
                                                  minus + "10", "10"}));
    form->Image1SelectRect(152, 114, 167, 125);  // a zoom before any estimation
    EXPECT_EQ(ranges()[0], minus + "0.5");
    EXPECT_EQ(ranges()[3], "0.5");
    ASSERT_TRUE(form->open_measurements(measurements(10)));
    // t 1..10 widened by 5 % of 9; y 0.9..1.1 by 5 % of 0.2.
    EXPECT_EQ(ranges()[4], "0.55");
    EXPECT_EQ(ranges()[5], "10.45");
    EXPECT_EQ(ranges()[6], "0.89");
    EXPECT_EQ(ranges()[7], "1.11");
}

// The result line names the run and ends with the time taken; the explained count comes in
// when it is known (Mark outliers). A toggle says that it applies to the next estimation;
// the saves name what they wrote.
TEST_F(WindowStatus, ResultLineTogglesAndSaves) {
    platform_test::dialog_script script;
    form->MarkOutliersItem.Click();  // checks it; no result yet
    EXPECT_EQ(status(), "Mark outliers on: applies to the next estimation");
    ASSERT_TRUE(form->MarkOutliersItem.Checked());
    form->TrackBar_q.SetPosition(10);
    form->Button_Estim_a.Click();
    EXPECT_TRUE(starts_with(status(),
                            "500 generated measurements \u00b7 model a by SIVIA, m = 500, "
                            "q = 50 \u00b7 "))
        << status();
    EXPECT_NE(status().find(" explained \u00b7 "), std::string::npos) << status();
    EXPECT_EQ(status().substr(status().size() - 2), " s") << status();

    form->ProveInsideItem.Click();
    EXPECT_EQ(status(), "Prove inside on: applies to the next estimation");

    const std::filesystem::path results = dir.path() / "r.json";
    const std::filesystem::path plot = dir.path() / "p.png";
    script.choose_file(results);
    form->SaveResultsItem.Click();
    EXPECT_EQ(status(), "Save results: wrote " + results.string());
    script.choose_file(plot);
    form->ExportPlotsItem.Click();
    EXPECT_EQ(status(), "Export plots: wrote " + plot.string() + " and " +
                            (dir.path() / "p-data.png").string());
    const std::filesystem::path figure = dir.path() / "f.svg";
    script.choose_file(figure);
    form->ExportFigureItem.Click();
    EXPECT_EQ(status(), "Export figure: wrote " + figure.string() + " and " +
                            (dir.path() / "f-data.svg").string());
}

// The Custom model dialog's ranges are the search domain, not a zoom: no "zoom active" for
// them, and Reset zoom comes back to them after a zoom.
TEST_F(WindowStatus, DialogRangesAreTheSearchDomain) {
    platform_test::dialog_script script;
    script.enter_fields(std::vector<std::string>{"p1*t + p2", "0:4", "-2:2", "0.02"});
    form->CustomModelItem.Click();
    const search_domain chosen{0, 4, -2, 2, 0.02};
    EXPECT_EQ(form->domain, chosen);
    EXPECT_EQ(status().find("zoom"), std::string::npos) << status();
    form->Image1SelectRect(0, 0, 159, 119);
    EXPECT_NE(form->domain, chosen);
    EXPECT_NE(status().find("zoom active"), std::string::npos) << status();
    form->ResetZoomItem.Click();
    EXPECT_EQ(form->domain, chosen);
    EXPECT_EQ(status().find("zoom"), std::string::npos) << status();
}

// File > Output folder: every file of the window goes there, the choice is remembered, and a
// window restored from the settings writes there too; a folder that is gone is not restored.
TEST_F(WindowStatus, OutputFolderIsUsedAndRestored) {
    platform_test::dialog_script script;
    const temp_dir out;
    script.choose_folder(std::nullopt);  // cancelled: nothing changes
    form->OutputFolderItem.Click();
    EXPECT_EQ(form->estimation.dir, dir.path());
    script.choose_folder(out.path());
    form->OutputFolderItem.Click();
    EXPECT_EQ(script.calls.at(1).start, dir.path());
    EXPECT_EQ(status(), "The window's files go to " + out.path().string());
    form->Button2Click(nullptr);
    EXPECT_TRUE(std::filesystem::exists(out.path() / "data.txt"));
    EXPECT_TRUE(files_in(dir.path()).empty());

    platform::write_setting("custom_model/expression", "p1*t + p2");
    platform::write_setting("custom_model/p1", "0:4");
    platform::write_setting("custom_model/p2", "-2:2");
    platform::write_setting("custom_model/epsilon", "0.02");
    platform::write_setting("recent_files", "/nowhere/a.csv\n");
    TForm1 next;
    next.restore_settings();
    EXPECT_EQ(next.estimation.dir, out.path());
    EXPECT_EQ(next.custom_text, "p1*t + p2");
    EXPECT_EQ(next.domain, (search_domain{0, 4, -2, 2, 0.02}));
    EXPECT_EQ(next.P1MaxLabel.Caption, "4");
    EXPECT_EQ(next.recent_files(), std::vector<std::string>{"/nowhere/a.csv"});

    platform::write_setting("output_folder", (out.path() / "gone").string());
    TForm1 third;
    third.restore_settings();
    EXPECT_TRUE(third.estimation.dir.empty());
}

}  // namespace
