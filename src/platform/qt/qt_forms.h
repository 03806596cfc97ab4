// The Qt 6 Widgets binding of the toolkit-neutral forms: each form becomes a window with one
// widget per control, its menus in a menu bar above them and its status bar below, the user's
// actions reach the controls' events, and a program's changes reach the widgets. Every handler runs
// inside an event boundary that shows an escaping error in a message box, so no exception crosses
// Qt's event loop.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/image.h"

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMouseEvent;
class QPaintEvent;
class QPushButton;
class QRubberBand;

namespace platform::qt {

// The memo's text as the widget shows it: "\r\n", a lone "\r" and a lone "\n" each become one
// line break, so the " \r\n " separators show as line ends without stray characters.
QString to_display_text(const std::string& text);
// The widget's text back as the memo's text: each line break becomes "\r\n".
std::string from_display_text(const QString& text);

// The font for a TFont: its family when the system has it, the desktop's sans-serif font
// otherwise, at TFont::PointSize().
QFont to_qfont(const TFont& font);

// Shows a TImage's raster 1:1 and repaints at once on TImage::Refresh, at most once a frame
// of the display: a refresh that comes sooner schedules a repaint instead, so the last state
// is always shown. After a repaint the pending events are handled (process_messages). The
// mouse's moves over the image go to TImage::OnMouseMove when it is set. When the image takes
// drags (TImage::OnSelectRect), a rectangle dragged with the left
// button shows as a rubber band and is reported through run_handler on release.
class ImageWidget : public QWidget {
    Q_OBJECT
  public:
    using handler_runner = std::function<void(const std::function<void()>&)>;
    ImageWidget(TImage& image, QWidget* parent, handler_runner run_handler = {});
    void refresh_now();
    int repaints() const { return repaints_; }  // immediate repaints done by refresh_now
    // The least time between two immediate repaints; zero (the default): one frame of the
    // display the widget is on.
    void set_frame_interval(std::chrono::nanoseconds interval);
    std::chrono::nanoseconds frame_interval() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QPoint clamped(QPoint p) const;

    TImage& image_;
    handler_runner run_handler_;
    QRubberBand* band_ = nullptr;
    QPoint drag_start_;
    bool dragging_ = false;
    QElapsedTimer last_repaint_;
    std::chrono::nanoseconds frame_interval_{0};
    int repaints_ = 0;
};

// Handles the pending events from inside a handler. A window whose handler runs drops the
// user's input to it meanwhile (FormWindow::eventFilter), so that nothing is carried out
// afterwards; paints and the window manager's close go through.
void process_messages();

// The window of one form: the menu bar (while a menu holds an item), the client area with the
// controls at their positions, and the status bar when the form shows one, with a Stop button
// at its right end while the form says a run goes on (TForm::SetRunning).
//
// While a handler runs, the user's input to the window (clicks, keys, shortcuts, the wheel,
// drops) is dropped; Escape and the Stop button set the form's StopFlag, and the window
// manager's close sets it too and closes the window once the handler has returned.
class FormWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit FormWindow(TForm& form);
    ~FormWindow() override;

    TForm& form() { return form_; }
    // The widget that holds the controls; their positions are relative to it.
    QWidget* client() const { return client_; }
    // The widget of a control (null for one the form does not hold).
    QWidget* widget_of(const TControl& control) const;
    // The action of a menu item (null for one the menu bar does not show).
    QAction* action_of(const TMenuItem& item) const;
    // The status bar's text widget (null when the form shows no status bar).
    QLabel* status_label() const { return status_label_; }
    // Runs f as an event handler: one at a time; whatever escapes it is shown in the error
    // box; a close asked for meanwhile happens when it returns.
    void run_handler(const std::function<void()>& f);
    bool busy() const { return busy_; }
    // The status bar's Stop button (null when the form shows no status bar).
    QPushButton* stop_button() const { return stop_button_; }
    bool eventFilter(QObject* watched, QEvent* event) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void build_menu_bar();
    void build_status_bar();
    void add(TButton* c);
    void add(TTrackBar* c);
    void add(TRadioGroup* c);
    void add(TMemo* c);
    void add(TLabel* c);
    void add(TImage* c);
    void add(TLegend* c);
    void set_tab_order();
    void request_stop();
    void show_running(bool running);
    bool ours(const QObject* o) const;

    TForm& form_;
    QWidget* client_ = nullptr;
    QLabel* status_label_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    std::vector<std::pair<const TControl*, QWidget*>> widgets_;
    std::vector<std::pair<const TMenuItem*, QAction*>> actions_;
    int menu_generation_ = 0;  // counts rebuilds of the menu bar
    std::vector<std::pair<int, QWidget*>> tab_stops_;
    bool busy_ = false;
    bool close_pending_ = false;
    bool owns_process_hook_ = false;
};

// Shows message in a modal error box titled with the application's name.
void show_error(const std::string& message, QWidget* parent = nullptr);

// Fills platform::dialogs() with Qt's dialogs (QMessageBox, QFileDialog, QInputDialog, a
// QDialog of line edits), parented to the active window; remove_dialogs empties it again.
void install_dialogs();
void remove_dialogs();
// A filter list as QFileDialog takes it: "Measurements (*.txt *.csv);;All files (*)".
QString to_qt_filters(const std::vector<file_filter>& filters);

// The application object's Qt side: the QApplication and the hooks of platform::Application
// (form creation, message loop, error display, the arguments), the dialogs and the settings
// (QSettings), for as long as it lives. The first argument goes to the main form's OnOpenFile
// once the message loop runs.
class application_binding {
  public:
    application_binding(int& argc, char** argv);
    ~application_binding();
    application_binding(const application_binding&) = delete;
    application_binding& operator=(const application_binding&) = delete;

    // The windows of the forms created so far, in creation order.
    const std::vector<std::unique_ptr<FormWindow>>& windows() const { return windows_; }
    // Destroys the windows (call before the forms they show go away).
    void close_forms();
    // Names the application after Application->Title (task bar, window-manager class, desktop
    // entry) and the organisation the same: where the settings are kept. Call it before the
    // settings are read; creating a form and running do it too.
    void apply_title();

  private:
    std::unique_ptr<QApplication> app_;
    std::vector<std::unique_ptr<FormWindow>> windows_;
};

// Whether a window can be shown: the platform named by "-platform" or QT_QPA_PLATFORM (xcb
// when none is named and no Wayland display is set) finds its display. For xcb, a connection
// to the X server of "-display" or DISPLAY is tried; other platforms are taken as they are.
// Qt itself would abort without a display.
bool display_available(int argc, char** argv);

// Creates and shows the window of form (maximized when the form says so) without an
// application_binding; the caller owns it. Used by tests.
std::unique_ptr<FormWindow> show_form(TForm& form);

}  // namespace platform::qt
