// Toolkit-neutral controls: the state and events a form's controls hold, with no window system.
// A binding (src/platform/qt) shows them as real widgets and forwards the user's actions.
#pragma once

#include <functional>
#include <string>

namespace platform {

// The sender of an event: every control is one.
struct TObject {};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// What every control has: a name, a position and size in pixels within its form's client
// area, and its place in the tab order (-1 for controls that take no focus).
struct TControl : TObject {
    std::string Name;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int TabOrder = -1;

    void SetBounds(int left, int top, int width, int height) {
        Left = left;
        Top = top;
        Width = width;
        Height = height;
    }
};

}  // namespace platform
