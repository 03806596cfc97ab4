// The Qt 6 Widgets binding of the toolkit-neutral forms: each form becomes a window with one
// widget per control, the user's actions reach the controls' events, and a program's changes
// reach the widgets. Every handler runs inside an event boundary that shows an escaping error
// in a message box, so no exception crosses Qt's event loop.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/image.h"

class QCloseEvent;
class QPaintEvent;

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
// is always shown. After a repaint, paint and window-system events are let through, user input
// is not.
class ImageWidget : public QWidget {
    Q_OBJECT
  public:
    ImageWidget(TImage& image, QWidget* parent);
    void refresh_now();
    int repaints() const { return repaints_; }  // immediate repaints done by refresh_now
    // The least time between two immediate repaints; zero (the default): one frame of the
    // display the widget is on.
    void set_frame_interval(std::chrono::nanoseconds interval);
    std::chrono::nanoseconds frame_interval() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TImage& image_;
    QElapsedTimer last_repaint_;
    std::chrono::nanoseconds frame_interval_{0};
    int repaints_ = 0;
};

// The window of one form.
class FormWindow : public QWidget {
    Q_OBJECT
  public:
    explicit FormWindow(TForm& form);
    ~FormWindow() override;

    TForm& form() { return form_; }
    // The widget of a control (null for one the form does not hold).
    QWidget* widget_of(const TControl& control) const;
    // Runs f as an event handler: one at a time; whatever escapes it is shown in the error
    // box; a close asked for meanwhile happens when it returns.
    void run_handler(const std::function<void()>& f);
    bool busy() const { return busy_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void add(TButton* c);
    void add(TTrackBar* c);
    void add(TRadioGroup* c);
    void add(TMemo* c);
    void add(TLabel* c);
    void add(TImage* c);
    void set_tab_order();

    TForm& form_;
    std::vector<std::pair<const TControl*, QWidget*>> widgets_;
    std::vector<std::pair<int, QWidget*>> tab_stops_;
    bool busy_ = false;
    bool close_pending_ = false;
};

// Shows message in a modal error box titled with the application's name.
void show_error(const std::string& message, QWidget* parent = nullptr);

// The application object's Qt side: the QApplication and the hooks of platform::Application
// (form creation, message loop, error display), for as long as it lives.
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

  private:
    void apply_title();

    std::unique_ptr<QApplication> app_;
    std::vector<std::unique_ptr<FormWindow>> windows_;
};

// Creates and shows the window of form (maximized when the form says so) without an
// application_binding; the caller owns it. Used by tests.
std::unique_ptr<FormWindow> show_form(TForm& form);

}  // namespace platform::qt
