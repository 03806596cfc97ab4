/*
 * Tests the form by itself, without widgets: commands are started with Click, sliders moved with
 * SetPosition, and the outcome is read from the form's fields, the pixels of its two images and
 * the files in the fixture's folder. The tests follow the form's life from its untouched start
 * through slider changes and their coupling to the generation of a data set. The last ones make
 * saving fail and check that the remaining steps are still done before the error comes out.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/file_error.h"
#include "platform/float_to_str.h"
#include "window/Unit1.h"
#include "window/window_fixture.h"

using namespace window_test;
using platform::clSilver;
using platform::clWhite;

namespace {

// The report writes numbers with the locale's decimal separator, so expected texts such as "prob_a
// = 0.2" are converted before they are compared.
std::string real(const char* text) {
    std::string s = text;
    for (char& c : s)
        if (c == '.') c = platform::locale_decimal_separator();
    return s;
}

class Window : public testing::Test, public window_fixture {};

TEST_F(Window, StartsWithTheLayoutsStateAndComputesNothing) {
    TForm1& f = *form;
    EXPECT_EQ(f.Caption, "Form1");
    EXPECT_EQ(f.WindowState, platform::wsMaximized);
    EXPECT_EQ(f.Memo1.Text(), "Memo1");
    EXPECT_EQ(f.TrackBar_q.Position(), 70);
    EXPECT_EQ(f.TrackBar_prob_a.Position(), 20);
    EXPECT_EQ(f.TrackBar_prob_b.Position(), 20);
    EXPECT_EQ(f.RadioGroup1.ItemIndex(), 0);
    // The form publishes the address of its own flag, so whoever checks StopFlag sees a stop
    // requested on this form.
    EXPECT_EQ(f.StopFlag, &f.stop_requested);
    EXPECT_FALSE(f.stop_requested);
    // No plot frame is set up and nothing is drawn or written before the first command.
    EXPECT_EQ(f.parameter_frame.image, nullptr);
    EXPECT_EQ(f.data_frame.image, nullptr);
    // The count equals the whole area, so not a single pixel has been drawn.
    EXPECT_EQ(count_pixels(f.Image1, clWhite), 320 * 240);
    EXPECT_EQ(count_pixels(f.Image2, clWhite), 361 * 281);
    EXPECT_TRUE(files_in(dir.path()).empty());
}

// Every control is in Controls once, in the order of declaration (the order in which a toolkit
// binding creates and stacks the widgets), and Tab visits the focusable ones in this order;
// images and labels take no focus. The geometry is Unit1.cpp's own; the Qt window test checks
// that the widgets take it.
TEST_F(Window, ControlsInDeclarationOrderAndTheTabChain) {
    const TForm1& f = *form;
    const platform::TControl* const declared[] = {
        &f.Button_Estim_a, &f.Image1, &f.Image2, &f.TrackBar_q, &f.Button2, &f.Memo1, &f.Label1,
        &f.Label2, &f.Label3, &f.TrackBar_prob_a, &f.TrackBar_prob_b, &f.Button_Estim_b,
        &f.RadioGroup1,
        // Beside the plots: the ranges and the legends, which take no focus.
        &f.P1MinLabel, &f.P1AxisLabel, &f.P1MaxLabel, &f.P2MaxLabel, &f.P2AxisLabel, &f.P2MinLabel,
        &f.TMinLabel, &f.TAxisLabel, &f.TMaxLabel, &f.YMaxLabel, &f.YAxisLabel, &f.YMinLabel,
        &f.ParameterLegend, &f.DataLegend};
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(f.Controls.size(), std::size(declared));
    // The map sorts the names by tab position, whatever the order of declaration, and makes a
    // position used twice detectable.
    std::map<int, std::string> tab_chain;
    for (std::size_t i = 0; i < std::size(declared); ++i) {
        const platform::TControl* in_form =
            std::visit([](auto* c) -> const platform::TControl* { return c; }, f.Controls[i]);
        EXPECT_EQ(in_form, declared[i]) << declared[i]->Name;
        // A negative tab position marks a control that Tab does not visit.
        if (in_form->TabOrder >= 0) {
            EXPECT_TRUE(tab_chain.emplace(in_form->TabOrder, in_form->Name).second)
                << "two controls at tab position " << in_form->TabOrder;
        }
    }
    std::vector<std::string> chain;
    for (const auto& [position, name] : tab_chain) chain.push_back(name);
    EXPECT_EQ(chain, (std::vector<std::string>{"Button_Estim_a", "TrackBar_q", "Button2", "Memo1",
                                               "TrackBar_prob_a", "TrackBar_prob_b",
                                               "Button_Estim_b", "RadioGroup1"}));
    EXPECT_EQ(tab_chain.begin()->first, 0);
    // The positions are distinct, so a first of 0 and a last of size - 1 leave no gap: 8 controls
    // take exactly 0 to 7.
    EXPECT_EQ(tab_chain.rbegin()->first, static_cast<int>(tab_chain.size()) - 1);
    // The labels' texts (the window test compares the widgets with these fields).
    EXPECT_EQ(f.Label1.Caption, "Tuning of q");
    EXPECT_EQ(f.Label2.Caption, "Probability of satisfying model A");
    EXPECT_EQ(f.Label3.Caption, "Probability of satisfying model B");
}

TEST_F(Window, SliderChangeFillsTheReportAndNothingElse) {
    // Puts text in the memo as if the user had typed it; the slider change must replace it with
    // the report.
    form->Memo1.user_edited("typed by the user");
    form->TrackBar_q.SetPosition(71);
    // The lines come without the spaces around them that the memo's raw text has, so the expected
    // texts have none either.
    const auto lines = report_lines(form->Memo1.Text());
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "m = 500");
    EXPECT_EQ(lines[1], "q = 355");
    EXPECT_EQ(lines[4], real("prob_a = 0.2"));
    EXPECT_EQ(lines[5], real("prob_b = 0.2"));
    EXPECT_EQ(lines[6], "");
    // The stored probability must be the exact result for m = 500, the first slider's 0.2 and the
    // new q, 71 % of 500 = 355.
    EXPECT_EQ(form->prior_a, prior_feasible_probability(500, 0.2, 355));
    // A slider updates the report only: no data set is generated, no plot drawn and no file
    // written.
    EXPECT_EQ(form->data_generated, 0);
    EXPECT_TRUE(form->T.empty());
    EXPECT_EQ(count_pixels(form->Image2, clWhite), 361 * 281);
    EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST_F(Window, QSliderEnds) {
    form->TrackBar_q.SetPosition(100);
    EXPECT_EQ(form->q, 500);
    EXPECT_EQ(report_lines(form->Memo1.Text())[1], "q = 500");
    form->TrackBar_q.SetPosition(0);
    EXPECT_EQ(form->q, 0);
    EXPECT_EQ(report_lines(form->Memo1.Text())[1], "q = 0");
    form->TrackBar_q.SetPosition(140);  // clamped: no change, no event
    EXPECT_EQ(form->TrackBar_q.Position(), 100);
    // The slider stood at 0, so a request for 140 moves it to its maximum of 100, and q goes from
    // 0 to 500 with it.
    EXPECT_EQ(form->q, 500);
}

// One move of a slider: both start positions, which slider moves and where to, then the positions
// and report texts expected for both. A false move_a moves the second slider.
struct coupling_case {
    int a0, b0;
    bool move_a;
    int to;
    int a, b;
    const char* prob_a;
    const char* prob_b;
};

class Coupling : public testing::TestWithParam<coupling_case>, public window_fixture {};

TEST_P(Coupling, SumNeverStaysAbove100AndTheReportShowsTheFinalPositions) {
    const auto c = GetParam();
    // The start positions in the cases add up to at most 100, so setting them one after the other
    // does not trigger the coupling yet.
    form->TrackBar_prob_a.SetPosition(c.a0);
    form->TrackBar_prob_b.SetPosition(c.b0);
    (c.move_a ? form->TrackBar_prob_a : form->TrackBar_prob_b).SetPosition(c.to);
    EXPECT_EQ(form->TrackBar_prob_a.Position(), c.a);
    EXPECT_EQ(form->TrackBar_prob_b.Position(), c.b);
    const auto lines = report_lines(form->Memo1.Text());
    ASSERT_EQ(lines.size(), 7u);
    // The report must show the positions after the coupling. A report filled before the other
    // slider was pushed back would still hold its old value.
    EXPECT_EQ(lines[4], real(c.prob_a));
    EXPECT_EQ(lines[5], real(c.prob_b));
}

// With 20 and 20, moving the first to 90 would make 110, so the second drops to 100 - 90 = 10. A
// sum of exactly 100 is allowed: moving to 80 leaves the other at 20. The third case sets a slider
// to where it already stands, and nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Coupling,
    testing::Values(coupling_case{20, 20, true, 90, 90, 10, "prob_a = 0.9", "prob_b = 0.1"},
                    coupling_case{20, 20, false, 95, 5, 95, "prob_a = 0.05", "prob_b = 0.95"},
                    coupling_case{50, 50, true, 50, 50, 50, "prob_a = 0.5", "prob_b = 0.5"},
                    coupling_case{50, 50, true, 60, 60, 40, "prob_a = 0.6", "prob_b = 0.4"},
                    coupling_case{50, 50, false, 70, 30, 70, "prob_a = 0.3", "prob_b = 0.7"},
                    coupling_case{20, 20, true, 80, 80, 20, "prob_a = 0.8", "prob_b = 0.2"},
                    coupling_case{0, 0, true, 100, 100, 0, "prob_a = 1", "prob_b = 0"}));

TEST_F(Window, GenerateDataDrawsWritesAndMarksTheDataSet) {
    form->Button2.Click();
    EXPECT_EQ(form->data_generated, 1);
    EXPECT_EQ(form->T.size(), 500u);
    EXPECT_EQ(form->Y.size(), 500u);
    EXPECT_EQ(form->t_min, 0);
    EXPECT_EQ(form->t_max, 10);
    EXPECT_EQ(form->y_min, -10);
    EXPECT_EQ(form->y_max, 10);
    EXPECT_EQ(form->data_frame.image, &form->Image2);
    EXPECT_EQ(report_lines(form->Memo1.Text())[1], "q = 350");

    const std::string data = read_file(dir.path() / "data.txt");
    // One header line and 500 measurements.
    EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 501);
    // The file must begin with the header and the first time interval, 0.0199 to 0.0201, which
    // lies around 0.02.
    EXPECT_EQ(data.rfind("Inf(T)   Sup(T[k])   Inf(Y[k])  Sup(Y[k])\n0.0199  0.0201  ", 0), 0u);

    // Only silver boxes on white, and the saved picture is the image.
    const int silver = count_pixels(form->Image2, clSilver);
    EXPECT_GT(silver, 500);
    // Together the two colours cover all the pixels, so there is no third one in the plot.
    EXPECT_EQ(silver + count_pixels(form->Image2, clWhite), 361 * 281);
    const std::string bmp = read_file(dir.path() / "R_data_0.bmp");
    EXPECT_EQ(bitmap_size(bmp), std::make_pair(361, 281));
    // Encodes the image again and compares it byte for byte with the file. The lambda is called on
    // the spot just to turn the bytes into a string.
    EXPECT_EQ(bmp, [&] {
        const auto bytes = platform::encode_bitmap(form->Image2);
        return std::string(bytes.begin(), bytes.end());
    }());
    EXPECT_EQ(count_pixels(form->Image1, clWhite), 320 * 240);
}

TEST_F(Window, GenerateDataTwiceReplacesTheDataSetAndRedrawsFromWhite) {
    form->Button2.Click();
    const std::string first = read_file(dir.path() / "data.txt");
    const std::string first_bmp = read_file(dir.path() / "R_data_0.bmp");
    // A copy of the pixels, needed because the next click draws over the same image.
    const auto first_raster = form->Image2.raster();
    form->Button2.Click();
    const std::string second = read_file(dir.path() / "data.txt");
    EXPECT_NE(first, second);
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 501);
    EXPECT_NE(first_bmp, read_file(dir.path() / "R_data_0.bmp"));
    EXPECT_EQ(form->T.size(), 500u);

    // A fresh window that draws only the second data set gives the same picture.
    std::vector<interval> T = form->T, Y = form->Y;
    TForm1 other;
    // The ranges are set by hand, since this form never generates a data set and the plot needs
    // them for its scales.
    other.t_min = 0, other.t_max = 10, other.y_min = -10, other.y_max = 10;
    other.T = T;
    other.Y = Y;
    other.draw_data_plot();
    // Equal pictures show that nothing of the first data set was left under the second.
    EXPECT_EQ(other.Image2.raster(), form->Image2.raster());
    // Makes sure that the two data sets look different; otherwise the comparison above would prove
    // nothing.
    EXPECT_NE(first_raster, form->Image2.raster());
}

TEST_F(Window, DrawDataPlotRebuildsTheFrameAndClearsFirst) {
    form->t_min = 0, form->t_max = 10, form->y_min = -10, form->y_max = 10;
    // Blackens the image first, so that anything the drawing fails to clear shows up in the count
    // of white pixels.
    form->Image2.Canvas()->Brush.Color = platform::clBlack;
    form->Image2.Canvas()->Rectangle(0, 0, 361, 281);
    form->draw_data_plot();  // no data: all white
    EXPECT_EQ(count_pixels(form->Image2, clWhite), 361 * 281);
    EXPECT_EQ(form->data_frame.image, &form->Image2);
    // The frame takes its ranges from the limits just set, t across and y upwards.
    EXPECT_EQ(Sup(form->data_frame.xrange), 10);
    EXPECT_EQ(Inf(form->data_frame.yrange), -10);
}

TEST_F(Window, GenerateDataRepaintsImage2BeforeSavingIt) {
    std::vector<std::string> events;
    // Records at the moment of the repaint whether the bitmap exists already, which reveals the
    // order of the two steps.
    form->Image2.on_refresh = [&] {
        events.push_back(std::filesystem::exists(dir.path() / "R_data_0.bmp") ? "refresh after save"
                                                                              : "refresh");
    };
    form->Image1.on_refresh = [&] { events.push_back("Image1"); };
    form->Button2.Click();
    // Exactly one entry: the data plot is repainted once, before the save, and the parameter plot
    // not at all.
    EXPECT_EQ(events, std::vector<std::string>{"refresh"});
}

TEST_F(Window, UnwritableDataFileIsReportedAfterTheOtherSteps) {
    std::filesystem::create_directory(dir.path() / "data.txt");  // a folder takes the name
    try {
        form->Button2.Click();
        FAIL() << "no error";
    } catch (const platform::file_error& e) {
        EXPECT_EQ(e.file(), (dir.path() / "data.txt").string());
        EXPECT_NE(std::string(e.what()).find("data.txt"), std::string::npos);
    }
    // The error is raised only after the remaining steps: the data set is marked as generated,
    // drawn and saved as a bitmap.
    EXPECT_EQ(form->data_generated, 1);
    EXPECT_GT(count_pixels(form->Image2, clSilver), 500);
    EXPECT_EQ(bitmap_size(read_file(dir.path() / "R_data_0.bmp")), std::make_pair(361, 281));
}

TEST_F(Window, MissingFolderReportsBothFilesAndKeepsTheDrawing) {
    form->estimation.dir = dir.path() / "missing";
    try {
        form->Button2.Click();
        FAIL() << "no error";
    } catch (const platform::file_error& e) {
        // One exception reports both failures, so its text has to name both files.
        const std::string text = e.what();
        EXPECT_NE(text.find("data.txt"), std::string::npos) << text;
        EXPECT_NE(text.find("R_data_0.bmp"), std::string::npos) << text;
    }
    EXPECT_GT(count_pixels(form->Image2, clSilver), 500);
    // Saving must not create the folder that is missing.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
    // The window goes on working: a slider still refreshes the report.
    form->TrackBar_q.SetPosition(10);
    // Position 10 gives 10 % of 500, so q = 50.
    EXPECT_EQ(report_lines(form->Memo1.Text())[1], "q = 50");
}

}  // namespace
