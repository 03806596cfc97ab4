// The zoom of the parameter plot, headless: a rectangle dragged on Image1 (as the binding
// reports it), "View > Zoom to result" and "View > Reset zoom", with the runs they start, the
// status bar and the custom model's dialog.
#include <gtest/gtest.h>

#include "platform/dialog_script.h"
#include "platform/settings.h"
#include "window/Unit1.h"
#include "window/window_fixture.h"
#include "window/zoom.h"

using namespace window_test;

namespace {

class WindowZoom : public testing::Test, public window_fixture {
  protected:
    WindowZoom() { platform::clear_memory_settings(); }
    ~WindowZoom() override { platform::clear_memory_settings(); }
    // Every measurement follows model a, q = 50: two small pieces around (2, 2) and (-2, -2).
    void few_outliers() {
        form->TrackBar_prob_b.SetPosition(0);
        form->TrackBar_prob_a.SetPosition(100);
        form->TrackBar_q.SetPosition(10);
    }
    // The pixels of [-0.5, 0.5]^2 and of [1.5, 2.5]^2 on the plot of [-10, 10]^2 (16 columns
    // and 12 rows a unit, the origin at column 160, row 120).
    void drag_centre() { form->Image1.OnSelectRect(152, 114, 167, 125); }
    void drag_around_2_2() { form->Image1.OnSelectRect(184, 101, 199, 90); }
    std::string status() const { return form->StatusBar.SimpleText(); }
    const results::settings& last() const { return form->last_record.result.settings; }
    // The p1 x p2 rectangle that the last estimation searched.
    results::rect searched() const {
        const search_domain& d = last().domain;
        return {d.p1_lo, d.p1_hi, d.p2_lo, d.p2_hi};
    }
    bool ends_with(const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    }
    platform_test::dialog_script script;
};

TEST_F(WindowZoom, ViewMenuHoldsTheZoomAndThePlotTakesDrags) {
    std::vector<std::string> captions;
    for (const auto& item : form->ViewMenu.Items()) captions.push_back(item->PlainCaption());
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Prove inside", "Mark outliers", "-", "Zoom to result",
                                        "Reset zoom", "-", "Plot axes\u2026"}));
    EXPECT_TRUE(form->Image1.OnSelectRect);
    EXPECT_FALSE(form->Image2.OnSelectRect);
}

// Before any estimation a drag sets the domain of the next one and says so; the custom model's
// dialog shows it; the estimation searches it; Reset zoom goes back and runs again.
TEST_F(WindowZoom, BeforeAnEstimationADragSetsTheNextDomain) {
    form->Image1.OnSelectRect(100, 100, 101, 100);  // a click
    EXPECT_EQ(form->domain, search_domain{});
    EXPECT_EQ(status(), "");

    drag_centre();
    EXPECT_EQ(form->domain, (search_domain{-0.5, 0.5, -0.5, 0.5, 0.002}));
    EXPECT_EQ(status(),
              "zoom set for the next estimation \u00b7 zoom active: p1 \u22120.5..0.5, "
              "p2 \u22120.5..0.5, epsilon 0.002");
    EXPECT_FALSE(form->has_result);
    EXPECT_TRUE(files_in(dir.path()).empty());

    form->ZoomToResultItem.Click();
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].kind, "message");
    EXPECT_EQ(script.calls[0].text, "There is no result yet: run an estimation first.");

    script.enter_fields(std::nullopt);
    form->CustomModelItem.Click();
    ASSERT_EQ(script.calls.size(), 2u);
    EXPECT_EQ(script.calls[1].field_texts[1], "-0.5:0.5");
    EXPECT_EQ(script.calls[1].field_texts[3], "0.002");

    // No parameter vector near 0 explains 450 measurements of model a: an empty set, which
    // Zoom to result refuses.
    few_outliers();
    form->Button_Estim_a.Click();
    EXPECT_EQ(form->parameter_frame.xrange.inf, -0.5);
    EXPECT_EQ(form->parameter_frame.yrange.sup, 0.5);
    EXPECT_EQ(last().domain.epsilon, 0.002);
    EXPECT_TRUE(form->last_record.summary.empty);
    // The result, the time taken, then the zoom.
    EXPECT_NE(status().find("no parameter vector is consistent \u00b7 "), std::string::npos)
        << status();
    EXPECT_TRUE(ends_with(status(),
                          " s \u00b7 zoom active: p1 "
                          "\u22120.5..0.5, p2 \u22120.5..0.5, epsilon 0.002"))
        << status();
    form->ZoomToResultItem.Click();
    ASSERT_EQ(script.calls.size(), 3u);
    EXPECT_EQ(script.calls[2].text, "The last result is empty: there is nothing to zoom to.");
    EXPECT_EQ(form->domain.epsilon, 0.002);

    form->ResetZoomItem.Click();
    EXPECT_EQ(form->domain, search_domain{});
    EXPECT_EQ(searched(), (results::rect{-10, 10, -10, 10}));
    EXPECT_EQ(last().domain.epsilon, 0.04);
    EXPECT_EQ(form->last_record.summary.pieces.size(), 2u);
    EXPECT_EQ(status().find("zoom"), std::string::npos) << status();
}

// After an estimation a drag runs it again on the dragged box with its model and method,
// whatever the radio group says now; Zoom to result takes the hull; Reset zoom goes back.
TEST_F(WindowZoom, DragZoomToResultAndResetRunTheLastEstimationAgain) {
    few_outliers();
    form->Button_Estim_a.Click();
    ASSERT_EQ(form->last_record.summary.pieces.size(), 2u);
    form->RadioGroup1.SetItemIndex(1);  // Monte-Carlo from now on, for the buttons

    drag_around_2_2();
    EXPECT_EQ(form->domain, (search_domain{1.5, 2.5, 1.5, 2.5, 0.002}));
    EXPECT_EQ(last().method, results::method::sivia);
    EXPECT_EQ(last().model, "a");
    EXPECT_EQ(searched(), (results::rect{1.5, 2.5, 1.5, 2.5}));
    EXPECT_EQ(last().domain.epsilon, 0.002);
    EXPECT_EQ(form->last_record.summary.pieces.size(), 1u);
    EXPECT_EQ(form->parameter_frame.xrange.inf, 1.5);
    EXPECT_EQ(status().rfind("500 generated measurements \u00b7 model a by SIVIA, m = 500, q = 50 "
                             "\u00b7 1 piece: p1 ",
                             0),
              0u)
        << status();
    EXPECT_TRUE(ends_with(status(), " \u00b7 zoom active: p1 1.5..2.5, p2 1.5..2.5, epsilon 0.002"))
        << status();
    const auto bitmap = platform::encode_bitmap(form->Image1);
    EXPECT_EQ(read_file(dir.path() / "Rsivia.bmp"), std::string(bitmap.begin(), bitmap.end()));

    const auto to_hull = zoom_to_hull(form->domain, form->last_record.summary.hull);
    ASSERT_TRUE(to_hull);
    form->ZoomToResultItem.Click();
    EXPECT_EQ(form->domain, *to_hull);
    EXPECT_EQ(searched(),
              (results::rect{to_hull->p1_lo, to_hull->p1_hi, to_hull->p2_lo, to_hull->p2_hi}));
    EXPECT_EQ(last().domain.epsilon, to_hull->epsilon);
    EXPECT_EQ(last().method, results::method::sivia);
    EXPECT_TRUE(script.calls.empty());

    form->ResetZoomItem.Click();
    EXPECT_EQ(form->domain, search_domain{});
    EXPECT_EQ(searched(), (results::rect{-10, 10, -10, 10}));
    EXPECT_EQ(last().domain.epsilon, 0.04);
    EXPECT_EQ(form->last_record.summary.pieces.size(), 2u);
    EXPECT_EQ(status().find("zoom"), std::string::npos) << status();

    // Nothing zoomed: Reset zoom runs nothing.
    std::filesystem::remove(dir.path() / "Rsivia.bmp");
    form->ResetZoomItem.Click();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Rsivia.bmp"));
}

TEST_F(WindowZoom, CustomModelWithMonteCarloRunsAgainAsItWas) {
    few_outliers();
    ASSERT_EQ(form->set_custom_model("p1*sin(p2*t)"), "");
    form->RadioGroup1.SetItemIndex(1);
    form->EstimateCustomItem.Click();
    ASSERT_EQ(last().method, results::method::monte_carlo);
    form->RadioGroup1.SetItemIndex(0);
    ASSERT_EQ(form->set_custom_model("p1*exp(p2*t)"), "");  // not the model of that run

    drag_around_2_2();
    EXPECT_EQ(last().model, "p1*sin(p2*t)");
    EXPECT_EQ(last().method, results::method::monte_carlo);
    EXPECT_EQ(searched(), (results::rect{1.5, 2.5, 1.5, 2.5}));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "R_data_custom.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "R_data_a.bmp"));
}

}  // namespace
