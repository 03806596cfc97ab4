// Toolkit-neutral main menu and status bar of a form. Like the controls, they hold the state and
// raise the events; a binding shows the menus in a menu bar above the form's client area and
// the status bar below it, and follows the program's changes through the on_update hooks.
//
// Menus and items can be added and removed while the program runs (a list of recent files):
// items are held by pointer, so a reference to one stays valid until the item is removed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/control.h"

namespace platform {

class TMenuItem : public TObject {
  public:
    std::string Name;
    // The text shown, with '&' before the mnemonic letter ("&Open measurements...", "&&" for a
    // '&' itself). "-" makes a separator.
    std::string Caption;
    // The keyboard shortcut in the portable form "Ctrl+O", "Ctrl+Shift+S", "F1"; empty: none.
    std::string ShortCut;
    // A checkable item toggles its check mark on each click, before OnClick.
    bool Checkable = false;
    TNotifyEvent OnClick;
    std::function<void()> on_update;  // the binding's: caption, enabled or checked changed

    bool IsSeparator() const { return Caption == "-"; }
    // The caption without the mnemonic marks ("&Open" -> "Open", "&&" -> "&").
    std::string PlainCaption() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    void SetCaption(const std::string& caption);

    // What a click by the user does: nothing for a disabled item or a separator; otherwise a
    // checkable item toggles, then OnClick is raised.
    void Click();

  private:
    bool enabled_ = true;
    bool checked_ = false;
};

// One menu of the menu bar ("&File") and its items in order.
class TMenu : public TObject {
  public:
    std::string Name;
    std::string Caption;
    std::function<void()> on_update;  // the binding's: items were added or removed

    const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return items_; }
    // Appends an item (before any later Add), or inserts it at index (clamped to the end).
    TMenuItem& Add(const std::string& caption, const std::string& short_cut = {},
                   TNotifyEvent on_click = {});
    TMenuItem& Insert(std::size_t index, const std::string& caption,
                      const std::string& short_cut = {}, TNotifyEvent on_click = {});
    TMenuItem& AddSeparator();
    // The position of item, or -1 when the menu does not hold it.
    int IndexOf(const TMenuItem& item) const;
    // Removes item (references to it end here); nothing when the menu does not hold it.
    void Remove(const TMenuItem& item);
    // Removes the items from first up to, not including, last.
    void RemoveRange(std::size_t first, std::size_t last);
    // The first item with this name, or null.
    TMenuItem* Find(const std::string& name) const;

  private:
    void changed();
    std::vector<std::unique_ptr<TMenuItem>> items_;
};

// The menu bar of a form: its menus from left to right. A menu with no item is not shown.
class TMainMenu {
  public:
    std::function<void()> on_update;  // the binding's: menus were added

    const std::vector<std::unique_ptr<TMenu>>& Menus() const { return menus_; }
    TMenu& Add(const std::string& caption, const std::string& name = {});
    // The first menu with this name, or null.
    TMenu* Find(const std::string& name) const;
    // The enabled item whose shortcut is short_cut, or null (what a key press would trigger).
    TMenuItem* FindShortCut(const std::string& short_cut) const;
    bool Empty() const;  // no menu holds an item

  private:
    std::vector<std::unique_ptr<TMenu>> menus_;
};

// A one-line status bar below the client area.
class TStatusBar {
  public:
    bool Visible = false;             // layout setting: shown at all
    std::function<void()> on_update;  // the binding's: the text changed

    const std::string& SimpleText() const { return text_; }
    void SetSimpleText(const std::string& text);

  private:
    std::string text_;
};

}  // namespace platform
