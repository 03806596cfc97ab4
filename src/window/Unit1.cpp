#include "window/Unit1.h"

#include <oneapi/tbb/version.h>

#include "platform/dialogs.h"
#include "platform/file_error.h"
#include "platform/float_to_str.h"

TForm1* Form1 = nullptr;

namespace {

void set_label(platform::TLabel& label, const char* name, int left, int top, int width,
               const char* caption) {
    label.Name = name;
    label.SetBounds(left, top, width, 20);
    label.Caption = caption;
    label.Font.Name = "MS Sans Serif";
    label.Font.Height = -16;
}

void set_button(platform::TButton& button, const char* name, int left, int top, int width,
                const char* caption, int tab_order) {
    button.Name = name;
    button.SetBounds(left, top, width, 25);
    button.Caption = caption;
    button.TabOrder = tab_order;
}

void set_track_bar(platform::TTrackBar& bar, const char* name, int left, int top, int width,
                   int position, int tab_order) {
    bar.Name = name;
    bar.SetBounds(left, top, width, 45);
    bar.Min = 0;
    bar.Max = 100;
    bar.Frequency = 1;
    bar.TickMarks = platform::tmBottomRight;
    bar.TabOrder = tab_order;
    bar.SetPosition(position);  // before OnChange is set: no event
}

void set_image(platform::TImage& image, const char* name, int left, int top) {
    image.Name = name;
    image.Left = left;
    image.Top = top;
}

}  // namespace

TForm1::TForm1() {
    Caption = "Form1";
    Left = 247;
    Top = 118;
    Width = 970;
    Height = 601;
    WindowState = platform::wsMaximized;
    Color = platform::clBtnFace;
    Font.Name = "MS Sans Serif";
    Font.Height = -11;
    StopFlag = &stop_requested;
    estimation.stop = &stop_requested;
    estimation.result = &last_estimation;

    set_button(Button_Estim_a, "Button_Estim_a", 32, 264, 121, "Estimation model A", 0);
    set_image(Image1, "Image1", 8, 8);
    set_image(Image2, "Image2", 384, 16);
    set_track_bar(TrackBar_q, "TrackBar_q", 216, 360, 657, 70, 1);
    set_button(Button2, "Button2", 496, 304, 129, "Generate Data", 2);
    Memo1.Name = "Memo1";
    Memo1.SetBounds(792, 64, 377, 225);
    Memo1.TabOrder = 3;
    Memo1.SetText("Memo1");
    set_label(Label1, "Label1", 104, 368, 79, "Tuning of q");
    set_label(Label2, "Label2", 96, 400, 222, "Probability of satisfying model A");
    set_label(Label3, "Label3", 96, 440, 222, "Probability of satisfying model B");
    set_track_bar(TrackBar_prob_a, "TrackBar_prob_a", 392, 400, 257, 20, 4);
    set_track_bar(TrackBar_prob_b, "TrackBar_prob_b", 392, 432, 257, 20, 5);
    set_button(Button_Estim_b, "Button_Estim_b", 176, 264, 121, "Estimation model B", 6);
    RadioGroup1.Name = "RadioGroup1";
    RadioGroup1.SetBounds(728, 424, 185, 105);
    RadioGroup1.Caption = "RadioGroup1";
    RadioGroup1.Items = {"SIVIA", "Monte-Carlo"};
    RadioGroup1.TabOrder = 7;
    RadioGroup1.SetItemIndex(0);
    StatusBar.Visible = true;
    AboutItem.Name = "AboutItem";
    ModelAItem.Name = "ModelAItem";
    ModelAItem.SetEnabled(false);
    ModelBItem.Name = "ModelBItem";
    ModelBItem.SetEnabled(false);
    CustomModelItem.Name = "CustomModelItem";
    EstimateCustomItem.Name = "EstimateCustomItem";

    InsertControl(Button_Estim_a);
    InsertControl(Image1);
    InsertControl(Image2);
    InsertControl(TrackBar_q);
    InsertControl(Button2);
    InsertControl(Memo1);
    InsertControl(Label1);
    InsertControl(Label2);
    InsertControl(Label3);
    InsertControl(TrackBar_prob_a);
    InsertControl(TrackBar_prob_b);
    InsertControl(Button_Estim_b);
    InsertControl(RadioGroup1);

    Button_Estim_a.OnClick = [this](platform::TObject* s) { Button_Estim_aClick(s); };
    Button2.OnClick = [this](platform::TObject* s) { Button2Click(s); };
    Button_Estim_b.OnClick = [this](platform::TObject* s) { Button_Estim_bClick(s); };
    TrackBar_q.OnChange = [this](platform::TObject* s) { TrackBar_qChange(s); };
    TrackBar_prob_a.OnChange = [this](platform::TObject* s) { TrackBar_prob_aChange(s); };
    TrackBar_prob_b.OnChange = [this](platform::TObject* s) { TrackBar_prob_bChange(s); };
    AboutItem.OnClick = [this](platform::TObject* s) { AboutItemClick(s); };
    CustomModelItem.OnClick = [this](platform::TObject* s) { CustomModelItemClick(s); };
    EstimateCustomItem.OnClick = [this](platform::TObject* s) { EstimateCustomItemClick(s); };
}

std::string about_text(const std::string& toolkit) {
    std::string text = "Morvelle " MORVELLE_VERSION
                       "\n\n"
                       "Robust bounded-error parameter estimation with interval analysis.\n\n"
                       "Built with ";
    if (!toolkit.empty()) text += toolkit + " and ";
    text += "oneTBB " + std::string(TBB_runtime_version()) + ".";
    return text;
}

void TForm1::AboutItemClick(platform::TObject*) {
    platform::show_about("About Morvelle", about_text(platform::Application->Toolkit));
}

void TForm1::refresh_report() {
    refresh_settings(TrackBar_q.Position(), TrackBar_prob_a.Position(), TrackBar_prob_b.Position());
    prior_a = prior_feasible_probability(m, prob_a, q);
    prior_b = prior_feasible_probability(m, prob_b, q);
    Memo1.SetText(report_text(*this, platform::locale_decimal_separator()));
}

void TForm1::draw_data_plot() {
    data_frame = Repere(&Image2, t_min, t_max, y_min, y_max);
    clear(data_frame);
    for (std::size_t k = 0; k < T.size() && k < Y.size(); ++k) {
        box b(2);
        b[1] = T[k];
        b[2] = Y[k];
        draw_box(data_frame, b, platform::clSilver, platform::clSilver, platform::bsSolid);
    }
}

void TForm1::Button2Click(platform::TObject*) {
    refresh_report();
    t_min = 0;
    t_max = 10;
    y_min = -10;
    y_max = 10;
    generate_data();
    // The estimations work on the data set shown from now on.
    data_generated = 1;
    platform::deferred_errors failures;
    try {
        write_data_file(estimation.dir);
    } catch (const platform::file_error& e) {
        failures.add(e);
    }
    draw_data_plot();
    Image2.Refresh();
    try {
        Image2.SaveToFile(estimation.dir / "R_data_0.bmp");
    } catch (const platform::file_error& e) {
        failures.add(e);
    }
    failures.raise();
}

void TForm1::TrackBar_qChange(platform::TObject*) {
    refresh_report();
}

void TForm1::TrackBar_prob_aChange(platform::TObject*) {
    const int a = TrackBar_prob_a.Position();
    const int b = TrackBar_prob_b.Position();
    if (a + b > 100) TrackBar_prob_b.SetPosition(100 - a);
    refresh_report();
}

void TForm1::TrackBar_prob_bChange(platform::TObject*) {
    const int a = TrackBar_prob_a.Position();
    const int b = TrackBar_prob_b.Position();
    if (a + b > 100) TrackBar_prob_a.SetPosition(100 - b);
    refresh_report();
}
