/*
 * Carries out the state changes and events of the controls and the application object. Setters
 * store the new value before calling the binding's hook, so a hook that reads the control back
 * sees the new state. Hooks that are not set are skipped, so the code also runs without a binding.
 */
#include "platform/forms.h"

#include <iostream>

namespace platform {

int TFont::PointSize() const {
    const int pixels = Height < 0 ? -Height : Height;
    // Adding 48, half of 96, rounds to the nearest point: height -11 gives (792 + 48) / 96 = 8.
    return (pixels * 72 + 48) / 96;
}

void TButton::Click() {
    if (OnClick) OnClick(this);
}

void TTrackBar::SetPosition(int value) {
    if (value < Min) value = Min;
    if (value > Max) value = Max;
    // position_ is stored before the hooks run, so a hook that sets the same value again stops
    // here instead of recursing.
    if (value == position_) return;
    position_ = value;
    if (on_update) on_update();
    if (OnChange) OnChange(this);
}

void TRadioGroup::SetItemIndex(int index) {
    if (index < 0 || index >= static_cast<int>(Items.size())) index = -1;
    if (index == item_index_) return;
    item_index_ = index;
    if (on_update) on_update();
}

void TMemo::SetText(const std::string& text) {
    text_ = text;
    if (on_update) on_update();
}

void TLabel::SetCaption(const std::string& caption) {
    if (caption == Caption) return;
    Caption = caption;
    if (on_update) on_update();
}

void TApplication::ProcessMessages() {
    if (on_process_messages) on_process_messages();
}

void TApplication::CreateForm(TForm& form) {
    if (!MainForm) MainForm = &form;
    if (on_create_form) on_create_form(form);
}

void TApplication::Run() {
    if (on_run) on_run();
}

bool TApplication::OpenArguments() {
    if (!MainForm || !MainForm->OnOpenFile || Arguments.empty()) return false;
    MainForm->OnOpenFile(Arguments.front());
    return true;
}

void TApplication::ShowException(const std::exception& e) {
    ShowException(std::string(e.what()));
}

void TApplication::ShowException(const std::string& message) {
    if (on_show_error)
        on_show_error(message);
    else
        std::cerr << message << '\n';
}

namespace {
TApplication application;
}

TApplication* Application = &application;

}  // namespace platform
