// The main window: its controls, the two plot frames, the experiment it owns and the event
// handlers. No window system here: the Qt binding shows it, and tests and the command-line
// tool drive the same handlers without a display.
#pragma once

#include <atomic>
#include <filesystem>
#include <vector>

#include "box/box.h"
#include "estimation/Main.h"
#include "experiment/experiment.h"
#include "platform/forms.h"
#include "platform/image.h"
#include "plot/Repere.h"
#include "results/result.h"
#include "results/summary.h"

class TForm1 : public platform::TForm, public Experiment {
  public:
    // The controls, laid out as the window shows them; initial positions raise no events.
    platform::TButton Button_Estim_a;
    platform::TImage Image1{320, 240};
    platform::TImage Image2{361, 281};
    platform::TTrackBar TrackBar_q;
    platform::TButton Button2;
    platform::TMemo Memo1;
    platform::TLabel Label1;
    platform::TLabel Label2;
    platform::TLabel Label3;
    platform::TTrackBar TrackBar_prob_a;
    platform::TTrackBar TrackBar_prob_b;
    platform::TButton Button_Estim_b;
    platform::TRadioGroup RadioGroup1;

    Repere parameter_frame, data_frame;

    // The menus, left to right (a menu that holds no item is not shown), and Help's item.
    platform::TMenu& FileMenu = Menu.Add("&File", "FileMenu");
    platform::TMenu& ModelMenu = Menu.Add("&Model", "ModelMenu");
    platform::TMenu& ViewMenu = Menu.Add("&View", "ViewMenu");
    platform::TMenu& HelpMenu = Menu.Add("&Help", "HelpMenu");
    platform::TMenuItem& AboutItem = HelpMenu.Add("&About Morvelle");
    // The result of the last estimation: File's exports, View's options.
    platform::TMenuItem& SaveResultsItem = FileMenu.Add("Save &results...");
    platform::TMenuItem& SaveStatusItem = FileMenu.Add("Save measurements with &status...");
    platform::TMenuItem& ExportPlotsItem = FileMenu.Add("&Export plots...");
    platform::TMenuItem& ProveInsideItem = ViewMenu.Add("Prove &inside");
    platform::TMenuItem& MarkOutliersItem = ViewMenu.Add("Mark &outliers");

    // "Estimation model A" / "Estimation model B" (defined with the estimation).
    void Button_Estim_aClick(platform::TObject* Sender);
    // "Generate Data": report, data plot, new data set, "data.txt", drawing, "R_data_0.bmp".
    // A file that cannot be written is reported (platform::file_error) after the other steps.
    void Button2Click(platform::TObject* Sender);
    void TrackBar_qChange(platform::TObject* Sender);
    // The probability sliders keep their sum at 100 or below by moving the other one.
    void TrackBar_prob_aChange(platform::TObject* Sender);
    void TrackBar_prob_bChange(platform::TObject* Sender);
    void Button_Estim_bClick(platform::TObject* Sender);
    // "Help > About Morvelle": the version, what the program does, what it is built on.
    void AboutItemClick(platform::TObject* Sender);
    // "File > Save results...": the last result as CSV or JSON, by the extension chosen.
    void SaveResultsItemClick(platform::TObject* Sender);
    // "File > Save measurements with status...": the measurements, explained or outlier.
    void SaveStatusItemClick(platform::TObject* Sender);
    // "File > Export plots...": both plots as PNG or SVG (by the extension chosen), the data
    // plot beside the parameter plot with "-data" added to the name.
    void ExportPlotsItemClick(platform::TObject* Sender);
    // "View > Mark outliers" (checkable): the outliers of the last result red on the data plot
    // from the next estimation on, and at once when there is a result.
    void MarkOutliersItemClick(platform::TObject* Sender);

    // How the estimations run, passed on to them as it is: estimation.dir is where every file
    // of the window goes (empty: the current folder); threads (0: all cores) and a progress
    // display called now and then are for the command-line tool; stop and result point at
    // the two fields below.
    estimation_options estimation;
    // Set when the user asks to close the window during a long handler; estimations stop on it.
    std::atomic<bool> stop_requested{false};
    // The counts of the last estimation.
    estimation_stats last_estimation;
    // The last completed estimation's result and summary (has_result false before the first).
    results::estimation_result last_result;
    results::summary last_summary;
    bool has_result = false;
    // Which measurements the last result explains, once asked for (explained_known).
    std::vector<bool> last_explained;
    bool explained_known = false;

    // The explained status of the measurements for the last result, computed at the first call.
    const std::vector<bool>& explained();
    // The exports of the last result (throw platform::file_error; std::invalid_argument for a
    // results file of another extension than .csv or .json).
    void save_results(const std::filesystem::path& file);
    void save_measurement_status(const std::filesystem::path& file);
    // The parameter plot to parameter_file, the data plot to data_file, as PNG (pixel for pixel)
    // or SVG (svg true); every file is tried, the failures raised together.
    void export_plots(const std::filesystem::path& parameter_file,
                      const std::filesystem::path& data_file, bool svg);

    TForm1();

    // Settings from the three sliders, the two prior probabilities and the report in Memo1.
    void refresh_report();
    // data_frame rebuilt on Image2 from t_min..y_max and cleared, then every measurement
    // drawn as a silver box. No repaint.
    void draw_data_plot();
};

// The About box's text: the version, one line on what the program does, and the libraries it is
// built on with their versions (toolkit: the binding's, as in TApplication::Toolkit).
std::string about_text(const std::string& toolkit);

// The main window of the program (or of a test); the handlers and the no-argument estimation
// forms below reach the window through it.
extern TForm1* Form1;

// The estimation on Form1's experiment and frames (defined with the estimation handlers).
void contract_model(box& X);
void estim_sivia();
void estim_montecarlo();
void draw_model(Repere& frame, double p1, double p2);
