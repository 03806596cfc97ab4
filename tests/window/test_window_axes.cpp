// View > Plot axes..., headless: the parameters offered and the refusals, the parameter plot
// redrawn from the kept result without a new estimation, the labels, the pointer, the zoom,
// the next estimation and the figure on the chosen axes.
#include <gtest/gtest.h>

#include <cmath>

#include "figures/figures.h"
#include "platform/dialog_script.h"
#include "platform/settings.h"
#include "plot/draw_set.h"
#include "support/figure_contents.h"
#include "window/Unit1.h"
#include "window/window_fixture.h"
#include "window/zoom.h"

using namespace window_test;

namespace {

class WindowAxes : public testing::Test, public window_fixture {
  protected:
    // Opening a file adds it to the recent files of the settings.
    WindowAxes() { platform::clear_memory_settings(); }
    ~WindowAxes() override { platform::clear_memory_settings(); }
    // The plot that the last result gives on the axes: a fresh image of Image1's size over
    // their searched ranges, the set drawn as the estimation draws what it retains.
    std::vector<platform::TColor> expected_plot(results::parameter_axes axes) const {
        platform::TImage image(form->Image1.ClientWidth(), form->Image1.ClientHeight());
        const results::rect r = results::searched_ranges(form->last_record.result, axes);
        Repere frame(&image, r.p1_lo, r.p1_hi, r.p2_lo, r.p2_hi);
        clear(frame);
        if (form->last_record.result.settings.method == results::method::sivia)
            draw_boxes(frame, results::project(form->last_record.result.boxes, axes),
                       inside_colour);
        else
            draw_samples(frame, results::project(form->last_record.result.samples, axes));
        return image.raster();
    }
    void choose_axes(platform_test::dialog_script& script, const char* across, const char* up) {
        script.enter_fields(std::vector<std::string>{across, up});
        form->PlotAxesItem.Click();
    }
};

TEST_F(WindowAxes, DialogOffersTheParametersAndRefusesOneTwice) {
    platform_test::dialog_script script;
    script.enter_fields(std::vector<std::string>{"p2", "p2"});
    script.enter_fields(std::vector<std::string>{"p1", "p3"});
    script.enter_fields(std::nullopt);
    for (int i = 0; i < 3; ++i) form->PlotAxesItem.Click();
    ASSERT_EQ(script.calls.size(), 3u);
    EXPECT_EQ(script.calls[0].title, "Plot axes");
    EXPECT_EQ(script.calls[0].labels, (std::vector<std::string>{"across", "up"}));
    EXPECT_EQ(script.calls[0].field_texts, (std::vector<std::string>{"p1", "p2"}));
    const std::vector<std::string> p1_p2 = {"p1", "p2"};
    EXPECT_EQ(script.calls[0].choices, (std::vector<std::vector<std::string>>{p1_p2, p1_p2}));
    EXPECT_EQ(script.calls[0].errors,
              (std::vector<std::string>{"", "", "the two axes show the same parameter"}));
    EXPECT_EQ(script.calls[1].errors,
              (std::vector<std::string>{"", "\"p3\" is not a parameter of the set", ""}));
    EXPECT_EQ(form->plot_axes, results::parameter_axes{});
}

// Other axes redraw the plot from the kept result: no estimation runs, no file changes; the
// labels and the pointer name the parameters shown; a drag zooms those parameters.
TEST_F(WindowAxes, OtherAxesRedrawTheKeptResult) {
    form->TrackBar_q.SetPosition(90);
    form->Button_Estim_a.Click();
    ASSERT_TRUE(form->has_result);
    const std::string info = read_file(dir.path() / "info.txt");
    const std::string bitmap = read_file(dir.path() / "Rsivia.bmp");
    const std::vector<platform::TColor> live = form->Image1.raster();
    const int boxes = form->last_estimation.boxes;

    platform_test::dialog_script script;
    choose_axes(script, "p2", "p1");
    EXPECT_EQ(form->plot_axes, (results::parameter_axes{2, 1}));
    EXPECT_EQ(form->Image1.raster(), expected_plot({2, 1}));
    EXPECT_NE(form->Image1.raster(), live);
    EXPECT_EQ(form->last_estimation.boxes, boxes);
    EXPECT_EQ(read_file(dir.path() / "info.txt"), info);
    EXPECT_EQ(read_file(dir.path() / "Rsivia.bmp"), bitmap);
    EXPECT_EQ(form->P1AxisLabel.Caption, "p2");
    EXPECT_EQ(form->P2AxisLabel.Caption, "p1");
    EXPECT_EQ(form->StatusBar.SimpleText(), "Plot axes: p2 across, p1 up");
    form->Image1.OnMouseMove(0, 0);
    EXPECT_EQ(form->StatusBar.SimpleText().substr(0, 5), "p2 = ");
    EXPECT_NE(form->StatusBar.SimpleText().find(", p1 = "), std::string::npos);

    // A drag zooms the parameters shown: p2 across, p1 up, and runs the estimation again.
    const search_domain before = form->domain;
    const auto zoomed = zoom_to_pixels(before, form->Image1.ClientWidth(),
                                       form->Image1.ClientHeight(), 10, 10, 100, 100, {2, 1});
    ASSERT_TRUE(zoomed);
    form->Image1.OnSelectRect(10, 10, 100, 100);
    EXPECT_EQ(form->domain, *zoomed);
    EXPECT_NE(form->domain.p2_hi, before.p2_hi);
    EXPECT_NE(form->domain.p1_hi, before.p1_hi);
    EXPECT_NE(read_file(dir.path() / "info.txt"), info);
    EXPECT_EQ(form->Image1.raster(), expected_plot({2, 1}));
    EXPECT_EQ(form->parameter_frame.xrange.inf, zoomed->p2_lo);
    EXPECT_EQ(form->parameter_frame.yrange.sup, zoomed->p1_hi);
    form->ResetZoomItem.Click();
    EXPECT_EQ(form->domain, before);
    const std::string reset_info = read_file(dir.path() / "info.txt");
    EXPECT_EQ(reset_info, info);  // the same run as the first

    // Back on p1 and p2: the kept set as the estimation retained it, without the outlines of
    // the boxes it took on the way.
    choose_axes(script, "p1", "p2");
    EXPECT_EQ(form->Image1.raster(), expected_plot({1, 2}));
    EXPECT_EQ(form->P1AxisLabel.Caption, "p1");
    EXPECT_EQ(read_file(dir.path() / "info.txt"), reset_info);
}

// The axes stay for the next estimation, whose saved bitmap shows the set on them, and for the
// parameter figure, named on its axes; Monte-Carlo's samples likewise.
TEST_F(WindowAxes, NextEstimationAndFigureUseTheAxes) {
    platform_test::dialog_script script;
    choose_axes(script, "p2", "p1");
    EXPECT_EQ(form->StatusBar.SimpleText(),
              "Plot axes: p2 across, p1 up, from the next estimation on");
    for (const int method : {0, 1}) {
        form->RadioGroup1.SetItemIndex(method);
        form->Button_Estim_b.Click();
        ASSERT_TRUE(form->has_result);
        EXPECT_EQ(form->Image1.raster(), expected_plot({2, 1})) << method;
        form->Image1.SaveToFile(dir.path() / "shown.bmp");
        EXPECT_EQ(read_file(dir.path() / "Rsivia.bmp"), read_file(dir.path() / "shown.bmp"))
            << method;
    }
    form->save_parameter_figure(dir.path() / "f.svg");
    const auto svg = test_support::svg_of(read_file(dir.path() / "f.svg"));
    ASSERT_TRUE(svg.parsed);
    // The axis names: p2 under the plot, p1 beside it, in the order the figure writes them.
    std::vector<std::string> names;
    for (const std::string& t : svg.texts)
        if (t == "p1" || t == "p2") names.push_back(t);
    EXPECT_EQ(names, (std::vector<std::string>{"p2", "p1"}));
}

// A model of three parameters: its set is shown on p1 and p2 once estimated (redrawn from the
// result), on p1 and p3 when chosen, over p3's searched range; the lists hold its parameters.
TEST_F(WindowAxes, ThreeParametersOnAnyTwo) {
    std::string text;
    for (int k = 0; k < 40; ++k) {
        const double t = 0.15 * k;
        text += std::to_string(t) + " " + std::to_string(2 * std::exp(-0.5 * t) + 0.3) + " 0.1\n";
    }
    test_support::write_file(dir.path() / "three.txt", text);
    ASSERT_TRUE(form->open_measurements(dir.path() / "three.txt"));
    form->TrackBar_q.SetPosition(0);
    ASSERT_EQ(form->set_custom_model("p1*exp(-p2*t) + p3"), "");
    form->domain = {0, 5, 0, 2, 0.05};
    form->domain.set_range(3, -1, 1);
    form->EstimateCustomItem.Click();
    ASSERT_TRUE(form->has_result);
    ASSERT_EQ(results::parameter_count(form->last_record.result), 3);
    ASSERT_FALSE(form->last_record.result.boxes.empty());
    EXPECT_EQ(form->Image1.raster(), expected_plot({1, 2}));

    platform_test::dialog_script script;
    choose_axes(script, "p1", "p3");
    const std::vector<std::string> names = {"p1", "p2", "p3"};
    EXPECT_EQ(script.calls[0].choices, (std::vector<std::vector<std::string>>{names, names}));
    EXPECT_EQ(form->Image1.raster(), expected_plot({1, 3}));
    EXPECT_EQ(form->parameter_frame.yrange.inf, -1);
    EXPECT_EQ(form->parameter_frame.yrange.sup, 1);
    EXPECT_EQ(form->P2AxisLabel.Caption, "p3");
    EXPECT_EQ(form->P2MinLabel.Caption,
              "\u2212"
              "1");  // minus sign U+2212
    // The true (2, 0.3) lies in the plot's set: a black pixel at p1 = 2, p3 = 0.3.
    const int x = static_cast<int>((2.0 - 0) / 5 * form->Image1.ClientWidth());
    const int y = static_cast<int>((1 - 0.3) / 2 * form->Image1.ClientHeight());
    EXPECT_EQ(form->Image1.raster()[static_cast<std::size_t>(y * form->Image1.ClientWidth() + x)],
              platform::clBlack);

    // A built-in model's set has p1 and p2 only: the axes go back to them.
    form->Button_Estim_a.Click();
    EXPECT_EQ(form->plot_axes, results::parameter_axes{});
    EXPECT_EQ(form->P2AxisLabel.Caption, "p2");
}

}  // namespace
