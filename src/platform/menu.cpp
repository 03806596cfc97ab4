/*
 * Keeps the menus, their items and the status text, and reports changes through the on_update
 * hooks. The main menu owns its menus and a menu owns its items; adding items ends in Insert and
 * removing them in RemoveRange, and both report through changed(). Setters given the value already
 * held return without a notification.
 */
#include "platform/menu.h"

#include <algorithm>

namespace platform {

std::string TMenuItem::PlainCaption() const {
    std::string plain;
    for (std::size_t i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == '&') {
            // A pair gives one '&' and is consumed whole, while a single mark is dropped and the
            // character after it kept: "A&&B" becomes "A&B". A lone mark at the end disappears.
            if (i + 1 < Caption.size() && Caption[i + 1] == '&') plain += '&';
            ++i;
            if (i < Caption.size() && Caption[i] != '&') plain += Caption[i];
        } else {
            plain += Caption[i];
        }
    }
    return plain;
}

void TMenuItem::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (on_update) on_update();
}

void TMenuItem::SetChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    if (on_update) on_update();
}

void TMenuItem::SetCaption(const std::string& caption) {
    if (caption == Caption) return;
    Caption = caption;
    if (on_update) on_update();
}

void TMenuItem::Click() {
    if (!enabled_ || IsSeparator()) return;
    // Toggling through SetChecked means on_update has run and Checked() gives the new state by the
    // time OnClick is raised.
    if (Checkable) SetChecked(!checked_);
    if (OnClick) OnClick(this);
}

TMenuItem& TMenu::Add(const std::string& caption, const std::string& short_cut,
                      TNotifyEvent on_click) {
    return Insert(items_.size(), caption, short_cut, std::move(on_click));
}

TMenuItem& TMenu::Insert(std::size_t index, const std::string& caption,
                         const std::string& short_cut, TNotifyEvent on_click) {
    auto item = std::make_unique<TMenuItem>();
    item->Caption = caption;
    item->ShortCut = short_cut;
    item->OnClick = std::move(on_click);
    // Taken before the move, which leaves item null. The object itself stays where it is on the
    // heap, so the reference survives later growth of items_.
    TMenuItem& added = *item;
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())),
                  std::move(item));
    changed();
    return added;
}

TMenuItem& TMenu::AddSeparator() {
    return Add("-");
}

int TMenu::IndexOf(const TMenuItem& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) return static_cast<int>(i);
    return -1;
}

void TMenu::Remove(const TMenuItem& item) {
    const int i = IndexOf(item);
    if (i >= 0) RemoveRange(static_cast<std::size_t>(i), static_cast<std::size_t>(i) + 1);
}

void TMenu::RemoveRange(std::size_t first, std::size_t last) {
    // Clamping last also covers a first beyond the end: with 5 items, (2, 9) removes items 2 to 4
    // and (7, 9) removes none.
    last = std::min(last, items_.size());
    if (first >= last) return;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(first),
                 items_.begin() + static_cast<std::ptrdiff_t>(last));
    changed();
}

TMenuItem* TMenu::Find(const std::string& name) const {
    for (const auto& item : items_)
        if (item->Name == name) return item.get();
    return nullptr;
}

void TMenu::changed() {
    if (on_update) on_update();
}

TMenu& TMainMenu::Add(const std::string& caption, const std::string& name) {
    menus_.push_back(std::make_unique<TMenu>());
    TMenu& menu = *menus_.back();
    menu.Caption = caption;
    menu.Name = name;
    // The new menu is still empty when this hook runs; items added later are reported by the
    // menu's own on_update.
    if (on_update) on_update();
    return menu;
}

TMenu* TMainMenu::Find(const std::string& name) const {
    for (const auto& menu : menus_)
        if (menu->Name == name) return menu.get();
    return nullptr;
}

TMenuItem* TMainMenu::FindShortCut(const std::string& short_cut) const {
    if (short_cut.empty()) return nullptr;
    // Disabled items are passed over, so a later enabled item with the same shortcut can still
    // match.
    for (const auto& menu : menus_)
        for (const auto& item : menu->Items())
            if (item->ShortCut == short_cut && item->Enabled()) return item.get();
    return nullptr;
}

bool TMainMenu::Empty() const {
    return std::all_of(menus_.begin(), menus_.end(),
                       [](const auto& menu) { return menu->Items().empty(); });
}

void TStatusBar::SetSimpleText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    if (on_update) on_update();
}

}  // namespace platform
