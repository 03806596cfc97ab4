// The main window: its controls, the two plot frames, the experiment it owns and the event
// handlers. No window system here: the Qt binding shows it, and tests and the command-line
// tool drive the same handlers without a display.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "box/box.h"
#include "domain/domain.h"
#include "estimation/Main.h"
#include "experiment/experiment.h"
#include "platform/forms.h"
#include "platform/image.h"
#include "plot/Repere.h"
#include "results/projection.h"
#include "results/record.h"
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

    // Beside the plots, outside their images: the ranges at the edges (p1 across and p2 up on
    // the parameter plot, t and y on the data plot) and a one-line legend under each plot.
    platform::TLabel P1MinLabel, P1AxisLabel, P1MaxLabel, P2MaxLabel, P2AxisLabel, P2MinLabel;
    platform::TLabel TMinLabel, TAxisLabel, TMaxLabel, YMaxLabel, YAxisLabel, YMinLabel;
    platform::TLegend ParameterLegend, DataLegend;

    // The menus, left to right (a menu that holds no item is not shown), and Help's item.
    platform::TMenu& FileMenu = Menu.Add("&File", "FileMenu");
    platform::TMenu& ModelMenu = Menu.Add("&Model", "ModelMenu");
    platform::TMenu& ViewMenu = Menu.Add("&View", "ViewMenu");
    platform::TMenu& HelpMenu = Menu.Add("&Help", "HelpMenu");
    // File: open and save measurements, the recently opened files (inserted before
    // QuitSeparator while there are any), quit.
    platform::TMenuItem& OpenItem = FileMenu.Add("&Open measurements\u2026", "Ctrl+O");
    platform::TMenuItem& SaveItem = FileMenu.Add("&Save measurements as\u2026");
    platform::TMenuItem& QuitSeparator = FileMenu.AddSeparator();
    platform::TMenuItem& QuitItem = FileMenu.Add("&Quit", "Ctrl+Q");
    platform::TMenuItem& AboutItem = HelpMenu.Add("&About Morvelle");
    // The result of the last estimation: File's exports, View's options.
    // (after "Save measurements as").
    platform::TMenuItem& SaveResultsItem =
        FileMenu.Insert(FileMenu.IndexOf(SaveItem) + 1, "Save &results\u2026");
    platform::TMenuItem& SaveStatusItem = FileMenu.Insert(FileMenu.IndexOf(SaveResultsItem) + 1,
                                                          "Save measurements with s&tatus\u2026");
    platform::TMenuItem& ExportPlotsItem =
        FileMenu.Insert(FileMenu.IndexOf(SaveStatusItem) + 1, "&Export plots\u2026");
    platform::TMenuItem& ExportFigureItem =
        FileMenu.Insert(FileMenu.IndexOf(ExportPlotsItem) + 1, "Export &figure\u2026");
    // Where every file of the window goes (estimation.dir), remembered.
    platform::TMenuItem& OutputFolderItem =
        FileMenu.Insert(FileMenu.IndexOf(ExportFigureItem) + 1, "Output &folder\u2026");
    platform::TMenuItem& ProveInsideItem = ViewMenu.Add("Prove &inside");
    platform::TMenuItem& MarkOutliersItem = ViewMenu.Add("Mark &outliers");
    // View: the zoom of the parameter plot (a drag on Image1 zooms too).
    platform::TMenuItem& ZoomSeparator = ViewMenu.AddSeparator();
    platform::TMenuItem& ZoomToResultItem = ViewMenu.Add("&Zoom to result");
    platform::TMenuItem& ResetZoomItem = ViewMenu.Add("&Reset zoom");
    // View: the two parameters the parameter plot shows, for sets of more than two.
    platform::TMenuItem& PlotAxesSeparator = ViewMenu.AddSeparator();
    platform::TMenuItem& PlotAxesItem = ViewMenu.Add("Plot &axes\u2026");
    // Model: the two built-in models with their formulas (information only), the custom model's
    // dialog and its estimation.
    platform::TMenuItem& ModelAItem = ModelMenu.Add("Model A: y = p1*sin(p2*t)");
    platform::TMenuItem& ModelBItem = ModelMenu.Add("Model B: y = p1*exp(p2*t)");
    platform::TMenuItem& ModelSeparator = ModelMenu.AddSeparator();
    platform::TMenuItem& CustomModelItem = ModelMenu.Add("&Custom model...");
    platform::TMenuItem& EstimateCustomItem = ModelMenu.Add("&Estimate custom model", "Ctrl+E");

    // "Estimation model A" / "Estimation model B" (defined with the estimation).
    void Button_Estim_aClick(platform::TObject* Sender);
    // "Generate Data": report, data plot, new data set, "data.txt", drawing, "R_data_0.bmp".
    // A file that cannot be written is reported (platform::file_error) after the other steps.
    void Button2Click(platform::TObject* Sender);
    // "Generate Data" without its files: the data set made and drawn, with copies of the data
    // and of the plot's pixels from which render() makes the text of "data.txt" and the bitmap
    // of "R_data_0.bmp", for the caller to write (platform::replace_files). render() reads only
    // the copies, so it may run on another thread while the form goes on.
    struct generated_files {
        std::filesystem::path data_path, plot_path;
        std::string data;
        std::vector<std::uint8_t> plot;
        std::vector<interval> T, Y;
        std::vector<platform::TColor> pixels;
        int width = 0, height = 0;
        void render();
    };
    generated_files generate_without_files();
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
    // "File > Export figure...": the parameter and the data figure for papers as PDF, SVG or PNG
    // (by the extension chosen), the data figure with "-data" added to the name.
    void ExportFigureItemClick(platform::TObject* Sender);
    // "View > Mark outliers" (checkable): the outliers of the last result red on the data plot
    // from the next estimation on, and at once when there is a result.
    void MarkOutliersItemClick(platform::TObject* Sender);
    // A rectangle dragged on the parameter plot (pixels, as TImage::OnSelectRect reports it):
    // the domain it shows becomes the search domain, epsilon scaled by the zoom, and the last
    // estimation runs again on it; before any estimation only the domain is set. A click
    // changes nothing.
    void Image1SelectRect(int x1, int y1, int x2, int y2);
    // "View > Zoom to result": the hull of the last result with a margin, as a drag would; a
    // message when there is no result or its set is empty.
    void ZoomToResultItemClick(platform::TObject* Sender);
    // "View > Reset zoom": back to [-10, 10]^2 and 0.04, the last estimation run again when
    // there is one.
    void ResetZoomItemClick(platform::TObject* Sender);
    // "View > Plot axes...": the parameter across and the one up, chosen among those of the
    // last result (p1 and p2 before one); the parameter plot is redrawn at once from the kept
    // result, without a new estimation, and so is it after each estimation from then on.
    void PlotAxesItemClick(platform::TObject* Sender);
    // "File > Output folder...": a folder chooser; the window's files go there from now on,
    // and in the next runs of the program (settings).
    void OutputFolderItemClick(platform::TObject* Sender);
    // "View > Prove inside" (checkable): says in the status bar that it applies to the next
    // estimation.
    void ProveInsideItemClick(platform::TObject* Sender);
    // "Model > Custom model...": the expression, the p1 and p2 ranges and epsilon in one dialog,
    // each field checked as it is typed; OK sets them as the search domain (search_base and
    // domain) and remembers them (settings).
    void CustomModelItemClick(platform::TObject* Sender);
    // "Model > Estimate custom model": the radio group's method with the custom model on the
    // current data set, as the built-in buttons do; asks for the model first when there is none.
    void EstimateCustomItemClick(platform::TObject* Sender);

    // The parameter box and the paver's resolution of every estimation, built-in models
    // included (valid: domain_error(domain) is empty).
    search_domain domain;
    // The search domain that the Custom model dialog set (the default before): a zoom starts
    // from it and Reset zoom returns to it; a zoom is active while domain differs from it.
    search_domain search_base;
    // The custom model (null until one is accepted) and its text.
    std::shared_ptr<const model_description> custom;
    std::string custom_text;
    // Compiles text into the custom model; on refusal returns the message (with its column)
    // and leaves the custom model as it was.
    std::string set_custom_model(const std::string& text);
    // The custom model already compiled from text (typed_model_of), as the command line has it.
    void set_custom_model(const std::string& text, std::shared_ptr<const model_description> model);
    // The custom model, its ranges and epsilon as the dialog last accepted them (settings);
    // values that no longer pass their checks are ignored.
    void restore_custom_model();
    // What the settings keep, read at start once the application is named: the recent files,
    // the custom model with its ranges and epsilon, the output folder (when it still exists).
    void restore_settings();
    // "File > Open measurements...": a file chooser, then open_measurements.
    void OpenItemClick(platform::TObject* Sender);
    // "File > Save measurements as...": the data set in the "data.txt" format under a chosen
    // name; a file that cannot be written is reported in a message box.
    void SaveItemClick(platform::TObject* Sender);
    void QuitItemClick(platform::TObject* Sender);

    // Reads a measurement file (asking for the output half-width of a two-column one, 0.1
    // proposed) and makes it the data set: report, data plot, status bar, recent files. A file
    // that cannot be read is reported in a message box with its line and column, and the
    // window stays as it was; so does a cancelled half-width. Writes no file. Returns whether
    // the file was loaded. Dropped files and `morvelle FILE` come here too.
    bool open_measurements(const std::filesystem::path& path);
    // The recently opened files, newest first (kept with the settings).
    std::vector<std::string> recent_files() const;

    // How the estimations run, passed on to them as it is: estimation.dir is where every file
    // of the window goes (empty: the current folder); threads (0: all cores) and a progress
    // display called now and then are for the command-line tool; stop and result point at
    // the two fields below.
    estimation_options estimation;
    // Set when the user asks to close the window during a long handler; estimations stop on it.
    std::atomic<bool> stop_requested{false};
    // The counts of the last estimation.
    estimation_stats last_estimation;
    // The model and the method of the last estimation started, which a zoom runs again: the
    // model, its name in the results ("a", "b" or the expression), whether it is a typed one.
    struct estimation_run {
        std::shared_ptr<const model_description> model;
        std::string name;
        bool custom = false;
        bool sivia = true;
    };
    std::optional<estimation_run> last_run;
    // The last estimation again, on the current domain and data; false (nothing done) before
    // the first.
    bool run_last_estimation();
    // The last completed estimation's record: settings, counts, set, summary, explained
    // measurements and time (has_result false before the first).
    results::run_record last_record;
    bool has_result = false;
    // The model of the last completed estimation (the data figure's band); null before.
    std::shared_ptr<const model_description> last_result_model;

    // The parameters the parameter plot and the parameter figure show: p1 across and p2 up
    // unless View > Plot axes... chose others.
    results::parameter_axes plot_axes;
    // Whether the parameter plot shows the set projected (plot_axes not p1 and p2, or a set of
    // more than two parameters) rather than as the estimation drew it.
    bool plot_projected() const;
    // The parameter plot redrawn from the last result on plot_axes over their searched ranges,
    // the range labels and the axis names with it; nothing without a result.
    void draw_parameter_plot();
    // The parameters the parameter plot shows now: p1 and p2 while an estimation draws on it,
    // plot_axes once it is redrawn.
    results::parameter_axes shown_axes;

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
    // The figures of the last result (figures/figures.h), in the format of the file's
    // extension: the set over the search domain; the measurements (outliers red once known)
    // with the band of model outputs the set allows, over the data plot's window. Throw
    // std::invalid_argument for another extension, platform::file_error. The parameter figure
    // shows the set projected on axes (the parameter plot's, plot_axes, by default) over their
    // searched ranges.
    void save_parameter_figure(const std::filesystem::path& file) const;
    void save_parameter_figure(const std::filesystem::path& file,
                               results::parameter_axes axes) const;
    void save_data_figure(const std::filesystem::path& file) const;

    TForm1();

    // Settings from the three sliders, the two prior probabilities and the report in Memo1;
    // for a data set read from a file, loaded_report_text when file_report is set.
    void refresh_report();
    // The window says where a file's measurements come from in the report box; the command-line
    // tool clears it and prints the report as the experiment writes it for any data set.
    bool file_report = true;
    // data_frame rebuilt on Image2 from t_min..y_max and cleared, then every measurement
    // drawn as a silver box. No repaint.
    void draw_data_plot();
    // The status bar shows line, followed by the zoom while one is active; refresh_status
    // shows the same line again, after the domain changed.
    void show_status(std::string line);
    void refresh_status();
    // The status bar's line without the zoom.
    const std::string& status_line() const { return status_line_; }
    // The range labels from the frames (or, before a plot is drawn, from what it will show).
    void refresh_ranges();
    // The model coordinates under pixel (x, y) of Image1 or Image2 in the status bar, until the
    // mouse leaves the image.
    void show_pointer(const platform::TImage& image, int x, int y);

  private:
    // The constructor's parts: the window's controls with their places and the menu items'
    // names; the range labels and legends around the plots; what each control and item does.
    void lay_out_controls();
    void lay_out_ranges();
    void connect_events();
    // The recent files' items between SaveItem and QuitSeparator, from the settings.
    void show_recent_files();
    void add_recent_file(const std::filesystem::path& path);
    // The status bar's line for the current data set.
    void show_data_source();

    std::string status_line_;  // the status bar's text without the zoom

    platform::TMenuItem* recent_separator_ = nullptr;
    std::vector<platform::TMenuItem*> recent_items_;
};

// The status bar's line for a data set: "500 generated measurements", "1,234 measurements
// from lab.csv" (the count with ',' between thousands whatever the locale; the file's name
// without its folder).
std::string data_set_status(const Experiment& e);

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
