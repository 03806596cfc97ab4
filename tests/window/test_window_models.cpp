// The Model menu, headless: the custom model's dialog with its checks, the estimation of the
// custom model with its files, the domain and epsilon for every model, and the settings.
#include <gtest/gtest.h>

#include "platform/dialog_script.h"
#include "platform/settings.h"
#include "window/Unit1.h"
#include "window/window_fixture.h"

using namespace window_test;

namespace {

class WindowModels : public testing::Test, public window_fixture {
  protected:
    WindowModels() { platform::clear_memory_settings(); }
    ~WindowModels() override { platform::clear_memory_settings(); }
    std::string file(const char* name) { return read_file(dir.path() / name); }
};

TEST_F(WindowModels, MenuShowsTheModelsAndTheCustomModelsCommands) {
    std::vector<std::string> captions;
    for (const auto& item : form->ModelMenu.Items()) captions.push_back(item->PlainCaption());
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Model A: y = p1*sin(p2*t)", "Model B: y = p1*exp(p2*t)",
                                        "-", "Custom model...", "Estimate custom model"}));
    EXPECT_FALSE(form->ModelAItem.Enabled());  // information only
    EXPECT_FALSE(form->ModelBItem.Enabled());
    EXPECT_EQ(form->Menu.FindShortCut("Ctrl+E"), &form->EstimateCustomItem);
}

// The dialog refuses what its checks refuse, field by field, with the expression's column and
// a caret under it; nothing changes until an answer is accepted.
TEST_F(WindowModels, DialogChecksEveryFieldAndChangesNothingUntilAccepted) {
    platform_test::dialog_script script;
    script.enter_fields(std::vector<std::string>{"p1*sin(p2*t", "5:3", "-1:1", "0"});
    script.enter_fields(std::vector<std::string>{"p1*t + p2", "0:1", "-1:1", "1e-9"});
    script.enter_fields(std::nullopt);  // cancelled
    form->CustomModelItem.Click();
    form->CustomModelItem.Click();
    form->CustomModelItem.Click();
    ASSERT_EQ(script.calls.size(), 3u);
    EXPECT_EQ(script.calls[0].title, "Custom model");
    EXPECT_EQ(script.calls[0].field_texts,
              (std::vector<std::string>{"p1*exp(-p2*t) + 0.5", "-10:10", "-10:10", "0.04"}));
    EXPECT_EQ(script.calls[0].errors,
              (std::vector<std::string>{"column 12: ')' expected\np1*sin(p2*t\n           ^",
                                        "p1 range 5:3 is reversed (low end above high end)", "",
                                        "epsilon 0 is not a positive number", ""}));
    EXPECT_EQ(
        script.calls[1].errors,
        (std::vector<std::string>{
            "", "", "", "", "epsilon 1e-09 is below a millionth of the box's larger side (2)"}));
    EXPECT_FALSE(form->custom);
    EXPECT_EQ(form->domain, search_domain{});
    EXPECT_FALSE(platform::read_setting("custom_model/expression"));
}

// An accepted model is estimated by the menu command: the files of a run, the parameter plot
// over the chosen box; it is remembered for the next start.
TEST_F(WindowModels, AcceptedModelIsEstimatedAndRemembered) {
    platform_test::dialog_script script;
    script.enter_fields(std::vector<std::string>{"p1*exp(-p2*t) + 0.5", "0:5", "-1:2", "0.02"});
    form->EstimateCustomItem.Click();  // no model yet: the dialog first, then the run
    ASSERT_EQ(script.calls.size(), 1u);
    ASSERT_TRUE(form->custom);
    EXPECT_EQ(form->custom_text, "p1*exp(-p2*t) + 0.5");
    EXPECT_EQ(form->domain, (search_domain{0, 5, -1, 2, 0.02}));
    for (const char* name :
         {"data.txt", "R_data_0.bmp", "info.txt", "Rsivia.bmp", "R_data_custom.bmp"})
        EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "R_data_a.bmp"));
    EXPECT_EQ(form->parameter_frame.xrange.inf, 0);
    EXPECT_EQ(form->parameter_frame.xrange.sup, 5);
    EXPECT_EQ(form->parameter_frame.yrange.inf, -1);
    EXPECT_EQ(form->parameter_frame.yrange.sup, 2);
    EXPECT_GT(form->last_estimation.boxes, 0);

    TForm1 next;
    EXPECT_FALSE(next.custom);
    next.restore_custom_model();
    ASSERT_TRUE(next.custom);
    EXPECT_EQ(next.custom_text, "p1*exp(-p2*t) + 0.5");
    EXPECT_EQ(next.domain, form->domain);
    // The next dialog proposes what was accepted.
    script.enter_fields(std::nullopt);
    next.CustomModelItem.Click();
    EXPECT_EQ(script.calls.back().field_texts,
              (std::vector<std::string>{"p1*exp(-p2*t) + 0.5", "0:5", "-1:2", "0.02"}));
}

// A model of more parameters has a range field for each, p1 .. the highest it names, checked
// as the others are, set as the search domain and remembered; typed back to two parameters
// the dialog is as before.
TEST_F(WindowModels, DialogShowsARangeForEachParameterOfTheModel) {
    const std::string model = "p1*exp(-p2*t) + p4";
    platform_test::dialog_script script;
    script.enter_fields(std::vector<std::string>{model, "0:5", "-1:2", "2:1", "-3:3", "0.02"});
    script.enter_fields(std::vector<std::string>{model, "0:5", "-1:2", "0:1", "-3:3", "0.02"});
    script.enter_fields(std::nullopt);
    for (int i = 0; i < 3; ++i) form->CustomModelItem.Click();
    ASSERT_EQ(script.calls.size(), 3u);
    EXPECT_EQ(script.calls[0].labels,
              (std::vector<std::string>{"y =", "p1 from:to", "p2 from:to", "epsilon"}));
    EXPECT_EQ(script.calls[0].errors,
              (std::vector<std::string>{
                  "", "", "", "p3 range 2:1 is reversed (low end above high end)", "", "", ""}));
    ASSERT_TRUE(script.calls[1].errors.empty());
    search_domain d{0, 5, -1, 2, 0.02};
    d.set_range(3, 0, 1);
    d.set_range(4, -3, 3);
    EXPECT_EQ(form->domain, d);
    EXPECT_EQ(form->search_base, d);
    EXPECT_EQ(form->custom_text, model);
    EXPECT_EQ(script.calls[2].labels,
              (std::vector<std::string>{"y =", "p1 from:to", "p2 from:to", "p3 from:to",
                                        "p4 from:to", "epsilon"}));
    EXPECT_EQ(script.calls[2].field_texts,
              (std::vector<std::string>{model, "0:5", "-1:2", "0:1", "-3:3", "0.02"}));
    EXPECT_EQ(platform::read_setting("custom_model/p4"), "-3:3");
    EXPECT_FALSE(platform::read_setting("custom_model/p5"));

    TForm1 next;
    next.restore_custom_model();
    EXPECT_EQ(next.domain, d);

    script.enter_fields(std::vector<std::string>{"p1*t + p2", "0:4", "-2:2", "0.02"});
    form->CustomModelItem.Click();
    EXPECT_EQ(form->domain, (search_domain{0, 4, -2, 2, 0.02}));
}

// Settings that no longer pass their checks are ignored.
TEST_F(WindowModels, BadSettingsAreIgnored) {
    platform::write_setting("custom_model/expression", "p1*(");
    platform::write_setting("custom_model/p1", "3:2");
    platform::write_setting("custom_model/p2", "0:1");
    platform::write_setting("custom_model/epsilon", "0.1");
    form->restore_custom_model();
    EXPECT_FALSE(form->custom);
    EXPECT_EQ(form->domain, search_domain{});
}

// p1*sin(p2*t) through the menu runs on model a's data with both methods and writes its files
// (its set, guaranteed in real arithmetic, is no longer model a's bit for bit: the estimation's
// tests compare the two sets).
TEST_F(WindowModels, SineExpressionRunsOnModelAsData) {
    for (const int method : {0, 1}) {
        window_fixture builtin;
        builtin.form->RadioGroup1.SetItemIndex(method);
        builtin.form->TrackBar_q.SetPosition(90);
        builtin.form->Button_Estim_a.Click();

        window_fixture typed;
        typed.form->RadioGroup1.SetItemIndex(method);
        typed.form->TrackBar_q.SetPosition(90);
        ASSERT_EQ(typed.form->set_custom_model("p1*sin(p2*t)"), "");
        typed.form->EstimateCustomItem.Click();
        EXPECT_EQ(read_file(typed.dir.path() / "data.txt"),
                  read_file(builtin.dir.path() / "data.txt"))
            << method;
        for (const char* name : {"info.txt", "Rsivia.bmp", "R_data_custom.bmp"})
            EXPECT_FALSE(read_file(typed.dir.path() / name).empty()) << name << " " << method;
    }
}

// The domain and epsilon apply to the built-in models too; a built-in estimation after the
// custom one uses its own model again.
TEST_F(WindowModels, DomainAppliesToTheBuiltInModels) {
    form->domain = {-5, 5, 0, 4, 0.5};
    ASSERT_EQ(form->set_custom_model("p1*t + p2"), "");
    form->EstimateCustomItem.Click();
    form->Button_Estim_b.Click();
    EXPECT_FALSE(form->custom_model);
    EXPECT_EQ(form->model, 2.0);
    EXPECT_EQ(form->prior_domain.p1_lo, -5);
    EXPECT_EQ(form->prior_domain.p2_hi, 4);
    EXPECT_EQ(form->estimation.epsilon, 0.5);
    EXPECT_EQ(form->parameter_frame.yrange.sup, 4);
}

}  // namespace
