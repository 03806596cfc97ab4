/*
 * Builds the main window and ties its controls to the data set, the settings and the plots. The
 * constructor places the controls first and connects their handlers last, so filling in the
 * initial values sets off no handler. A data set comes from the generator or from a file; either
 * way the report, the data plot and the status line are refreshed from the form's own members. The
 * two plot frames are shared state: drawing sets them, and the range labels and the pointer
 * readout take their scales from them. The recent files and the output folder are kept in the
 * platform's settings between runs.
 */
#include "window/Unit1.h"

#include <oneapi/tbb/version.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>
#include <utility>

#include "measurements/measurements.h"
#include "platform/dialogs.h"
#include "platform/file_error.h"
#include "platform/float_to_str.h"
#include "platform/replace_file.h"
#include "platform/settings.h"
#include "plot/mark_outliers.h"
#include "window/zoom.h"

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

// The range is set to 0..100 before the position, so the position given must lie in it. The
// position goes last but still ahead of connect_events().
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

// A small label beside a plot, in the form's font.
void set_range_label(platform::TLabel& label, const char* name, int left, int top, int width,
                     platform::TAlignment alignment, const char* caption = "") {
    label.Name = name;
    label.SetBounds(left, top, width, 14);
    label.Font.Name = "MS Sans Serif";
    label.Font.Height = -11;
    label.Alignment = alignment;
    label.Caption = caption;
}

// v with 4 significant digits in the C locale, minus sign U+2212.
std::string axis_number(double v) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 4);
    std::string text(buffer, r.ptr);
    // Only a leading sign is replaced: the minus of an exponent, as in "1e-05", stays ASCII.
    // U+2212 takes several bytes in UTF-8, so the text's size is not its number of characters.
    if (!text.empty() && text[0] == '-') text.replace(0, 1, "\u2212");
    return text;
}

// The setting holds one text with a path on each line, the latest first; add_recent_file() writes
// it and recent_files() splits it.
constexpr const char* recent_files_key = "recent_files";
constexpr const char* output_folder_key = "output_folder";
// Staying below ten keeps the number in a menu caption to one digit, so "&1" to "&8" each give a
// distinct access key.
constexpr std::size_t recent_files_kept = 8;

// The list is built at the first call and then shared, so the reference returned stays valid for
// the rest of the program.
const std::vector<platform::file_filter>& measurement_filters() {
    static const std::vector<platform::file_filter> filters = {
        {"Measurements", {"*.txt", "*.csv", "*.tsv"}},
        {"Text", {"*.txt"}},
        {"Comma-separated values", {"*.csv"}},
        {"Tab-separated values", {"*.tsv"}},
        {"All files", {"*"}},
    };
    return filters;
}

// A menu caption that shows text as it is ('&' doubled).
std::string literal_caption(const std::string& text) {
    std::string caption;
    for (const char c : text) {
        if (c == '&') caption += '&';
        caption += c;
    }
    return caption;
}

// n with ',' between groups of three digits.
std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, ',');
    return digits;
}

}  // namespace

// Only the file's name is shown, not its folder. One measurement gets the singular: "1 measurement
// from a.csv", but "1,200 measurements from a.csv".
std::string data_set_status(const Experiment& e) {
    const std::size_t n = e.T.size();
    const std::string count = grouped(n) + (n == 1 ? " measurement" : " measurements");
    if (!e.data_loaded)
        return grouped(n) + (n == 1 ? " generated measurement" : " generated measurements");
    return count + " from " + std::filesystem::path(e.data_source).filename().string();
}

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
    // The form and its estimations share one stop flag, and open_measurements() hands the same
    // flag to the file reader, so a single request reaches whichever of them is running. These are
    // pointers to members: the form must stay at its address while they are in use.
    StopFlag = &stop_requested;
    estimation.stop = &stop_requested;
    estimation.result = &last_estimation;

    lay_out_controls();
    lay_out_ranges();
    connect_events();
}

void TForm1::lay_out_controls() {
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
    OpenItem.Name = "OpenItem";
    SaveItem.Name = "SaveItem";
    SaveItem.SetEnabled(false);  // no data set yet
    QuitItem.Name = "QuitItem";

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
}

// Places the labels by fixed coordinates that follow from the bounds of the images, so moving or
// resizing an image means changing the numbers here too. The number labels start empty; the call
// to refresh_ranges() at the end fills them, and as nothing has been drawn yet it uses the search
// domain and the default data window.
void TForm1::lay_out_ranges() {
    // The ranges: under Image1 (8..328 across, 8..248 down) and to its right; under Image2
    // (384..745 across, 16..297 down), clear of "Generate Data", and to its right, before Memo1.
    using platform::taCenter, platform::taLeftJustify, platform::taRightJustify;
    set_range_label(P1MinLabel, "P1MinLabel", 8, 249, 60, taLeftJustify);
    set_range_label(P1AxisLabel, "P1AxisLabel", 138, 249, 60, taCenter, "p1");
    set_range_label(P1MaxLabel, "P1MaxLabel", 268, 249, 60, taRightJustify);
    set_range_label(P2MaxLabel, "P2MaxLabel", 330, 8, 52, taLeftJustify);
    set_range_label(P2AxisLabel, "P2AxisLabel", 330, 121, 52, taLeftJustify, "p2");
    set_range_label(P2MinLabel, "P2MinLabel", 330, 234, 52, taLeftJustify);
    set_range_label(TMinLabel, "TMinLabel", 384, 298, 60, taLeftJustify);
    set_range_label(TAxisLabel, "TAxisLabel", 630, 298, 40, taCenter, "t");
    set_range_label(TMaxLabel, "TMaxLabel", 685, 298, 60, taRightJustify);
    set_range_label(YMaxLabel, "YMaxLabel", 747, 16, 44, taLeftJustify);
    set_range_label(YAxisLabel, "YAxisLabel", 747, 149, 44, taLeftJustify, "y");
    set_range_label(YMinLabel, "YMinLabel", 747, 283, 44, taLeftJustify);
    ParameterLegend.Name = "ParameterLegend";
    ParameterLegend.SetBounds(8, 292, 320, 16);
    ParameterLegend.Items = {{platform::clBlack, "boundary boxes"},
                             {inside_colour, "proven inside"},
                             {platform::clSilver, "boxes handled"}};
    DataLegend.Name = "DataLegend";
    DataLegend.SetBounds(384, 334, 361, 16);
    DataLegend.Items = {{platform::clSilver, "measurements"},
                        {platform::clRed, "outliers"},
                        {platform::clBlack, "curves"}};
    for (platform::TLabel* l :
         {&P1MinLabel, &P1AxisLabel, &P1MaxLabel, &P2MaxLabel, &P2AxisLabel, &P2MinLabel,
          &TMinLabel, &TAxisLabel, &TMaxLabel, &YMaxLabel, &YAxisLabel, &YMinLabel})
        InsertControl(*l);
    InsertControl(ParameterLegend);
    InsertControl(DataLegend);
    refresh_ranges();
}

// The handlers capture this and call the form's methods, so the form must outlive any event of its
// controls. This runs after the layout, because setting a slider's position once OnChange is
// connected would run the handler on a form that is only half built.
void TForm1::connect_events() {
    Button_Estim_a.OnClick = [this](platform::TObject* s) { Button_Estim_aClick(s); };
    Button2.OnClick = [this](platform::TObject* s) { Button2Click(s); };
    Button_Estim_b.OnClick = [this](platform::TObject* s) { Button_Estim_bClick(s); };
    TrackBar_q.OnChange = [this](platform::TObject* s) { TrackBar_qChange(s); };
    TrackBar_prob_a.OnChange = [this](platform::TObject* s) { TrackBar_prob_aChange(s); };
    TrackBar_prob_b.OnChange = [this](platform::TObject* s) { TrackBar_prob_bChange(s); };
    AboutItem.OnClick = [this](platform::TObject* s) { AboutItemClick(s); };
    CustomModelItem.OnClick = [this](platform::TObject* s) { CustomModelItemClick(s); };
    EstimateCustomItem.OnClick = [this](platform::TObject* s) { EstimateCustomItemClick(s); };
    OpenItem.OnClick = [this](platform::TObject* s) { OpenItemClick(s); };
    SaveItem.OnClick = [this](platform::TObject* s) { SaveItemClick(s); };
    QuitItem.OnClick = [this](platform::TObject* s) { QuitItemClick(s); };
    OnOpenFile = [this](const std::string& path) { open_measurements(path); };
    show_recent_files();
    SaveResultsItem.Name = "SaveResultsItem";
    SaveResultsItem.OnClick = [this](platform::TObject* s) { SaveResultsItemClick(s); };
    SaveStatusItem.Name = "SaveStatusItem";
    SaveStatusItem.OnClick = [this](platform::TObject* s) { SaveStatusItemClick(s); };
    ExportPlotsItem.Name = "ExportPlotsItem";
    ExportPlotsItem.OnClick = [this](platform::TObject* s) { ExportPlotsItemClick(s); };
    ExportFigureItem.Name = "ExportFigureItem";
    ExportFigureItem.OnClick = [this](platform::TObject* s) { ExportFigureItemClick(s); };
    ProveInsideItem.Name = "ProveInsideItem";
    ProveInsideItem.Checkable = true;
    MarkOutliersItem.Name = "MarkOutliersItem";
    MarkOutliersItem.Checkable = true;
    MarkOutliersItem.OnClick = [this](platform::TObject* s) { MarkOutliersItemClick(s); };
    ZoomToResultItem.Name = "ZoomToResultItem";
    ZoomToResultItem.OnClick = [this](platform::TObject* s) { ZoomToResultItemClick(s); };
    ResetZoomItem.Name = "ResetZoomItem";
    ResetZoomItem.OnClick = [this](platform::TObject* s) { ResetZoomItemClick(s); };
    PlotAxesItem.Name = "PlotAxesItem";
    PlotAxesItem.OnClick = [this](platform::TObject* s) { PlotAxesItemClick(s); };
    Image1.OnSelectRect = [this](int x1, int y1, int x2, int y2) {
        Image1SelectRect(x1, y1, x2, y2);
    };
    // The pointer readout replaces the status bar's text without touching status_line_, so leaving
    // the image only needs refresh_status() to bring the lasting message back.
    Image1.OnMouseMove = [this](int x, int y) { show_pointer(Image1, x, y); };
    Image2.OnMouseMove = [this](int x, int y) { show_pointer(Image2, x, y); };
    Image1.OnMouseLeave = [this] { refresh_status(); };
    Image2.OnMouseLeave = [this] { refresh_status(); };
    OutputFolderItem.Name = "OutputFolderItem";
    OutputFolderItem.OnClick = [this](platform::TObject* s) { OutputFolderItemClick(s); };
    ProveInsideItem.OnClick = [this](platform::TObject* s) { ProveInsideItemClick(s); };
}

// Writes the ends of the axes as they are drawn. A frame without an image has not been drawn yet,
// so the search domain stands in for the parameter plot and a fixed window for the data plot. Call
// it after a frame or the shown axes change, or the labels keep the old scale.
void TForm1::refresh_ranges() {
    double p1_lo = domain.p1_lo, p1_hi = domain.p1_hi, p2_lo = domain.p2_lo, p2_hi = domain.p2_hi;
    if (parameter_frame.image != nullptr) {
        p1_lo = parameter_frame.xrange.inf;
        p1_hi = parameter_frame.xrange.sup;
        p2_lo = parameter_frame.yrange.inf;
        p2_hi = parameter_frame.yrange.sup;
    }
    // Before any data the data plot will show the generated data's window.
    double t_lo = 0, t_hi = 10, y_lo = -10, y_hi = 10;
    if (data_frame.image != nullptr) {
        t_lo = data_frame.xrange.inf;
        t_hi = data_frame.xrange.sup;
        y_lo = data_frame.yrange.inf;
        y_hi = data_frame.yrange.sup;
    }
    // The names of the parameters shown (p1 and p2 unless View > Plot axes... chose others).
    P1AxisLabel.SetCaption(parameter_name(shown_axes.across));
    P2AxisLabel.SetCaption(parameter_name(shown_axes.up));
    P1MinLabel.SetCaption(axis_number(p1_lo));
    P1MaxLabel.SetCaption(axis_number(p1_hi));
    P2MinLabel.SetCaption(axis_number(p2_lo));
    P2MaxLabel.SetCaption(axis_number(p2_hi));
    TMinLabel.SetCaption(axis_number(t_lo));
    TMaxLabel.SetCaption(axis_number(t_hi));
    YMinLabel.SetCaption(axis_number(y_lo));
    YMaxLabel.SetCaption(axis_number(y_hi));
}

// Turns a pixel into plot coordinates with the scale that refresh_ranges() writes on the labels;
// the fallbacks used before drawing must agree in both methods. The plot is recognised by the
// address of the image, so the caller must pass Image1 or Image2 itself, not a copy.
void TForm1::show_pointer(const platform::TImage& image, int x, int y) {
    const bool parameters = &image == &Image1;
    const Repere& frame = parameters ? parameter_frame : data_frame;
    double x_lo, x_hi, y_lo, y_hi;
    if (frame.image != nullptr) {
        x_lo = frame.xrange.inf;
        x_hi = frame.xrange.sup;
        y_lo = frame.yrange.inf;
        y_hi = frame.yrange.sup;
    } else if (parameters) {
        x_lo = domain.p1_lo;
        x_hi = domain.p1_hi;
        y_lo = domain.p2_lo;
        y_hi = domain.p2_hi;
    } else {
        x_lo = 0;
        x_hi = 10;
        y_lo = -10;
        y_hi = 10;
    }
    // At least 1, so an image without a size cannot cause a division by zero.
    const int w = std::max(1, image.ClientWidth()), h = std::max(1, image.ClientHeight());
    // The centre of the pixel: columns run from the low end, rows from the high end.
    const double u = x_lo + (x + 0.5) / w * (x_hi - x_lo);
    const double v = y_hi - (y + 0.5) / h * (y_hi - y_lo);
    const std::string across = parameters ? parameter_name(shown_axes.across) : "t";
    const std::string up = parameters ? parameter_name(shown_axes.up) : "y";
    StatusBar.SetSimpleText(across + " = " + axis_number(u) + ", " + up + " = " + axis_number(v));
}

void TForm1::restore_settings() {
    show_recent_files();
    restore_custom_model();
    const std::optional<std::string> folder = platform::read_setting(output_folder_key);
    std::error_code ec;
    // A stored folder that has since disappeared is passed over and estimation.dir keeps its
    // value. The error_code form of is_directory() gives false instead of throwing when the path
    // cannot be examined.
    if (folder && !folder->empty() && std::filesystem::is_directory(*folder, ec))
        estimation.dir = *folder;
}

void TForm1::OutputFolderItemClick(platform::TObject*) {
    std::error_code ec;
    // An empty estimation.dir stands for the current directory, since joining a file name to an
    // empty path leaves a relative path. The dialog therefore starts there; cancelling it changes
    // neither the folder nor the setting.
    const std::filesystem::path start =
        estimation.dir.empty() ? std::filesystem::current_path(ec) : estimation.dir;
    const std::optional<std::filesystem::path> folder =
        platform::ask_folder("Output folder", start);
    if (!folder) return;
    estimation.dir = *folder;
    platform::write_setting(output_folder_key, folder->string());
    show_status("The window's files go to " + folder->string());
}

void TForm1::ProveInsideItemClick(platform::TObject*) {
    show_status(std::string("Prove inside ") + (ProveInsideItem.Checked() ? "on" : "off") +
                ": applies to the next estimation");
}

// The TBB version is asked of the library loaded at run time, which can differ from the headers
// used to build. With an empty toolkit name the line reads "Built with oneTBB ..." without an
// "and".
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

void TForm1::OpenItemClick(platform::TObject*) {
    const std::vector<std::string> recent = recent_files();
    // The dialog starts in the folder of the latest file opened, or with an empty path when there
    // is none.
    const std::filesystem::path start =
        recent.empty() ? std::filesystem::path() : std::filesystem::path(recent[0]).parent_path();
    const std::optional<std::filesystem::path> file =
        platform::ask_open_file("Open measurements", measurement_filters(), start);
    if (file) open_measurements(*file);
}

void TForm1::SaveItemClick(platform::TObject*) {
    const std::optional<std::filesystem::path> file = platform::ask_save_file(
        "Save measurements as", {{"Text", {"*.txt"}}, {"All files", {"*"}}}, "data.txt");
    if (!file) return;
    try {
        platform::replace_file(*file, data_file_text(T, Y));
        show_status("Measurements saved as " + file->string());
    } catch (const platform::file_error& e) {
        platform::show_message(platform::message_kind::error, "Save measurements as", e.what());
    }
}

void TForm1::QuitItemClick(platform::TObject*) {
    Close();
}

// Reads a file and makes it the current data set; returns false if the user stops or cancels, or
// if the file is refused. The form's data is replaced only after a complete read, so until then a
// failure leaves the old set in place. The loop runs a second time only when the file has two
// columns and the half-width has to be asked for.
bool TForm1::open_measurements(const std::filesystem::path& path) {
    measurements::read_options options;
    // A pipe or FIFO may wait for its writer: the window stays live meanwhile, and Escape,
    // Stop or a close end the wait.
    options.stop = &stop_requested;
    bool waiting = false;
    // Called by the reader while it waits. The message is shown at the first call only, so later
    // calls do not overwrite other status text; the flag also survives a second pass of the loop.
    // The captured references are to locals of this call, which outlive the reads.
    options.idle = [this, &path, &waiting] {
        if (!waiting) show_status("Reading " + path.string() + " (Escape or Stop stops it)");
        waiting = true;
        platform::Application->ProcessMessages();
    };
    measurements::data_set data;
    for (;;) {
        try {
            // The scope covers the read alone: it ends before a catch block runs, so the dialogs
            // below open when the form is no longer marked as running.
            platform::running_scope running(*this);
            data = measurements::read_file(path, options);
            break;
        } catch (const measurements::read_error& e) {
            if (e.kind() == measurements::problem::interrupted) {
                show_status("Opening " + path.string() + " stopped");
                return false;
            }
            // A missing half-width is the one problem that can be put right by asking. If it is
            // reported again although y_err was given, it is shown as an error, which keeps the
            // loop from asking forever.
            if (e.kind() != measurements::problem::half_width_needed || options.y_err) {
                platform::show_message(platform::message_kind::error, "Open measurements",
                                       e.what());
                return false;
            }
        }
        platform::number_request request;
        request.title = "Open measurements";
        request.label = path.filename().string() +
                        " has two columns, t and y. Half-width E of the outputs, "
                        "Y = [y \u2212 E, y + E]:";
        request.proposed = 0.1;
        const std::optional<double> E = platform::ask_number(request);
        if (!E) return false;
        // The next pass reads the file with this half-width: with E = 0.1, an output y = 2 becomes
        // the interval [1.9, 2.1].
        options.y_err = *E;
    }
    // The data goes in first because the report, the plot and the status line all read the form's
    // members. The file joins the recent list only here, so one that could not be read is never
    // added.
    load_data(std::move(data));
    refresh_report();
    draw_data_plot();
    Image2.Refresh();
    show_data_source();
    add_recent_file(path);
    return true;
}

// Splits the stored text at the line ends. Empty lines are skipped, a last line without '\n' still
// counts, and reading stops at recent_files_kept entries even if more are stored. A missing
// setting gives an empty list.
std::vector<std::string> TForm1::recent_files() const {
    std::vector<std::string> files;
    const std::optional<std::string> stored = platform::read_setting(recent_files_key);
    if (!stored) return files;
    std::size_t start = 0;
    while (start < stored->size() && files.size() < recent_files_kept) {
        std::size_t end = stored->find('\n', start);
        if (end == std::string::npos) end = stored->size();
        if (end > start) files.push_back(stored->substr(start, end - start));
        start = end + 1;
    }
    return files;
}

// Moves the file to the front of the list: with a, b, c stored, opening c gives c, a, b. A new
// file pushes the oldest out once the list is full.
void TForm1::add_recent_file(const std::filesystem::path& path) {
    std::error_code ec;
    // An absolute path still names the file after the current directory changes, and normalising
    // lets "x/../a.csv" and "a.csv" count as the same entry. Symbolic links are not resolved. If
    // no absolute path can be formed, the path is used as given.
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    const std::string name = absolute.lexically_normal().string();
    std::vector<std::string> files = recent_files();
    files.erase(std::remove(files.begin(), files.end(), name), files.end());
    files.insert(files.begin(), name);
    if (files.size() > recent_files_kept) files.resize(recent_files_kept);
    std::string stored;
    for (const std::string& f : files) stored += f + '\n';
    platform::write_setting(recent_files_key, stored);
    show_recent_files();
}

void TForm1::show_recent_files() {
    // The items are kept and renamed rather than rebuilt: the one clicked may be running.
    const std::vector<std::string> files = recent_files();
    // recent_items_ holds pointers to items owned by FileMenu, so an item must leave the menu and
    // this list together. Surplus items go from the end, which keeps item i matched to file i.
    while (recent_items_.size() > files.size()) {
        FileMenu.Remove(*recent_items_.back());
        recent_items_.pop_back();
    }
    if (files.empty() && recent_separator_ != nullptr) {
        FileMenu.Remove(*recent_separator_);
        recent_separator_ = nullptr;
    }
    // The separator exists only while there are files to list. It goes right after
    // OutputFolderItem; each new file item is then inserted just before QuitSeparator, so the
    // items end up in the order of the list.
    if (!files.empty() && recent_separator_ == nullptr)
        recent_separator_ =
            &FileMenu.Insert(static_cast<std::size_t>(FileMenu.IndexOf(OutputFolderItem)) + 1, "-");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string caption = "&" + std::to_string(i + 1) + " " + literal_caption(files[i]);
        if (i < recent_items_.size()) {
            recent_items_[i]->SetCaption(caption);
            continue;
        }
        // The handler keeps the position, not the path, because the item may be renamed later. It
        // reads the list again at the click and checks i, as the stored list may have become
        // shorter. The local copy also stays unchanged while open_measurements() reorders the
        // stored one.
        platform::TMenuItem& item =
            FileMenu.Insert(static_cast<std::size_t>(FileMenu.IndexOf(QuitSeparator)), caption, {},
                            [this, i](platform::TObject*) {
                                const std::vector<std::string> now = recent_files();
                                if (i < now.size()) open_measurements(now[i]);
                            });
        item.Name = "RecentFile" + std::to_string(i + 1);
        recent_items_.push_back(&item);
    }
}

void TForm1::show_data_source() {
    show_status(data_set_status(*this));
    SaveItem.SetEnabled(true);
}

// Sets the lasting message. It is kept in status_line_ so that it can be shown again after the
// pointer readout or when the zoom changes.
void TForm1::show_status(std::string line) {
    status_line_ = std::move(line);
    refresh_status();
}

// Joins the lasting message and the zoom text with a middle dot, or shows whichever of them is not
// empty. The zoom part appears only while the domain differs from search_base.
void TForm1::refresh_status() {
    // The dialog's ranges are the search domain itself, not a zoom.
    const std::string zoom = domain == search_base ? std::string() : zoom_status_text(domain);
    if (zoom.empty())
        StatusBar.SetSimpleText(status_line_);
    else if (status_line_.empty())
        StatusBar.SetSimpleText(zoom);
    else
        StatusBar.SetSimpleText(status_line_ + " \u00b7 " + zoom);
}

// Hands the slider positions to refresh_settings() before anything else, since the prior
// probabilities and the report are computed from m, q, prob_a and prob_b. Code that needs these
// members to match the sliders must call this first.
void TForm1::refresh_report() {
    refresh_settings(TrackBar_q.Position(), TrackBar_prob_a.Position(), TrackBar_prob_b.Position());
    prior_a = prior_feasible_probability(m, prob_a, q);
    prior_b = prior_feasible_probability(m, prob_b, q);
    Memo1.SetText(data_loaded && file_report
                      ? loaded_report_text(*this, platform::locale_decimal_separator())
                      : report_text(*this, platform::locale_decimal_separator()));
}

// Starts a new frame from the current window, so t_min to y_max must be set before the call. The
// labels follow the new frame at once, and clearing removes the boxes of the previous data set.
void TForm1::draw_data_plot() {
    data_frame = Repere(&Image2, t_min, t_max, y_min, y_max);
    refresh_ranges();
    clear(data_frame);
    // Stops at the shorter of T and Y, so each box has both its sides. The components of a box are
    // numbered from 1: time is b[1], output b[2].
    for (std::size_t k = 0; k < T.size() && k < Y.size(); ++k) {
        box b(2);
        b[1] = T[k];
        b[2] = Y[k];
        draw_box(data_frame, b, platform::clSilver, platform::clSilver, platform::bsSolid);
    }
}

// The new data set is on screen and in use before any file is written, so a failed write does not
// take it back. Errors are collected and raised only after both files have been tried.
void TForm1::Button2Click(platform::TObject*) {
    generated_files files = generate_without_files();
    files.render();
    platform::deferred_errors failures;
    // Both files are tried, and synced to the disk at the same time.
    platform::replace_files(
        {{files.data_path, files.data}, {files.plot_path, platform::bytes_of(files.plot)}},
        failures);
    failures.raise();
}

// Generates and shows a data set, and returns what its two files need without writing them. Loaded
// data is dropped first, and refresh_report() brings the slider settings up to date before
// generate_data() runs.
TForm1::generated_files TForm1::generate_without_files() {
    forget_loaded_data();
    refresh_report();
    // The window of generated data, which draw_data_plot() uses below. refresh_ranges() and
    // show_pointer() fall back on the same numbers before any data is drawn, so change all three
    // together.
    t_min = 0;
    t_max = 10;
    y_min = -10;
    y_max = 10;
    generate_data();
    // The estimations work on the data set shown from now on.
    data_generated = 1;
    show_data_source();
    draw_data_plot();
    Image2.Refresh();
    generated_files files;
    files.data_path = estimation.dir / "data.txt";
    files.plot_path = estimation.dir / "R_data_0.bmp";
    files.T = T;
    files.Y = Y;
    // The pixels are taken after drawing and refreshing, so the picture shows this data set. The
    // width and height must come from the same state of the image, since the encoder gets the
    // pixels as a bare pointer.
    files.pixels = Image2.raster();
    files.width = Image2.ClientWidth();
    files.height = Image2.ClientHeight();
    return files;
}

// Fills data and plot from the struct's own members, without touching the form. It must run before
// either of them is written to a file.
void TForm1::generated_files::render() {
    data = data_file_text(T, Y);
    plot = platform::encode_bitmap(pixels.data(), width, height);
}

// The report goes first because it brings q and m up to date for the message, such as "q = 12 of
// 1,200 measurements may be outliers". For generated data the status line is left alone.
void TForm1::TrackBar_qChange(platform::TObject*) {
    refresh_report();
    if (data_loaded)
        show_status("q = " + grouped(static_cast<std::size_t>(q)) + " of " +
                    grouped(static_cast<std::size_t>(m)) + " measurements may be outliers");
}

// Keeps the two probabilities at a sum of at most 100 by lowering the other slider: moving a to 90
// while b is at 20 sets b to 10. If that runs the other slider's handler, it finds a sum of
// exactly 100 and moves nothing, so the two handlers cannot chase each other.
void TForm1::TrackBar_prob_aChange(platform::TObject*) {
    const int a = TrackBar_prob_a.Position();
    const int b = TrackBar_prob_b.Position();
    if (a + b > 100) TrackBar_prob_b.SetPosition(100 - a);
    refresh_report();
}

// The same rule seen from the other slider: the one being moved keeps its position and a gives
// way. The report is refreshed afterwards, so it shows the corrected pair.
void TForm1::TrackBar_prob_bChange(platform::TObject*) {
    const int a = TrackBar_prob_a.Position();
    const int b = TrackBar_prob_b.Position();
    if (a + b > 100) TrackBar_prob_a.SetPosition(100 - b);
    refresh_report();
}
