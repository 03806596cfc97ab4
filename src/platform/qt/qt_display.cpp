/*
 * Finds out whether a display can be reached without creating a QApplication. It works out the
 * platform from the environment and the command line, then checks for that platform's display.
 */
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/qt/qt_forms.h"

namespace platform::qt {

namespace {
std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}
}  // namespace

bool display_available(int argc, char** argv) {
    std::string platform = environment("QT_QPA_PLATFORM");
    std::string display = environment("DISPLAY");
    // An option overrides its environment variable, and the last one given wins. The loop ends one
    // short of argc because each option needs a value after it.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0) platform = argv[i + 1];
        if (std::strcmp(argv[i], "-display") == 0) display = argv[i + 1];
    }
    // "xcb:option=value" and fallback lists "wayland;xcb": the first one names the platform.
    const std::string first = platform.substr(0, platform.find_first_of(":;"));
    // With no platform named, a Wayland display is enough; failing that, X is tried.
    if (first.empty()) {
        if (!environment("WAYLAND_DISPLAY").empty()) return true;
    } else if (first != "xcb") {
        if (first.rfind("wayland", 0) == 0) return !environment("WAYLAND_DISPLAY").empty();
        return true;  // offscreen, vnc, eglfs, ...: they need no display server
    }
    if (display.empty()) return false;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, so the error must be asked for and the
    // object released in both cases.
    const bool ok = c != nullptr && xcb_connection_has_error(c) == 0;
    if (c != nullptr) xcb_disconnect(c);
    return ok;
}

}  // namespace platform::qt
