// Toolkit-neutral forms: the application object, the form and its controls (push button,
// horizontal slider, radio group, multi-line text box, label; the image is in image.h). They
// hold the state and raise the events; no window system is involved. A binding
// (src/platform/qt) shows a form as real widgets: it reads the layout settings once when it
// shows the form, forwards the user's actions through the user_* calls below, and follows
// changes made by the program through each control's on_update hook.
//
// Layout settings (geometry, captions, ranges, items, fonts) are plain fields, set before the
// form is shown. State that changes while the program runs (slider position, selected item,
// text of the text box) goes through setters, so that the widget follows it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/control.h"
#include "platform/image.h"
#include "platform/menu.h"

namespace platform {

// Windows' button face grey.
inline constexpr TColor clBtnFace = 0xF0F0F0;

// A font by family and height; a negative height is the character height in pixels at
// 96 pixels per inch (-16 is 12 point), a positive one the cell height.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;
    // The size in points: -Height * 72 / 96 rounded (cell heights count as character heights).
    int PointSize() const;
};

class TButton : public TControl {
  public:
    std::string Caption;
    TNotifyEvent OnClick;

    // Raises OnClick, as a click by the user does.
    void Click();
};

enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };

class TTrackBar : public TControl {
  public:
    int Min = 0;
    int Max = 10;
    int Frequency = 1;  // a tick every Frequency positions
    TTickMark TickMarks = tmBottomRight;
    TNotifyEvent OnChange;
    std::function<void()> on_update;  // the binding's: the position changed

    int Position() const { return position_; }
    // Moves to value clamped to Min..Max; raises OnChange when the position changes.
    void SetPosition(int value);

  private:
    int position_ = 0;
};

class TRadioGroup : public TControl {
  public:
    std::string Caption;
    std::vector<std::string> Items;
    std::function<void()> on_update;  // the binding's: the selection changed

    // The selected item (0-based), -1 for none.
    int ItemIndex() const { return item_index_; }
    // Selects item index; values outside the items select none.
    void SetItemIndex(int index);

  private:
    int item_index_ = -1;
};

class TMemo : public TControl {
  public:
    std::function<void()> on_update;  // the binding's: the program replaced the text

    // The whole text, line breaks as "\r\n".
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    // The user edited the text in the widget; the widget already shows it.
    void user_edited(const std::string& text) { text_ = text; }

  private:
    std::string text_;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TControl {
  public:
    std::string Caption;
    TFont Font;
    TAlignment Alignment = taLeftJustify;  // of the text within the label's width
    std::function<void()> on_update;       // the binding's: the caption changed

    // Replaces the caption while the form is shown.
    void SetCaption(const std::string& caption);
};

// A one-line legend: a small square of each colour followed by its text, side by side.
struct legend_entry {
    TColor colour = 0;
    std::string text;
    bool operator==(const legend_entry&) const = default;
};

class TLegend : public TControl {
  public:
    std::vector<legend_entry> Items;
    TFont Font;
};

// Every kind of control a form can hold, for the binding to walk through.
using control_ref =
    std::variant<TButton*, TTrackBar*, TRadioGroup*, TMemo*, TLabel*, TImage*, TLegend*>;

enum TWindowState { wsNormal, wsMinimized, wsMaximized };

class TForm : public TObject {
  public:
    TForm() = default;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    std::string Caption;
    int Left = 0, Top = 0, Width = 0, Height = 0;  // design position and size
    TWindowState WindowState = wsNormal;
    TColor Color = clBtnFace;
    TFont Font;

    // The controls in creation order; the binding creates one widget for each.
    std::vector<control_ref> Controls;
    template <class C>
    C& InsertControl(C& control) {
        Controls.push_back(&control);
        return control;
    }

    // The menu bar above the client area (not shown while no menu holds an item) and the status
    // bar below it. The controls' positions are within the client area, between the two.
    TMainMenu Menu;
    TStatusBar StatusBar;

    // A file to open: dropped on the window, or named on the program's command line (see
    // TApplication::OpenArguments). None: the window takes no dropped files. Set it before the
    // form is shown.
    std::function<void(const std::string& path)> OnOpenFile;

    // Asks the window to close, as its close button does (a running handler is stopped first);
    // the binding's on_close. Nothing without a binding.
    std::function<void()> on_close;
    void Close() {
        if (on_close) on_close();
    }

    // Set by the binding when the user asks to stop (Escape, the Stop button) or to close the
    // window while a handler runs, and cleared when the next handler starts: a long handler
    // (an estimation, a slow read) checks it and returns early. Null: the form has no such flag.
    std::atomic<bool>* StopFlag = nullptr;

    // A long run (an estimation) goes on from SetRunning(true) to SetRunning(false): the
    // binding shows a busy cursor over the controls and a Stop button in the status bar.
    std::function<void(bool running)> on_running;
    void SetRunning(bool running) {
        running_ = running;
        if (on_running) on_running(running);
    }
    bool Running() const { return running_; }

  private:
    bool running_ = false;
};

// SetRunning(true) for a scope, false again when it ends (also by an exception).
class running_scope {
  public:
    explicit running_scope(TForm& form) : form_(form) { form_.SetRunning(true); }
    ~running_scope() { form_.SetRunning(false); }
    running_scope(const running_scope&) = delete;
    running_scope& operator=(const running_scope&) = delete;

  private:
    TForm& form_;
};

// The application object: its title and main form, the message loop and the error display,
// which the binding provides through the hooks.
class TApplication {
  public:
    std::string Title;
    TForm* MainForm = nullptr;
    // The program's arguments after its name (the binding's own options removed).
    std::vector<std::string> Arguments;
    // The toolkit the binding shows the forms with, and its version ("Qt 6.4.2"); empty
    // without a binding.
    std::string Toolkit;

    std::function<void(TForm&)> on_create_form;             // shows the form
    std::function<void()> on_run;                           // the message loop
    std::function<void(const std::string&)> on_show_error;  // the error display
    std::function<void()> on_process_messages;              // see ProcessMessages

    void Initialize() {}
    // Makes form the main form when there is none yet, and hands it to the binding.
    void CreateForm(TForm& form);
    // Runs the message loop until the main form is closed; nothing without a binding.
    void Run();
    // Lets the window system's events through from inside a long handler: paints, the window
    // manager's close, Escape and the Stop button. Other input that came meanwhile is dropped,
    // not kept for later. Nothing without a binding.
    void ProcessMessages();
    // Hands the first argument, when there is one, to the main form's OnOpenFile (the binding
    // calls it once the main form is shown). Returns whether it did.
    bool OpenArguments();
    // Shows the error's text (standard error without a binding).
    void ShowException(const std::exception& e);
    void ShowException(const std::string& message);
};

// The one application object of the program.
extern TApplication* Application;

}  // namespace platform
